/*
 * Checks the path of a message: building the envelope, wrapping it into one encrypted data string,
 * unwrapping it, and hiding its secrets for logs, together with the JSON parser underneath.
 * Outgoing messages are ordered JSON and keep their field order, while unwrapped ones have sorted
 * keys, so round trips are compared after parsing the original into the sorted type. Refusal tests
 * mostly ask for both an empty result and a reason. The parser is held against nlohmann's own, and
 * its depth limit is tested from both sides.
 */
#include <string>

#include <gtest/gtest.h>

#include "wire/Envelope.h"
#include "wire/Json.h"
#include "wire/LocalDefaults.h"
#include "wire/Redact.h"

namespace {

// The result is dereferenced even when the EXPECT fails, so the default key and IV must be ones
// that Create accepts.
wire::PayloadCodec Encrypted() {
    std::string error;
    auto codec = wire::PayloadCodec::Create(wire::Encryption::On, wire::kDefaultKey, wire::kDefaultIv, &error);
    EXPECT_TRUE(codec) << error;
    return std::move(*codec);
}

TEST(Envelope, KeepsFieldOrderAndDefaults) {
    // ordered_json keeps insertion order; plain nlohmann::json would sort the keys and write boot
    // before tableId.
    nlohmann::ordered_json fields;
    fields["tableId"] = "t1";
    fields["boot"] = 100;
    EXPECT_EQ(wire::DumpJson(wire::MakeRequestEnvelope("joinTable", "dev-1", "tok", fields)),
              R"({"en":"joinTable","did":"dev-1","token":"tok","data":{"tableId":"t1","boot":100}})");
    EXPECT_EQ(wire::DumpJson(wire::MakeRequestEnvelope("login", "dev-1", "")),
              R"({"en":"login","did":"dev-1","token":"","data":{}})");
    // An explicit null is written as an empty object, the same as leaving the argument out.
    EXPECT_EQ(wire::DumpJson(wire::MakeRequestEnvelope("x", "d", "", nullptr)),
              R"({"en":"x","did":"d","token":"","data":{}})");
}

TEST(Envelope, PlainCodecPassesObjectsThrough) {
    wire::PayloadCodec codec = wire::PayloadCodec::Plain();
    EXPECT_EQ(codec.Mode(), wire::Encryption::Off);
    const auto envelope = wire::MakeRequestEnvelope("hb", "d", "t");
    // Without encryption the envelope itself is the wire form, with no outer object holding a data
    // string.
    EXPECT_EQ(*codec.Wrap(envelope), envelope);

    auto message = codec.Unwrap(nlohmann::json{{"en", "login"}, {"status", "success"}});
    ASSERT_TRUE(message);
    EXPECT_EQ((*message)["en"], "login");

    std::string error;
    // Even in plain mode a message has to be an object: an array or a bare string is refused with
    // a reason.
    EXPECT_FALSE(codec.Unwrap(nlohmann::json::array(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(codec.Unwrap(nlohmann::json("text"), &error));
    // The text is well-formed Base64, so the refusal comes from the codec's mode and not from the
    // input.
    EXPECT_FALSE(codec.DecryptJson("QUJD", &error));
}

TEST(Envelope, EncryptedWrapIsOneDataStringThatUnwrapsToTheSameMessage) {
    wire::PayloadCodec codec = Encrypted();
    const auto envelope = wire::MakeRequestEnvelope("chat", "dev", "secret", {{"msg", "héllo \"♠\""}});
    auto wrapped = codec.Wrap(envelope);
    ASSERT_TRUE(wrapped);
    // The outer object has a single field, so en, did and token travel only inside the ciphertext.
    ASSERT_EQ(wrapped->size(), 1u);
    ASSERT_TRUE((*wrapped)["data"].is_string());
    // The comparison is on exact text: encryption must keep the field order of the envelope, not
    // just its values.
    EXPECT_EQ(*codec.GetCipher()->Decrypt((*wrapped)["data"].get<std::string>()), wire::DumpJson(envelope));

    auto message = codec.Unwrap(nlohmann::json::parse(wire::DumpJson(*wrapped)));
    ASSERT_TRUE(message);
    // The unwrapped message dumps its keys sorted as data, did, en, token, while the envelope
    // writes en, did, token, data. Parsing the envelope into the sorted type first lets the two
    // texts match.
    EXPECT_EQ(wire::DumpJson(*message), nlohmann::json::parse(wire::DumpJson(envelope)).dump());
}

TEST(Envelope, SurroundingQuotesAroundTheCiphertextAreStripped) {
    wire::PayloadCodec codec = Encrypted();
    const std::string b64 = *codec.GetCipher()->Encrypt(R"({"en":"res","status":"success"})");
    // The last form has two quotes in front and one behind, so stripping must not rely on the
    // counts being equal.
    for (const std::string& data : {b64, "\"" + b64 + "\"", "\"\"" + b64 + "\""}) {
        std::string error;
        auto message = codec.Unwrap(nlohmann::json{{"data", data}}, &error);
        ASSERT_TRUE(message) << data << ": " << error;
        EXPECT_EQ((*message)["en"], "res");
    }
}

TEST(Envelope, UnwrapRefusesWhatCannotBeDecryptedOrParsed) {
    wire::PayloadCodec codec = Encrypted();
    wire::Cipher& cipher = *codec.GetCipher();
    // This codec has a 16-byte key, but its output is still valid Base64 of whole blocks. It
    // passes the format checks and is refused only once decryption or parsing is tried.
    auto other = wire::PayloadCodec::Create(wire::Encryption::On, "0123456789abcdef", wire::kDefaultIv);
    const std::string from_other_key = *other->GetCipher()->Encrypt(R"({"en":"x"})");
    // nlohmann reads a brace list of pairs that start with a string as an object, so {{"data",
    // 12}} means {"data":12}. The cases fail at successive stages: the outer shape, the data
    // string, decryption, and finally the decrypted text, which must be exactly one JSON object
    // with nothing after it.
    const nlohmann::json bad[] = {
        nlohmann::json::array(), nlohmann::json("QUJD"), nlohmann::json::object(),   // not an object, no data
        {{"data", ""}}, {{"data", "\"\""}}, {{"data", "not base64!"}}, {{"data", 12}},
        {{"data", {{"nested", true}}}}, {{"data", from_other_key}},
        {{"data", cipher.Encrypt("not json").value()}}, {{"data", cipher.Encrypt("[1,2]").value()}},
        {{"data", cipher.Encrypt("{\"en\":\"x\"} {}").value()}},
    };
    for (const auto& payload : bad) {
        std::string error;
        EXPECT_FALSE(codec.Unwrap(payload, &error)) << payload.dump();
        EXPECT_FALSE(error.empty()) << payload.dump();
    }
    // A failure leaves the codec usable for the next message.
    EXPECT_TRUE(codec.Unwrap(nlohmann::json{{"data", cipher.Encrypt("{}").value()}}));
}

TEST(Envelope, CreateRefusesABadKeyOnlyWhenEncrypting) {
    std::string error;
    EXPECT_FALSE(wire::PayloadCodec::Create(wire::Encryption::On, "short", wire::kDefaultIv, &error));
    EXPECT_NE(error.find("key"), std::string::npos);
    // With encryption off the key and IV are not held to any length, so empty ones are accepted.
    EXPECT_TRUE(wire::PayloadCodec::Create(wire::Encryption::Off, "", ""));
}

TEST(Redact, ReplacesTheTokensAndTheIdsThatLogAPlayerIn) {
    auto envelope = wire::MakeRequestEnvelope("chat", "dev", "s3cr3t", {{"token", "inner"}});
    auto redacted = wire::Redacted(envelope);
    EXPECT_EQ(redacted["token"], "<redacted>");
    EXPECT_EQ(redacted["did"], "<redacted>");
    // Redaction depends on where a key stands: token is hidden at the top level but kept inside
    // data, where the login ids and fbToken are hidden instead.
    EXPECT_EQ(redacted["data"]["token"], "inner");
    EXPECT_EQ(envelope["token"], "s3cr3t") << "the original is left alone";
    EXPECT_EQ(wire::RedactedText(envelope), R"({"en":"chat","did":"<redacted>","token":"<redacted>","data":{"token":"inner"}})");
    const auto login = wire::Redacted(wire::MakeRequestEnvelope(
        "GAME_LOGIN", "", "", {{"DeviceId", "d-1"}, {"SerialNumber", "d-1"}, {"fid", "f-1"}, {"gid", "g-1"}, {"un", "Ann"}}));
    // login is already redacted and goes through redaction a second time here, which must do no
    // harm. Searching the whole text finds an id wherever it might remain, not just under its own
    // key.
    const std::string text = wire::RedactedText(login);
    for (const char* secret : {"d-1", "f-1", "g-1"}) EXPECT_EQ(text.find(secret), std::string::npos) << text;
    EXPECT_EQ(login["data"]["un"], "Ann");
    // Here "token" is an array element and not a key, so it stays. The object in the next check
    // has neither secret field, and none is added to it.
    EXPECT_EQ(wire::RedactedText(nlohmann::json::array({"token"})), R"(["token"])");
    EXPECT_EQ(wire::RedactedText(nlohmann::json{{"en", "login"}}), R"({"en":"login"})");
    const auto social = wire::MakeRequestEnvelope("GAME_LOGIN", "dev", "", {{"fid", "fb-1"}, {"fbToken", "v1.9.abc"}});
    EXPECT_EQ(wire::Redacted(social)["data"]["fbToken"], "<redacted>");
    EXPECT_EQ(wire::Redacted(social)["data"]["fid"], "<redacted>");
}

TEST(Json, ParseRefusesBadTextAndDeepNestingButNotBracketsInStrings) {
    // Brackets inside a string do not count as nesting. The escaped quote near the end must not
    // end the string, or the bracket after it would be counted.
    EXPECT_TRUE(wire::ParseJson(R"({"a":"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\"["})"));
    // A depth of exactly kMaxJsonDepth is accepted; the list below holds the same shape one level
    // deeper, which is refused.
    EXPECT_TRUE(wire::ParseJson(std::string(wire::kMaxJsonDepth, '[') + std::string(wire::kMaxJsonDepth, ']')));
    for (const std::string& text : {std::string(), std::string(" "), std::string("{"), std::string("nul"),
                                    std::string("{} x"), std::string(wire::kMaxJsonDepth + 1, '[') +
                                                             std::string(wire::kMaxJsonDepth + 1, ']')}) {
        std::string error;
        EXPECT_FALSE(wire::ParseJson(text, &error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace

namespace {

// The fast parser must build exactly the value nlohmann's own parser builds: keys in any order, a
// repeated key (the last wins), numbers of every kind, nesting and text.
TEST(Json, ParseBuildsWhatTheReferenceParserBuilds) {
    // The long integers are the largest unsigned and the smallest signed 64-bit values. The second
    // text repeats k and j and has them out of sorted order.
    const char* cases[] = {
        R"({"b":1,"a":2,"c":{"z":[1,2,{"y":null}],"x":true}})",
        R"({"k":1,"k":2,"j":"first","j":"last"})",
        R"([-1,0,18446744073709551615,-9223372036854775808,1.5e300,-0.25,"\u00e9\u2660",[],{}])",
        R"({"users":[{"si":0,"name":"Playér ♠","cards":["k-2","l-14"]},{"si":1,"name":"","cards":[]}]})",
    };
    for (const char* text : cases) {
        const auto fast = wire::ParseJson(text);
        ASSERT_TRUE(fast) << text;
        EXPECT_EQ(*fast, nlohmann::json::parse(text)) << text;
    }
}

TEST(Json, FreeJsonLeavesAnyParsedValueNull) {
    // The inner value adds three levels, an object, an array and an empty object, so with
    // kMaxJsonDepth - 3 brackets around it the text sits exactly at the limit.
    const std::string deepest = std::string(wire::kMaxJsonDepth - 3, '[') + R"({"a":[1,"two",{}]})" +
                                std::string(wire::kMaxJsonDepth - 3, ']');
    for (const std::string& text : {deepest, std::string(R"({"b":{"c":[[],{"d":"long enough to be on the heap"}]},"a":1})"),
                                    std::string("[]"), std::string("{}"), std::string(R"("text")"), std::string("7")}) {
        std::optional<nlohmann::json> value = wire::ParseJson(text);
        ASSERT_TRUE(value) << text;
        wire::FreeJson(*value);
        EXPECT_TRUE(value->is_null()) << text;
    }
}

// The codec reuses its buffers between messages: a short message after a long one must not keep any of
// the long one's bytes.
TEST(Envelope, BuffersReusedBetweenMessagesKeepNothingOfTheLastOne) {
    wire::PayloadCodec codec = *wire::PayloadCodec::Create(wire::Encryption::On, wire::kDefaultKey, wire::kDefaultIv);
    nlohmann::ordered_json long_message{{"en", "GT"}, {"note", std::string(5000, 'x')}};
    nlohmann::ordered_json short_message{{"en", "UC"}};
    // The short message follows the long one to expose leftover bytes; the long one then returns
    // to show that a shrunken buffer grows again.
    for (const auto* message : {&long_message, &short_message, &long_message}) {
        const auto wrapped = codec.Wrap(*message);
        ASSERT_TRUE(wrapped);
        const auto back = codec.Unwrap(nlohmann::json::parse(wrapped->dump()));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->dump(), nlohmann::json::parse(message->dump()).dump());
    }
}

}  // namespace
