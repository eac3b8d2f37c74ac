/*
 * Drives timers on a Loop by hand and counts how often they call back. Each test gives After,
 * Every or EveryFrame an owner, a TaskScope or a Node, and then moves time with Advance,
 * AdvanceFrames or Frame. The owner decides how long a timer may live, and the TimeBase decides
 * which clock it follows.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/Loop.h"
#include "engine/core/Timer.h"

namespace engine {
namespace {

TEST(Timer, AfterFiresOnceAtItsDeadline) {
    Loop loop;
    TaskScope scope(loop);
    std::vector<double> fired;
    After(scope, 0.5, [&] { fired.push_back(loop.GameTime()); });
    // Stops just short of the deadline. The next advance runs far past it, so a second call would
    // show.
    loop.Advance(0.49);
    EXPECT_TRUE(fired.empty());
    loop.Advance(2.0);
    ASSERT_EQ(fired.size(), 1u);
    // A timer fires on a frame, so the recorded time may be off the deadline by up to a sixtieth
    // of a second.
    EXPECT_NEAR(fired[0], 0.5, 1.0 / 60.0);
    EXPECT_EQ(scope.ActiveTimers(), 0u);
}

TEST(Timer, EveryCountsFirstThenPeriodAndCatchesUpInALongFrame) {
    struct Case { double first, period, run; int calls; };
    const Case cases[] = {
        {4.0, 3.0, 3.9, 0},
        {4.0, 3.0, 4.0, 1},
        {4.0, 3.0, 13.0, 4},   // 4, 7, 10, 13
        {0.0, 1.0, 2.5, 3},    // 0 (first frame), 1, 2
    };
    for (const Case& c : cases) {
        Loop loop;
        TaskScope scope(loop);
        int calls = 0;
        Every(scope, c.first, c.period, [&] { ++calls; }, TimeBase::Real);
        loop.Advance(c.run);
        EXPECT_EQ(calls, c.calls) << c.first << " " << c.period << " " << c.run;
    }
    // One frame of 10 s still yields every period's call.
    Loop loop;
    TaskScope scope(loop);
    int calls = 0;
    Every(scope, 1.0, 1.0, [&] { ++calls; });
    // Calls fall due at 1, 2 and so on up to 10, and the one due exactly at the frame's end
    // counts.
    loop.Frame(10.0);
    EXPECT_EQ(calls, 10);
}

TEST(Timer, CancelByHandleEvenFromItsOwnCallback) {
    Loop loop;
    TaskScope scope(loop);
    int a = 0, b = 0;
    TimerHandle ha = Every(scope, 0.1, 0.1, [&] { ++a; });
    // Declared before it is assigned, so that the callback can capture it by reference and cancel
    // its own timer.
    TimerHandle hb;
    hb = Every(scope, 0.1, 0.1, [&] {
        ++b;
        if (b == 2) hb.Cancel();
    });
    // Covers the calls due at 0.1, 0.2 and 0.3, so a reaches 3 while b stops itself at 2.
    loop.Advance(0.35);
    ha.Cancel();
    EXPECT_FALSE(ha.Active());
    loop.Advance(1.0);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(loop.TimerCount(), 0u);
}

TEST(Timer, GameTimersPauseWithTheTimeScaleRealOnesDoNot) {
    Loop loop;
    TaskScope scope(loop);
    int game = 0, real = 0;
    Every(scope, 1.0, 1.0, [&] { ++game; });
    Every(scope, 1.0, 1.0, [&] { ++real; }, TimeBase::Real);
    loop.SetTimeScale(0.0);
    loop.Advance(3.0);
    EXPECT_EQ(game, 0);
    EXPECT_EQ(real, 3);
}

TEST(Timer, EndWithTheirOwnerScopeOrNode) {
    Loop loop;
    int calls = 0;
    auto scope = std::make_unique<TaskScope>(loop);
    After(*scope, 1.0, [&] { ++calls; });
    Node& node = loop.Root().AddChild("node");
    Every(node, 0.5, 0.5, [&] { ++calls; });
    // Both owners go before their timers first fall due, so neither callback may run.
    scope.reset();
    node.Destroy();
    loop.Advance(3.0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(loop.TimerCount(), 0u);
}

TEST(Timer, ZeroDelayWaitsForTheNextFrameAndNonPositivePeriodMeansEveryFrame) {
    Loop loop;
    TaskScope scope(loop);
    int after = 0, every = 0, each = 0;
    loop.AdvanceFrames(1);
    After(scope, 0.0, [&] { ++after; });
    Every(scope, 0.0, 0.0, [&] { ++every; });
    EveryFrame(scope, [&] { ++each; });
    // Starting a timer with no delay must not call back from inside After.
    EXPECT_EQ(after, 0);
    loop.AdvanceFrames(5);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(every, 5);
    EXPECT_EQ(each, 5);
}

TEST(Timer, CallbackMayStartMoreTimersAndDestroyItsScope) {
    Loop loop;
    auto scope = std::make_unique<TaskScope>(loop);
    int later = 0;
    After(*scope, 0.1, [&] {
        After(*scope, 0.1, [&] {
            ++later;
            // Destroys the owner of the very timer whose callback is running.
            scope.reset();
        });
    });
    loop.Advance(1.0);
    EXPECT_EQ(later, 1);
    EXPECT_EQ(scope, nullptr);
}

}  // namespace
}  // namespace engine
