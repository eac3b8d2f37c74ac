// The transport against the reference Socket.IO client (socket.io-client 4, WebSocket transport).
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/ChildProcess.h"
#include "TestPeers.h"
#include "wire/Json.h"
#include "wire/LocalDefaults.h"

namespace servertest {
namespace {

using testsupport::ChildProcess;

// exit_code stays empty when node could not be started or did not exit in time, so comparing it
// with 0 covers both failures.
struct NodeRun {
    std::optional<int> exit_code;
    std::vector<nlohmann::json> lines;   // what the script printed, in order
    std::string stderr_text;

    // The lines whose "step" is `step`.
    std::vector<nlohmann::json> Steps(const std::string& step) const {
        std::vector<nlohmann::json> out;
        for (const auto& line : lines) {
            // A line without a "step" counts as having an empty one and is left out. Lines must be
            // JSON objects, since value() throws on other types.
            if (line.value("step", "") == step) out.push_back(line);
        }
        return out;
    }
};

// Fills *why only when it returns false. Both paths are fixed at build time by macros, and
// SPADES_NODE_MODULES must be a string literal because it is joined to the text around it.
bool NodeAvailable(std::string* why) {
    if (!std::filesystem::exists(SPADES_NODE_EXECUTABLE)) {
        *why = "node not found";
        return false;
    }
    if (!std::filesystem::exists(std::filesystem::path(SPADES_NODE_MODULES) / "socket.io-client")) {
        *why = "socket.io-client not installed in " SPADES_NODE_MODULES " (run scripts/node-deps)";
        return false;
    }
    return true;
}

NodeRun RunScript(std::uint16_t port, const std::string& scenario, std::vector<std::string> extra = {}) {
    // The order is the script's calling convention: modules folder, port, scenario, then whatever
    // the scenario needs in addition.
    std::vector<std::string> argv = {SPADES_NODE_EXECUTABLE, SERVERNET_SOURCE_DIR "/sio_client.js",
                                     SPADES_NODE_MODULES, std::to_string(port), scenario};
    argv.insert(argv.end(), extra.begin(), extra.end());
    ChildProcess node(argv, testsupport::CaptureOutput());
    NodeRun run;
    if (!node.Started()) return run;
    // The 30 s apply to each line, not to the whole run. Output that is not JSON is skipped, so a
    // stray message does not end the reading.
    while (auto line = node.ReadLine(30s)) {
        if (auto parsed = wire::ParseJson(*line)) run.lines.push_back(std::move(*parsed));
    }
    // Waiting comes after the output has been read, and stderr is taken last so that it includes
    // what was written up to the exit.
    run.exit_code = node.Wait(10s);
    run.stderr_text = node.Stderr();
    return run;
}

// One check for both modes: only the keys seen on the wire differ, while the message, the
// disconnect and the game's view must be the same. The assertions return from this function alone,
// so callers should do nothing after it that relies on success.
void ExpectWholeSession(const NodeRun& run, bool encrypted, const EchoGame& game) {
    ASSERT_EQ(run.exit_code, 0) << run.stderr_text << (run.lines.empty() ? "" : run.lines.back().dump());
    const auto connect = run.Steps("connect");
    ASSERT_EQ(connect.size(), 1u);
    EXPECT_FALSE(connect[0]["id"].get<std::string>().empty());

    const auto hb = run.Steps("hb");
    ASSERT_EQ(hb.size(), 1u);
    EXPECT_EQ(hb[0]["args"], nlohmann::json::parse(R"([{}])"));
    // With the fixture's interval of 100 ms, three pings need a session of roughly 300 ms.
    EXPECT_GE(run.Steps("ping").size(), 3u);

    const auto res = run.Steps("res");
    ASSERT_EQ(res.size(), 1u);
    // Encrypted replies carry a single "data" member on the wire. These are arrays, so the order
    // of the plain keys is compared too.
    const auto expected_keys = encrypted ? nlohmann::json::parse(R"(["data"])")
                                         : nlohmann::json::parse(R"(["en","status","message","data"])");
    EXPECT_EQ(res[0]["keys"], expected_keys);
    EXPECT_EQ(res[0]["message"], nlohmann::json::parse(
                                     R"({"en":"echo","status":"success","message":"","data":{"text":"h\u00e9llo \u2660","n":42}})"));

    const auto disconnect = run.Steps("disconnect");
    ASSERT_EQ(disconnect.size(), 1u);
    // This is the client's own name for a disconnect packet sent by the server; a dropped
    // connection would be reported with another reason.
    EXPECT_EQ(disconnect[0]["reason"], "io server disconnect");

    const auto requests = game.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["en"], "echo");
    EXPECT_EQ(requests[0]["did"], "node-device");
    EXPECT_EQ(requests[1]["en"], "close");
    ASSERT_EQ(game.Opened().size(), 1u);
    // The server may notice the end of the connection after the script has exited, hence the wait
    // instead of an immediate check.
    EXPECT_TRUE(game.WaitForClose(game.Opened()[0], 5s));
}

class NodeClient : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        // A skip in SetUp keeps the test body from running, so machines without node report a skip
        // and not a failure.
        if (!NodeAvailable(&why)) GTEST_SKIP() << why;
    }
    static server::SocketIoServerOptions Options() {
        auto options = TestOptions();
        // TestOptions pings once a minute, too rarely for a session that has to see three.
        options.net.ping_interval_ms = 100;
        options.net.ping_timeout_ms = 2000;
        return options;
    }
};

TEST_F(NodeClient, PlainSessionConnectsHeartbeatsEchoesAndIsDisconnectedByTheServer) {
    RunningServer server(Options());
    ExpectWholeSession(RunScript(server.Port(), "session"), false, server.Game());
}

TEST_F(NodeClient, EncryptedSessionInteroperatesWithStandardAes) {
    auto options = Options();
    options.encryption = wire::Encryption::On;
    options.key = std::string(wire::kDefaultKey);
    options.iv = std::string(wire::kDefaultIv);
    RunningServer server(options);
    // The script gets the same key and IV as extra arguments, so both ends derive their cipher
    // from the same values.
    ExpectWholeSession(RunScript(server.Port(), "encrypted", {options.key, options.iv}), true, server.Game());
}

TEST_F(NodeClient, ConnectToAnUnknownNamespaceGetsConnectError) {
    RunningServer server(Options());
    const NodeRun run = RunScript(server.Port(), "namespace");
    ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
    const auto error = run.Steps("connect_error");
    ASSERT_EQ(error.size(), 1u);
    EXPECT_EQ(error[0]["message"], "Invalid namespace");
    // The refusal happens before the game hears of the client: no OnOpen may have been recorded.
    EXPECT_TRUE(server.Game().Opened().empty());
}

}  // namespace
}  // namespace servertest
