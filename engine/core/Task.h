#pragma once
// Timed sequences as C++20 coroutines, owned by a scope and cancelled with it.
//
//   Task SocketHandler::Reconnect() {
//       co_await WaitReal(1.0);                       // real seconds: runs on while the time scale is 0
//       while (!socket.IsConnected()) { Connect(); co_await WaitReal(3.0); }
//       co_await Flash();                              // another Task, run to its end as part of this one
//   }
//   tasks.Start(Reconnect());                          // `TaskScope tasks{loop};` is a member of the owner
//
// A task runs at once until its first wait, then from the loop's task phase. Waits resume on a later frame
// than the one they began in, never in the same frame, so `while (x) co_await Wait(0);` cannot spin.
// Cancelling a task (its handle, its scope's CancelAll, or the scope's destruction) destroys its frames at the
// suspension point: it is never resumed and its locals are destroyed. A task that cancels itself while it runs
// stops at its next suspension. An exception escaping a task is logged and ends that task only.
// Everything here belongs to the loop's thread.

#include <coroutine>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/TimeBase.h"
#include "engine/core/detail/Scheduler.h"

namespace engine {

class Loop;

class [[nodiscard]] Task {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle self) noexcept;
        void await_resume() const noexcept {}
    };

    struct promise_type {
        detail::TaskRecord* record = nullptr;     // shared by every frame of one started task
        std::coroutine_handle<> continuation;     // the frame awaiting this one, if nested
        bool failed = false;                      // an exception escaped

        Task get_return_object() noexcept { return Task(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() const noexcept { return {}; }
        FinalAwaiter final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() noexcept;      // logs; the whole task ends
    };

    Task() = default;
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Task& operator=(Task&& other) noexcept;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task();                                      // a task never started is destroyed unrun

    bool Valid() const { return static_cast<bool>(handle_); }

    // `co_await other_task;` inside a task: runs it as part of this task, resumes here when it ends.
    bool await_ready() const noexcept { return !handle_ || handle_.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept;
    void await_resume() const noexcept {}

private:
    explicit Task(Handle handle) : handle_(handle) {}
    friend class TaskScope;
    Handle handle_;
};

// Waits: `co_await Wait(0.5)` and friends. Only usable inside a Task.
struct WaitSecondsAwaiter {
    double seconds;
    TimeBase base;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

struct WaitFramesAwaiter {
    int frames;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

struct WaitUntilAwaiter {
    std::function<bool()> condition;
    double timeout = -1.0;                        // seconds; < 0 waits for ever
    TimeBase base = TimeBase::Real;
    detail::TaskRecord* record = nullptr;
    bool await_ready() const { return condition && condition(); }
    void await_suspend(Task::Handle h) noexcept;
    bool await_resume() const noexcept;           // true: the condition holds; false: timed out
};

inline WaitSecondsAwaiter Wait(double seconds) { return {seconds, TimeBase::Game}; }      // game seconds
inline WaitSecondsAwaiter WaitReal(double seconds) { return {seconds, TimeBase::Real}; }  // real seconds
inline WaitSecondsAwaiter WaitFor(double seconds, TimeBase base) { return {seconds, base}; }
inline WaitFramesAwaiter NextFrame() { return {1}; }                                      // the next frame's task phase
inline WaitFramesAwaiter WaitFrames(int frames) { return {frames < 1 ? 1 : frames}; }
// Polled once a frame in the task phase; returns at once when it already holds.
// Name the awaiter when the condition is a lambda with captures:
//     auto answered = WaitUntil([state] { return state->done; });
//     co_await answered;
// g++ 12 destroys a closure temporary that sits inside a co_await expression twice, which releases
// captured shared pointers twice.
inline WaitUntilAwaiter WaitUntil(std::function<bool()> condition) { return {std::move(condition)}; }
// As above with a time-out; `if (!co_await WaitUntil(cond, 10.0)) ...` handles the time-out.
inline WaitUntilAwaiter WaitUntil(std::function<bool()> condition, double timeout_seconds,
                                  TimeBase base = TimeBase::Real) {
    return {std::move(condition), timeout_seconds, base};
}

// Weak handle of one started task.
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::weak_ptr<detail::TaskRecord> record) : record_(std::move(record)) {}
    void Cancel();                                // no-op once finished or cancelled
    bool Running() const;                         // started and neither finished nor cancelled

private:
    std::weak_ptr<detail::TaskRecord> record_;
};

// Weak handle of one timer (Timer.h).
class TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::weak_ptr<detail::TimerState> state) : state_(std::move(state)) {}
    void Cancel();                                // the callback is not called again
    bool Active() const;                          // will still fire

private:
    std::weak_ptr<detail::TimerState> state_;
};

// Owns tasks and timers; destroying it cancels them all. A member of a node or singleton. Destroy it before the
// loop it uses where you can; one that outlives its loop holds only dead handles.
class TaskScope {
public:
    explicit TaskScope(Loop& loop);
    TaskScope() = default;                        // unbound: Start and the timers log an error and do nothing
    ~TaskScope();
    TaskScope(const TaskScope&) = delete;
    TaskScope& operator=(const TaskScope&) = delete;

    TaskHandle Start(Task task);                  // runs it now until its first wait; an empty Task is ignored
    void CancelAll();                             // every task and timer of this scope
    std::size_t ActiveTasks() const;              // started, not finished, not cancelled
    std::size_t ActiveTimers() const;
    Loop* GetLoop() const { return loop_; }     // null when unbound

    // Timers (see Timer.h for the free-function forms). The callback runs in the loop's timer phase.
    TimerHandle After(double seconds, std::function<void()> fn, TimeBase base = TimeBase::Game);
    TimerHandle AfterReal(double seconds, std::function<void()> fn) { return After(seconds, std::move(fn), TimeBase::Real); }
    // First call `first` seconds from now, then every `period` seconds (period > 0), catching up at most
    // 100 calls in one long frame.
    TimerHandle Every(double first, double period, std::function<void()> fn, TimeBase base = TimeBase::Game);
    TimerHandle EveryReal(double first, double period, std::function<void()> fn) {
        return Every(first, period, std::move(fn), TimeBase::Real);
    }
    TimerHandle EveryFrame(std::function<void()> fn);   // from the next frame on, once each frame

private:
    void Prune();
    Loop* loop_ = nullptr;
    std::vector<std::shared_ptr<detail::TaskRecord>> tasks_;
    std::vector<std::shared_ptr<detail::TimerState>> timers_;
};

}  // namespace engine
