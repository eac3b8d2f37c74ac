#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server/game/WorkerPool.h"

namespace server {
namespace {

// Holds the pool's only worker until the future is released.
std::shared_future<void> HoldWorker(WorkerPool& pool, std::promise<void>& open) {
    std::shared_future<void> gate = open.get_future().share();
    auto started = std::make_shared<std::promise<void>>();
    auto running = started->get_future();
    EXPECT_TRUE(pool.TryPost([started, gate] {
        started->set_value();
        gate.wait();
    }));
    running.wait();
    return gate;
}

TEST(WorkerPool, RunsJobsOffTheCallersThreadInTheOrderQueued) {
    WorkerPool pool(1, 16);
    std::promise<void> open;
    HoldWorker(pool, open);
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(pool.TryPost([&, i] {
            std::lock_guard lock(mutex);
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        }));
    }
    EXPECT_EQ(pool.Queued(), 5u);
    open.set_value();
    pool.WaitIdle();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    for (const auto& id : threads) EXPECT_NE(id, std::this_thread::get_id());
}

// The queue's bound refuses a job at once instead of blocking the caller, and a refused job is not
// kept; once a place is free the pool takes jobs again.
TEST(WorkerPool, AFullQueueRefusesWithoutBlocking) {
    WorkerPool pool(1, 2);
    std::promise<void> open;
    HoldWorker(pool, open);
    int ran = 0;
    EXPECT_TRUE(pool.TryPost([&] { ++ran; }));
    EXPECT_TRUE(pool.TryPost([&] { ++ran; }));
    auto owned = std::make_shared<int>(0);
    EXPECT_FALSE(pool.TryPost([&ran, owned] { ++ran; }));
    EXPECT_EQ(owned.use_count(), 1) << "the refused job was kept";
    open.set_value();
    pool.WaitIdle();
    EXPECT_EQ(ran, 2);
    EXPECT_TRUE(pool.TryPost([&] { ++ran; }));
    pool.WaitIdle();
    EXPECT_EQ(ran, 3);
}

// Stop lets the running job finish, drops the waiting ones without running them, and refuses new ones.
TEST(WorkerPool, StopFinishesTheRunningJobAndDropsTheWaitingOnes) {
    WorkerPool pool(1, 8);
    std::promise<void> open;
    HoldWorker(pool, open);
    bool waiting_ran = false;
    auto owned = std::make_shared<int>(0);
    ASSERT_TRUE(pool.TryPost([&waiting_ran, owned] { waiting_ran = true; }));
    std::thread stopper([&] { pool.Stop(); });
    // Stop waits for the held job: release it only once the pool has stopped taking work (refused, and
    // not for a full queue).
    while (pool.TryPost([] {}) || pool.Queued() != 0) std::this_thread::yield();
    open.set_value();
    stopper.join();
    EXPECT_FALSE(waiting_ran);
    EXPECT_EQ(owned.use_count(), 1) << "a dropped job was kept";
    EXPECT_FALSE(pool.TryPost([] {}));
    pool.WaitIdle();   // returns at once: nothing is left
}

// Jobs from several threads at once, on several workers (run under TSan).
TEST(WorkerPool, ManyPostersAndWorkers) {
    WorkerPool pool(3, 100000);
    std::atomic<int> ran{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&] {
            for (int i = 0; i < 500; ++i) EXPECT_TRUE(pool.TryPost([&] { ran.fetch_add(1, std::memory_order_relaxed); }));
        });
    }
    for (std::thread& t : posters) t.join();
    pool.WaitIdle();
    EXPECT_EQ(ran.load(), 2000);
    EXPECT_EQ(pool.Threads(), 3u);
}

}  // namespace
}  // namespace server
