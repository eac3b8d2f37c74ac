// Two server nodes sharing one lobby: one throwaway redis-server between them (SPADES_CLUSTER_REDIS_PORT,
// or one started here) and one store under both (the PostgreSQL named by SPADES_CLUSTER_STORE, or else
// one SQLite file in a shared data folder). Run by scripts/cluster-test, not by the default test run. Players here are raw Socket.IO clients and headless
// autoplay clients; every process is stopped by its own pid.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Processes.h"
#include "server/store/Sql.h"
#include "server/store/Store.h"
#include "tests/servernet/TestPeers.h"
#include "tests/support/Ports.h"
#include "tests/support/Programs.h"

namespace e2e {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

std::optional<std::string> FindRedisServer() { return testsupport::FindProgram("redis-server", "SPADES_REDIS_SERVER"); }

// A player speaking the protocol frame by frame.
class Peer {
public:
    Peer(int port, std::string did) : ws_(static_cast<std::uint16_t>(port)), did_(std::move(did)) {
        connected_ = ws_.OpenAndConnect();
    }
    bool connected() const { return connected_; }

    void Send(const std::string& en, Json data) {
        nlohmann::ordered_json envelope;
        envelope["en"] = en;
        envelope["did"] = did_;
        envelope["token"] = token;
        envelope["data"] = std::move(data);
        ws_.Send(servertest::ReqFrame(envelope));
    }

    // The first message named `en` (that `match` accepts) not taken yet, waiting until `timeout`.
    std::optional<Json> Await(const std::string& en, std::chrono::milliseconds timeout = 15s,
                              const std::function<bool(const Json&)>& match = {}) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            for (auto it = inbox_.begin(); it != inbox_.end(); ++it) {
                if ((*it)["en"] == en && (!match || match(*it))) {
                    Json found = std::move(*it);
                    inbox_.erase(it);
                    return found;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left <= 0ms) return std::nullopt;
            const auto frame = ws_.ReadSkippingPings(std::min<std::chrono::milliseconds>(left, 1000ms));
            if (!frame) {
                if (ws_.Closed()) return std::nullopt;
                continue;
            }
            if (!frame->starts_with("42")) continue;
            const Json event = Json::parse(frame->substr(2), nullptr, false);
            if (event.is_array() && event.size() == 2 && event[0] == "res" && event[1].is_object()) inbox_.push_back(event[1]);
        }
    }

    bool Login() {
        Send("GAME_LOGIN", {{"ult", "guest"}, {"DeviceId", did_}, {"un", "Guest"}});
        const auto answer = Await("GAME_LOGIN", 20s);
        if (!answer || (*answer)["status"] != "success") return false;
        token = (*answer)["token"];
        id = (*answer)["data"]["_id"];
        name = (*answer)["data"]["userName"];
        return true;
    }

    std::optional<Json> Ask(const std::string& en, Json data = Json::object()) {
        Send(en, std::move(data));
        return Await(en);
    }

    std::string token, id, name;

private:
    servertest::RawWs ws_;
    std::string did_;
    bool connected_ = false;
    std::vector<Json> inbox_;
};

std::optional<Json> Health(int port) {
    servertest::HttpClient http(static_cast<std::uint16_t>(port));
    const auto reply = http.Get("/health");
    if (!reply || reply->status != 200) return std::nullopt;
    const Json body = Json::parse(reply->body, nullptr, false);
    return body.is_object() ? std::optional<Json>(body) : std::nullopt;
}

// The open pots, for a failure's message: "id table node amount" a line.
std::string OpenPots(server::Store& store) {
    return store.WithDb([](server::sql::Db& db) {
        std::string lines;
        server::sql::Statement st(db, db.engine() == server::sql::Engine::postgresql
                                          ? "SELECT id, table_id, node, amount FROM pots WHERE open = 1"
                                          : "SELECT id, table_id, '', amount FROM pots WHERE open = 1");
        while (st.Row()) {
            lines += std::to_string(st.Int(0)) + " " + st.Text(1) + " " + st.Text(2) + " " + std::to_string(st.Int(3)) + "\n";
        }
        return lines;
    });
}

int IoOf(const Json& list, const std::string& id) {
    for (const auto& row : list["data"]) {
        if (row["_id"] == id) return row["io"];
    }
    return -1;
}

class ClusterEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* url = std::getenv("SPADES_CLUSTER_STORE")) store_url_ = url;
        // scripts/cluster-test starts the redis-server; run by hand, the test starts its own.
        if (const char* port = std::getenv("SPADES_CLUSTER_REDIS_PORT"); port && *port) {
            redis_port_ = std::atoi(port);
            return;
        }
        const auto program = FindRedisServer();
        if (!program) GTEST_SKIP() << "no redis-server (scripts/setup --cluster)";
        redis_port_ = testsupport::UnusedPort();
        redis_ = std::make_unique<ChildProcess>(StartProcess(
            *program,
            {"--port", std::to_string(redis_port_), "--bind", "127.0.0.1", "--save", "", "--appendonly", "no", "--dir",
             dir_.Path().string(), "--daemonize", "no"},
            dir_.Path() / "redis.out", dir_.Path() / "redis.err"));
        ASSERT_TRUE(redis_->Running());
    }
    void TearDown() override {
        nodes_.clear();
        if (redis_) redis_->Stop(3s);
    }

    struct Node {
        std::unique_ptr<ChildProcess> process;
        int port = 0;
        std::filesystem::path out, err;
    };

    // Node `name` on a free port. `bot_wait`: seconds before computer players fill a table.
    Node& Start(const std::string& name, int bot_wait) {
        const std::filesystem::path settings = dir_.Path() / (name + "-settings.json");
        std::ofstream(settings) << Json{{"game",
                                         {{"bot_wait_seconds", bot_wait},
                                          {"tables", {{{"stake", 100}, {"rounds", 1}, {"name", "Classic"}, {"variant", "normal"}, {"listed", true}}}}}}}
                                       .dump();
        std::vector<std::string> args{"--host", "127.0.0.1", "--port", "0", "--fast", "--settings", settings.string(),
                                      "--redis", "redis://127.0.0.1:" + std::to_string(redis_port_), "--node", name};
        if (!store_url_.empty()) {
            args.insert(args.end(), {"--store", store_url_});
        } else {
            args.insert(args.end(), {"--data-dir", (dir_.Path() / "shared").string()});
        }
        auto node = std::make_unique<Node>();
        const int run = ++runs_;
        node->out = dir_.Path() / (name + "-" + std::to_string(run) + ".out");
        node->err = dir_.Path() / (name + "-" + std::to_string(run) + ".err");
        node->process = std::make_unique<ChildProcess>(StartProcess(SPADES_SERVER_PATH, args, node->out, node->err));
        const auto line = WaitForLine(node->out, "listening on 127.0.0.1:", 20s);
        EXPECT_TRUE(line) << ReadFile(node->err);
        if (line) node->port = std::stoi(line->substr(line->rfind(':') + 1));
        nodes_.push_back(std::move(node));
        return *nodes_.back();
    }

    ChildProcess Autoplay(const Node& node, const std::string& name) {
        const std::string url = "http://127.0.0.1:" + std::to_string(node.port);
        return StartProcess(SPADES_CLIENT_PATH,
                            {"--headless", "--autoplay", "--data-dir", (dir_.Path() / name).string(), "--socket-url", url,
                             "--config-url", url + "/config", "--internet-check-url", url + "/ping", "--games", "1", "--table",
                             "100", "--speed", "10", "--log-level", "warn"},
                            dir_.Path() / (name + ".out"), dir_.Path() / (name + ".err"));
    }

    std::unique_ptr<server::Store> OpenStore() {
        std::string error;
        auto store = server::Store::Open(store_url_.empty() ? (dir_.Path() / "shared" / "spades.db").string() : store_url_, &error);
        EXPECT_TRUE(store) << error;
        return store;
    }

    TempDir dir_{"cluster-e2e"};
    int redis_port_ = 0;
    std::unique_ptr<ChildProcess> redis_;
    std::string store_url_;
    std::vector<std::unique_ptr<Node>> nodes_;
    int runs_ = 0;
};

TEST_F(ClusterEndToEnd, TwoNodesShareBuddiesSessionsTheTickerAndSurviveAKilledNode) {
    Node& a = Start("a", 1);
    Node& b = Start("b", 600);   // b's tables wait for four people
    ASSERT_GT(a.port, 0);
    ASSERT_GT(b.port, 0);
    for (const auto& [node, name] : {std::pair{&a, "a"}, std::pair{&b, "b"}}) {
        std::optional<Json> health;
        for (int i = 0; i < 50 && (!health || (*health)["redis"] != "reachable"); ++i) {
            health = Health(node->port);
            std::this_thread::sleep_for(100ms);
        }
        ASSERT_TRUE(health);
        EXPECT_EQ((*health)["node"], name);
        EXPECT_EQ((*health)["store"], store_url_.empty() ? "sqlite" : "postgresql");
        EXPECT_EQ((*health)["redis"], "reachable");
    }

    // A player on a and a buddy on b: the request crosses, and each sees the other online.
    Peer p(a.port, "cluster-e2e-player-p-0123456789abcdef");
    Peer q(b.port, "cluster-e2e-player-q-0123456789abcdef");
    ASSERT_TRUE(p.connected() && q.connected());
    ASSERT_TRUE(p.Login());
    ASSERT_TRUE(q.Login());
    ASSERT_TRUE(p.Ask("addBuddy", {{"BuId", q.id}}));
    const auto request = q.Await("addBuddyReq");
    ASSERT_TRUE(request) << "the buddy request did not reach b";
    ASSERT_TRUE(q.Ask("handelBuddyReq", {{"accepted", 1}, {"s", (*request)["data"]["s"]}, {"_id", p.id}}));
    EXPECT_EQ(IoOf(*p.Ask("buddyList"), q.id), 1);
    EXPECT_EQ(IoOf(*q.Ask("buddyList"), p.id), 1);

    // An invitation to p's table on a reaches q on b.
    p.Send("selectTableAndJoin", {{"bv", 100}, {"totalRound", 1}, {"gameType", "normal"}});
    ASSERT_TRUE(p.Await("GT"));
    p.Send("inviteWatchingModeUser", {{"inviteUser", {q.name}}});
    const auto invitation = q.Await("inviteWatchingModeUser");
    ASSERT_TRUE(invitation) << "the invitation did not reach b";
    EXPECT_EQ((*invitation)["data"]["senderUser"], p.name);
    p.Send("leaveTable", Json::object());

    // q logs in on a: the session on b ends as a second login on one node would end it.
    Peer q_again(a.port, "cluster-e2e-player-q-0123456789abcdef");
    ASSERT_TRUE(q_again.Login());
    const auto ended = q.Await("multiLogin");
    ASSERT_TRUE(ended) << "the login on a did not end the session on b";
    EXPECT_EQ((*ended)["message"], "You have logged in on another device.");
    EXPECT_EQ(q_again.id, q.id);

    // A game on b pays out, and p on a sees the win in the ticker.
    std::vector<ChildProcess> on_b;
    for (int i = 0; i < 4; ++i) on_b.push_back(Autoplay(b, "b-player-" + std::to_string(i)));
    for (auto& c : on_b) {
        const auto status = c.Wait(120s);
        ASSERT_TRUE(status) << "a game on b did not finish";
        EXPECT_EQ(*status, 0);
    }
    const auto win = p.Await("winnerNotification", 10s);
    ASSERT_TRUE(win) << "no win from b on a's ticker";
    EXPECT_NE((*win)["data"]["message"].get<std::string>().find(" won "), std::string::npos);

    // And the other way: p logs in on b, which ends the session on a.
    Peer p_again(b.port, "cluster-e2e-player-p-0123456789abcdef");
    ASSERT_TRUE(p_again.Login());
    ASSERT_TRUE(p.Await("multiLogin")) << "the login on b did not end the session on a";
    EXPECT_EQ(p_again.id, p.id);

    // Games on both nodes; a is killed outright in the middle of its own. b's game goes on and pays out.
    ChildProcess on_a = Autoplay(a, "a-player");
    for (int i = 0; i < 4; ++i) on_b[static_cast<std::size_t>(i)] = Autoplay(b, "b-player-" + std::to_string(i));
    ASSERT_TRUE(WaitForLine(dir_.Path() / "a-player.out", "deal round", 60s)) << ReadFile(dir_.Path() / "a-player.out");
    a.process->Signal(SIGKILL);
    a.process->Wait(10s);
    on_a.Stop(3s);
    for (auto& c : on_b) {
        const auto status = c.Wait(120s);
        ASSERT_TRUE(status) << "a game on b did not go on after a was killed";
        EXPECT_EQ(*status, 0);
    }

    // a again: it gives back the boots of its own cut-off game.
    Node& a_again = Start("a", 1);
    ASSERT_GT(a_again.port, 0);
    EXPECT_TRUE(WaitForLine(a_again.err, "pot(s) left open by an earlier run", 20s)) << ReadFile(a_again.err);
    const auto store = OpenStore();
    ASSERT_TRUE(store);
    const auto summary = store->Summary();
    ASSERT_TRUE(summary);
    // b's tables may still be in a game (a table goes on to its next game while its players leave); a's
    // own pots are all closed.
    const std::string open = OpenPots(*store);
    EXPECT_EQ(open.find(" a "), std::string::npos) << open;
    EXPECT_EQ(summary->balances + summary->open_pots, summary->grants - summary->sinks)
        << "balances " << summary->balances << " pots " << summary->open_pots << " grants " << summary->grants << " sinks "
        << summary->sinks;
}

}  // namespace
}  // namespace e2e
