// The Redis link against a throwaway redis-server (a free port on 127.0.0.1, a temp folder, nothing kept
// on disk). Skipped where no redis-server is installed (scripts/setup --cluster installs it).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "server/cluster/RedisCluster.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Ports.h"
#include "tests/support/Programs.h"
#include "tests/support/TempDir.h"

namespace server::cluster {
namespace {

using namespace std::chrono_literals;

// Runs RedisCluster scenarios against a real redis-server child process that the fixture starts
// for each test on an unused port. Each link reports through callbacks into a Heard, and the tests
// wait on its condition variable with a deadline. State that has no callback here, such as
// Reachable and Holder, is polled with short sleeps. A test starts its links, waits until they are
// reachable, and only then publishes or claims.
std::optional<std::string> FindRedisServer() { return testsupport::FindProgram("redis-server", "SPADES_REDIS_SERVER"); }

// What the lobby would be told, waited for with a deadline.
struct Heard {
    // Guards messages, ended and claimed: the callbacks change them under it, and WaitFor holds it
    // while the predicate runs.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, nlohmann::json>> messages;
    std::vector<std::int64_t> ended;
    int claimed = 0;

    ClusterLink::Events Events() {
        ClusterLink::Events e;
        e.message = [this](const std::string& topic, const nlohmann::json& body, const std::string&) {
            std::lock_guard lock(mutex);
            messages.emplace_back(topic, body);
            changed.notify_all();
        };
        e.end_session = [this](std::int64_t account) {
            std::lock_guard lock(mutex);
            ended.push_back(account);
            changed.notify_all();
        };
        return e;
    }
    std::function<void()> Claimed() {
        return [this] {
            std::lock_guard lock(mutex);
            ++claimed;
            changed.notify_all();
        };
    }
    // The predicate runs with the mutex held, so it reads the fields directly and must not lock
    // again. It is checked before the first sleep, so a notification that came earlier is not
    // missed. Returns false when the limit passes with the predicate still false.
    template <class Pred>
    bool WaitFor(Pred pred, std::chrono::milliseconds limit = 5000ms) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, pred);
    }
};

RedisClusterOptions Options(int port, const std::string& node) {
    RedisClusterOptions o;
    o.address = RedisAddress{"127.0.0.1", port};
    o.node.node = node;
    // The 3 s lease is longer than the 2 s bound of the handover test, which lets that bound tell
    // a release from a lease running out.
    o.node.lease_seconds = 3;
    o.node.beat_seconds = 0.5;
    o.node.prefix = "test";
    return o;
}

class RedisLink : public ::testing::Test {
protected:
    void SetUp() override {
        const auto program = FindRedisServer();
        // GTEST_SKIP returns from SetUp, so redis stays null and TearDown has to check for it.
        if (!program) GTEST_SKIP() << "no redis-server installed (scripts/setup --cluster)";
        port = testsupport::UnusedPort();
        // With --daemonize no the server stays this very child process, so Stop reaches it
        // directly.
        redis = std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{
            *program, "--port", std::to_string(port), "--bind", "127.0.0.1", "--save", "", "--appendonly", "no",
            "--dir", dir.Path().string(), "--daemonize", "no", "--loglevel", "warning"});
        ASSERT_TRUE(redis->Started());
    }
    void TearDown() override {
        if (redis) redis->Stop(2s);
    }
    bool WaitReachable(RedisCluster& link) {
        // Up to 100 polls of 50 ms, about 5 s; the call after the loop gives the final answer.
        for (int i = 0; i < 100 && !link.Reachable(); ++i) std::this_thread::sleep_for(50ms);
        return link.Reachable();
    }

    testsupport::TempDir dir{"redis-link"};
    int port = 0;
    std::unique_ptr<testsupport::ChildProcess> redis;
};

TEST_F(RedisLink, MessagesAndASessionHandoverBetweenTwoNodes) {
    RedisCluster a(Options(port, "a")), b(Options(port, "b"));
    Heard heard_a, heard_b;
    a.Start(heard_a.Events());
    b.Start(heard_b.Events());
    ASSERT_TRUE(WaitReachable(a));
    ASSERT_TRUE(WaitReachable(b));

    a.Publish("ticker.win", {{"message", "Riley won 100 chips!"}});
    ASSERT_TRUE(heard_b.WaitFor([&] { return !heard_b.messages.empty(); }));
    EXPECT_EQ(heard_b.messages[0].first, "ticker.win");
    EXPECT_EQ(heard_b.messages[0].second["message"], "Riley won 100 chips!");

    a.Claim(7, heard_a.Claimed());
    ASSERT_TRUE(heard_a.WaitFor([&] { return heard_a.claimed == 1; }));
    // The claim callback only tells a's side; b learns the holder on its own time, so it is polled
    // for up to 2 s.
    for (int i = 0; i < 100 && !b.Holder(kHoldAccount, "7"); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(b.Holder(kHoldAccount, "7"), "a");

    const auto asked = std::chrono::steady_clock::now();
    b.Claim(7, heard_b.Claimed());
    ASSERT_TRUE(heard_a.WaitFor([&] { return !heard_a.ended.empty(); })) << "a was asked to end the session";
    // The session is still a's until the Release below, so b's claim must not have been granted
    // yet.
    EXPECT_EQ(heard_b.claimed, 0);
    a.Release(7);
    ASSERT_TRUE(heard_b.WaitFor([&] { return heard_b.claimed == 1; }));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s) << "handed over without waiting for the lease";
    for (int i = 0; i < 100 && a.Holder(kHoldAccount, "7") != "b"; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(a.Holder(kHoldAccount, "7"), "b");
    EXPECT_TRUE(a.Reachable());
}

TEST_F(RedisLink, ANodeThatLosesRedisGoesOnAloneAndComesBack) {
    RedisCluster a(Options(port, "a"));
    Heard heard;
    a.Start(heard.Events());
    ASSERT_TRUE(WaitReachable(a));
    redis->Stop(2s);
    // The link notices the lost server with some delay, so the claim is made only once a reports
    // itself unreachable.
    for (int i = 0; i < 100 && a.Reachable(); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(a.Reachable());
    a.Claim(9, heard.Claimed());
    EXPECT_TRUE(heard.WaitFor([&] { return heard.claimed == 1; }, 3000ms)) << "a login is not held back without Redis";

    // The same port again: the link finds it by itself.
    redis = std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{
        *FindRedisServer(), "--port", std::to_string(port), "--bind", "127.0.0.1", "--save", "", "--appendonly", "no",
        "--dir", dir.Path().string(), "--daemonize", "no", "--loglevel", "warning"});
    EXPECT_TRUE(WaitReachable(a));
}

}  // namespace
}  // namespace server::cluster
