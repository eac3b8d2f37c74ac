// Two in-process servers on one database (a SQLite file, or a PostgreSQL database where one can run),
// joined by the cluster protocol over an in-memory Redis: what a player on one node sees of the players,
// tables and winners of the other.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "server/cluster/ClusterNode.h"
#include "server/game/Cluster.h"
#include "server/push/PushModule.h"
#include "tests/servercluster/MemoryRedis.h"
#include "tests/servergame/GameHarness.h"
#include "tests/servergame/StoreBackends.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/TempDir.h"

namespace server::test {
namespace {

using cluster::ClusterNode;
using cluster::test::MemoryBackend;
using cluster::test::MemoryRedis;

// The protocol called straight from the lobby's strand (the test's only thread).
class DirectLink : public ClusterLink {
public:
    DirectLink(MemoryRedis& redis, std::string name) : redis_(redis), backend_(redis), name_(std::move(name)) {}

    void Start(Events events) override {
        events_ = std::move(events);
        ClusterNode::Events e;
        e.message = [this](const std::string& topic, const nlohmann::json& body, const std::string& from) {
            events_.message(topic, body, from);
        };
        e.end_session = [this](std::int64_t account) { events_.end_session(account); };
        cluster::NodeOptions options;
        options.node = name_;
        node_ = std::make_unique<ClusterNode>(options, backend_, std::move(e));
        node_->Hello(redis_.now);
    }
    void Stop() override {}
    const std::string& node() const override { return name_; }
    bool Reachable() const override { return node_ && node_->Reachable(); }
    void Publish(const std::string& topic, const nlohmann::json& body) override { node_->Publish(topic, body); }
    void Claim(std::int64_t account_id, std::function<void()> done) override { node_->Claim(account_id, std::move(done), redis_.now); }
    void Release(std::int64_t account_id) override { node_->Release(account_id); }
    void Hold(const std::string& kind, const std::string& key, bool held) override { node_->Hold(kind, key, held); }
    std::optional<std::string> Holder(const std::string& kind, const std::string& key) const override {
        return node_->Holder(kind, key);
    }
    ClusterNode& core() { return *node_; }

private:
    MemoryRedis& redis_;
    MemoryBackend backend_;
    std::string name_;
    Events events_;
    std::unique_ptr<ClusterNode> node_;
};

using testing_backends::Backend;

class TwoNodes : public ::testing::TestWithParam<Backend> {
public:
    void SetUp() override {
        std::string target = (dir.Path() / "spades.db").string();
        if (GetParam() == Backend::postgresql) {
            std::string why;
            testsupport::PostgresServer* server = testsupport::PostgresServer::Shared(&why);
            if (!server) GTEST_SKIP() << "PostgreSQL is not available: " << why;
            const auto uri = server->NewDatabase(&why);
            ASSERT_TRUE(uri) << why;
            target = *uri;
        }
        for (const char* name : {"a", "b"}) {
            GameSettings settings = VariantSettings();
            settings.bot_wait_seconds = 1000;   // tables wait for people unless a test fills them
            Lobby** lobby = &lobbies[nodes.size()];
            auto h = std::make_unique<Harness>(settings, target, GameServer::Shuffler{}, Harness::Clock::manual,
                                               [lobby](Lobby& l) {
                                                   *lobby = &l;
                                                   return MakeModules(l);
                                               });
            auto link = std::make_shared<DirectLink>(redis, name);
            h->server->UseCluster(link);
            nodes.push_back(std::move(h));
            links.push_back(link);
        }
        Settle();
    }

    Harness& a() { return *nodes[0]; }
    Harness& b() { return *nodes[1]; }

    // Runs both servers and the channel until nothing moves.
    void Settle() {
        for (int i = 0; i < 100; ++i) {
            for (auto& n : nodes) n->Drain();
            if (redis.published.empty()) return;
            std::vector<std::string> texts;
            texts.swap(redis.published);
            for (const std::string& text : texts) {
                for (auto& link : links) link->core().Receive(text, redis.now);
            }
        }
        ADD_FAILURE() << "the nodes never settled";
    }
    void Tick(double seconds) {
        for (double t = 0; t < seconds; t += 0.1) {
            redis.now += 0.1;
            for (auto& link : links) link->core().Tick(redis.now);
            Settle();
        }
    }

    ScriptedClient& Player(Harness& h, const std::string& did) {
        ScriptedClient& c = h.AddClient(did, static_cast<unsigned>(h.clients.size() + 1));
        c.Login();
        Settle();
        return c;
    }
    static std::string Name(const ScriptedClient& c) { return (*c.Last("GAME_LOGIN"))["data"]["userName"]; }
    static std::string LastError(const ScriptedClient& c) { return c.errors.empty() ? "" : c.errors.back()["message"]; }
    Message List(ScriptedClient& c) {
        c.Send("buddyList", Json::object());
        Settle();
        const Message* list = c.Last("buddyList");
        return list ? (*list)["data"] : Message::array();
    }

    testsupport::TempDir dir{"cluster-lobby"};
    MemoryRedis redis;
    std::vector<std::unique_ptr<Harness>> nodes;
    std::vector<std::shared_ptr<DirectLink>> links;
    Lobby* lobbies[2] = {nullptr, nullptr};   // each node's lobby, as its modules see it
};
using ClusterLobby = TwoNodes;
INSTANTIATE_STORE_BACKENDS(ClusterLobby);

TEST_P(ClusterLobby, ALoginOnTheOtherNodeEndsTheSessionAsASecondLoginWould) {
    auto& n = *this;
    ScriptedClient& first = n.Player(n.a(), "cluster-same-device");
    ASSERT_FALSE(first.token.empty());
    ScriptedClient& second = n.b().AddClient("cluster-same-device", 2);
    second.Login();
    n.b().Drain();
    EXPECT_EQ(second.Count("GAME_LOGIN"), 0) << "answered before a let the session go";
    n.Settle();
    n.Tick(0.3);
    ASSERT_EQ(first.Count("multiLogin"), 1);
    EXPECT_EQ((*first.Last("multiLogin"))["message"], "You have logged in on another device.");
    ASSERT_EQ(second.Count("GAME_LOGIN"), 1);
    EXPECT_EQ(second.id, first.id) << "the same account";
    EXPECT_EQ(n.redis.Get("spades:lease:" + std::to_string(n.b().store->FindAccountByPublicId(second.id)->id)), "b");

    first.errors.clear();
    first.Send("buddyList", Json::object());
    n.Settle();
    EXPECT_EQ(n.LastError(first), "Please log in first.") << "the session on a has ended";

    // And back: a login on a again ends the one on b.
    n.a().Reconnect(first);
    first.Login();
    n.Settle();
    n.Tick(0.3);
    EXPECT_EQ(second.Count("multiLogin"), 1);
    EXPECT_EQ(first.Count("GAME_LOGIN"), 2);
}

TEST_P(ClusterLobby, BuddiesOnTwoNodesSeeEachOtherOnlineAndGetRequestsAndInvitations) {
    auto& n = *this;
    ScriptedClient& p = n.Player(n.a(), "cluster-buddy-p");
    ScriptedClient& q = n.Player(n.b(), "cluster-buddy-q");
    p.Send("addBuddy", Json{{"BuId", q.id}});
    n.Settle();
    const Message* request = q.Last("addBuddyReq");
    ASSERT_NE(request, nullptr) << "the request crossed to b";
    EXPECT_EQ((*request)["data"]["_id"], p.id);
    q.Send("handelBuddyReq", Json{{"accepted", 1}, {"s", (*request)["data"]["s"]}, {"_id", p.id}});
    n.Settle();

    Message on_a = n.List(p);
    ASSERT_EQ(on_a.size(), 1u);
    EXPECT_EQ(on_a[0]["_id"], q.id);
    EXPECT_EQ(on_a[0]["io"], 1) << "q is online on b";
    Message on_b = n.List(q);
    ASSERT_EQ(on_b.size(), 1u);
    EXPECT_EQ(on_b[0]["io"], 1);

    // An invitation to p's table on a reaches q on b; accepting it says where the table is.
    p.Join(100, 5);
    n.Settle();
    ASSERT_FALSE(p.table_id.empty());
    p.Send("inviteWatchingModeUser", Json{{"inviteUser", {TwoNodes::Name(q)}}, {"oppSeat", 2}});
    n.Settle();
    EXPECT_EQ(n.LastError(p), "");
    const Message* invitation = q.Last("inviteWatchingModeUser");
    ASSERT_NE(invitation, nullptr);
    EXPECT_EQ((*invitation)["data"]["senderUser"], TwoNodes::Name(p));
    EXPECT_EQ((*invitation)["data"]["tableId"], p.table_id);
    EXPECT_EQ((*invitation)["data"]["bootAmount"], 100);
    q.Send("acceptWatchingModeReq", Json{{"userName", TwoNodes::Name(p)}, {"tableId", p.table_id}});
    n.Settle();
    EXPECT_EQ(n.LastError(q), "That table is on server a. Connect to that server to join it.");
    EXPECT_TRUE(q.table_id.empty());

    // Watching p from b is refused with where p plays.
    q.Send("watchingModeJoin", Json{{"userName", TwoNodes::Name(p)}});
    n.Settle();
    EXPECT_EQ(n.LastError(q), TwoNodes::Name(p) + " is playing on server a. Players can be watched on their own server only.");

    // q leaves: offline on a too.
    n.b().server->OnClose(q.connection);
    n.Settle();
    on_a = n.List(p);
    ASSERT_EQ(on_a.size(), 1u);
    EXPECT_EQ(on_a[0]["io"], 0);
}

TEST_P(ClusterLobby, APrivateCodeOfTheOtherNodeIsAnsweredWithWhereItsTableIs) {
    auto& n = *this;
    ScriptedClient& host = n.Player(n.a(), "cluster-private-host");
    ScriptedClient& guest = n.Player(n.b(), "cluster-private-guest");
    const std::int64_t stake = n.a().settings.private_wagers.front();
    host.Send("createPrivateTable", Json{{"bv", stake}, {"totalRound", 1}});
    n.Settle();
    ASSERT_NE(host.Last("GT"), nullptr) << TwoNodes::LastError(host);
    const std::string code = (*host.Last("GT"))["data"]["privateTableCode"];
    guest.Send("joinPrivateTable", Json{{"code", code}});
    n.Settle();
    EXPECT_EQ(n.LastError(guest), "That private table is on server a. Connect to that server to join it.");
    guest.Send("joinPrivateTable", Json{{"code", "ZZZZZZ"}});
    n.Settle();
    EXPECT_EQ(n.LastError(guest), "That private table code is wrong or has expired.");
}

TEST_P(ClusterLobby, APushForAPlayerOnTheOtherNodeIsDeliveredThere) {
    auto& n = *this;
    ScriptedClient& q = n.Player(n.b(), "cluster-push-q");
    const auto account = n.a().store->FindAccountByPublicId(q.id);
    ASSERT_TRUE(account);
    ASSERT_NE(n.lobbies[0], nullptr);
    nlohmann::ordered_json notification;
    notification["type"] = "PLAY_REFUNDED";
    notification["message"] = "Your game was cut off, so your entry of 100 chips has been returned.";
    QueuePush(*n.lobbies[0], account->id, notification);   // queued on a, where q is not connected
    n.Settle();
    const Message* push = q.Last("push");
    ASSERT_NE(push, nullptr) << "b delivered it from the shared outbox";
    EXPECT_NE((*push)["data"]["notificationData"].get<std::string>().find("PLAY_REFUNDED"), std::string::npos);
    EXPECT_EQ(q.Count("push"), 1) << "delivered once";
}

TEST_P(ClusterLobby, TheWinnerTickerOnOneNodeShowsAWinFromTheOther) {
    auto& n = *this;
    ScriptedClient& watcher = n.Player(n.a(), "cluster-ticker-watcher");
    std::vector<ScriptedClient*> players;
    for (int i = 0; i < 4; ++i) {
        players.push_back(&n.Player(n.b(), "cluster-ticker-player-" + std::to_string(i)));
        players.back()->Join(100, 5);
        n.Settle();
    }
    ASSERT_TRUE(n.b().RunUntil([&] { return !players[0]->winners.empty(); })) << "the game on b did not end";
    n.Settle();
    const Message* win = watcher.Last("winnerNotification");
    ASSERT_NE(win, nullptr) << "the win on b reached the player on a";
    EXPECT_NE((*win)["data"]["message"].get<std::string>().find(" won "), std::string::npos);
    watcher.Send("winnerNotificationList", Json::object());
    n.Settle();
    EXPECT_FALSE((*watcher.Last("winnerNotificationList"))["data"].empty());
    for (auto& h : n.nodes) h->ExpectLedgerBalanced();
}

}  // namespace
}  // namespace server::test
