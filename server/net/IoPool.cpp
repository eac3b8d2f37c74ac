/*
 * Builds the reactors, runs each on its own thread and tears them down. Stop must precede Join,
 * because the work guards keep run() from returning. The destructor calls both again, so each
 * tolerates a repeat.
 */
#include "server/net/IoPool.h"

#include <algorithm>

namespace server {

IoPool::IoPool(int threads) {
    const int count = std::max(1, threads);
    contexts_.reserve(static_cast<std::size_t>(count));
    // Each context is run by one thread: the hint lets it skip waking other threads for its own work.
    for (int i = 0; i < count; ++i) contexts_.push_back(std::make_unique<Reactor>());
    accept_ = std::make_unique<Reactor>();
}

IoPool::~IoPool() {
    Stop();
    Join();
    for (auto& context : contexts_) context->DestroyHandlers();
    accept_->DestroyHandlers();
}

boost::asio::io_context& IoPool::Next() {
    // Relaxed order is enough, as only the count matters; three reactors are picked 0, 1, 2, 0.
    return *contexts_[next_.fetch_add(1, std::memory_order_relaxed) % contexts_.size()];
}

void IoPool::Start() {
    if (!pool_.empty()) return;
    // Guards come first: run() returns at once on a context without work.
    for (auto& context : contexts_) work_.push_back(boost::asio::make_work_guard(*context));
    work_.push_back(boost::asio::make_work_guard(*accept_));
    for (auto& context : contexts_) pool_.emplace_back([io = context.get()] { io->run(); });
    pool_.emplace_back([io = accept_.get()] { io->run(); });
}

void IoPool::Stop() {
    work_.clear();
    for (auto& context : contexts_) context->stop();
    accept_->stop();
}

void IoPool::Join() {
    for (std::thread& t : pool_) {
        if (t.joinable()) t.join();
    }
    pool_.clear();
}

}  // namespace server
