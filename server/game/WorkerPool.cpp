/*
 * Runs queued jobs on a fixed set of threads. TryPost puts a job at the back of a bounded queue
 * and wakes one worker; each worker loops in Run, taking from the front and running the job
 * outside the lock. One mutex guards the queue, the running count and the stop flag.
 */
#include "server/game/WorkerPool.h"

#include <algorithm>
#include <exception>

#include <spdlog/spdlog.h>

namespace server {

WorkerPool::WorkerPool(int threads, std::size_t max_queued) : max_queued_(std::max<std::size_t>(1, max_queued)) {
    const int count = std::max(1, threads);
    workers_.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) workers_.emplace_back([this] { Run(); });
}

WorkerPool::~WorkerPool() { Stop(); }

bool WorkerPool::TryPost(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || jobs_.size() >= max_queued_) return false;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

void WorkerPool::Stop() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(jobs_);
    }
    wake_.notify_all();
    idle_.notify_all();
    for (std::thread& worker : workers_) {
        if (worker.joinable()) worker.join();
    }
    // `dropped` goes here, outside the lock: a job may own things whose destruction posts elsewhere.
}

void WorkerPool::WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && running_ == 0; });
}

std::size_t WorkerPool::Queued() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

void WorkerPool::Run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            // Counted under the same lock that took the job off the queue, so WaitIdle cannot see
            // an empty queue and a zero count while this job is still to run.
            ++running_;
        }
        // An exception that left the thread's function would end the whole process; here it is
        // logged and the worker goes on.
        try {
            job();
        } catch (const std::exception& e) {
            spdlog::error("worker job threw: {}", e.what());
        } catch (...) {
            spdlog::error("worker job threw");
        }
        job = nullptr;   // what the job owned goes before the pool counts it done
        {
            std::lock_guard lock(mutex_);
            --running_;
        }
        idle_.notify_all();
    }
}

}  // namespace server
