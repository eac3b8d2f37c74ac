// The headless client against the reference Socket.IO server standing in for the game server: a guest
// login reaches the dashboard, and after the server drops the connection the client reconnects and logs
// in again by itself. Once with plain payloads and once encrypted.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/core/JSONObject.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "wire/Json.h"
#include "wire/LocalDefaults.h"

namespace clientnet {
namespace {

using client::JSONObject;
using testsupport::ChildProcess;
using namespace std::chrono_literals;

// stdin and stdout on pipes; stderr goes to the test's own output.
testsupport::ChildOptions Piped(std::vector<std::string> env = {}) {
    testsupport::ChildOptions options;
    options.in = testsupport::Stream::kPipe;
    options.env = std::move(env);
    return options;
}

// Reads JSON lines from `child` until one satisfies `match`, for at most `seconds`.
std::optional<JSONObject> Expect(ChildProcess& child, double seconds, const std::function<bool(const JSONObject&)>& match) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return std::nullopt;
        auto line = child.ReadLine(testsupport::Seconds(left));
        if (!line) return std::nullopt;
        auto parsed = wire::ParseJson(*line);
        if (parsed && match(*parsed)) return parsed;
    }
}

// The client's state, asked for with a request id so that its answer is told from the events around it.
std::optional<JSONObject> State(ChildProcess& client, int id) {
    client.Send(wire::DumpJson(JSONObject{{"cmd", "state"}, {"id", id}}));
    return Expect(client, 5.0, [id](const JSONObject& j) { return j.value("event", "") == "state" && j.value("id", -1) == id; });
}

// Polls the client's state until `ready` holds, for at most `seconds`.
std::optional<JSONObject> WaitForState(ChildProcess& client, int& id, double seconds, const std::function<bool(const JSONObject&)>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        auto state = State(client, ++id);
        if (!state) return std::nullopt;
        if (ready(*state)) return state;
        client.Send(wire::DumpJson(JSONObject{{"cmd", "wait"}, {"seconds", 0.2}, {"id", ++id}}));
        const int wait_id = id;
        if (!Expect(client, 5.0, [wait_id](const JSONObject& j) { return j.value("id", -1) == wait_id; })) return std::nullopt;
    }
    return std::nullopt;
}

bool LoginEvent(const JSONObject& j, int count) { return j.value("event", "") == "login" && j.value("count", 0) == count; }

class EndToEnd : public ::testing::TestWithParam<bool> {};

TEST_P(EndToEnd, GuestLoginReachesTheDashboardAndALostConnectionLogsInAgain) {
    const bool encrypt = GetParam();
    const std::string script = std::string(SPADES_CLIENTNET_DIR) + "/login_server.js";
    ChildProcess server({"node", script, "--encrypt", encrypt ? "on" : "off", "--key", std::string(wire::kDefaultKey), "--iv",
                         std::string(wire::kDefaultIv)},
                        Piped({std::string("SPADES_NODE_MODULES=") + SPADES_NODE_MODULES}));
    ASSERT_TRUE(server.Started());
    auto port_line = Expect(server, 20.0, [](const JSONObject& j) { return j.value("event", "") == "port"; });
    ASSERT_TRUE(port_line) << "the Node server did not start";
    const std::string base = "http://127.0.0.1:" + std::to_string(port_line->value("port", 0));

    testsupport::TempDir data("clientnet-e2e");
    std::vector<std::string> args = {SPADES_CLIENT_PATH, "--headless", "--automation", "--direct", "--data-dir", data.Path().string(),
                                     "--socket-url", base, "--encrypt", encrypt ? "on" : "off", "--log-level", "warn"};
    // The plain run leaves the internet check to its default, "/ping" on the game server's host.
    if (encrypt) args.insert(args.end(), {"--internet-check-url", base + "/ping"});
    ChildProcess client(args, Piped());
    ASSERT_TRUE(client.Started());
    int id = 0;
    auto connected = WaitForState(client, id, 20.0, [](const JSONObject& s) {
        return s.contains("connection") && s["connection"].value("connected", false) && s.value("currentState", "") == "Login";
    });
    ASSERT_TRUE(connected) << "the client did not connect";
    EXPECT_EQ((*connected)["login"]["session"], "None");

    client.Send(R"({"cmd":"click","screen":"LoginUI","button":"guest","id":1000})");
    auto first = Expect(server, 10.0, [](const JSONObject& j) { return LoginEvent(j, 1); });
    ASSERT_TRUE(first) << "no login request arrived";
    EXPECT_EQ((*first)["ult"], "guest");
    EXPECT_EQ((*first)["token"], "");
    auto dashboard = WaitForState(client, id, 10.0, [](const JSONObject& s) { return s.value("currentState", "") == "Dashboard"; });
    ASSERT_TRUE(dashboard) << "the client did not reach the dashboard";
    EXPECT_EQ((*dashboard)["dashboard"]["userName"], "Guest player");
    EXPECT_EQ((*dashboard)["dashboard"]["userChip"], "5,000");

    ASSERT_TRUE(server.Send("drop"));
    auto again = Expect(server, 20.0, [](const JSONObject& j) { return LoginEvent(j, 2); });
    ASSERT_TRUE(again) << "the client did not log in again after the connection dropped";
    EXPECT_EQ((*again)["ult"], "guest");
    EXPECT_EQ((*again)["token"], "tok-1");
    auto restored = WaitForState(client, id, 10.0, [](const JSONObject& s) {
        return s.value("currentState", "") == "Dashboard" && !s["connection"].value("isSocketDisconnect", true) &&
               s["connection"].value("connected", false);
    });
    EXPECT_TRUE(restored) << "the client did not settle on the dashboard";

    client.Send(R"({"cmd":"quit"})");
    EXPECT_EQ(client.Wait(10s), 0);
    server.CloseInput();
    EXPECT_EQ(server.Wait(10s), 0);
}

INSTANTIATE_TEST_SUITE_P(Payloads, EndToEnd, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Encrypted" : "Plain"; });

}  // namespace
}  // namespace clientnet
