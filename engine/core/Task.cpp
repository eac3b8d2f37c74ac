/*
 * Connects coroutines to the scheduler: tasks awaiting tasks, the awaiters that note what a task
 * waits for, and the handles and scopes that start and cancel work. A chain of nested tasks shares
 * one record, whose resume point is the innermost suspended frame. Awaiters only fill in that
 * record; the scheduler reads it each frame and resumes the chain. A Task owns its frame until a
 * scope's Start passes it to the scheduler, after which scopes and handles work through the
 * record.
 */
#include "engine/core/Task.h"

#include <algorithm>
#include <exception>

#include <spdlog/spdlog.h>

#include "engine/core/Loop.h"

namespace engine {

// ---- Task ----

Task& Task::operator=(Task&& other) noexcept {
    if (this != &other) {
        // The frame held so far is destroyed before the new one is taken; the source is left empty
        // so that its destructor does nothing.
        if (handle_) handle_.destroy();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

Task::~Task() {
    if (handle_) handle_.destroy();
}

void Task::promise_type::unhandled_exception() noexcept {
    // The flag makes the final awaiter end the whole chain rather than resume the parent. The
    // exception itself goes no further than this log entry.
    failed = true;
    try {
        throw;
    } catch (const std::exception& e) {
        spdlog::error("task ended by an exception: {}", e.what());
    } catch (...) {
        spdlog::error("task ended by an exception of unknown type");
    }
}

std::coroutine_handle<> Task::FinalAwaiter::await_suspend(Handle self) noexcept {
    promise_type& p = self.promise();
    // A nested task that ended well hands control straight to the task awaiting it, without a
    // round through the scheduler.
    if (p.continuation && !p.failed) return p.continuation;
    // The outermost frame ended, or a nested one failed: the scheduler destroys the whole chain.
    if (p.record) p.record->done = true;
    // Control returns to Scheduler::Resume, which sees the done flag and destroys the frames from
    // the root.
    return std::noop_coroutine();
}

std::coroutine_handle<> Task::await_suspend(Handle parent) noexcept {
    // The child takes over the parent's record, so a wait at any depth is noted where the
    // scheduler looks. Returning the child's handle starts it at once.
    handle_.promise().record = parent.promise().record;
    handle_.promise().continuation = parent;
    return handle_;
}

// ---- awaiters ----

void WaitSecondsAwaiter::await_suspend(Task::Handle h) const noexcept {
    detail::TaskRecord* r = h.promise().record;
    if (!r || !r->scheduler) return;
    const Clocks& clocks = r->scheduler->GetClocks();
    r->resume_point = h;
    r->wait = detail::WaitKind::Time;
    r->base = base;
    r->deadline = clocks.Now(base) + seconds;
    // The earliest resumption is in the next frame, so a loop around a zero wait still gives way
    // once per frame.
    r->resume_frame = clocks.frame + 1;
}

void WaitFramesAwaiter::await_suspend(Task::Handle h) const noexcept {
    detail::TaskRecord* r = h.promise().record;
    if (!r || !r->scheduler) return;
    r->resume_point = h;
    r->wait = detail::WaitKind::Frames;
    // A wait of 3 begun in frame 10 resumes in frame 13.
    r->resume_frame = r->scheduler->GetClocks().frame + static_cast<std::uint64_t>(frames);
}

void WaitUntilAwaiter::await_suspend(Task::Handle h) noexcept {
    detail::TaskRecord* r = h.promise().record;
    // Kept for await_resume, which reads from the record whether the condition was met or the time
    // ran out.
    record = r;
    if (!r || !r->scheduler) return;
    const Clocks& clocks = r->scheduler->GetClocks();
    r->resume_point = h;
    r->wait = detail::WaitKind::Condition;
    r->condition = std::move(condition);
    r->condition_met = false;
    r->base = base;
    // A negative timeout means none; the deadline computed below is then ignored.
    r->has_deadline = timeout >= 0.0;
    r->deadline = clocks.Now(base) + timeout;
    r->resume_frame = clocks.frame + 1;
}

bool WaitUntilAwaiter::await_resume() const noexcept { return record ? record->condition_met : true; }

// ---- handles ----

void TaskHandle::Cancel() {
    // The record may be gone already, or its scheduler destroyed; either way there is nothing left
    // to cancel.
    if (auto r = record_.lock(); r && r->scheduler) r->scheduler->Cancel(*r);
}

bool TaskHandle::Running() const {
    auto r = record_.lock();
    return r && !r->done && !r->cancel_requested;
}

void TimerHandle::Cancel() {
    // Just sets the flag: RunTimers skips the timer from now on, and the next Compact removes it
    // and releases its callback.
    if (auto t = state_.lock()) t->cancelled = true;
}

bool TimerHandle::Active() const {
    auto t = state_.lock();
    return t && !t->cancelled && !t->done;
}

// ---- scope ----

namespace {

TimerHandle Unbound() {
    spdlog::error("timer on a scope bound to no loop (a node not yet in the tree?); ignored");
    return {};
}

}  // namespace

TaskScope::TaskScope(Loop& loop) : loop_(&loop) {}

TaskScope::~TaskScope() { CancelAll(); }

TaskHandle TaskScope::Start(Task task) {
    if (!task.handle_) return {};
    if (!loop_) {
        spdlog::error("TaskScope::Start on a scope bound to no loop (a node not yet in the tree?); task dropped");
        return {};
    }
    // Ownership leaves the Task here; otherwise its destructor would destroy a frame the scheduler
    // still uses.
    Task::Handle h = std::exchange(task.handle_, nullptr);
    detail::Scheduler& scheduler = loop_->GetScheduler();
    std::shared_ptr<detail::TaskRecord> record = scheduler.Adopt(h, h.promise().record);
    Prune();
    tasks_.push_back(record);
    TaskHandle handle(record);
    // Runs the body up to its first wait before Start returns. The record is in the scope's list
    // by then, so a CancelAll made by the body reaches this task as well.
    scheduler.Begin(record);
    return handle;
}

void TaskScope::CancelAll() {
    // Cancelling destroys frames, whose locals may start or cancel work of this scope: take the lists first.
    auto tasks = std::move(tasks_);
    auto timers = std::move(timers_);
    tasks_.clear();
    timers_.clear();
    // All timers are flagged before any frame is destroyed, so none of them can fire from code run
    // by those destructors.
    for (auto& t : timers) t->cancelled = true;
    for (auto& r : tasks) {
        if (r->scheduler) r->scheduler->Cancel(*r);
    }
}

std::size_t TaskScope::ActiveTasks() const {
    return static_cast<std::size_t>(
        std::count_if(tasks_.begin(), tasks_.end(), [](const auto& r) { return !r->done && !r->cancel_requested; }));
}

std::size_t TaskScope::ActiveTimers() const {
    return static_cast<std::size_t>(
        std::count_if(timers_.begin(), timers_.end(), [](const auto& t) { return !t->cancelled && !t->done; }));
}

void TaskScope::Prune() {
    // The scheduler clears only its own lists, so without this a long-lived scope would collect
    // every finished task and timer.
    std::erase_if(tasks_, [](const auto& r) { return r->done; });
    std::erase_if(timers_, [](const auto& t) { return t->cancelled || t->done; });
}

TimerHandle TaskScope::After(double seconds, std::function<void()> fn, TimeBase base) {
    if (!loop_) return Unbound();
    Prune();
    auto timer = loop_->GetScheduler().AddTimer(std::move(fn), seconds, 0.0, base, false);
    timers_.push_back(timer);
    return TimerHandle(timer);
}

TimerHandle TaskScope::Every(double first, double period, std::function<void()> fn, TimeBase base) {
    if (!loop_) return Unbound();
    if (period <= 0.0) {
        spdlog::warn("Every: period {} s is not positive; firing every frame instead", period);
        // RunTimers takes any period that is not positive as every frame; the delay before the
        // first call still holds.
        period = -1.0;
    }
    Prune();
    auto timer = loop_->GetScheduler().AddTimer(std::move(fn), first, period, base, true);
    timers_.push_back(timer);
    return TimerHandle(timer);
}

TimerHandle TaskScope::EveryFrame(std::function<void()> fn) {
    if (!loop_) return Unbound();
    Prune();
    // With no delay and a negative period it fires in each timer pass from the next frame on.
    auto timer = loop_->GetScheduler().AddTimer(std::move(fn), 0.0, -1.0, TimeBase::Real, true);
    timers_.push_back(timer);
    return TimerHandle(timer);
}

}  // namespace engine
