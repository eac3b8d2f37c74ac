/*
 * Builds request envelopes and carries messages in and out of event arguments, encrypted or as
 * they are. PayloadCodec's optional cipher is the mode switch: without one, Wrap and Unwrap pass
 * the message through. With one, Wrap prints, encrypts and puts the text under "data", and Unwrap
 * takes that field through DecryptJson.
 */
#include "wire/Envelope.h"

#include "wire/Json.h"

namespace wire {
namespace {

bool Fail(std::string* error, std::string_view reason) {
    if (error) error->assign(reason);
    return false;
}

// The text form of the "data" field with surrounding quotes removed. Peers differ in whether they
// send the ciphertext as a JSON string or as that string's quoted text; both must decrypt the same.
std::string_view StripQuotes(std::string_view text) {
    while (!text.empty() && text.front() == '"') text.remove_prefix(1);
    while (!text.empty() && text.back() == '"') text.remove_suffix(1);
    // Text made only of quotes ends up empty here, and DecryptInto then refuses it.
    return text;
}

}  // namespace

nlohmann::ordered_json MakeRequestEnvelope(std::string_view en, std::string_view did, std::string_view token,
                                           nlohmann::ordered_json data) {
    nlohmann::ordered_json envelope;
    envelope["en"] = en;
    envelope["did"] = did;
    envelope["token"] = token;
    envelope["data"] = data.is_null() ? nlohmann::ordered_json::object() : std::move(data);
    return envelope;
}

PayloadCodec PayloadCodec::Plain() { return PayloadCodec(); }

std::optional<PayloadCodec> PayloadCodec::Create(Encryption mode, std::string_view key, std::string_view iv,
                                                 std::string* error) {
    PayloadCodec codec;
    if (mode == Encryption::Off) return codec;
    // A failed Cipher::Create leaves its reason in `error`, so nothing is added here.
    codec.cipher_ = Cipher::Create(key, iv, error);
    if (!codec.cipher_) return std::nullopt;
    return codec;
}

std::optional<nlohmann::ordered_json> PayloadCodec::Wrap(const nlohmann::ordered_json& message, std::string* error) {
    if (!cipher_) return message;
    std::optional<std::string> text = cipher_->Encrypt(DumpJson(message), error);
    if (!text) return std::nullopt;
    nlohmann::ordered_json wrapped;
    wrapped["data"] = std::move(*text);
    return wrapped;
}

std::optional<nlohmann::json> PayloadCodec::Unwrap(const nlohmann::json& payload, std::string* error) {
    if (!payload.is_object()) return Fail(error, "payload is not a JSON object"), std::nullopt;
    if (!cipher_) return payload;
    const auto data = payload.find("data");
    if (data == payload.end()) return Fail(error, "encrypted payload lacks \"data\""), std::nullopt;
    // The view points into the payload's own string, so the ciphertext is not copied before
    // decoding.
    if (data->is_string()) return DecryptJson(StripQuotes(data->get_ref<const std::string&>()), error);
    // The printed text is a temporary that lives until this whole statement ends, long enough for
    // DecryptJson. Keeping only the view in a variable would leave it dangling.
    return DecryptJson(StripQuotes(DumpJson(*data)), error);
}

std::optional<nlohmann::json> PayloadCodec::Unwrap(nlohmann::json&& payload, std::string* error) {
    if (!cipher_) {
        if (!payload.is_object()) return Fail(error, "payload is not a JSON object"), std::nullopt;
        // Spares a deep copy of the message when encryption is off; the object test comes first,
        // so a refused payload is not moved from.
        return std::move(payload);
    }
    return Unwrap(static_cast<const nlohmann::json&>(payload), error);
}

std::optional<nlohmann::json> PayloadCodec::DecryptJson(std::string_view text, std::string* error) {
    // Unwrap gets here only with a cipher, but outside callers can come with encryption off.
    if (!cipher_) return Fail(error, "encryption is off"), std::nullopt;
    // plain_ is overwritten by each call. The parsed message holds its own copies of the strings,
    // so earlier results stay valid.
    if (!cipher_->DecryptInto(text, plain_, error)) return std::nullopt;
    std::optional<nlohmann::json> message = ParseJson(plain_, error);
    if (!message) return std::nullopt;
    if (!message->is_object()) return Fail(error, "decrypted message is not a JSON object"), std::nullopt;
    return message;
}

}  // namespace wire
