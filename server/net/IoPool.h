// The server's io_context and the threads that run it. Connections and tables each run on their own
// strand of this context, so the threads only decide how many strands make progress at once.
#pragma once

#include <memory>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace server {

class IoPool {
public:
    explicit IoPool(int threads);   // fewer than 1 counts as 1
    ~IoPool();                      // Stop() and Join()
    IoPool(const IoPool&) = delete;
    IoPool& operator=(const IoPool&) = delete;

    boost::asio::io_context& Context() { return io_; }
    void Start();   // starts the threads; they run until Stop(), idle or not
    void Stop();    // makes every run() return; handlers not yet run stay queued
    void Join();    // waits for the threads; never call from one of them

private:
    int threads_;
    boost::asio::io_context io_;
    std::unique_ptr<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::vector<std::thread> pool_;
};

}  // namespace server
