/*
 * Runs delayed calls on a caller's executor, by one of two clocks. The steady queue gives each
 * call its own asio timer, kept alive by its pending handler. The manual queue holds calls in a
 * map ordered by due time and moves its clock only in FireNext. A TimerGroup collects cancel
 * functions from the steady queue; the manual queue inherits the plain AfterInGroup, so its calls
 * stay until they are fired.
 */
#include "server/game/Timers.h"

#include <chrono>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

namespace server {

namespace {

class SteadyTimers : public TimerQueue {
public:
    SteadyTimers() : start_(std::chrono::steady_clock::now()) {}

    double Now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

    void After(const boost::asio::any_io_executor& executor, double seconds, std::function<void()> fn) override {
        Start(executor, seconds, std::move(fn));
    }

    void AfterInGroup(const boost::asio::any_io_executor& executor, double seconds, std::function<void()> fn,
                      TimerGroup& group) override {
        // The group gets only a weak reference, so a call that has run frees its timer even while
        // its entry is still in the group.
        std::weak_ptr<boost::asio::steady_timer> timer = Start(executor, seconds, std::move(fn));
        group.Add([timer = std::move(timer)] {
            if (auto t = timer.lock()) t->cancel();   // the wait ends as aborted and frees its handler
        });
    }

private:
    std::shared_ptr<boost::asio::steady_timer> Start(const boost::asio::any_io_executor& executor, double seconds,
                                                     std::function<void()> fn) {
        auto timer = std::make_shared<boost::asio::steady_timer>(executor);
        // Zero, negative and NaN delays all become 0; fn still runs later through the executor,
        // not inside this call.
        timer->expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(seconds > 0 ? seconds : 0)));
        // The handler runs on the timer's executor, the strand given here.
        timer->async_wait([timer, fn = std::move(fn)](const boost::system::error_code& ec) {
            // A wait whose handler is already queued can no longer be cancelled: it arrives
            // without an error and fn runs, so callers must still ignore stale calls.
            if (!ec) fn();
        });
        return timer;
    }

    std::chrono::steady_clock::time_point start_;
};

}  // namespace

void TimerGroup::Cancel() {
    std::vector<std::function<void()>> cancels;
    cancels.swap(cancels_);
    for (auto& cancel : cancels) cancel();
}

std::unique_ptr<TimerQueue> MakeSteadyTimers() { return std::make_unique<SteadyTimers>(); }

double ManualTimers::Now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void ManualTimers::After(const boost::asio::any_io_executor& executor, double seconds, std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    // The sequence number keeps equal due times apart and in order of arrival: at clock 5, two
    // calls of 2 seconds get the keys (7, 0) and (7, 1).
    waiting_.emplace(std::make_pair(now_ + (seconds > 0 ? seconds : 0), sequence_++), Entry{executor, std::move(fn)});
}

std::optional<double> ManualTimers::NextDue() const {
    std::lock_guard lock(mutex_);
    if (waiting_.empty()) return std::nullopt;
    return waiting_.begin()->first.first;
}

bool ManualTimers::FireNext() {
    std::vector<Entry> due;
    {
        std::lock_guard lock(mutex_);
        if (waiting_.empty()) return false;
        now_ = waiting_.begin()->first.first;
        while (!waiting_.empty() && waiting_.begin()->first.first <= now_) {
            due.push_back(std::move(waiting_.begin()->second));
            waiting_.erase(waiting_.begin());
        }
    }
    // A call that one of these schedules with no delay is not in this batch; it waits for the next
    // FireNext.
    for (Entry& entry : due) boost::asio::post(entry.executor, std::move(entry.fn));
    return true;
}

std::size_t ManualTimers::Pending() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

}  // namespace server
