// The store's own thread: tables, the lobby and the server's modules post units of work to it and get
// their results back on an executor of their choice, so that no network thread or table waits for the
// disk. Units run one at a time, in the order they were posted.
//
// Group commit: the thread takes every unit queued at that moment and runs them inside one write
// transaction (SQLite: BEGIN IMMEDIATE ... COMMIT; PostgreSQL: a serializable transaction with a
// savepoint per unit; a unit's own sql::Transaction nests as a savepoint). The completions are posted
// only after the COMMIT has returned, and SQLite runs with synchronous=FULL, so that no event about a
// chip movement leaves before the movement is on the disk. A database held by another process
// (SQLITE_BUSY), a serialization failure or deadlock between PostgreSQL nodes and a lost connection are
// retried (the whole batch again, on a new connection if need be) until the batch commits; only a stop
// gives up on it (after `stop_grace_ms`), and what it held is then lost as a whole (an open pot is
// refunded at the next start).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/post.hpp>

namespace server {

class Store;
namespace sql {
class Db;
}

struct StoreThreadOptions {
    std::size_t max_batch = 512;      // units in one commit at most
    int busy_retry_ms = 20;           // pause between attempts while another process holds the database
    int stop_grace_ms = 2000;         // how long a stop keeps retrying a held database
};

struct StoreThreadStats {
    std::uint64_t units = 0;       // units whose batch committed
    std::uint64_t commits = 0;     // batches committed
    std::uint64_t busy_retries = 0;
    std::uint64_t dropped = 0;     // units given up on at a stop
};

class StoreThread {
public:
    using Completions = std::vector<std::function<void()>>;   // posted after the batch commits
    using Unit = std::function<void(Store&, Completions&)>;

    explicit StoreThread(Store& store, StoreThreadOptions options = {});
    ~StoreThread();   // runs what is queued, then joins
    StoreThread(const StoreThread&) = delete;
    StoreThread& operator=(const StoreThread&) = delete;

    // Runs `work(Store&)` on the store's thread, then, once its batch has committed, `done(result)` on
    // `executor` (for a `work` that returns void, `done()`). `work` may run more than once when a
    // commit fails (each time on the database as it was before the batch), so it must not move out of
    // its own captures.
    template <class Work, class Done>
    void Post(Work work, boost::asio::any_io_executor executor, Done done) {
        Enqueue([work = std::move(work), executor = std::move(executor), done = std::move(done)](
                    Store& store, Completions& out) mutable {
            if constexpr (std::is_void_v<std::invoke_result_t<Work&, Store&>>) {
                work(store);
                out.push_back([executor, done] { boost::asio::post(executor, done); });
            } else {
                // Shared, so that a result that can only be moved still fits a copyable completion.
                auto result = std::make_shared<std::invoke_result_t<Work&, Store&>>(work(store));
                out.push_back([executor, done, result] {
                    boost::asio::post(executor, [done, result]() mutable { done(std::move(*result)); });
                });
            }
        });
    }
    // Work whose outcome nobody waits for.
    void Post(std::function<void(Store&)> work) {
        Enqueue([work = std::move(work)](Store& store, Completions&) { work(store); });
    }

    // Stops taking work, runs what is queued and joins. Later posts are dropped.
    void Stop();
    // Blocks until nothing is queued or running (tests: everything posted so far has completed and its
    // completion has been posted).
    void WaitIdle();

    Store& store() { return store_; }   // for work already running on the store's thread
    StoreThreadStats stats() const;

private:
    void Enqueue(Unit unit);
    void Run();
    void RunBatch(std::vector<Unit>& batch);
    void RunInSavepoint(sql::Db& db, Unit& unit, Completions& completions);

    Store& store_;
    StoreThreadOptions options_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Unit> queue_;
    bool stopping_ = false;
    bool running_ = false;   // a batch is running now
    std::chrono::steady_clock::time_point stop_at_{};
    std::condition_variable idle_;
    StoreThreadStats stats_;
    std::thread thread_;
};

}  // namespace server
