/*
 * Checks the two layers of framing: Engine.IO packets and the Socket.IO packets carried in them.
 * Each layer puts a type digit in front, so 42["res",{}] is an Engine.IO message (4) holding a
 * Socket.IO event (2). The Socket.IO encoders write both digits, whereas ParseSio expects text
 * from which ParseEio has already taken the first. The refusal tests want an empty result together
 * with a reason.
 */
#include <string>

#include <gtest/gtest.h>

#include "wire/EngineIo.h"
#include "wire/Json.h"
#include "wire/SocketIo.h"

namespace {

TEST(EngineIo, SplitsTypeAndData) {
    // Only the first character is the type; whatever follows is data, even when it starts with a
    // digit, as in the message case.
    const std::tuple<std::string_view, wire::EioType, std::string_view> cases[] = {
        {"0{\"sid\":\"a\"}", wire::EioType::Open, "{\"sid\":\"a\"}"}, {"1", wire::EioType::Close, ""},
        {"2", wire::EioType::Ping, ""}, {"3probe", wire::EioType::Pong, "probe"},
        {"42[\"res\",{}]", wire::EioType::Message, "2[\"res\",{}]"}, {"5", wire::EioType::Upgrade, ""},
        {"6", wire::EioType::Noop, ""}};
    for (auto [frame, type, data] : cases) {
        auto packet = wire::ParseEio(frame);
        ASSERT_TRUE(packet) << frame;
        EXPECT_EQ(packet->type, type) << frame;
        EXPECT_EQ(packet->data, data) << frame;
    }
    // Types end at 6, so 7 is the first unknown digit. The last frame is one zero byte, given with
    // its length so that it differs from the empty frame.
    const std::string_view bad_frames[] = {"", "7", "x", "b4AAA", "\xff", std::string_view("\0", 1)};
    for (std::string_view bad : bad_frames) {
        std::string error;
        EXPECT_FALSE(wire::ParseEio(bad, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

TEST(EngineIo, OpenPacketRoundTripsAndMatchesTheReferenceServersText) {
    wire::EioOpen open;
    // Only sid is set, so the intervals, the payload limit and the empty upgrade list in the
    // expected text are the defaults of EioOpen.
    open.sid = "Ab_c-1";
    const std::string frame = wire::EncodeEioOpen(open);
    EXPECT_EQ(frame, R"(0{"sid":"Ab_c-1","upgrades":[],"pingInterval":25000,"pingTimeout":20000,"maxPayload":1000000})");

    // ParseEioOpen takes the JSON without the leading type digit, so the frame goes through
    // ParseEio first.
    auto parsed = wire::ParseEioOpen(wire::ParseEio(frame)->data);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->sid, "Ab_c-1");
    EXPECT_EQ(parsed->ping_interval_ms, 25000);
    EXPECT_EQ(parsed->ping_timeout_ms, 20000);
    EXPECT_EQ(parsed->max_payload, 1000000);
    EXPECT_TRUE(parsed->upgrades.empty());
}

TEST(EngineIo, RefusesMalformedOpenPackets) {
    // After the first three, each text spoils one field of a small open packet: sid missing, empty
    // or a number; pingInterval missing, zero, negative, fractional, a string or too large for 64
    // bits; upgrades not an array of strings.
    const std::string_view bad[] = {
        "", "{", "[]", R"({"pingInterval":1,"pingTimeout":1})", R"({"sid":"","pingInterval":1,"pingTimeout":1})",
        R"({"sid":5,"pingInterval":1,"pingTimeout":1})", R"({"sid":"a","pingTimeout":1})",
        R"({"sid":"a","pingInterval":0,"pingTimeout":1})", R"({"sid":"a","pingInterval":-5,"pingTimeout":1})",
        R"({"sid":"a","pingInterval":2.5,"pingTimeout":1})", R"({"sid":"a","pingInterval":"1","pingTimeout":1})",
        R"({"sid":"a","pingInterval":1,"pingTimeout":1,"upgrades":"websocket"})",
        R"({"sid":"a","pingInterval":1,"pingTimeout":1,"upgrades":[1]})",
        R"({"sid":"a","pingInterval":99999999999999999999,"pingTimeout":1})"};
    for (auto data : bad) {
        std::string error;
        EXPECT_FALSE(wire::ParseEioOpen(data, &error)) << data;
        EXPECT_FALSE(error.empty()) << data;
    }
}

TEST(SocketIo, ParsesEachPacketShape) {
    auto event = wire::ParseSio(R"(2["res",{"en":"login","n":1},"second"])");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->type, wire::SioType::Event);
    EXPECT_EQ(event->nsp, "/");
    EXPECT_EQ(event->event, "res");
    EXPECT_EQ(wire::FirstArgument(*event)["en"], "login");
    // The array has three elements, but the event name is kept apart, so data holds the two
    // arguments.
    EXPECT_EQ(event->data.size(), 2u);
    EXPECT_FALSE(event->ack_id);

    auto no_args = wire::ParseSio(R"(2["hb"])");
    ASSERT_TRUE(no_args);
    // An event without arguments is valid, and asking for its first one gives null instead of
    // failing.
    EXPECT_TRUE(wire::FirstArgument(*no_args).is_null());

    // The namespace runs to the comma, and the digits between it and the bracket are the
    // acknowledgement id: /admin and 17.
    auto with_nsp_and_ack = wire::ParseSio(R"(2/admin,17["x",1])");
    ASSERT_TRUE(with_nsp_and_ack);
    EXPECT_EQ(with_nsp_and_ack->nsp, "/admin");
    EXPECT_EQ(with_nsp_and_ack->ack_id, 17u);
    EXPECT_EQ(with_nsp_and_ack->event, "x");

    auto connect = wire::ParseSio(R"(0{"sid":"abc"})");
    ASSERT_TRUE(connect);
    EXPECT_EQ(connect->type, wire::SioType::Connect);
    EXPECT_EQ(connect->data["sid"], "abc");

    // Without a comma the namespace takes the rest of the text, and the absent payload is null.
    auto bare_connect = wire::ParseSio("0/chat");
    ASSERT_TRUE(bare_connect);
    EXPECT_EQ(bare_connect->nsp, "/chat");
    EXPECT_TRUE(bare_connect->data.is_null());

    EXPECT_EQ(wire::ParseSio("1")->type, wire::SioType::Disconnect);
    EXPECT_EQ(wire::ParseSio(R"(4{"message":"Invalid namespace"})")->type, wire::SioType::ConnectError);
    // A connect error may carry an object or a bare string.
    EXPECT_EQ(wire::ParseSio(R"(4"not authorized")")->type, wire::SioType::ConnectError);
    // Only the first digit is the type, so this is type 3 with id 5 and no arguments.
    EXPECT_EQ(wire::ParseSio("35[]")->ack_id, 5u);
}

TEST(SocketIo, RejectsMalformedPacketsWithAReason) {
    // The event is well formed apart from its nesting, so the depth limit is what refuses it.
    const std::string deep = "2[\"e\"," + std::string(wire::kMaxJsonDepth + 1, '[') +
                             std::string(wire::kMaxJsonDepth + 1, ']') + "]";
    const std::string bad[] = {
        "",                                  // nothing at all
        "7", "x2[\"e\"]", "-1",              // unknown types
        "51-[\"e\",{\"_placeholder\":true,\"num\":0}]", "61-0[]",   // binary packets
        "2", "2{}", "2\"e\"", "2[]", "2[1]", "2[null,1]", "2[[\"e\"]]",   // event payload shape
        "2[\"connect\"]", "2[\"disconnect\",1]", "2[\"newListener\"]",   // reserved names
        "2[\"e\"", "2[\"e\",]", "2[\"e\"] trailing", "2['e']", "2[\"\xff\"]",   // bad JSON, bad UTF-8
        "2/admin,[\"e\"", "299999999999999999999999[\"e\"]",   // broken after a namespace; ack id overflow
        "0[]", "0\"x\"", "1{}", "3{}", "3", "4[]", "4",     // wrong payload for the type
        deep,
    };
    for (const auto& text : bad) {
        std::string error;
        EXPECT_FALSE(wire::ParseSio(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(SocketIo, EncodersWriteTheExactFrames) {
    EXPECT_EQ(wire::EncodeSioConnect(), "40");
    EXPECT_EQ(wire::EncodeSioConnectAck("x1-_Y"), R"(40{"sid":"x1-_Y"})");
    // The root namespace is left out of the frame; another one follows the type digits and ends
    // with a comma, as the next check shows.
    EXPECT_EQ(wire::EncodeSioConnectError("/", "Invalid namespace"), R"(44{"message":"Invalid namespace"})");
    EXPECT_EQ(wire::EncodeSioConnectError("/admin", "Invalid namespace"), R"(44/admin,{"message":"Invalid namespace"})");
    EXPECT_EQ(wire::EncodeSioDisconnect(), "41");
    EXPECT_EQ(wire::EncodeSioEvent("hb", nlohmann::ordered_json::object()), R"(42["hb",{}])");

    // The keys are added out of alphabetical order to show that the encoder keeps insertion order.
    // Quotes and backslashes are escaped, while é is written as it is.
    nlohmann::ordered_json arg;
    arg["zeta"] = 1;
    arg["alpha"] = "quote \" and \\ and é";
    arg["mid"] = nlohmann::ordered_json::array({true, nullptr});
    EXPECT_EQ(wire::EncodeSioEvent("req", arg), R"(42["req",{"zeta":1,"alpha":"quote \" and \\ and é","mid":[true,null]}])");

    // Invalid UTF-8 from a caller is replaced, not thrown.
    EXPECT_EQ(wire::EncodeSioEvent("e\xff", nlohmann::ordered_json("a\xc3")), "42[\"e\xef\xbf\xbd\",\"a\xef\xbf\xbd\"]");
}

TEST(SocketIo, AnEncodedEventParsesBack) {
    nlohmann::ordered_json arg = {{"msg", "日本語 \"quoted\""}};
    const std::string text = wire::EncodeSioEvent("res", arg);
    // ParseEio removes the 4, and the remaining text, starting with 2, is what ParseSio reads.
    auto frame = wire::ParseEio(text);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->type, wire::EioType::Message);
    auto packet = wire::ParseSio(frame->data);
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->event, "res");
    EXPECT_EQ(wire::FirstArgument(*packet)["msg"], "日本語 \"quoted\"");
}

}  // namespace
