#include "server/net/IoPool.h"

#include <algorithm>

namespace server {

IoPool::IoPool(int threads) : threads_(std::max(1, threads)), io_(threads_) {}

IoPool::~IoPool() {
    Stop();
    Join();
}

void IoPool::Start() {
    if (!pool_.empty()) return;
    work_ = std::make_unique<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>(
        io_.get_executor());
    for (int i = 0; i < threads_; ++i) pool_.emplace_back([this] { io_.run(); });
}

void IoPool::Stop() {
    work_.reset();
    io_.stop();
}

void IoPool::Join() {
    for (std::thread& t : pool_) {
        if (t.joinable()) t.join();
    }
    pool_.clear();
}

}  // namespace server
