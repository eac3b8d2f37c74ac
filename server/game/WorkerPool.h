// A fixed number of worker threads with a bounded queue, for work too slow to run on a reactor that
// also serves connections (the searching computer player's decisions).
//
//   WorkerPool pool(2, 256);
//   if (!pool.TryPost([...] { auto result = Compute(); table->Post(... result ...); })) ComputeInline();
//
// A job that cannot be queued (the queue is full, or the pool has stopped) is refused, never blocks
// the caller: the caller does the work itself or drops it. Jobs run in the order queued, on any worker.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace server {

class WorkerPool {
public:
    // `threads` workers (at least 1) and at most `max_queued` jobs waiting (at least 1).
    WorkerPool(int threads, std::size_t max_queued);
    ~WorkerPool();   // Stop()
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Any thread. False when the queue is full or the pool has stopped; `job` is then not kept.
    bool TryPost(std::function<void()> job);
    // Refuses new jobs, drops the ones still waiting (destroyed on the calling thread), waits for the
    // running ones and joins the workers. Idempotent; never call from a worker.
    void Stop();

    // Blocks until no job is waiting or running (tests). Never call from a worker.
    void WaitIdle();

    std::size_t Threads() const { return workers_.size(); }
    std::size_t Queued() const;   // jobs waiting for a worker

private:
    void Run();

    const std::size_t max_queued_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    std::size_t running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace server
