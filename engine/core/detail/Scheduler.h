#pragma once
// Loop-owned state of running tasks and timers. Screens use Task.h and Timer.h; this is their engine room.

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/TimeBase.h"

namespace engine::detail {

class Scheduler;

enum class WaitKind { None, Frames, Time, Condition };

// One started task: the outermost coroutine frame and what its innermost frame waits for.
struct TaskRecord {
    Scheduler* scheduler = nullptr;
    std::coroutine_handle<> root;           // destroying it destroys every nested frame
    std::coroutine_handle<> resume_point;   // the innermost suspended frame
    WaitKind wait = WaitKind::None;
    TimeBase base = TimeBase::Game;
    double deadline = 0.0;                  // Time, and Condition with a time-out
    bool has_deadline = false;
    std::uint64_t resume_frame = 0;         // never resumed before this frame
    std::function<bool()> condition;        // Condition
    bool condition_met = false;             // what `co_await WaitUntil(...)` returns
    bool running = false;                   // inside resume(): cancelling must wait for the next suspension
    bool done = false;
    bool cancel_requested = false;
};

struct TimerState {
    std::function<void()> fn;
    TimeBase base = TimeBase::Game;
    double deadline = 0.0;
    double period = 0.0;                    // 0: fires once; < 0: fires every frame
    std::uint64_t first_frame = 0;          // never fires before this frame
    bool repeating = false;
    bool cancelled = false;
    bool done = false;
};

class Scheduler {
public:
    explicit Scheduler(const Clocks& clocks);
    ~Scheduler();                                              // destroys every remaining task frame
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    const Clocks& GetClocks() const { return clocks_; }

    // Registers a task frame (not yet run); `promise_slot` is the promise's record pointer.
    std::shared_ptr<TaskRecord> Adopt(std::coroutine_handle<> root, TaskRecord*& promise_slot);
    void Begin(const std::shared_ptr<TaskRecord>& record);    // runs an adopted task until its first wait
    void Cancel(TaskRecord& record);                           // destroys the frames now, or at the next suspension
    std::shared_ptr<TimerState> AddTimer(std::function<void()> fn, double first, double period, TimeBase base,
                                         bool repeating);
    void RunTimers();                                          // fires due timers (once a frame)
    void RunTasks();                                           // resumes due tasks (once a frame)
    std::size_t TaskCount() const;                             // tasks not yet finished
    std::size_t TimerCount() const;                            // timers not yet finished

private:
    void Resume(const std::shared_ptr<TaskRecord>& record);
    void Compact();
    bool Due(TaskRecord& record) const;
    void Finish(TaskRecord& record);

    const Clocks& clocks_;
    std::vector<std::shared_ptr<TaskRecord>> tasks_;
    std::vector<std::shared_ptr<TimerState>> timers_;
    bool iterating_tasks_ = false;
    bool iterating_timers_ = false;
};

}  // namespace engine::detail
