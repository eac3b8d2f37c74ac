// The Socket.IO transport driven frame by frame by a raw WebSocket client: the handshake, the timers,
// the limits and everything a broken or hostile client may send.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "TestPeers.h"
#include "wire/Cipher.h"
#include "wire/EngineIo.h"
#include "wire/Json.h"
#include "wire/LocalDefaults.h"
#include "wire/SocketIo.h"

namespace servertest {
namespace {

// Fields are written in the order they are set, because ordered_json does not sort its keys. Each
// request carries the did "device-1", which a later test reads back from what the game received,
// and data falls back to an empty object rather than null.
nlohmann::ordered_json Envelope(const std::string& en, nlohmann::ordered_json data = nlohmann::ordered_json::object()) {
    nlohmann::ordered_json e;
    e["en"] = en;
    e["did"] = "device-1";
    e["token"] = "";
    e["data"] = std::move(data);
    return e;
}

// The argument of a "res" event frame, or null when the frame is something else.
nlohmann::json ResArgument(const std::optional<std::string>& frame) {
    // A nullopt frame also gives null, so callers can pass Read() straight in and let is_object()
    // catch a closed connection or a time-out. The leading "4" is the Engine.IO message type and
    // is cut off before the Socket.IO parse: 42["res",{...}] is parsed as 2["res",{...}].
    if (!frame || !frame->starts_with("4")) return nullptr;
    auto packet = wire::ParseSio(std::string_view(*frame).substr(1));
    if (!packet || packet->type != wire::SioType::Event || packet->event != "res") return nullptr;
    return wire::FirstArgument(*packet);
}

// A client still served: its heartbeat comes back.
bool Heartbeats(RawWs& client) {
    // Only one frame besides pings is read, so an unread answer still waiting on the connection
    // makes this false. Tests also use it as a barrier: the echo comes after the frames sent
    // before it, so a stray answer to one of those would be read in its place.
    client.Send(R"(42["hb",{}])");
    return client.ReadSkippingPings() == R"(42["hb",{}])";
}

TEST(Transport, OpenPacketAndConnectAnswerFollowTheReferenceServer) {
    auto options = TestOptions();
    // Three different values, so that two fields swapped in the open packet would show.
    options.net.ping_interval_ms = 31000;
    options.net.ping_timeout_ms = 17000;
    options.net.max_payload = 123456;
    RunningServer server(options);
    RawWs client(server.Port());
    ASSERT_TRUE(client.Open());

    const auto open = client.Read();
    ASSERT_TRUE(open && open->starts_with("0"));
    const auto handshake = wire::ParseEioOpen(std::string_view(*open).substr(1));
    ASSERT_TRUE(handshake);
    EXPECT_EQ(handshake->sid.size(), 20u);
    // The connection already runs over WebSocket, so there is no better transport left to offer.
    EXPECT_TRUE(handshake->upgrades.empty());
    EXPECT_EQ(handshake->ping_interval_ms, 31000);
    EXPECT_EQ(handshake->ping_timeout_ms, 17000);
    EXPECT_EQ(handshake->max_payload, 123456);
    EXPECT_TRUE(server.Game().Opened().empty()) << "the game hears of a connection only after the Socket.IO connect";

    client.Send("40");
    const auto ack = client.Read();
    ASSERT_TRUE(ack);
    // Cuts off the Engine.IO "4" and the Socket.IO "0", which leaves the JSON object that holds
    // the sid.
    auto ack_json = wire::ParseJson(std::string_view(*ack).substr(2));
    ASSERT_TRUE(ack->starts_with("40") && ack_json && ack_json->is_object()) << *ack;
    EXPECT_EQ((*ack_json)["sid"].get<std::string>().size(), 20u);
    // The game is told on the server's threads, so the answer can reach the client before the id
    // is recorded. Without this wait, Opened()[0] below could index an empty vector.
    ASSERT_TRUE(server.Game().WaitForOpen(1, 5s));
    EXPECT_TRUE(server.Game().RemoteOf(server.Game().Opened()[0]).starts_with("127.0.0.1:"));
}

TEST(Transport, HeartbeatIsAnsweredHereAndNeverReachesTheGame) {
    RunningServer server(TestOptions());
    RawWs client(server.Port());
    ASSERT_TRUE(client.OpenAndConnect());
    client.Send(R"(42["hb",{}])");
    EXPECT_EQ(client.Read(), R"(42["hb",{}])");
    client.Send(R"(42["chat",{"x":1}])");   // other events are ignored
    // An answer to "chat" would be read here in place of the heartbeat and fail the check. It also
    // puts a full round trip before the look at Requests(), which would otherwise run before the
    // server had seen the frames.
    EXPECT_TRUE(Heartbeats(client));
    EXPECT_TRUE(server.Game().Requests().empty());
}

TEST(Transport, RequestsReachTheGameAndAnswersLeaveInOrder) {
    RunningServer server(TestOptions());
    RawWs client(server.Port());
    ASSERT_TRUE(client.OpenAndConnect());

    client.Send(ReqFrame(Envelope("login", {{"name", "Ana"}})));
    // The game's field order is kept on the wire.
    EXPECT_EQ(client.Read(), R"(42["res",{"en":"login","status":"success","message":"","data":{"name":"Ana"}}])");
    ASSERT_EQ(server.Game().Requests().size(), 1u);
    EXPECT_EQ(server.Game().Requests()[0]["did"], "device-1");

    // A burst below the queue bound arrives whole and in order.
    client.Send(ReqFrame(Envelope("flood", {{"count", 400}, {"bytes", 100}})));
    // The numbering in data.seq starts at 0, so message i must carry i. The ASSERTs stop at the
    // first gap, which keeps a dead connection from costing one read time-out for each message
    // still expected.
    for (int i = 0; i < 400; ++i) {
        const nlohmann::json next = ResArgument(client.Read());
        ASSERT_TRUE(next.is_object()) << "message " << i;
        ASSERT_EQ(next["data"]["seq"], i);
    }
}

TEST(Transport, RequestsOfEverySizeArriveWhole) {
    RunningServer server(TestOptions());
    RawWs client(server.Port());
    ASSERT_TRUE(client.OpenAndConnect());
    // Around the size the first read of a message takes, and far past it; sent back to back so that
    // several frames can come in one TCP segment.
    const std::vector<std::size_t> sizes = {1, 180, 200, 220, 240, 256, 300, 4000, 60000};
    // The size counts the name alone; the frame is longer by the envelope around it. All the
    // requests go out before the first answer is read, so the answers must also come back in the
    // order of the list.
    for (const std::size_t size : sizes) client.Send(ReqFrame(Envelope("login", {{"name", std::string(size, 'n')}})));
    for (const std::size_t size : sizes) {
        const nlohmann::json answer = ResArgument(client.Read());
        ASSERT_TRUE(answer.is_object()) << "size " << size;
        EXPECT_EQ(answer["data"]["name"], std::string(size, 'n')) << "size " << size;
    }
}

TEST(Transport, EncryptedRequestsAreDecryptedAndAnswersEncrypted) {
    auto options = TestOptions();
    options.encryption = wire::Encryption::On;
    options.key = std::string(wire::kDefaultKey);
    options.iv = std::string(wire::kDefaultIv);
    RunningServer server(options);
    // Built from the same key and IV as the server's options, so the test can play the client's
    // side: it encrypts the request and decrypts the answer.
    auto cipher = wire::Cipher::Create(wire::kDefaultKey, wire::kDefaultIv);
    ASSERT_TRUE(cipher);
    RawWs client(server.Port());
    ASSERT_TRUE(client.OpenAndConnect());

    // On the wire the whole envelope, "en" included, is the encrypted text inside a single "data"
    // string.
    nlohmann::ordered_json wrapped;
    wrapped["data"] = *cipher->Encrypt(wire::DumpJson(Envelope("ping", {{"n", 7}})));
    client.Send(ReqFrame(wrapped));
    const nlohmann::json res = ResArgument(client.Read());
    // Exactly one field may be visible. An "en" or "status" beside "data" would mean that part of
    // the answer left unencrypted.
    ASSERT_TRUE(res.is_object() && res.size() == 1 && res["data"].is_string()) << res;
    const auto plain = cipher->Decrypt(res["data"].get<std::string>());
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, R"({"en":"ping","status":"success","message":"","data":{"n":7}})");
}

// Payloads that cannot be unwrapped are dropped; the connection and later requests carry on.
TEST(Transport, UnreadablePayloadsAreDroppedAndTheConnectionStays) {
    struct Case {
        wire::Encryption encryption;
        const char* payload;   // the "req" argument as JSON text
    };
    // With encryption off, the payload is JSON but not an object. With it on, the cases are "data"
    // strings that do not decrypt to a request, a plain envelope whose "data" is an object instead
    // of a string, and an object without "data".
    const Case cases[] = {
        {wire::Encryption::Off, R"("text")"},
        {wire::Encryption::Off, R"([1,2])"},
        {wire::Encryption::Off, R"(5)"},
        {wire::Encryption::On, R"({"data":"not base64!"})"},
        {wire::Encryption::On, R"({"data":"QUJD"})"},
        {wire::Encryption::On, R"({"data":"AAAAAAAAAAAAAAAAAAAAAA=="})"},
        {wire::Encryption::On, R"({"en":"login","did":"d","token":"","data":{}})"},
        {wire::Encryption::On, R"({})"},
    };
    for (const Case& c : cases) {
        auto options = TestOptions();
        options.encryption = c.encryption;
        options.key = std::string(wire::kDefaultKey);
        options.iv = std::string(wire::kDefaultIv);
        // Encryption is an option given to the server's constructor, so each case gets a server of
        // its own.
        RunningServer server(options);
        RawWs client(server.Port());
        ASSERT_TRUE(client.OpenAndConnect());
        // The payload is pasted in as JSON text, so the frame itself is a proper "req" event. Only
        // its argument is bad, which is why the connection has to survive, unlike with the
        // malformed packets further down.
        client.Send(std::string(R"(42["req",)") + c.payload + "]");
        client.Send(R"(42["req"])");   // no argument at all
        // The heartbeat must come back before Requests() is checked; an empty list read too early
        // would prove nothing.
        EXPECT_TRUE(Heartbeats(client)) << c.payload;
        EXPECT_TRUE(server.Game().Requests().empty()) << c.payload;
    }
}

TEST(Transport, ConnectToAnotherNamespaceIsRefusedWithConnectError) {
    RunningServer server(TestOptions());
    RawWs client(server.Port());
    ASSERT_TRUE(client.Open());
    // Takes the Engine.IO open packet off the connection, so that the next read sees the answer to
    // the namespace.
    ASSERT_TRUE(client.Read());
    client.Send("40/admin,");
    EXPECT_EQ(client.Read(), R"(44/admin,{"message":"Invalid namespace"})");
    // A refused namespace does not use up the connection: the default one can still be joined on
    // it.
    client.Send("40");
    const auto ack = client.Read();
    EXPECT_TRUE(ack && ack->starts_with("40{")) << ack.value_or("(closed)");
}

TEST(Transport, ConnectionWithoutSocketIoConnectIsClosedAfterTheConnectTimeout) {
    auto options = TestOptions();
    options.net.connect_timeout_ms = 300;
    RunningServer server(options);
    // Connected before the silent client opens, so its own 300 ms have run out as well by the time
    // the silent one is closed.
    RawWs connected(server.Port());
    ASSERT_TRUE(connected.OpenAndConnect());
    RawWs silent(server.Port());
    ASSERT_TRUE(silent.Open());

    // The 10 seconds are only a ceiling for a busy machine; the close is due after about 300 ms.
    EXPECT_TRUE(silent.WaitClosed(10s));
    EXPECT_EQ(silent.CloseCode(), 1000);
    EXPECT_TRUE(Heartbeats(connected)) << "a connected client outlives the connect timeout";
}

TEST(Transport, MissingPongClosesTheConnectionAfterThePingTimeout) {
    auto options = TestOptions();
    // A first ping is due after 100 ms and its pong within 300 ms more, so a client that never
    // answers lasts roughly 400 ms.
    options.net.ping_interval_ms = 100;
    options.net.ping_timeout_ms = 300;
    RunningServer server(options);
    RawWs silent(server.Port());
    ASSERT_TRUE(silent.OpenAndConnect());
    RawWs answering(server.Port());
    ASSERT_TRUE(answering.OpenAndConnect());
    ASSERT_TRUE(server.Game().WaitForOpen(2, 5s));
    // The silent client finished its connect before the other one began, so the first id is taken
    // to be its own.
    const auto silent_id = server.Game().Opened()[0];

    // The answering client keeps answering on a thread of its own for as long as the silent one is
    // watched: a ping left unanswered there for longer than the time-out would close it too.
    std::atomic<bool> watching{true};
    std::atomic<int> pings{0};
    std::atomic<bool> answering_closed{false};
    std::thread answerer([&] {
        // Goes on until the silent client is gone and at least five pings have been answered, so
        // that surviving means several ping rounds and not a lucky start. The condition is looked
        // at between reads; the next ping wakes the loop.
        while (watching || pings < 5) {
            const auto frame = answering.Read();
            if (!frame) {
                answering_closed = true;
                return;
            }
            // "2" is an Engine.IO ping and "3" the pong. Other frames are ignored.
            if (*frame == "2") {
                ++pings;
                answering.Send("3");
            }
        }
    });
    while (auto frame = silent.Read(10s)) EXPECT_EQ(*frame, "2");   // pings, never answered
    // False if the loop above ended because a read ran out of time. Use EXPECT, not ASSERT, until
    // the join below: a failed ASSERT returns from the test, and destroying a thread that is still
    // joinable ends the whole process.
    EXPECT_TRUE(silent.Closed());
    EXPECT_TRUE(server.Game().WaitForClose(silent_id, 5s));
    watching = false;
    // The thread must be finished before this one uses the answering client again, since both
    // would read from the same connection.
    answerer.join();
    EXPECT_FALSE(answering_closed) << "closed after " << pings << " answered pings";
    EXPECT_TRUE(Heartbeats(answering));
}

TEST(Transport, FrameOverMaxPayloadClosesWith1009) {
    auto options = TestOptions();
    options.net.max_payload = 1000;
    RunningServer server(options);
    RawWs client(server.Port());
    ASSERT_TRUE(client.OpenAndConnect());

    const std::string head = R"(42["chat",")";
    // The head has 11 characters and the tail 2, so 987 of filler make 11 + 987 + 2 = 1000. The
    // event is "chat" because the server ignores it, which leaves the heartbeat as the only
    // answer.
    const std::string at_limit = head + std::string(1000 - head.size() - 2, 'x') + "\"]";
    ASSERT_EQ(at_limit.size(), 1000u);
    client.Send(at_limit);
    EXPECT_TRUE(Heartbeats(client)) << "a frame of exactly max payload is accepted";

    // 11 + 1000 + 2 = 1013 bytes, just past the limit. Code 1009 is WebSocket's "message too big".
    client.Send(head + std::string(1000, 'x') + "\"]");
    EXPECT_TRUE(client.WaitClosed(5s));
    EXPECT_EQ(client.CloseCode(), 1009);
}

TEST(Transport, MalformedPacketsCloseTheConnection) {
    struct Case {
        bool connect_first;   // send the Socket.IO connect before the bad frame
        std::string frame;
        bool binary = false;
    };
    // The cases cover empty and unknown packet types, events before the connect, broken event
    // JSON, binary attachments, a repeated connect, a namespace never joined and binary frames.
    // The long one is balanced JSON nested 5000 deep; the expected 1002 instead of 1009 shows that
    // it is refused for its form and not for its size.
    const std::vector<Case> cases = {
        {false, ""},
        {false, "9"},
        {false, "x"},
        {false, "4"},
        {false, "4x"},
        {false, R"(42["hb",{}])"},   // an event before the connect
        {false, "anything", true},
        {true, "42"},
        {true, "42{}"},
        {true, "42["},
        {true, "42[1,2]"},
        {true, R"(42["hb"]trailing)"},
        {true, R"(451-["req",{"_placeholder":true,"num":0}])"},
        {true, "40"},   // a second connect
        {true, R"(42/admin,["hb",{}])"},
        {true, "4" + std::string("2[\"req\",") + std::string(5000, '[') + std::string(5000, ']') + "]"},
        {true, "\x01\x02", true},
    };
    // One server takes all the cases in turn, so damage left behind by one would show in the next
    // or in the healthy client at the end.
    RunningServer server(TestOptions());
    for (const Case& c : cases) {
        RawWs client(server.Port());
        if (c.connect_first) {
            ASSERT_TRUE(client.OpenAndConnect());
        } else {
            ASSERT_TRUE(client.Open());
            ASSERT_TRUE(client.Read());
        }
        if (c.binary) {
            client.SendBinary(c.frame);
        } else {
            client.Send(c.frame);
        }
        EXPECT_TRUE(client.WaitClosed(5s)) << c.frame.substr(0, 40);
        // 1002 is WebSocket's "protocol error". The message prints 40 characters at most, which
        // keeps the deeply nested frame out of the log.
        EXPECT_EQ(client.CloseCode(), 1002) << c.frame.substr(0, 40);
    }
    RawWs healthy(server.Port());
    ASSERT_TRUE(healthy.OpenAndConnect());
    EXPECT_TRUE(Heartbeats(healthy));
    // Polled because closed connections leave the server's count on its own threads, some time
    // after the client has seen the close. Only the healthy one may remain.
    EXPECT_TRUE(WaitUntil([&] { return server.Transport().ConnectionCount() == 1; }, 5s));
}

TEST(Transport, ServerSideCloseSendsDisconnectAndTellsTheGameOnce) {
    RunningServer server(TestOptions());
    RawWs client(server.Port());
    ASSERT_TRUE(client.OpenAndConnect());
    ASSERT_TRUE(server.Game().WaitForOpen(1, 5s));
    const auto id = server.Game().Opened()[0];

    client.Send(ReqFrame(Envelope("close")));
    // The Socket.IO disconnect has to arrive before the WebSocket close frame, so that the client
    // learns that the end was intended.
    EXPECT_EQ(client.Read(), "41");
    EXPECT_TRUE(client.WaitClosed(5s));
    EXPECT_EQ(client.CloseCode(), 1000);
    ASSERT_TRUE(server.Game().WaitForClose(id, 5s));

    // The id is gone: sending and closing again change nothing.
    server.Transport().Send(id, Envelope("late"));
    server.Transport().Close(id);
    server.Transport().Close(id);
    RawWs other(server.Port());
    ASSERT_TRUE(other.OpenAndConnect());
    // Shows that the calls on a dead id did no harm to the server, and gives a stray second
    // OnClose time to show before the count is taken.
    EXPECT_TRUE(Heartbeats(other));
    EXPECT_EQ(server.Game().CloseCount(id), 1);
}

TEST(Transport, ClientDisconnectEndsTheConnection) {
    RunningServer server(TestOptions());
    RawWs client(server.Port());
    ASSERT_TRUE(client.OpenAndConnect());
    ASSERT_TRUE(server.Game().WaitForOpen(1, 5s));
    // "41" is the Socket.IO disconnect packet. The server must then end the WebSocket itself,
    // since the client sends no close frame.
    client.Send("41");
    EXPECT_TRUE(client.WaitClosed(5s));
    EXPECT_TRUE(server.Game().WaitForClose(server.Game().Opened()[0], 5s));
}

TEST(Transport, ClientThatStopsReadingIsCutOffAtTheQueueBound) {
    auto options = TestOptions();
    options.net.queue_max_messages = 1000;
    // The byte bound is the one reached first: 32 messages of 8192 characters already make 262144
    // bytes, long before 1000 messages are queued.
    options.net.queue_max_bytes = 256 * 1024;
    RunningServer server(options);
    RawWs slow(server.Port());
    ASSERT_TRUE(slow.OpenAndConnect());
    RawWs bystander(server.Port());
    ASSERT_TRUE(bystander.OpenAndConnect());
    ASSERT_TRUE(server.Game().WaitForOpen(2, 5s));
    const auto slow_id = server.Game().Opened()[0];

    // 32 MB, far more than the socket buffers and the queue bound hold together.
    constexpr int kSent = 4000;
    slow.Send(ReqFrame(Envelope("flood", {{"count", kSent}, {"bytes", 8192}})));
    // Nothing is read from the slow client before this returns. A read here would drain the socket
    // and could keep the queue under its bound.
    ASSERT_TRUE(server.Game().WaitForClose(slow_id, 10s));
    EXPECT_TRUE(Heartbeats(bystander)) << "the other client is served throughout";

    int received = 0;
    // Collects what was already on its way when the server gave up. Closed() then rules out that
    // the loop ended on a time-out, and the count shows that part of the flood was dropped.
    while (auto frame = slow.Read(5s)) {
        if (ResArgument(frame).is_object()) ++received;
    }
    EXPECT_TRUE(slow.Closed());
    EXPECT_LT(received, kSent);
}

TEST(Transport, StopDisconnectsEveryClient) {
    RunningServer server(TestOptions());
    RawWs a(server.Port());
    RawWs b(server.Port());
    ASSERT_TRUE(a.OpenAndConnect());
    ASSERT_TRUE(b.OpenAndConnect());
    ASSERT_TRUE(server.Game().WaitForOpen(2, 5s));
    server.Transport().Stop();
    for (RawWs* client : {&a, &b}) {
        // Each client still gets a proper Socket.IO disconnect before its connection ends.
        EXPECT_EQ(client->Read(), "41");
        EXPECT_TRUE(client->WaitClosed(5s));
    }
    EXPECT_TRUE(server.Transport().WaitForConnections(5s));
    for (auto id : server.Game().Opened()) EXPECT_TRUE(server.Game().WaitForClose(id, 5s));
    RawWs late(server.Port());
    // A stopped server must not complete another handshake.
    EXPECT_FALSE(late.Open());
}

TEST(Transport, HandshakesOtherThanEngineIo4OverWebSocketGet400) {
    struct Case {
        const char* request_line;
        bool upgrade_headers;
        int code;
        const char* message;
    };
    // The order of the checks shows in the cases: EIO=3 with polling reports the transport, so the
    // transport is looked at before the version. A missing EIO counts as an unsupported version
    // and a missing transport as an unknown one.
    const Case cases[] = {
        {"GET /socket.io/?EIO=3&transport=websocket", true, 5, "Unsupported protocol version"},
        {"GET /socket.io/?transport=websocket", true, 5, "Unsupported protocol version"},
        {"GET /socket.io/?EIO=5&transport=websocket", true, 5, "Unsupported protocol version"},
        {"GET /socket.io/?EIO=4&transport=polling", false, 0, "Transport unknown"},
        {"GET /socket.io/?EIO=3&transport=polling", false, 0, "Transport unknown"},
        {"GET /socket.io/?EIO=4", true, 0, "Transport unknown"},
        {"GET /socket.io/?EIO=4&transport=websocket&sid=abc", true, 1, "Session ID unknown"},
        {"POST /socket.io/?EIO=4&transport=websocket", false, 2, "Bad handshake method"},
        {"GET /socket.io/?EIO=4&transport=websocket", false, 3, "Bad request"},
    };
    RunningServer server(TestOptions());
    for (const Case& c : cases) {
        HttpClient http(server.Port());
        std::string raw = std::string(c.request_line) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        // Without these headers the request is ordinary HTTP, which is what the polling, POST and
        // "Bad request" cases need.
        if (c.upgrade_headers) {
            raw += "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
        }
        raw += "Content-Length: 0\r\n\r\n";
        const auto reply = http.Exchange(raw);
        ASSERT_TRUE(reply) << c.request_line;
        EXPECT_EQ(reply->status, 400u) << c.request_line;
        EXPECT_EQ(reply->content_type, "application/json") << c.request_line;
        // The bodies are compared as text, so "code" has to be set before "message".
        nlohmann::ordered_json expected;
        expected["code"] = c.code;
        expected["message"] = c.message;
        EXPECT_EQ(reply->body, expected.dump()) << c.request_line;
    }
    // A run of refused handshakes leaves the server able to accept a proper one.
    RawWs good(server.Port());
    EXPECT_TRUE(good.OpenAndConnect());
}

}  // namespace
}  // namespace servertest
