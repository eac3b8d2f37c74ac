/*
 * Checks coroutine tasks that a TaskScope owns and a Loop resumes. Start runs a body at once up to
 * its first wait, and later frames carry it on when that wait is over. A task ends by finishing,
 * by an exception, by being cancelled, or when its scope or its loop goes. The bodies are lambdas
 * without captures that receive what they need as parameters, because the coroutine frame keeps
 * those while the lambda may already be gone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Loop.h"
#include "engine/core/Task.h"

namespace engine {
namespace {

// Sets a flag when the coroutine frame holding it is destroyed.
struct Guard {
    bool* destroyed;
    ~Guard() { *destroyed = true; }
};

TEST(Task, WaitsInSequenceResumeAtTheirDeadlines) {
    Loop loop;
    TaskScope scope(loop);
    std::vector<double> at;
    scope.Start([](Loop& l, std::vector<double>& out) -> Task {
        out.push_back(l.RealTime());
        co_await Wait(0.5);
        out.push_back(l.RealTime());
        co_await WaitReal(1.0);
        out.push_back(l.RealTime());
        co_await NextFrame();
        out.push_back(l.RealTime());
        co_await WaitFrames(3);
        out.push_back(l.RealTime());
    }(loop, at));
    ASSERT_EQ(at.size(), 1u);   // ran at once up to the first wait
    loop.Advance(3.0);
    const double step = 1.0 / 60.0;
    // Each wait starts where the last one ended: 0.5, then 0.5 + 1.0 = 1.5, one step for NextFrame
    // and three more for WaitFrames. The deadlines at 0.5 and 1.5 s fall on frames 30 and 90.
    const std::vector<double> expected{0.0, 0.5, 1.5, 1.5 + step, 1.5 + 4 * step};
    ASSERT_EQ(at.size(), expected.size());
    for (std::size_t i = 0; i < at.size(); ++i) EXPECT_NEAR(at[i], expected[i], 1e-9) << i;
    EXPECT_EQ(scope.ActiveTasks(), 0u);
}

TEST(Task, ZeroWaitResumesOnTheNextFrameNotTheSameOne) {
    Loop loop;
    TaskScope scope(loop);
    int passes = 0;
    scope.Start([](int& n) -> Task {
        for (;;) {
            ++n;
            // If this resumed within the same frame, the loop around it would not let the frame
            // end. One pass from Start and one for each of ten frames make 11.
            co_await Wait(0.0);
        }
    }(passes));
    loop.AdvanceFrames(10);
    EXPECT_EQ(passes, 11);
}

TEST(Task, NestedTasksRunToTheirEndInsideTheParent) {
    Loop loop;
    TaskScope scope(loop);
    std::vector<std::string> log;
    // The name is taken by value, so the child's frame has its own copy across the wait.
    auto child = [](std::vector<std::string>& out, std::string name) -> Task {
        out.push_back(name + " begins");
        co_await WaitReal(0.25);
        out.push_back(name + " ends");
    };
    scope.Start([](std::vector<std::string>& out, auto make_child) -> Task {
        // The parent goes on once the child has run to its end, so "b" cannot begin before "a" has
        // ended.
        co_await make_child(out, "a");
        co_await make_child(out, "b");
        out.push_back("parent ends");
    }(log, child));
    // By 0.3 s the first child has ended at 0.25 and the second has begun in the same frame. It is
    // due at about 0.5, inside the next 0.3 s.
    loop.Advance(0.3);
    EXPECT_EQ(log, (std::vector<std::string>{"a begins", "a ends", "b begins"}));
    loop.Advance(0.3);
    EXPECT_EQ(log.back(), "parent ends");
    EXPECT_EQ(scope.ActiveTasks(), 0u);
}

TEST(Task, WaitUntilReportsConditionOrTimeOut) {
    Loop loop;
    TaskScope scope(loop);
    bool flag = false;
    std::vector<std::string> log;
    scope.Start([](bool& f, std::vector<std::string>& out) -> Task {
        out.push_back(co_await WaitUntil([&] { return f; }, 1.0) ? "met" : "timed out");
        // This wait begins at about 1.0 s and would time out at about 2.0. The flag is set at
        // about 1.3 s, so the condition is met first.
        out.push_back(co_await WaitUntil([&] { return f; }, 1.0) ? "met" : "timed out");
        // The condition already holds, so the task does not suspend and both entries appear in one
        // frame.
        out.push_back(co_await WaitUntil([&] { return f; }) ? "held already" : "?");
    }(flag, log));
    loop.Advance(1.1);
    EXPECT_EQ(log, std::vector<std::string>{"timed out"});
    loop.Advance(0.2);
    flag = true;
    loop.AdvanceFrames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"timed out", "met", "held already"}));
}

TEST(Task, DestroyingTheScopeMidWaitDestroysTheFrameWithoutResuming) {
    Loop loop;
    bool destroyed = false;
    bool resumed = false;
    auto scope = std::make_unique<TaskScope>(loop);
    scope->Start([](bool* d, bool* r) -> Task {
        Guard guard{d};
        co_await WaitReal(1.0);
        *r = true;
    }(&destroyed, &resumed));
    loop.Advance(0.5);
    EXPECT_FALSE(destroyed);
    // The frame is destroyed during this call, without waiting for the loop to run.
    scope.reset();
    EXPECT_TRUE(destroyed);
    // Goes past the deadline at 1.0 s, where a wait left behind in the loop would resume a
    // destroyed frame.
    loop.Advance(2.0);
    EXPECT_FALSE(resumed);
    EXPECT_EQ(loop.TaskCount(), 0u);
}

TEST(Task, CancelledByHandleAndByCancelAll) {
    Loop loop;
    TaskScope scope(loop);
    int resumed = 0;
    auto body = [](int& n) -> Task {
        co_await WaitReal(1.0);
        ++n;
    };
    TaskHandle a = scope.Start(body(resumed));
    scope.Start(body(resumed));
    scope.Start(body(resumed));
    EXPECT_TRUE(a.Running());
    // A suspended task is cancelled on the spot: the count falls from 3 to 2 with no frame in
    // between.
    a.Cancel();
    EXPECT_FALSE(a.Running());
    EXPECT_EQ(scope.ActiveTasks(), 2u);
    scope.CancelAll();
    EXPECT_EQ(scope.ActiveTasks(), 0u);
    loop.Advance(2.0);
    EXPECT_EQ(resumed, 0);
    a.Cancel();   // harmless after the end
}

TEST(Task, TaskCancellingItselfStopsAtItsNextSuspension) {
    Loop loop;
    TaskScope scope(loop);
    TaskHandle self;
    std::vector<std::string> log;
    bool destroyed = false;
    self = scope.Start([](TaskHandle& me, std::vector<std::string>& out, bool* d) -> Task {
        Guard guard{d};
        // Start returns its handle after the body has reached this wait, so self is not assigned
        // until then. Cancelling before it would act on an empty handle.
        co_await NextFrame();
        me.Cancel();
        out.push_back("after cancel");   // runs: cancellation takes effect at the next suspension
        co_await NextFrame();
        out.push_back("never");
    }(self, log, &destroyed));
    loop.AdvanceFrames(3);
    EXPECT_EQ(log, std::vector<std::string>{"after cancel"});
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(self.Running());
}

TEST(Task, AnExceptionEndsOnlyItsOwnTask) {
    Loop loop;
    TaskScope scope(loop);
    bool destroyed = false;
    int other = 0;
    scope.Start([](bool* d) -> Task {
        Guard guard{d};
        co_await NextFrame();
        // The exception does not leave AdvanceFrames. The task ends, and its locals are destroyed
        // as usual.
        throw std::runtime_error("boom");
    }(&destroyed));
    scope.Start([](int& n) -> Task {
        for (;;) {
            co_await NextFrame();
            ++n;
        }
    }(other));
    loop.AdvanceFrames(3);
    EXPECT_TRUE(destroyed);
    // Three resumes in three frames show that the frame in which the first task threw still served
    // the second.
    EXPECT_EQ(other, 3);
    EXPECT_EQ(scope.ActiveTasks(), 1u);
}

TEST(Task, ExceptionInANestedTaskEndsTheWholeTask) {
    Loop loop;
    TaskScope scope(loop);
    bool parent_went_on = false;
    auto failing = []() -> Task {
        co_await NextFrame();
        throw std::runtime_error("nested");
    };
    scope.Start([](bool& went_on, auto make) -> Task {
        // The child's exception comes out of this co_await, and as nothing here catches it, the
        // parent ends as well.
        co_await make();
        went_on = true;
    }(parent_went_on, failing));
    loop.AdvanceFrames(3);
    EXPECT_FALSE(parent_went_on);
    EXPECT_EQ(scope.ActiveTasks(), 0u);
}

TEST(Task, ScopeOutlivingItsLoopIsHarmless) {
    bool destroyed = false;
    auto loop = std::make_unique<Loop>();
    TaskScope scope(*loop);
    scope.Start([](bool* d) -> Task {
        Guard guard{d};
        co_await WaitReal(10.0);
    }(&destroyed));
    loop.reset();
    EXPECT_TRUE(destroyed);   // the loop destroyed the frame it still held
    // This call and the scope's destructor both run after the loop is gone, so neither may reach
    // for it.
    scope.CancelAll();
}

TEST(Task, UnboundScopeDropsTasks) {
    // This scope has no loop, so it cannot run tasks.
    TaskScope scope;
    bool ran = false;
    TaskHandle h = scope.Start([](bool& r) -> Task {
        r = true;
        co_return;
    }(ran));
    // Calling the lambda just creates the coroutine. Its body is run by Start, and here not even
    // the part before the first wait runs.
    EXPECT_FALSE(ran);
    EXPECT_FALSE(h.Running());
}

TEST(Task, TaskStartedFromATaskWaitsForTheNextFrameToResume) {
    Loop loop;
    TaskScope scope(loop);
    std::vector<std::uint64_t> frames;
    scope.Start([](TaskScope& s, Loop& l, std::vector<std::uint64_t>& out) -> Task {
        co_await NextFrame();
        // The inner task gets references to the loop and the vector themselves, so it does not
        // depend on the outer frame, which ends right after this call.
        s.Start([](Loop& l2, std::vector<std::uint64_t>& o) -> Task {
            o.push_back(l2.FrameCount());
            co_await NextFrame();
            o.push_back(l2.FrameCount());
        }(l, out));
    }(scope, loop, frames));
    loop.AdvanceFrames(3);
    // The inner body runs at once during frame 1, and its wait ends in frame 2, not later in the
    // frame that started it.
    EXPECT_EQ(frames, (std::vector<std::uint64_t>{1, 2}));
}

}  // namespace
}  // namespace engine
