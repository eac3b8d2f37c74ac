// The store's own thread: tables, the lobby and the server's modules post units of work to it and get
// their results back on an executor of their choice, so that no network thread or table waits for the
// disk. Units run one at a time, in the order they were posted.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/post.hpp>

namespace server {

class Store;

class StoreThread {
public:
    explicit StoreThread(Store& store);
    ~StoreThread();   // runs what is queued, then joins
    StoreThread(const StoreThread&) = delete;
    StoreThread& operator=(const StoreThread&) = delete;

    // Runs `work(Store&)` on the store's thread, then `done(result)` on `executor` (for a `work` that
    // returns void, `done()`).
    template <class Work, class Done>
    void Post(Work work, boost::asio::any_io_executor executor, Done done) {
        Enqueue([work = std::move(work), executor = std::move(executor), done = std::move(done)](Store& store) mutable {
            if constexpr (std::is_void_v<std::invoke_result_t<Work&, Store&>>) {
                work(store);
                boost::asio::post(executor, std::move(done));
            } else {
                boost::asio::post(executor, [done = std::move(done), result = work(store)]() mutable {
                    done(std::move(result));
                });
            }
        });
    }
    // Work whose outcome nobody waits for.
    void Post(std::function<void(Store&)> work) { Enqueue(std::move(work)); }

    // Stops taking work, runs what is queued and joins. Later posts are dropped.
    void Stop();
    // Blocks until nothing is queued or running (tests: everything posted so far has completed and its
    // completion has been posted).
    void WaitIdle();

    Store& store() { return store_; }   // for work already running on the store's thread

private:
    void Enqueue(std::function<void(Store&)> unit);
    void Run();

    Store& store_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void(Store&)>> queue_;
    bool stopping_ = false;
    bool running_ = false;   // a unit is running now
    std::condition_variable idle_;
    std::thread thread_;
};

}  // namespace server
