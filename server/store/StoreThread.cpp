#include "server/store/StoreThread.h"

#include <exception>

#include <spdlog/spdlog.h>

namespace server {

StoreThread::StoreThread(Store& store) : store_(store), thread_([this] { Run(); }) {}

StoreThread::~StoreThread() { Stop(); }

void StoreThread::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void StoreThread::Enqueue(std::function<void(Store&)> unit) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        queue_.push_back(std::move(unit));
    }
    wake_.notify_one();
}

void StoreThread::WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !running_; });
}

void StoreThread::Run() {
    for (;;) {
        std::function<void(Store&)> unit;
        {
            std::unique_lock lock(mutex_);
            running_ = false;
            if (queue_.empty()) idle_.notify_all();
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            unit = std::move(queue_.front());
            queue_.pop_front();
            running_ = true;
        }
        try {
            unit(store_);
        } catch (const std::exception& e) {
            spdlog::error("store: a unit of work failed: {}", e.what());
        }
    }
}

}  // namespace server
