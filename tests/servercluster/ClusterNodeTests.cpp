#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "server/cluster/ClusterMessage.h"
#include "server/cluster/ClusterNode.h"
#include "server/cluster/ClusterSettings.h"
#include "server/game/Cluster.h"
#include "tests/servercluster/MemoryRedis.h"

namespace server::cluster {
namespace {

using test::MemoryBackend;
using test::MemoryRedis;

TEST(ClusterMessage, DecodesWhatEncodeWritesAndRefusesEverythingElse) {
    const Envelope sent{"node-a", "ticker.win", {{"message", "Riley won 100 chips!"}}};
    const auto back = Decode(Encode(sent), nullptr);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->node, "node-a");
    EXPECT_EQ(back->topic, "ticker.win");
    EXPECT_EQ(back->body, sent.body);

    const struct {
        std::string text;
        const char* why;
    } refused[] = {
        {"not json", "not JSON"},
        {"[1, 2]", "not an object"},
        {R"({"topic": "t", "body": {}})", "no valid node"},
        {R"({"node": "", "topic": "t"})", "no valid node"},
        {R"({"node": "a b", "topic": "t"})", "no valid node"},
        {R"({"node": 7, "topic": "t"})", "no valid node"},
        {R"({"node": "a"})", "no valid topic"},
        {R"({"node": "a", "topic": "t", "body": [1]})", "body is not an object"},
        {R"({"node": "a", "topic": "t", "body": {"x": ")" + std::string(kMaxMessageBytes, 'x') + "\"}}", "too long"},
    };
    for (const auto& c : refused) {
        std::string why;
        EXPECT_FALSE(Decode(c.text, &why)) << c.text.substr(0, 80);
        EXPECT_NE(why.find(c.why), std::string::npos) << c.text.substr(0, 80) << ": " << why;
    }
    // A message without a body has an empty one.
    const auto bare = Decode(R"({"node": "a", "topic": "node.beat"})", nullptr);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->body, nlohmann::json::object());
}

TEST(ClusterSettings, ReadsTheSectionAndRefusesUnsoundValues) {
    std::vector<std::string> warnings;
    std::string error;
    const auto read = ClusterSettings::FromJson(
        {{"redis", "redis://127.0.0.1:7000"}, {"lease_seconds", 6}, {"beat_seconds", 1}, {"colour", "red"}},
        &warnings, &error);
    ASSERT_TRUE(read) << error;
    EXPECT_TRUE(read->Enabled());
    EXPECT_EQ(read->lease_seconds, 6);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("cluster.colour"), std::string::npos);
    EXPECT_FALSE(ClusterSettings::FromJson(nlohmann::json::object(), nullptr, nullptr)->Enabled());

    for (const nlohmann::json& bad : {nlohmann::json{{"prefix", "two words"}}, nlohmann::json{{"lease_seconds", 0}},
                                      nlohmann::json{{"lease_seconds", 4}, {"beat_seconds", 3}}, nlohmann::json{{"redis", 1}},
                                      nlohmann::json::array()}) {
        EXPECT_FALSE(ClusterSettings::FromJson(bad, nullptr, &error)) << bad.dump();
    }

    const struct {
        const char* url;
        std::optional<std::pair<std::string, int>> address;
    } urls[] = {
        {"redis://127.0.0.1:6380", std::pair<std::string, int>{"127.0.0.1", 6380}},
        {"redis://localhost", std::pair<std::string, int>{"localhost", 6379}},
        {"redis://127.0.0.1:7000/0", std::pair<std::string, int>{"127.0.0.1", 7000}},
        {"http://127.0.0.1:6379", std::nullopt},
        {"redis://127.0.0.1:0", std::nullopt},
        {"redis://127.0.0.1:70000", std::nullopt},
        {"redis://127.0.0.1:6379/3", std::nullopt},
        {"redis://user:secret@127.0.0.1:6379", std::nullopt},
        {"redis://:6379", std::nullopt},
    };
    for (const auto& u : urls) {
        const auto parsed = ParseRedisUrl(u.url, &error);
        ASSERT_EQ(parsed.has_value(), u.address.has_value()) << u.url;
        if (parsed) {
            EXPECT_EQ(std::pair(parsed->host, parsed->port), *u.address) << u.url;
        }
    }
}

// Nodes on one in-memory Redis; the test moves the clock and pumps the channel.
class Nodes : public ::testing::Test {
protected:
    struct Node {
        std::unique_ptr<MemoryBackend> backend;
        std::unique_ptr<ClusterNode> node;
        std::vector<std::pair<std::string, nlohmann::json>> messages;   // topic, body
        std::vector<std::string> senders;
        std::vector<std::int64_t> ended;
        std::vector<bool> reachability;
        bool deaf = false;   // hears nothing (cut off from the channel, or killed)
    };

    Node& Add(const std::string& name) {
        auto n = std::make_unique<Node>();
        n->backend = std::make_unique<MemoryBackend>(redis);
        Node* raw = n.get();
        ClusterNode::Events events;
        events.message = [raw](const std::string& topic, const nlohmann::json& body, const std::string& from) {
            raw->messages.emplace_back(topic, body);
            raw->senders.push_back(from);
        };
        events.end_session = [raw](std::int64_t account) { raw->ended.push_back(account); };
        events.reachability = [raw](bool up) { raw->reachability.push_back(up); };
        NodeOptions options;
        options.node = name;
        options.lease_seconds = 10;
        options.beat_seconds = 2;
        options.retry_seconds = 0.1;
        n->node = std::make_unique<ClusterNode>(options, *n->backend, std::move(events));
        n->node->Hello(redis.now);
        nodes.push_back(std::move(n));
        Pump();
        return *raw;
    }

    void Pump() {
        while (!redis.published.empty()) {
            std::vector<std::string> texts;
            texts.swap(redis.published);
            for (const std::string& text : texts) {
                for (auto& n : nodes) {
                    if (!n->deaf) n->node->Receive(text, redis.now);
                }
            }
        }
    }

    // Moves the clock in steps of 0.1 s, ticking and pumping every node that is not deaf (or, with
    // `also_deaf`, every node: one cut off from the channel that still reaches Redis).
    void Advance(double seconds, bool also_deaf = false) {
        const double end = redis.now + seconds;
        while (redis.now + 1e-9 < end) {
            redis.now += 0.1;
            for (auto& n : nodes) {
                if (!n->deaf || also_deaf) n->node->Tick(redis.now);
            }
            Pump();
        }
    }

    MemoryRedis redis;
    std::vector<std::unique_ptr<Node>> nodes;
};

TEST_F(Nodes, ALoginOnAnotherNodeWaitsUntilTheHolderHasEndedTheSession) {
    Node& a = Add("a");
    Node& b = Add("b");
    bool a_has = false, b_has = false;
    a.node->Claim(7, [&] { a_has = true; }, redis.now);
    EXPECT_TRUE(a_has);
    Pump();
    EXPECT_EQ(b.node->Holder(kHoldAccount, "7"), "a");

    b.node->Claim(7, [&] { b_has = true; }, redis.now);
    EXPECT_FALSE(b_has) << "a still holds the session";
    Pump();
    ASSERT_EQ(a.ended, std::vector<std::int64_t>{7}) << "a is asked to end it";
    Advance(1);
    EXPECT_FALSE(b_has) << "a has not let go yet";
    a.node->Release(7);
    Pump();
    Advance(0.2);
    EXPECT_TRUE(b_has);
    EXPECT_EQ(redis.Get("spades:lease:7"), "b");
    EXPECT_EQ(a.node->Holder(kHoldAccount, "7"), "b");
    EXPECT_FALSE(b.node->Holder(kHoldAccount, "7")) << "a node is not its own peer";
    EXPECT_EQ(a.ended.size(), 1u) << "asked once while it was on its way out";
}

TEST_F(Nodes, AKilledHolderLocksTheAccountOutForNoLongerThanTheLease) {
    Node& a = Add("a");
    Node& b = Add("b");
    a.node->Claim(7, nullptr, redis.now);
    Pump();
    Advance(5);   // a refreshed its lease at least once
    const double last_refresh = redis.keys.at("spades:lease:7").expires - 10;
    a.deaf = true;   // killed: no more ticks, hears nothing
    double taken_at = -1;
    b.node->Claim(7, [&] { taken_at = redis.now; }, redis.now);
    Advance(12);
    ASSERT_GT(taken_at, 0) << "b never got the session";
    EXPECT_GT(taken_at, last_refresh + 10 - 0.2) << "not before the lease ran out";
    EXPECT_LE(taken_at, last_refresh + 10 + 0.2) << "as soon as it ran out";
    EXPECT_FALSE(b.node->Holder(kHoldAccount, "7")) << "b forgot what the silent node held";
    EXPECT_TRUE(std::find(b.node->Nodes().begin(), b.node->Nodes().end(), "a") == b.node->Nodes().end());
}

TEST_F(Nodes, AHolderCutOffFromTheChannelLosesTheSessionAtItsNextRefresh) {
    Node& a = Add("a");
    Node& b = Add("b");
    a.node->Claim(7, nullptr, redis.now);
    Pump();
    a.deaf = true;   // still reaches Redis and refreshes, but never hears the request to let go
    bool b_has = false;
    b.node->Claim(7, [&] { b_has = true; }, redis.now);
    Advance(9.5, true);
    EXPECT_FALSE(b_has);
    EXPECT_TRUE(a.ended.empty());
    Advance(1, true);
    EXPECT_TRUE(b_has) << "taken over after a whole lease";
    EXPECT_EQ(redis.Get("spades:lease:7"), "b");
    Advance(4, true);
    EXPECT_EQ(a.ended, std::vector<std::int64_t>{7}) << "a's refresh found the lease gone to b";
    EXPECT_FALSE(a.node->Holds(7));
    EXPECT_EQ(redis.Get("spades:lease:7"), "b") << "a's refresh did not take it back";
}

TEST_F(Nodes, HoldingsReachNodesThatStartLaterAndGoWithTheirNode) {
    Node& a = Add("a");
    a.node->Claim(7, nullptr, redis.now);
    a.node->Hold(kHoldCode, "ABCDEF", true);
    Node& b = Add("b");   // its hello is answered with what a holds
    EXPECT_EQ(b.node->Holder(kHoldAccount, "7"), "a");
    EXPECT_EQ(b.node->Holder(kHoldCode, "ABCDEF"), "a");
    a.node->Hold(kHoldCode, "ABCDEF", false);
    a.node->Release(7);
    Pump();
    EXPECT_FALSE(b.node->Holder(kHoldCode, "ABCDEF"));
    EXPECT_FALSE(b.node->Holder(kHoldAccount, "7"));
    EXPECT_FALSE(redis.Get("spades:lease:7"));

    // A node restarting under the same name: what it held before is forgotten at its hello.
    a.node->Hold(kHoldCode, "GHJKLM", true);
    Pump();
    EXPECT_EQ(b.node->Holder(kHoldCode, "GHJKLM"), "a");
    nodes.erase(nodes.begin());
    Add("a");
    EXPECT_FALSE(b.node->Holder(kHoldCode, "GHJKLM"));

    // A clean stop: the others forget the node and its sessions' leases are gone at once.
    Node& c = Add("c");
    c.node->Claim(9, nullptr, redis.now);
    Pump();
    EXPECT_EQ(b.node->Holder(kHoldAccount, "9"), "c");
    c.node->Bye();
    Pump();
    EXPECT_FALSE(b.node->Holder(kHoldAccount, "9"));
    EXPECT_FALSE(redis.Get("spades:lease:9"));
}

TEST_F(Nodes, MessagesReachTheOtherNodesOnlyAndBadOnesAreDropped) {
    Node& a = Add("a");
    Node& b = Add("b");
    a.node->Publish("ticker.win", {{"message", "Riley won 100 chips!"}});
    a.node->Publish("bad topic", {{"x", 1}});   // refused before it is sent
    Pump();
    ASSERT_EQ(b.messages.size(), 1u);
    EXPECT_EQ(b.messages[0].first, "ticker.win");
    EXPECT_EQ(b.messages[0].second["message"], "Riley won 100 chips!");
    EXPECT_EQ(b.senders[0], "a");
    EXPECT_TRUE(a.messages.empty()) << "a node ignores its own messages";

    for (const std::string text : {"{", "[]", R"({"node": "x", "topic": "node.hold", "body": {"kind": 1}})",
                                   R"({"node": "x", "topic": "node.holds", "body": {"items": 3}})",
                                   R"({"node": "x", "topic": "node.holds", "body": {"items": [[1, 2], "y", ["code", "Q"]]}})",
                                   R"({"node": "x", "topic": "session.release", "body": {"account": "7", "holder": "b"}})"}) {
        b.node->Receive(text, redis.now);
    }
    EXPECT_EQ(b.messages.size(), 1u);
    EXPECT_TRUE(b.ended.empty());
    EXPECT_EQ(b.node->Holder(kHoldCode, "Q"), "x") << "the one sound item of a list is kept";
}

TEST_F(Nodes, WithoutRedisALoginGoesAheadAndTheLeaseIsTakenWhenRedisIsBack) {
    Node& a = Add("a");
    redis.down = true;
    bool has = false;
    a.node->Claim(7, [&] { has = true; }, redis.now);
    EXPECT_TRUE(has) << "a node cut off from Redis goes on alone";
    EXPECT_EQ(a.reachability, std::vector<bool>{false});
    Advance(5);
    EXPECT_EQ(a.reachability, std::vector<bool>{false}) << "said once";
    redis.down = false;
    Advance(5);
    EXPECT_EQ(a.reachability, (std::vector<bool>{false, true}));
    EXPECT_EQ(redis.Get("spades:lease:7"), "a") << "the refresh took the lease";
    EXPECT_TRUE(a.ended.empty());
}

}  // namespace
}  // namespace server::cluster
