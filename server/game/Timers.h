// Delayed work for the game server, on an executor (a table's or the lobby's strand).
//
// Production uses the io_context's steady clock. Tests and the fuzzer use ManualTimers, whose clock moves
// only when told to, so that a whole game runs instantly and in the same order every time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

namespace server {

// Calls that are dropped together once they are no longer wanted (a table's calls of a step it has
// left), so that a long time-out that will be ignored does not hold its memory until it is due.
// Used on one strand only.
class TimerGroup {
public:
    void Add(std::function<void()> cancel) { cancels_.push_back(std::move(cancel)); }
    void Cancel();   // drops every call added since the last Cancel that has not run yet

private:
    std::vector<std::function<void()>> cancels_;
};

class TimerQueue {
public:
    virtual ~TimerQueue() = default;
    virtual double Now() const = 0;   // seconds on this queue's clock
    // Runs `fn` on `executor` once `seconds` have passed. There is no cancelling: callers ignore a call
    // that is no longer wanted (the game server compares a step number).
    virtual void After(const boost::asio::any_io_executor& executor, double seconds, std::function<void()> fn) = 0;
    // The same, and `group.Cancel()` may drop the call before it is due. A queue that cannot drop
    // calls keeps them: the caller ignores them as it would without a group.
    virtual void AfterInGroup(const boost::asio::any_io_executor& executor, double seconds, std::function<void()> fn,
                              TimerGroup& group) {
        (void)group;
        After(executor, seconds, std::move(fn));
    }
};

std::unique_ptr<TimerQueue> MakeSteadyTimers();   // the steady clock; handlers run on the given executor

class ManualTimers : public TimerQueue {
public:
    double Now() const override;
    void After(const boost::asio::any_io_executor& executor, double seconds, std::function<void()> fn) override;

    std::optional<double> NextDue() const;   // nullopt: nothing is waiting
    // Moves the clock to the earliest waiting call and posts it (and every other call due at that moment)
    // to its executor. False when nothing is waiting. The caller then runs the io_context.
    bool FireNext();
    std::size_t Pending() const;

private:
    struct Entry {
        boost::asio::any_io_executor executor;
        std::function<void()> fn;
    };
    mutable std::mutex mutex_;
    double now_ = 0;
    std::uint64_t sequence_ = 0;
    std::map<std::pair<double, std::uint64_t>, Entry> waiting_;
};

}  // namespace server
