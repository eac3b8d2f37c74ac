#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "engine/net/SocketIoClient.h"
#include "engine/net/Url.h"
#include "wire/Json.h"

namespace {

using namespace enginenet_test;
using engine::net::SocketIoClient;
using engine::net::SocketIoOptions;

// A client whose handlers record every event in order.
struct Recorder {
    // Adds "open", "error" and "close" to the names the test asks for; an event outside that list
    // is not recorded. The handlers capture `this`, so a Recorder has to stay where it was built.
    explicit Recorder(SocketIoOptions options = {}, std::vector<std::string> events = {})
        : socket(std::move(options)) {
        events.insert(events.end(), {"open", "error", "close"});
        for (const auto& name : events) {
            socket.On(name, [this, name](const nlohmann::json& arg) { seen.emplace_back(name, arg); });
        }
    }
    int Count(const std::string& name) const {
        int n = 0;
        for (const auto& [event, arg] : seen) n += event == name;
        return n;
    }
    // Searches from the newest event back; null when none has that name. The pointer leads into
    // `seen`, so it holds only until a later Poll() records another event.
    const nlohmann::json* Last(const std::string& name) const {
        for (auto it = seen.rbegin(); it != seen.rend(); ++it) {
            if (it->first == name) return &it->second;
        }
        return nullptr;
    }
    // `count` is the total since the Recorder was made, not since this call: after one "open",
    // waiting for a reconnect takes WaitFor("open", 2). Tests also use a false result to show that
    // no second event came, which costs the full timeout.
    bool WaitFor(const std::string& name, int count = 1, std::chrono::milliseconds timeout = 10s) {
        return PollUntil([this] { socket.Poll(); }, [&] { return Count(name) >= count; }, timeout);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& [event, arg] : seen) names.push_back(event);
        return names;
    }

    // Destroyed after `seen`, as members go in reverse order, so no handler may run while the
    // socket is being torn down.
    SocketIoClient socket;
    std::vector<std::pair<std::string, nlohmann::json>> seen;
};

SocketIoOptions TrustingCa(std::string ca_file) {
    SocketIoOptions options;
    options.extra_ca_file = std::move(ca_file);
    return options;
}

std::string Local(int port, const char* scheme = "http") {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port);
}

// ASSERT_* cannot be used in a function that returns a value, so the reason is recorded here and
// the caller's ASSERT_TRUE(server) ends the test.
std::optional<NodeServer> StartSio(const std::vector<std::string>& args = {}) {
    std::string error;
    auto server = StartNode("sio_server.js", args, &error);
    if (!server) ADD_FAILURE() << error;
    return server;
}

TEST(SocketIoUrl, AcceptsTheFormsSocketIoClientsTake) {
    // The columns are the URL, then the expected tls, host, port and host_header. A missing port
    // becomes 80 or 443 and stays out of the header; IPv6 brackets are dropped from the host but
    // kept in the header.
    const std::tuple<const char*, bool, const char*, const char*, const char*> cases[] = {
        {"http://127.0.0.1:8370", false, "127.0.0.1", "8370", "127.0.0.1:8370"},
        {"ws://Example.COM", false, "example.com", "80", "example.com"},
        {"https://example.com/", true, "example.com", "443", "example.com"},
        {"wss://example.com:8443", true, "example.com", "8443", "example.com:8443"},
        {"http://[::1]:9000", false, "::1", "9000", "[::1]:9000"},
    };
    for (auto [url, tls, host, port, header] : cases) {
        std::string error;
        auto endpoint = engine::net::ParseSocketIoUrl(url, &error);
        ASSERT_TRUE(endpoint) << url << ": " << error;
        EXPECT_EQ(endpoint->tls, tls) << url;
        EXPECT_EQ(endpoint->host, host) << url;
        EXPECT_EQ(endpoint->port, port) << url;
        EXPECT_EQ(endpoint->host_header, header) << url;
        EXPECT_EQ(endpoint->target, "/socket.io/?EIO=4&transport=websocket") << url;
    }
    EXPECT_EQ(engine::net::ParseSocketIoUrl("http://h?token=abc")->target, "/socket.io/?EIO=4&transport=websocket&token=abc");

    // Ports run from 1 to 65535, so 0 and 65536 both fail. User info, a fragment or a path other
    // than "/" is refused rather than ignored, and a line break must not reach the handshake's
    // header lines.
    for (const char* bad : {"", "127.0.0.1:8370", "ftp://h", "http://", "http://:80", "http://h:0", "http://h:65536",
                            "http://h:", "http://h:8x", "http://u@h", "http://h/admin", "http://h#x", "http://[::1",
                            "http://h?a b", "http://h\r\nX:1", "http://[zz]:1"}) {
        std::string error;
        EXPECT_FALSE(engine::net::ParseSocketIoUrl(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(SocketIoClient, ConnectsEchoesAndKeepsFieldOrderAndText) {
    std::optional<NodeServer> server = StartSio();
    ASSERT_TRUE(server);
    Recorder client({}, {"res", "hb", "text"});
    client.socket.SetUrl(Local(server->port));
    EXPECT_FALSE(client.socket.IsConnected());
    EXPECT_FALSE(client.socket.Emit("req", {{"early", true}})) << "nothing is sent before the connection opens";
    ASSERT_TRUE(client.socket.Connect());
    EXPECT_FALSE(client.socket.Connect()) << "a second Connect while connecting does nothing";
    ASSERT_TRUE(client.WaitFor("open")) << testing::PrintToString(client.Names());
    EXPECT_TRUE(client.socket.IsConnected());
    EXPECT_FALSE(client.socket.Sid().empty());

    // ordered_json keeps insertion order where nlohmann::json sorts its keys. With "zeta" before
    // "alpha" and "b" before "a", any sorting on the way shows up in the text compared below.
    nlohmann::ordered_json message;
    message["zeta"] = "quotes \" and \\ backslash";
    message["alpha"] = "héllo ♠♥♦♣ 日本語 🂡";
    message["n"] = 12345678901234LL;
    message["nested"] = {{"b", 1}, {"a", nullptr}};
    ASSERT_TRUE(client.socket.Emit("req", message));
    ASSERT_TRUE(client.socket.Emit("hb", nlohmann::ordered_json::object()));
    ASSERT_TRUE(client.socket.Emit("text", message));
    ASSERT_TRUE(client.WaitFor("res"));
    ASSERT_TRUE(client.WaitFor("hb"));
    ASSERT_TRUE(client.WaitFor("text"));

    EXPECT_EQ(*client.Last("res"), nlohmann::json::parse(wire::DumpJson(message)));
    EXPECT_EQ(*client.Last("hb"), nlohmann::json::object());
    // The server prints what it received in arrival order: the client kept the object's own order.
    EXPECT_EQ((*client.Last("text"))["text"], wire::DumpJson(message));
    EXPECT_EQ(client.Count("error"), 0);
    EXPECT_EQ(client.Count("close"), 0);
}

TEST(SocketIoClient, AnswersPingsSoTheConnectionOutlivesThePingWindow) {
    // With these settings a connection whose pings went unanswered would end after about 300 ms.
    // The six pongs awaited below take some 600 ms, so reaching them needs working answers.
    std::optional<NodeServer> server = StartSio({"--ping-interval", "100", "--ping-timeout", "200"});
    ASSERT_TRUE(server);
    Recorder client({}, {"pongs"});
    client.socket.SetUrl(Local(server->port));
    client.socket.Connect();
    ASSERT_TRUE(client.WaitFor("open"));
    // Each "pongs" answer says how many pongs the server has seen; wait for several ping windows' worth.
    const bool enough = PollUntil(
        [&] {
            client.socket.Poll();
            // Asks again on each round until the newest answer reaches 6. Count is tested first
            // because Last returns null before the first answer.
            if (client.Count("pongs") == 0 || (*client.Last("pongs"))["count"] < 6) client.socket.Emit("pongs", {});
        },
        [&] { return client.Count("pongs") > 0 && (*client.Last("pongs"))["count"] >= 6; });
    EXPECT_TRUE(enough);
    EXPECT_TRUE(client.socket.IsConnected());
    EXPECT_EQ(client.Count("close"), 0);
}

TEST(SocketIoClient, ServerDisconnectIsReportedAsOneCloseWithoutError) {
    std::optional<NodeServer> server = StartSio();
    ASSERT_TRUE(server);
    Recorder client;
    client.socket.SetUrl(Local(server->port));
    client.socket.Connect();
    ASSERT_TRUE(client.WaitFor("open"));
    client.socket.Emit("bye", {});
    ASSERT_TRUE(client.WaitFor("close"));
    EXPECT_EQ((*client.Last("close"))["reason"], "io server disconnect");
    EXPECT_FALSE(client.socket.IsConnected());
    EXPECT_TRUE(client.socket.Sid().empty());
    EXPECT_FALSE(client.WaitFor("close", 2, 300ms));
    EXPECT_EQ(client.Count("error"), 0);
}

TEST(SocketIoClient, CloseReportsOneCloseAndAFreshConnectWorks) {
    std::optional<NodeServer> server = StartSio();
    ASSERT_TRUE(server);
    Recorder client({}, {"res"});
    client.socket.SetUrl(Local(server->port));
    client.socket.Connect();
    ASSERT_TRUE(client.WaitFor("open"));
    const std::string first_sid = client.socket.Sid();
    client.socket.Close();
    EXPECT_FALSE(client.socket.IsConnected());
    EXPECT_TRUE(client.socket.Sid().empty());
    // The first connection's close event is still waiting for a Poll() here. The list below
    // requires it to come before the second "open" and not be lost.
    ASSERT_TRUE(client.socket.Connect()) << "a closed client connects again without waiting for the close event";
    ASSERT_TRUE(client.WaitFor("open", 2));
    EXPECT_EQ(client.Names(), (std::vector<std::string>{"open", "close", "open"}));
    EXPECT_NE(client.socket.Sid(), first_sid);
    client.socket.Emit("req", {{"again", 1}});
    ASSERT_TRUE(client.WaitFor("res"));
    EXPECT_EQ(client.Count("error"), 0);
}

TEST(SocketIoClient, AStalledServerIsNoticedWithinThePingWindow) {
    std::optional<NodeServer> server = StartSio({"--ping-interval", "200", "--ping-timeout", "200"});
    ASSERT_TRUE(server);
    Recorder client;
    client.socket.SetUrl(Local(server->port));
    client.socket.Connect();
    ASSERT_TRUE(client.WaitFor("open"));
    server->process.Signal(SIGSTOP);   // the socket stays open but nothing answers any more
    const auto stopped = std::chrono::steady_clock::now();
    const bool closed = client.WaitFor("close", 1, 5s);
    const auto waited = std::chrono::steady_clock::now() - stopped;
    // Resumed before the assertion, because a failed ASSERT returns from the test at once and
    // would leave the child stopped.
    server->process.Signal(SIGCONT);
    ASSERT_TRUE(closed);
    EXPECT_EQ(client.Count("error"), 1);
    EXPECT_NE((*client.Last("error"))["message"].get<std::string>().find("ping timeout"), std::string::npos);
    // If the client allows interval plus timeout, 400 ms, from the last ping, up to 200 ms of that
    // may have passed when the server stops. That leaves 200 ms as the shortest correct wait.
    EXPECT_GE(waited, 200ms) << "not before a ping could have been missed";
    EXPECT_FALSE(client.socket.IsConnected());
}

TEST(SocketIoClient, AKilledServerIsReportedOnce) {
    std::optional<NodeServer> server = StartSio({"--ping-interval", "200", "--ping-timeout", "200"});
    ASSERT_TRUE(server);
    Recorder client;
    client.socket.SetUrl(Local(server->port));
    client.socket.Connect();
    ASSERT_TRUE(client.WaitFor("open"));
    server->process.Signal(SIGKILL);
    ASSERT_TRUE(client.WaitFor("close", 1, 5s));
    // 600 ms outlasts interval plus timeout, 400 ms, so a ping timer left running after the first
    // close would show itself here.
    EXPECT_FALSE(client.WaitFor("close", 2, 600ms)) << "one close, also after the ping window has passed";
    EXPECT_LE(client.Count("error"), 1);
    EXPECT_FALSE(client.socket.IsConnected());
}

TEST(SocketIoClient, FailuresToConnectGiveOneErrorAndOneClose) {
    const std::string urls[] = {Local(UnusedPort()), "http://no-such-host.invalid:8370", "not a url", "http://h/ns"};
    for (const auto& url : urls) {
        Recorder client;
        client.socket.SetUrl(url);
        // Connect returns true even for text that is no URL. The failure comes through Poll() as
        // "error" and then "close", so a bad URL and a refused connection look alike to the
        // caller.
        ASSERT_TRUE(client.socket.Connect());
        ASSERT_TRUE(client.WaitFor("close", 1, 15s)) << url;
        EXPECT_FALSE(client.WaitFor("close", 2, 100ms)) << url;
        EXPECT_EQ(client.Names(), (std::vector<std::string>{"error", "close"})) << url;
        EXPECT_FALSE((*client.Last("error"))["message"].get<std::string>().empty());
        EXPECT_FALSE(client.socket.IsConnected());
    }
}

TEST(SocketIoClient, DropsMalformedFramesAndKeepsTheConnection) {
    std::string error;
    auto server = StartNode("raw_ws_server.js",
                            {"", "9", "4", "47", "42", "42{}", "42[1]", "42[\"e\"", "42[\"connect\"]", "451-[\"e\",{}]",
                             "42/other,[\"ev\",1]", "<binary>", "0{\"sid\":\"again\"}", "40{\"sid\":\"again\"}",
                             "42[\"ev\",{\"ok\":true}]"},
                            &error);
    ASSERT_TRUE(server) << error;
    Recorder client({}, {"ev"});
    client.socket.SetUrl(Local(server->port));
    client.socket.Connect();
    // The one proper "ev" event is last in the list above. One connection keeps its order, so once
    // it arrives the broken frames have been read too, and the names show whether they had an
    // effect.
    ASSERT_TRUE(client.WaitFor("ev"));
    EXPECT_EQ(client.Names(), (std::vector<std::string>{"open", "ev"}));
    EXPECT_EQ(*client.Last("ev"), (nlohmann::json{{"ok", true}}));
    EXPECT_EQ(client.socket.Sid(), "raw-sio");
    EXPECT_TRUE(client.socket.IsConnected());
}

TEST(SocketIoClient, ClosingOrDestroyingAtAnyMomentNeitherCrashesNorHangs) {
    std::optional<NodeServer> server = StartSio();
    ASSERT_TRUE(server);
    // A listener that never accepts: TCP connects, the WebSocket handshake never finishes.
    SilentListener silent;
    // `polls` takes 0, 3, 6 and so on up to 39, which ends each client at a later moment: 14
    // values times 3 variants. Variant 0 is destroyed as it stands, 1 is closed, reconnected and
    // closed first, 2 talks to the silent listener.
    for (int polls = 0; polls < 40; polls += 3) {
        for (int variant = 0; variant < 3; ++variant) {
            const bool close_first = variant == 1;
            Recorder client;
            client.socket.SetUrl(Local(variant == 2 ? silent.Port() : server->port));
            client.socket.Connect();
            for (int i = 0; i < polls; ++i) {
                client.socket.Poll();
                if (client.socket.IsConnected()) client.socket.Emit("req", {{"blob", std::string(64 * 1024, 'x')}});
                std::this_thread::sleep_for(1ms);
            }
            if (close_first) {
                client.socket.Close();
                client.socket.Connect();
                client.socket.Close();
            }
        }   // destroyed here, in whatever state it reached
    }
    Recorder closing;
    closing.socket.SetUrl(Local(server->port));
    closing.socket.Connect();
    ASSERT_TRUE(closing.WaitFor("open"));
    closing.socket.Emit("bye", {});   // the server closes while we close too
    closing.socket.Close();
    ASSERT_TRUE(closing.WaitFor("close"));
    EXPECT_FALSE(closing.WaitFor("close", 2, 200ms));
}

TEST(SocketIoClient, HandlersRunOnlyInPollAndMayReplaceThemselves) {
    std::optional<NodeServer> server = StartSio();
    ASSERT_TRUE(server);
    SocketIoClient socket;
    int opens = 0;
    int replaced = 0;
    // The handler replaces itself while it is still running, so the client must keep the running
    // function alive until it returns. The first connection raises `opens`, the second `replaced`.
    socket.On("open", [&](const nlohmann::json&) {
        ++opens;
        socket.On("open", [&](const nlohmann::json&) { ++replaced; });
    });
    socket.SetUrl(Local(server->port));
    socket.Connect();
    ASSERT_TRUE(PollUntil([&] { socket.Poll(); }, [&] { return socket.IsConnected(); }));
    // Holds only if IsConnected() does not turn true before the "open" handler has run.
    EXPECT_EQ(opens, 1);
    socket.Close();
    socket.Connect();
    EXPECT_EQ(opens + replaced, 1) << "nothing runs outside Poll()";
    ASSERT_TRUE(PollUntil([&] { socket.Poll(); }, [&] { return replaced == 1; }));
}

class SocketIoTls : public testing::Test {
protected:
    // ASSERT_* needs a function returning void, which a constructor is not. If it fails here,
    // GoogleTest skips the test body, so the certificates are not used empty.
    void SetUp() override {
        auto good = MakeCertificate(dir.Path(), "localhost", "DNS:localhost,IP:127.0.0.1");
        auto wrong = MakeCertificate(dir.Path(), "wrong.example", "DNS:wrong.example");
        ASSERT_TRUE(good && wrong) << "openssl could not make test certificates";
        good_ = *good;
        wrong_ = *wrong;
    }
    TempDir dir;
    Certificate good_, wrong_;
};

TEST_F(SocketIoTls, ConnectsWithTheAddedCaAndRefusesUntrustedOrWrongHostCertificates) {
    std::optional<NodeServer> server = StartSio({"--cert", good_.cert, "--key", good_.key});
    ASSERT_TRUE(server);
    // An address is matched against the certificate's IP entry and a name against its DNS entry,
    // so both are tried.
    for (const char* host : {"127.0.0.1", "localhost"}) {
        Recorder client(TrustingCa(good_.cert), {"res"});
        client.socket.SetUrl("wss://" + std::string(host) + ":" + std::to_string(server->port));
        client.socket.Connect();
        ASSERT_TRUE(client.WaitFor("open")) << host << " " << testing::PrintToString(client.seen);
        client.socket.Emit("req", {{"secure", "é"}});
        ASSERT_TRUE(client.WaitFor("res"));
        EXPECT_EQ((*client.Last("res"))["secure"], "é");
    }

    Recorder untrusted;   // the system store alone does not know this certificate
    untrusted.socket.SetUrl(Local(server->port, "https"));
    untrusted.socket.Connect();
    ASSERT_TRUE(untrusted.WaitFor("close"));
    EXPECT_EQ(untrusted.Names(), (std::vector<std::string>{"error", "close"}));

    std::optional<NodeServer> wrong = StartSio({"--cert", wrong_.cert, "--key", wrong_.key});
    ASSERT_TRUE(wrong);
    Recorder mismatch(TrustingCa(wrong_.cert));
    mismatch.socket.SetUrl(Local(wrong->port, "wss"));
    mismatch.socket.Connect();
    ASSERT_TRUE(mismatch.WaitFor("close"));
    EXPECT_EQ(mismatch.Names(), (std::vector<std::string>{"error", "close"}));
    EXPECT_NE((*mismatch.Last("error"))["message"].get<std::string>().find("TLS"), std::string::npos);

    Recorder bad_ca(TrustingCa((dir.Path() / "missing.pem").string()));
    bad_ca.socket.SetUrl(Local(server->port, "wss"));
    bad_ca.socket.Connect();
    ASSERT_TRUE(bad_ca.WaitFor("close"));
    EXPECT_EQ(bad_ca.Names(), (std::vector<std::string>{"error", "close"}));
}

}  // namespace
