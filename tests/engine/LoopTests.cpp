/*
 * Drives a Loop by hand or through Run and checks how time is cut into frames and what happens
 * inside one. Advance and AdvanceFrames step at a fixed length, Frame takes one frame of a given
 * length, and Run follows the wall clock. Pollers, timers, tasks, tweens and a renderer write to a
 * log or a counter, which the tests compare with the expected order. The two tests of Run end it
 * by calling Quit from a callback.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Loop.h"
#include "engine/core/Renderer.h"
#include "engine/core/Task.h"
#include "engine/core/Timer.h"
#include "engine/core/Tween.h"

namespace engine {
namespace {

TEST(Loop, AdvanceRunsEveryFrameAtTheFixedStepThenTheRemainder) {
    struct Case { double seconds; std::uint64_t frames; double last_delta; };
    const Case cases[] = {
        {8.8, 528, 1.0 / 60.0},           // a whole number of steps: no remainder frame
        {0.025, 2, 0.025 - 1.0 / 60.0},   // one step and a shorter frame
        {0.0, 0, 0.0},
        {-1.0, 0, 0.0},
    };
    for (const Case& c : cases) {
        Loop loop;
        loop.Advance(c.seconds);
        EXPECT_EQ(loop.FrameCount(), c.frames) << c.seconds;
        // A negative request counts as no time at all, so the clock has to stay at 0 for -1.0.
        EXPECT_NEAR(loop.RealTime(), c.seconds > 0 ? c.seconds : 0.0, 1e-9) << c.seconds;
        // RealDelta reports the last frame: for 0.025 that is the remainder, 0.025 - 0.016667 =
        // 0.008333, and it is 0 when no frame ran.
        EXPECT_NEAR(loop.RealDelta(), c.last_delta, 1e-9) << c.seconds;
    }
}

TEST(Loop, ConfigurableStep) {
    Loop loop(LoopOptions{.step = 0.1});
    loop.Advance(1.0);
    EXPECT_EQ(loop.FrameCount(), 10u);
    loop.SetStep(-5);   // refused
    // Three frames at the kept step of 0.1 take the clock from 1.0 to 1.3, which shows that -5
    // left the step alone.
    loop.AdvanceFrames(3);
    EXPECT_NEAR(loop.RealTime(), 1.3, 1e-9);
}

TEST(Loop, TimeScaleZeroPausesGameTimeOnly) {
    Loop loop;
    TaskScope scope(loop);
    std::vector<std::string> log;
    // The log is a parameter because a coroutine frame keeps its parameters, while a capture would
    // live in the temporary lambda, gone once this statement ends.
    scope.Start([](std::vector<std::string>& out) -> Task {
        co_await Wait(1.0);
        out.push_back("game");
    }(log));
    scope.Start([](std::vector<std::string>& out) -> Task {
        co_await WaitReal(1.0);
        out.push_back("real");
    }(log));

    // Wait counts game time and WaitReal real time, so at scale 0 just the second task can end.
    loop.SetTimeScale(0.0);
    loop.Advance(5.0);
    EXPECT_EQ(log, std::vector<std::string>{"real"});
    EXPECT_DOUBLE_EQ(loop.GameTime(), 0.0);
    EXPECT_NEAR(loop.RealTime(), 5.0, 1e-9);

    loop.SetTimeScale(2.0);
    loop.Advance(0.5);   // one game second at double speed
    EXPECT_EQ(log, (std::vector<std::string>{"real", "game"}));
    EXPECT_NEAR(loop.GameTime(), 1.0, 1e-9);
}

TEST(Loop, PhasesRunInOrderWithinAFrame) {
    struct Recorder : Renderer {
        std::vector<std::string>* log;
        void Render(const Node&, const FrameInfo&) override { log->push_back("render"); }
    };
    Loop loop;
    std::vector<std::string> log;
    Recorder renderer;
    renderer.log = &log;
    loop.SetRenderer(&renderer);
    Node& n = loop.Root().AddChild("n");
    Subscription poll = loop.AddPoller([&] { log.push_back("poll"); });
    // A delay of 0 still waits for the frame: fired at once, "timer" would stand before "poll" in
    // the log.
    After(n, 0.0, [&] { log.push_back("timer"); });
    n.Start([](std::vector<std::string>& out) -> Task {
        co_await NextFrame();
        out.push_back("task");
    }(log));
    // With a duration of 0 the tween sets its value once, in the coming frame, and is then
    // finished.
    Tween::Value(n.Handle(), 0, 1, 0, [&](double) { log.push_back("tween"); });
    n.AddButton().on_click = [&] { log.push_back("click"); };

    loop.Frame(0.01);
    EXPECT_EQ(log, (std::vector<std::string>{"poll", "timer", "task", "tween", "render"}));

    poll.Reset();
    log.clear();
    // The timer, the task and the tween were spent in the first frame and the poller is
    // unsubscribed, so drawing is all that is left.
    loop.Frame(0.01);
    EXPECT_EQ(log, std::vector<std::string>{"render"});
}

TEST(Loop, FrameInsideAFrameIsRefused) {
    Loop loop;
    int inner_frames = 0;
    Subscription poll = loop.AddPoller([&] {
        // This returns without running a frame: the poller is not entered again, and the clock
        // ends at 0.5, not 1.5.
        loop.Frame(1.0);
        ++inner_frames;
    });
    loop.Frame(0.5);
    EXPECT_EQ(inner_frames, 1);
    EXPECT_EQ(loop.FrameCount(), 1u);
    EXPECT_NEAR(loop.RealTime(), 0.5, 1e-12);
}

TEST(Loop, RunFollowsSpeedInFramesNoLongerThanAStepUntilQuit) {
    // At 500x a 1 ms tick covers 0.5 s, which has to be split into about 30 steps of 1/60 s.
    Loop loop(LoopOptions{.step = 1.0 / 60.0, .speed = 500.0, .target_fps = 1000});
    double longest = 0.0;
    Subscription poll = loop.AddPoller([&] {
        longest = std::max(longest, loop.RealDelta());
        if (loop.RealTime() >= 3.0) loop.Quit();
    });
    loop.Run();
    EXPECT_TRUE(loop.QuitRequested());
    EXPECT_GE(loop.RealTime(), 3.0);
    EXPECT_LE(longest, 1.0 / 60.0 + 1e-9);
}

// A window that finds every frame unchanged, and the waits the loop hands it.
class IdleScreen : public Renderer {
public:
    void Render(const Node&, const FrameInfo&) override { ++draws; }
    bool LastFrameIdle() const override { return true; }
    int draws = 0;
};

TEST(Loop, RunDrawsOncePerTickAndSlowsItsTicksOnceTheScreenStaysIdle) {
    Loop loop(LoopOptions{.step = 1.0 / 60.0, .speed = 40.0, .target_fps = 1000, .idle_ticks_before_slowing = 5,
                          .idle_fps = 50});
    IdleScreen screen;
    loop.SetRenderer(&screen);
    std::vector<double> waits;
    loop.SetIdleWait([&](double seconds) {
        waits.push_back(seconds);
        // The hook sleeps the given time itself, so that the ticks keep their wall-clock pace.
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        // Twelve waits leave seven after the five idle ticks that still run at full rate.
        if (waits.size() == 12) loop.Quit();
    });
    loop.Run();
    ASSERT_EQ(waits.size(), 12u);
    // Each 1 ms tick at 40x speed covers more than two frames, yet only the last of them is drawn.
    EXPECT_GT(loop.FrameCount(), static_cast<std::uint64_t>(screen.draws));
    EXPECT_EQ(screen.draws, 12);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_LE(waits[i], 0.001) << "tick " << i << " still at full rate";
    // Slowed to 20 ms ticks: the waits after the fifth idle tick reach far past a full-rate tick.
    EXPECT_GT(*std::max_element(waits.begin() + 5, waits.end()), 0.005);
}

}  // namespace
}  // namespace engine
