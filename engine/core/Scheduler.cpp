/*
 * Runs coroutine tasks and callback timers against a shared set of clocks. A task enters through
 * Adopt, runs to its first wait in Begin, and is then polled by RunTasks, which resumes it once
 * its wait is over. Timers are polled the same way by RunTimers. Both lists may grow while they
 * are walked, so the walks go by index, finished entries are merely flagged, and Compact removes
 * them once the outermost walk has ended.
 */
#include "engine/core/detail/Scheduler.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <spdlog/spdlog.h>

namespace engine::detail {
namespace {

constexpr int kMaxCatchUpCalls = 100;   // an Every timer fires at most this often in one long frame

}  // namespace

Scheduler::Scheduler(const Clocks& clocks) : clocks_(clocks) {}

Scheduler::~Scheduler() {
    // Frames may start or cancel other tasks while their locals are destroyed: walk by index.
    for (std::size_t i = 0; i < tasks_.size(); ++i) {
        // A copy of the pointer keeps the record alive even if destroying the frame adds tasks and
        // the vector reallocates.
        std::shared_ptr<TaskRecord> record = tasks_[i];
        if (!record->done) Finish(*record);
        // Handles and scopes can outlive the scheduler; they test this pointer before they call
        // into it.
        record->scheduler = nullptr;
    }
    for (auto& timer : timers_) {
        timer->cancelled = true;
        timer->fn = nullptr;
    }
}

// The record and the coroutine promise are tied together here: the promise gets a plain pointer to
// the record, and the record takes over the frame, which Finish destroys.
std::shared_ptr<TaskRecord> Scheduler::Adopt(std::coroutine_handle<> root, TaskRecord*& promise_slot) {
    auto record = std::make_shared<TaskRecord>();
    record->scheduler = this;
    record->root = root;
    record->resume_point = root;
    promise_slot = record.get();
    tasks_.push_back(record);
    return record;
}

void Scheduler::Begin(const std::shared_ptr<TaskRecord>& record) {
    if (!record->done && !record->cancel_requested) Resume(record);
}

void Scheduler::Resume(const std::shared_ptr<TaskRecord>& record) {
    // The old wait is cleared before resuming, because the coroutine sets its next one while it
    // runs. If it suspends without setting one, Due never picks it up again.
    record->wait = WaitKind::None;
    record->condition = nullptr;
    record->running = true;
    record->resume_point.resume();
    record->running = false;
    // A task that cancelled itself while running is suspended by now, so its frame can be
    // destroyed.
    if (record->done || record->cancel_requested) Finish(*record);
}

void Scheduler::Finish(TaskRecord& record) {
    // Marked done before the frame goes, so a Cancel made from a destructor in that frame returns
    // at once.
    record.done = true;
    record.condition = nullptr;
    // Emptying the handle first rules out a second destroy. Nested tasks go too, as their Task
    // objects live in the frames that await them.
    if (auto root = std::exchange(record.root, nullptr)) root.destroy();
    record.resume_point = nullptr;
}

void Scheduler::Cancel(TaskRecord& record) {
    if (record.done) return;
    // Destroying a coroutine that is not suspended is undefined, so a running one is only flagged
    // and Resume finishes it.
    if (record.running) {
        record.cancel_requested = true;   // destroyed when it next suspends
        return;
    }
    Finish(record);
}

bool Scheduler::Due(TaskRecord& record) const {
    if (record.done || record.cancel_requested || record.running) return false;
    if (clocks_.frame < record.resume_frame) return false;
    switch (record.wait) {
    case WaitKind::None: return false;
    case WaitKind::Frames: return true;
    case WaitKind::Time: return clocks_.Now(record.base) + kClockEpsilon >= record.deadline;
    case WaitKind::Condition: {
        bool met = false;
        try {
            met = record.condition && record.condition();
        } catch (const std::exception& e) {
            spdlog::error("task condition threw: {}; the task ends", e.what());
            // The flag takes the task out of the counts now; the next RunTasks destroys its frame.
            record.cancel_requested = true;
            return false;
        }
        if (met) {
            record.condition_met = true;
            return true;
        }
        // Looked at after the condition, so a condition that comes true in the very frame of the
        // timeout still counts as met.
        if (record.has_deadline && clocks_.Now(record.base) + kClockEpsilon >= record.deadline) {
            record.condition_met = false;
            return true;
        }
        return false;
    }
    }
    return false;
}

void Scheduler::RunTasks() {
    // A callback may call RunTasks again. Only the outermost call compacts, since erasing entries
    // would shift the indexes of the walk around it.
    const bool outer = !iterating_tasks_;
    iterating_tasks_ = true;
    const std::size_t count = tasks_.size();   // tasks started during this phase wait for the next frame
    for (std::size_t i = 0; i < count; ++i) {
        std::shared_ptr<TaskRecord> record = tasks_[i];
        if (record->cancel_requested && !record->done && !record->running) {
            Finish(*record);
            continue;
        }
        if (Due(*record)) Resume(record);
    }
    if (outer) {
        iterating_tasks_ = false;
        Compact();
    }
}

std::shared_ptr<TimerState> Scheduler::AddTimer(std::function<void()> fn, double first, double period, TimeBase base,
                                                bool repeating) {
    auto timer = std::make_shared<TimerState>();
    timer->fn = std::move(fn);
    timer->base = base;
    // A negative delay counts as zero.
    timer->deadline = clocks_.Now(base) + std::max(0.0, first);
    timer->period = period;
    timer->repeating = repeating;
    // Even a zero delay waits for the next frame, so a callback that adds a timer cannot make it
    // fire in the same pass.
    timer->first_frame = clocks_.frame + 1;
    timers_.push_back(timer);
    return timer;
}

namespace {

void Call(const std::function<void()>& fn) {
    if (!fn) return;
    try {
        fn();
    } catch (const std::exception& e) {
        spdlog::error("timer callback threw: {}", e.what());
    }
}

}  // namespace

void Scheduler::RunTimers() {
    const bool outer = !iterating_timers_;
    iterating_timers_ = true;
    const std::size_t count = timers_.size();
    for (std::size_t i = 0; i < count; ++i) {
        std::shared_ptr<TimerState> timer = timers_[i];
        if (timer->cancelled || timer->done || clocks_.frame < timer->first_frame) continue;
        const std::function<void()> fn = timer->fn;   // the callback may cancel its own timer
        const double now = clocks_.Now(timer->base);
        if (now + kClockEpsilon < timer->deadline) continue;
        if (timer->repeating && timer->period <= 0.0) {   // every frame once the first deadline passed
            Call(fn);
            continue;
        }
        if (!timer->repeating) {
            // Set before the call, so a nested RunTimers does not fire it again.
            timer->done = true;
            Call(fn);
            timer->fn = nullptr;
            continue;
        }
        int calls = 0;
        // Makes up for missed periods. With deadline 1.0, period 0.5 and now 2.2 it fires three
        // times, for 1.0, 1.5 and 2.0, and leaves the deadline at 2.5. Stepping from the old
        // deadline rather than from now keeps the rhythm from drifting.
        while (!timer->cancelled && now + kClockEpsilon >= timer->deadline && calls < kMaxCatchUpCalls) {
            timer->deadline += timer->period;
            ++calls;
            Call(fn);
        }
        // The rest of the backlog is dropped. With deadline 0, period 0.01 and now 5, a hundred
        // calls bring the deadline to 1.0; it then jumps to 5.01.
        if (calls == kMaxCatchUpCalls && now + kClockEpsilon >= timer->deadline) {
            spdlog::warn("timer fell {} s behind; skipping ahead", now - timer->deadline);
            timer->deadline = now + timer->period;
        }
    }
    if (outer) {
        iterating_timers_ = false;
        Compact();
    }
}

void Scheduler::Compact() {
    if (!iterating_tasks_) std::erase_if(tasks_, [](const auto& r) { return r->done; });
    if (!iterating_timers_) {
        std::erase_if(timers_, [](const auto& t) {
            // The scope that made the timer may hold its state for longer, so erasing the entry
            // here would not by itself free the callback.
            if (t->cancelled) t->fn = nullptr;   // releases what the callback captured
            return t->cancelled || t->done;
        });
    }
}

std::size_t Scheduler::TaskCount() const {
    return static_cast<std::size_t>(
        std::count_if(tasks_.begin(), tasks_.end(), [](const auto& r) { return !r->done && !r->cancel_requested; }));
}

std::size_t Scheduler::TimerCount() const {
    return static_cast<std::size_t>(
        std::count_if(timers_.begin(), timers_.end(), [](const auto& t) { return !t->cancelled && !t->done; }));
}

}  // namespace engine::detail
