#pragma once
// The frame loop: one main thread, clocks, tasks, timers, tweens, the scene root, input and the renderer.
//
// One frame, in order:
//   1. pollers, in the order they were added (the window backend's event pump, the network queues)
//   2. clocks advance: real by the frame's length, game by that times the time scale
//   3. timers due, then tasks due
//   4. tweens advance
//   5. the renderer draws the root (if one is set)
//   6. nodes destroyed during the frame are removed; input's per-frame flags clear
//
// Two ways to drive it. Tests: Advance(seconds) runs every frame in between at a fixed step, instantly and
// deterministically, then one shorter frame for any remainder. Programs: Run() follows the wall clock times
// the speed factor until Quit(), splitting long ticks into frames of at most one step.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Broadcast.h"
#include "engine/core/Clock.h"
#include "engine/core/Input.h"
#include "engine/core/Node.h"
#include "engine/core/Renderer.h"
#include "engine/core/TimeBase.h"
#include "engine/core/detail/Scheduler.h"
#include "engine/core/detail/TweenRunner.h"

namespace engine {

struct LoopOptions {
    double step = 1.0 / 60.0;        // seconds per frame in Advance(), and the longest frame Run() makes
    double speed = 1.0;              // engine seconds per wall second in Run(); > 1 plays faster (headless)
    int target_fps = 60;             // Run() sleeps to hold this many wall ticks a second; 0: never sleeps
    int max_frames_per_tick = 240;   // Run(): a tick needing more frames drops the rest of its time (logged)
    // Run(): once the renderer has found this many ticks in a row idle, ticks come `idle_fps` times a
    // second until a frame changes again (an event still ends the wait at once). 0: never slows.
    int idle_ticks_before_slowing = 30;
    int idle_fps = 20;
};

class Loop {
public:
    explicit Loop(LoopOptions options = {});
    ~Loop();                                       // destroys the scene, then every remaining task and tween
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    // Driving.
    void Frame(double seconds);                    // one frame of `seconds` real time (negative counts as 0)
    // The same without drawing it: Run() draws only the last of the frames one tick makes, as the earlier
    // ones would be replaced on screen before anyone saw them.
    void FrameUndrawn(double seconds);
    void Advance(double seconds);                  // frames of Step() covering `seconds`, then the remainder
    void AdvanceFrames(int frames);                // `frames` frames of Step() each
    void Run();                                    // until Quit(); returns at once if Quit() came first
    void Quit() { quit_ = true; }
    bool QuitRequested() const { return quit_; }

    // Clocks.
    double RealTime() const { return clocks_.real; }      // seconds since start-up
    double GameTime() const { return clocks_.game; }
    double RealDelta() const { return clocks_.real_delta; }
    double GameDelta() const { return clocks_.game_delta; }
    double Now(TimeBase base) const { return clocks_.Now(base); }
    double TimeScale() const { return clocks_.time_scale; }
    void SetTimeScale(double scale);               // >= 0; 0 pauses game time (negative counts as 0)
    std::uint64_t FrameCount() const { return clocks_.frame; }
    bool InFrame() const { return in_frame_; }
    const Clocks& GetClocks() const { return clocks_; }
    double Step() const { return options_.step; }
    void SetStep(double seconds);                  // > 0
    double Speed() const { return options_.speed; }
    void SetSpeed(double factor);                  // > 0

    // Scene, input, rendering.
    Node& Root() { return *root_; }
    Input& GetInput() { return input_; }
    void SetRenderer(Renderer* renderer) { renderer_ = renderer; }   // not owned; null: nothing drawn

    // Work done at the start of every frame. Dropping the subscription removes the poller.
    [[nodiscard]] Subscription AddPoller(std::function<void()> poll);
    // Run(): after a tick whose frame the renderer found idle, the rest of the tick is spent in `wait`
    // (given the seconds left) instead of a plain sleep, so that a window can wake early for an event.
    // Null: always sleep.
    using IdleWait = std::function<void(double seconds)>;
    void SetIdleWait(IdleWait wait) { idle_wait_ = std::move(wait); }

    // Counters, for tests and benchmarks.
    std::size_t TaskCount() const { return scheduler_.TaskCount(); }
    std::size_t TimerCount() const { return scheduler_.TimerCount(); }
    std::size_t TweenCount() const { return tweens_.Count(); }

    // Engine room for Task.h, Timer.h, Tween.h and Node.h.
    detail::Scheduler& GetScheduler() { return scheduler_; }
    detail::TweenRunner& GetTweens() { return tweens_; }
    void ScheduleDestroy(Node& node);

private:
    void RunFrame(double seconds, bool draw);
    void RemoveDestroyed();

    LoopOptions options_;
    Clocks clocks_;
    detail::Scheduler scheduler_;
    detail::TweenRunner tweens_;
    Broadcast<> pollers_;
    std::unique_ptr<Node> root_;
    Input input_;
    Renderer* renderer_ = nullptr;
    IdleWait idle_wait_;
    std::vector<NodeHandle> to_destroy_;
    bool in_frame_ = false;
    bool quit_ = false;
};

}  // namespace engine
