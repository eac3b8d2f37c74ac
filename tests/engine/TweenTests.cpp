/*
 * Checks the easing curves on their own and then tweens that animate a node's position, rotation,
 * scale and alpha. The fixture supplies a loop with a fixed step and one node; a test creates
 * tweens through the node's handle, advances the loop and compares the node's fields or the
 * callbacks that ran. End values are mostly compared exactly, values in mid-motion with a
 * tolerance.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Ease.h"
#include "engine/core/Loop.h"
#include "engine/core/Tween.h"

namespace engine {
namespace {

TEST(Ease, CurvesAtKnownPoints) {
    struct Case { Ease ease; double t; double expected; };
    const Case cases[] = {
        {Ease::Linear, 0.25, 0.25},
        {Ease::InExpo, 0.5, 0.03125},       // 2^-5
        {Ease::InExpo, 0.0, 0.0},
        {Ease::OutExpo, 0.5, 0.96875},      // 1 - 2^-5
        {Ease::OutExpo, 0.1, 0.5},          // 1 - 2^-1
        {Ease::OutExpo, 1.0, 1.0},
        {Ease::OutBack, 0.5, 1.0876975},    // overshoots
        {Ease::InBack, 0.5, -0.0876975},    // pulls back first
        {Ease::OutBounce, 0.5, 0.765625},
        {Ease::OutBounce, 0.2, 0.3025},
        {Ease::InQuad, 0.5, 0.25},
        {Ease::OutQuad, 0.5, 0.75},
        {Ease::Linear, 1.7, 1.0},           // clamped
        {Ease::OutExpo, -0.2, 0.0},
    };
    for (const Case& c : cases) {
        // InExpo at 0.5 is 2^(10 * 0.5 - 10) = 2^-5 = 0.03125, and OutExpo mirrors it as 1 - 2^-5.
        // OutBounce at 0.2 is still in its first arc: 7.5625 * 0.2 * 0.2 = 0.3025.
        EXPECT_NEAR(EaseValue(c.ease, c.t), c.expected, 1e-6) << static_cast<int>(c.ease) << " at " << c.t;
    }
    for (Ease e : {Ease::Linear, Ease::InQuad, Ease::OutQuad, Ease::InOutQuad, Ease::InExpo, Ease::OutExpo,
                   Ease::InOutExpo, Ease::InBack, Ease::OutBack, Ease::OutBounce}) {
        // The exponential formula alone gives 2^-10 at 0, not 0, so the ends need their own
        // handling or a tween would jump when it starts.
        EXPECT_NEAR(EaseValue(e, 0.0), 0.0, 1e-12) << static_cast<int>(e);
        EXPECT_NEAR(EaseValue(e, 1.0), 1.0, 1e-12) << static_cast<int>(e);
    }
}

class TweenTest : public ::testing::Test {
protected:
    // The loop must stay declared before node, whose initialiser uses it. With a step of 0.01 s,
    // 0.3 s takes 30 frames, fine enough for the short times below.
    Loop loop{LoopOptions{.step = 0.01}};
    Node& node = loop.Root().AddChild("card");
};

TEST_F(TweenTest, NodeTweensReachExactEndValues) {
    node.position = {10, 20, 0};
    Tween::Move(node.Handle(), {100.3f, -7.7f, 0}, 0.6);
    Tween::Scale(node.Handle(), 0.8f, 0.6).SetEase(Ease::OutBounce);
    Tween::Rotate(node.Handle(), {0, 0, 33.3f}, 0.5).SetEase(Ease::OutBack);
    Tween::Fade(node.Handle(), 0.25f, 0.3).SetEase(Ease::InExpo);
    loop.Advance(1.0);
    // Exact comparison is intended: the last step has to store the target itself, because
    // interpolating to a value such as 100.3f could leave a rounding error.
    EXPECT_EQ(node.position, (Vec3{100.3f, -7.7f, 0}));
    EXPECT_EQ(node.scale, (Vec3{0.8f, 0.8f, 0.8f}));
    EXPECT_EQ(node.rotation, (Vec3{0, 0, 33.3f}));
    EXPECT_EQ(node.alpha, 0.25f);
    EXPECT_EQ(loop.TweenCount(), 0u);
}

TEST_F(TweenTest, ProgressFollowsTheEaseAndTheClock) {
    struct Case { Ease ease; double at; float expected_x; };
    const Case cases[] = {
        {Ease::Linear, 0.5, 50.0f},
        {Ease::OutExpo, 0.5, 96.875f},
        {Ease::InExpo, 0.5, 3.125f},
        {Ease::OutExpo, 0.1, 50.0f},
    };
    for (const Case& c : cases) {
        // A new node for each case starts at x = 0, so the expected x is 100 times the eased
        // progress, for example 100 * 0.96875 = 96.875.
        Node& n = loop.Root().AddChild("n");
        Tween::MoveX(n.Handle(), 100.0f, 1.0).SetEase(c.ease);
        loop.Advance(c.at);
        EXPECT_NEAR(n.position.x, c.expected_x, 1e-3) << static_cast<int>(c.ease) << " at " << c.at;
        n.Destroy();
        loop.AdvanceFrames(1);
    }
}

TEST_F(TweenTest, DelayHoldsTheStartAndStartValuesAreReadWhenItEnds) {
    std::vector<std::string> log;
    Tween::MoveY(node.Handle(), 10.0f, 0.2)
        .SetDelay(0.5)
        .SetEase(Ease::Linear)
        .OnStart([&] { log.push_back("start y=" + std::to_string(int(node.position.y))); })
        .OnComplete([&] { log.push_back("complete"); });
    loop.Advance(0.3);
    node.position.y = -10.0f;   // moved by someone else before the tween starts
    // The clock is now at 0.49 s, just inside the 0.5 s delay, so neither the start callback nor
    // the motion may have happened.
    loop.Advance(0.19);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(node.position.y, -10.0f);
    loop.Advance(0.11);   // 0.1 s into the motion: halfway from -10 to 10
    EXPECT_EQ(log, std::vector<std::string>{"start y=-10"});
    EXPECT_NEAR(node.position.y, 0.0f, 1e-3);
    // Brings the clock to 0.8 s, past the end at 0.5 + 0.2 = 0.7 s.
    loop.Advance(0.2);
    EXPECT_EQ(log.back(), "complete");
}

TEST_F(TweenTest, CompletionsInOneFrameFollowCreationOrderAndChainsStartNextFrame) {
    std::vector<std::string> log;
    Node& other = loop.Root().AddChild("other");
    // This tween is created first although its node is the younger one, so "b" before "a" shows
    // that tween order counts and not node order.
    Tween::Move(other.Handle(), {1, 0, 0}, 0.3).OnComplete([&] { log.push_back("b"); });
    Tween::Move(node.Handle(), {1, 0, 0}, 0.3).OnComplete([&] {
        log.push_back("a");
        // Even with a duration of zero, a tween made inside a completion callback waits for the
        // next frame, which keeps a chain from running through within one frame.
        Tween::Scale(node.Handle(), 2.0f, 0.0).OnComplete([&] { log.push_back("chained"); });
    });
    loop.Advance(0.3);
    EXPECT_EQ(log, (std::vector<std::string>{"b", "a"}));
    loop.AdvanceFrames(1);
    EXPECT_EQ(log.back(), "chained");
    EXPECT_EQ(node.scale.x, 2.0f);
}

TEST_F(TweenTest, KillTweensStopsEveryTweenOfTheNodeOnly) {
    Node& other = loop.Root().AddChild("other");
    int completes = 0;
    Tween::Move(node.Handle(), {100, 0, 0}, 1.0).OnComplete([&] { ++completes; });
    Tween::Scale(node.Handle(), 3.0f, 1.0).OnComplete([&] { ++completes; });
    Tween::Move(other.Handle(), {100, 0, 0}, 1.0).OnComplete([&] { ++completes; });
    loop.Advance(0.2);
    const float x_at_kill = node.position.x;
    // The return value is the number of tweens stopped. A plain kill leaves the node where it is
    // and runs no completion, so only the other node's tween adds to completes.
    EXPECT_EQ(KillTweens(node), 2);
    EXPECT_EQ(TweenCount(node), 0u);
    loop.Advance(1.0);
    EXPECT_EQ(node.position.x, x_at_kill);
    EXPECT_EQ(other.position.x, 100.0f);
    EXPECT_EQ(completes, 1);
}

TEST_F(TweenTest, KillWithCompleteJumpsToTheEnd) {
    int completes = 0;
    Tween t = Tween::Move(node.Handle(), {50, 0, 0}, 1.0).SetDelay(5.0).OnComplete([&] { ++completes; });
    loop.Advance(0.1);
    // The tween is still in its 5 s delay, yet completing it applies the end value and calls
    // OnComplete at once.
    t.Kill(KillMode::Complete);
    EXPECT_EQ(node.position.x, 50.0f);
    EXPECT_EQ(completes, 1);
    EXPECT_FALSE(t.Active());
    // A second kill finds the tween inactive and must not report completion again.
    t.Kill(KillMode::Complete);
    EXPECT_EQ(completes, 1);
}

TEST_F(TweenTest, TweenOnADestroyedNodeEndsQuietly) {
    Node& child = node.AddChild("child");
    int callbacks = 0;
    Tween::Move(child.Handle(), {100, 0, 0}, 1.0).OnComplete([&] { ++callbacks; });
    // The step callback counts as well, so this also catches an update that runs after the node
    // has gone.
    Tween::Value(child.Handle(), 0, 1, 1.0, [&](double) { ++callbacks; }).SetDelay(0.5);
    node.Destroy();   // the parent: the child goes with it
    loop.Advance(2.0);
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(loop.TweenCount(), 0u);
}

TEST_F(TweenTest, TweenMadeOnAGoneNodeIsInert) {
    Node& child = node.AddChild("child");
    NodeHandle handle = child.Handle();
    child.Destroy();
    loop.AdvanceFrames(1);
    ASSERT_FALSE(handle.Alive());
    int calls = 0;
    // Creating a tween on a dead handle gives an object whose setters can still be chained, but
    // nothing is registered with the loop.
    Tween t = Tween::Move(handle, {1, 1, 1}, 1.0).OnComplete([&] { ++calls; });
    EXPECT_FALSE(t.Active());
    EXPECT_FALSE(Tween::Fade(NodeHandle(), 0.0f, 1.0).Active());
    loop.Advance(2.0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(loop.TweenCount(), 0u);
}

TEST_F(TweenTest, GameTweensPauseWithTheTimeScaleRealOnesRun) {
    Node& real = loop.Root().AddChild("real");
    Tween::MoveX(node.Handle(), 10.0f, 1.0);
    Tween::MoveX(real.Handle(), 10.0f, 1.0).SetTime(TimeBase::Real);
    loop.SetTimeScale(0.0);
    loop.Advance(2.0);
    // With a time scale of 0 the game tween never leaves its start, while the real one has had 2 s
    // for its 1 s motion.
    EXPECT_EQ(node.position.x, 0.0f);
    EXPECT_EQ(real.position.x, 10.0f);
}

TEST_F(TweenTest, RotationTakesTheShorterWayRound) {
    node.rotation.z = 350.0f;
    Tween::Rotate(node.Handle(), {0, 0, 10.0f}, 1.0).SetEase(Ease::Linear);
    // From 350 to 10 the short way is 20 degrees forward, so halfway is 350 + 10 = 360.
    loop.Advance(0.5);
    EXPECT_NEAR(node.rotation.z, 360.0f, 1e-3);   // through 0, not back through 180
    loop.Advance(0.6);
    // On the way the angle runs up towards 370, but the end value is stored as the 10 that was
    // asked for.
    EXPECT_EQ(node.rotation.z, 10.0f);
}

TEST_F(TweenTest, ValueTweenStepsAndEndsOnItsTarget) {
    std::vector<double> steps;
    Tween::Value(node.Handle(), 1.0, 0.0, 0.05, [&](double v) { steps.push_back(v); }).SetEase(Ease::Linear);
    loop.Advance(0.1);
    // 0.05 s at 0.01 s a step gives the values 0.8, 0.6, 0.4, 0.2 and 0. The advance covers twice
    // that time, so a step after the end would show up here.
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_NEAR(steps[0], 0.8, 1e-9);
    EXPECT_EQ(steps.back(), 0.0);
}

TEST_F(TweenTest, PunchScaleSwingsAndReturnsToItsStart) {
    node.scale = {5, 5, 5};
    float widest = 0;
    // Records the largest distance from the starting scale of 5. It must be a visible swing, but
    // no more than the punch of 2.
    Tween::PunchScale(node.Handle(), {2, 2, 2}, 1.0).OnUpdate([&] { widest = std::max(widest, std::abs(node.scale.x - 5)); });
    loop.Advance(1.0);
    EXPECT_EQ(node.scale, (Vec3{5, 5, 5}));
    EXPECT_GT(widest, 1.0f);
    EXPECT_LE(widest, 2.0f);
}

TEST_F(TweenTest, MoveWorldLandsOnAWorldPointUnderAnotherParent) {
    Node& parent = loop.Root().AddChild("parent");
    parent.position = {100, 50, 0};
    parent.scale = {2, 2, 1};
    parent.rotation.z = 90;
    Node& card = parent.AddChild("card");
    // The target is in world space, so the tween has to work back through the parent's offset,
    // doubled scale and quarter turn to find the card's local position.
    Tween::MoveWorld(card.Handle(), {-40, 10}, 0.2);
    loop.Advance(0.3);
    EXPECT_NEAR(card.WorldPosition().x, -40.0f, 1e-3);
    EXPECT_NEAR(card.WorldPosition().y, 10.0f, 1e-3);
}

TEST_F(TweenTest, YoyoLoopsAndEndlessLoops) {
    Tween::MoveX(node.Handle(), 10.0f, 0.5).SetEase(Ease::Linear).SetLoops(2, TweenLoop::Yoyo);
    // The first pass takes 0.5 s to reach 10, and the remaining 0.25 s is half of the way back.
    loop.Advance(0.75);
    EXPECT_NEAR(node.position.x, 5.0f, 1e-3);   // halfway back
    loop.Advance(0.5);
    // Two yoyo passes end where the motion began, so the final value is the start and not the
    // target.
    EXPECT_EQ(node.position.x, 0.0f);
    Node& spinner = loop.Root().AddChild("spinner");
    Tween::Rotate(spinner.Handle(), {0, 0, 90}, 0.5).SetLoops(-1);
    loop.Advance(10.0);
    // A loop count of -1 has no end: after 20 rounds of 0.5 s the tween is still there.
    EXPECT_EQ(TweenCount(spinner), 1u);
}

TEST_F(TweenTest, DelayTweenCallsBackAfterItsTime) {
    int calls = 0;
    Tween::Delay(node.Handle(), 8.8).SetTime(TimeBase::Real).OnComplete([&] { ++calls; });
    loop.Advance(8.79);
    EXPECT_EQ(calls, 0);
    // Takes the clock from 8.79 to 8.81 s, across the 8.8 s mark.
    loop.Advance(0.02);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace engine
