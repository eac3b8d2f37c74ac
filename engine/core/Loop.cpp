/*
 * Drives everything from one frame function: pollers, clocks, timers, tasks, tweens, drawing,
 * removal of destroyed nodes, and last the input flags. Frame and FrameUndrawn run one frame,
 * Advance and AdvanceFrames simulate time without waiting, and Run follows the wall clock until
 * told to quit. Destroying a node only queues it; the removal near the end of the frame deletes
 * it, so code running earlier in that frame does not lose it midway.
 */
#include "engine/core/Loop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <thread>

#include <spdlog/spdlog.h>

namespace engine {

Loop::Loop(LoopOptions options)
    : options_(options), scheduler_(clocks_), tweens_(clocks_), root_(std::make_unique<Node>("root")), input_(*this) {
    // Written as a negated comparison so that NaN also falls back to the default.
    if (!(options_.step > 0.0)) options_.step = 1.0 / 60.0;
    if (!(options_.speed > 0.0)) options_.speed = 1.0;
    root_->loop_ = this;
    root_->size = {kReferenceWidth, kReferenceHeight};
}

Loop::~Loop() {
    renderer_ = nullptr;
    root_->CancelSubtreeWork();
    root_.reset();   // nodes cancel their tasks while the scheduler still exists
}

void Loop::SetTimeScale(double scale) { clocks_.time_scale = scale > 0.0 ? scale : 0.0; }

void Loop::SetStep(double seconds) {
    if (seconds > 0.0) options_.step = seconds;
    else spdlog::warn("Loop::SetStep: {} s is not positive; keeping {} s", seconds, options_.step);
}

void Loop::SetSpeed(double factor) {
    if (factor > 0.0) options_.speed = factor;
    else spdlog::warn("Loop::SetSpeed: {} is not positive; keeping {}", factor, options_.speed);
}

Subscription Loop::AddPoller(std::function<void()> poll) { return pollers_.Subscribe(std::move(poll)); }

void Loop::Frame(double seconds) { RunFrame(seconds, true); }

void Loop::FrameUndrawn(double seconds) { RunFrame(seconds, false); }

void Loop::RunFrame(double seconds, bool draw) {
    // A frame started by a poller, timer or task would advance the clocks again halfway through
    // this one, so it is refused.
    if (in_frame_) {
        spdlog::error("Loop::Frame called from inside a frame; ignored");
        return;
    }
    in_frame_ = true;
    if (!(seconds > 0.0)) seconds = 0.0;
    // Counted before the pollers run, so input they deliver belongs to this frame. The clocks move
    // only afterwards: pollers still read the previous frame's times.
    ++clocks_.frame;

    try {
        pollers_.Raise();
    } catch (const std::exception& e) {
        spdlog::error("poller threw: {}", e.what());
    }

    clocks_.real_delta = seconds;
    clocks_.real += seconds;
    // The time scale touches game time alone. A frame of 0.02 s at scale 0.5 adds 0.02 to real and
    // 0.01 to game; at scale 0 game time stands still.
    clocks_.game_delta = seconds * clocks_.time_scale;
    clocks_.game += clocks_.game_delta;

    scheduler_.RunTimers();
    scheduler_.RunTasks();
    tweens_.Advance();

    if (renderer_ && draw) {
        try {
            renderer_->Render(*root_, FrameInfo{clocks_.frame, clocks_.real, clocks_.real_delta});
        } catch (const std::exception& e) {
            spdlog::error("renderer threw: {}", e.what());
        }
    }

    RemoveDestroyed();
    // Comes last, so timers, tasks, the renderer and node destructors can still read this frame's
    // flags.
    input_.EndFrame();
    in_frame_ = false;
}

void Loop::Advance(double seconds) {
    const double step = options_.step;
    double remaining = seconds;
    // With a step of 0.02, 0.05 s runs as 0.02, 0.02 and a final 0.01. The epsilon keeps rounding
    // errors from turning a full last step into a short one, or from adding a tiny extra frame.
    while (remaining > step - kClockEpsilon) {
        Frame(step);
        remaining -= step;
    }
    if (remaining > kClockEpsilon) Frame(remaining);
}

void Loop::AdvanceFrames(int frames) {
    for (int i = 0; i < frames; ++i) Frame(options_.step);
}

void Loop::Run() {
    using Clock = std::chrono::steady_clock;
    const auto tick = options_.target_fps > 0 ? std::chrono::duration_cast<Clock::duration>(
                                                    std::chrono::duration<double>(1.0 / options_.target_fps))
                                              : Clock::duration::zero();
    const auto idle_tick = options_.idle_fps > 0 ? std::chrono::duration_cast<Clock::duration>(
                                                       std::chrono::duration<double>(1.0 / options_.idle_fps))
                                                 : tick;
    int idle_ticks = 0;
    auto last = Clock::now();
    while (!quit_) {
        const auto start = Clock::now();
        const double wall = std::chrono::duration<double>(start - last).count();
        last = start;
        double engine_seconds = wall * options_.speed;
        // Rounds up so that no frame is longer than the step: 0.02 s with a step of 1/60 is 1.2
        // steps and becomes two frames of 0.01. The 1e-6 stops an exact multiple from gaining a
        // frame through rounding.
        int frames = static_cast<int>(std::ceil(engine_seconds / options_.step - 1e-6));
        if (frames < 1) frames = 1;
        if (frames > options_.max_frames_per_tick) {
            spdlog::warn("Loop::Run: {:.3f} s behind; dropping time", engine_seconds);
            frames = options_.max_frames_per_tick;
            engine_seconds = frames * options_.step;
        }
        const double each = engine_seconds / frames;
        // Only the last frame of a tick is drawn; the earlier ones just catch up.
        for (int i = 0; i < frames && !quit_; ++i) RunFrame(each, i + 1 == frames);
        if (tick <= Clock::duration::zero()) continue;
        if (idle_wait_ && renderer_ && renderer_->LastFrameIdle()) {
            ++idle_ticks;
            const bool slow = options_.idle_ticks_before_slowing > 0 && idle_ticks > options_.idle_ticks_before_slowing;
            // The maximum keeps an idle rate above the target rate from shortening the tick.
            const auto this_tick = slow ? std::max(tick, idle_tick) : tick;
            const double left = std::chrono::duration<double>(start + this_tick - Clock::now()).count();
            if (left > 0.0) idle_wait_(left);
        } else {
            idle_ticks = 0;
            std::this_thread::sleep_until(start + tick);
        }
    }
}

void Loop::ScheduleDestroy(Node& node) { to_destroy_.push_back(node.Handle()); }

void Loop::RemoveDestroyed() {
    // A destructor may destroy further nodes; they go in the same pass (bounded against a runaway cycle).
    for (int pass = 0; pass < 16 && !to_destroy_.empty(); ++pass) {
        std::vector<NodeHandle> batch;
        // Swapped out first, because destructors may queue more nodes while this batch is being
        // walked. What remains after the last pass waits for the next frame.
        batch.swap(to_destroy_);
        for (const NodeHandle& h : batch) {
            Node* node = h.Get();
            if (!node || !node->parent_) continue;   // already gone with an ancestor
            // Task frames go first, while every node they may point at is still whole.
            node->CancelSubtreeWork();
            std::unique_ptr<Node> owned = node->parent_->Detach(*node);
            owned.reset();
        }
    }
}

}  // namespace engine
