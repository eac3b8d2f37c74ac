// Cost of one frame of the loop: empty (the baseline), with 500 running tweens and 200 waiting tasks, and
// the parts on their own. Each iteration is one Loop::Frame of 1/60 s.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/core/Loop.h"
#include "engine/core/Renderer.h"
#include "engine/core/Task.h"
#include "engine/core/Tween.h"

namespace {

using namespace engine;

constexpr double kStep = 1.0 / 60.0;

// Tweens that never end: each node ping-pongs its position for the whole run.
void AddTweens(Loop& loop, int count) {
    for (int i = 0; i < count; ++i) {
        Node& n = loop.Root().AddChild("card" + std::to_string(i));
        Tween::Move(n.Handle(), {100.0f + i, 50.0f, 0.0f}, 0.6 + 0.001 * i).SetLoops(-1, TweenLoop::Yoyo);
    }
}

Task LongWait() { co_await WaitReal(1e9); }

Task EveryFrameWork(int& counter) {
    for (;;) {
        ++counter;
        co_await NextFrame();
    }
}

void BM_EmptyFrame(benchmark::State& state) {
    Loop loop;
    for (auto _ : state) loop.Frame(kStep);
}
BENCHMARK(BM_EmptyFrame);

void BM_Frame500Tweens200WaitingTasks(benchmark::State& state) {
    Loop loop;
    TaskScope scope(loop);
    AddTweens(loop, 500);
    for (int i = 0; i < 200; ++i) scope.Start(LongWait());
    for (auto _ : state) loop.Frame(kStep);
    state.counters["tweens"] = static_cast<double>(loop.TweenCount());
    state.counters["tasks"] = static_cast<double>(loop.TaskCount());
}
BENCHMARK(BM_Frame500Tweens200WaitingTasks);

void BM_Frame500Tweens(benchmark::State& state) {
    Loop loop;
    AddTweens(loop, 500);
    for (auto _ : state) loop.Frame(kStep);
}
BENCHMARK(BM_Frame500Tweens);

void BM_Frame200WaitingTasks(benchmark::State& state) {
    Loop loop;
    TaskScope scope(loop);
    for (int i = 0; i < 200; ++i) scope.Start(LongWait());
    for (auto _ : state) loop.Frame(kStep);
}
BENCHMARK(BM_Frame200WaitingTasks);

// Tasks resumed every frame: the cost of a resume rather than of a check.
void BM_Frame200TasksResumedEachFrame(benchmark::State& state) {
    Loop loop;
    TaskScope scope(loop);
    int counter = 0;
    for (int i = 0; i < 200; ++i) scope.Start(EveryFrameWork(counter));
    for (auto _ : state) loop.Frame(kStep);
    benchmark::DoNotOptimize(counter);
}
BENCHMARK(BM_Frame200TasksResumedEachFrame);

// The null renderer's walk over 500 nodes, as the headless client pays it each frame.
void BM_Frame500TweensWithNullRenderer(benchmark::State& state) {
    Loop loop;
    NullRenderer renderer;
    loop.SetRenderer(&renderer);
    AddTweens(loop, 500);
    for (auto _ : state) loop.Frame(kStep);
}
BENCHMARK(BM_Frame500TweensWithNullRenderer);

}  // namespace

BENCHMARK_MAIN();
