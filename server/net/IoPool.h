// The server's reactors: one io_context per thread, each run by its own thread.
//
// A connection or a table is placed on one reactor for its whole life (Next() deals them out in turn),
// so its handlers, its socket's readiness and its timers stay on one thread: a request answered by
// the connection itself never wakes another thread. Work for another reactor (a table's event for a
// player on another thread, a request for the lobby) is posted to that reactor's queue. Strands are
// still used on top, so that code written for a shared, multi-threaded context keeps its guarantees.
//
// One more reactor, with a thread of its own, only accepts connections: however much work queues up
// on the others, a new connection is taken off the listen queue at once (its HTTP upgrade then runs
// on the reactor it is given).
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace server {

class IoPool {
public:
    explicit IoPool(int threads);   // that many reactors and threads (fewer than 1 counts as 1), and the acceptor's
    // Stop() and Join(), then every handler still queued on any reactor is destroyed before the first
    // reactor goes: a handler on one may hold a socket, timer or strand of another.
    ~IoPool();
    IoPool(const IoPool&) = delete;
    IoPool& operator=(const IoPool&) = delete;

    // The first reactor: the lobby, the acceptor, signals.
    boost::asio::io_context& Context() { return *contexts_.front(); }
    // The reactors in turn, for a new connection or table. Any thread.
    boost::asio::io_context& Next();
    std::size_t Size() const { return contexts_.size(); }
    // The reactor that only accepts.
    boost::asio::io_context& AcceptContext() { return *accept_; }

    void Start();   // starts the threads; they run until Stop(), idle or not
    void Stop();    // makes every run() return; handlers not yet run stay queued
    void Join();    // waits for the threads; never call from one of them

private:
    // Destroying one reactor's handlers must not wait for that reactor's own destruction.
    class Reactor : public boost::asio::io_context {
    public:
        Reactor() : boost::asio::io_context(1) {}   // run by one thread
        void DestroyHandlers() { shutdown(); }
    };
    using WorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;
    std::unique_ptr<Reactor> accept_;
    std::vector<std::unique_ptr<Reactor>> contexts_;
    std::vector<WorkGuard> work_;
    std::vector<std::thread> pool_;
    std::atomic<std::size_t> next_{0};
};

}  // namespace server
