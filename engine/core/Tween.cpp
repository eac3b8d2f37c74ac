/*
 * Moves node properties and numbers towards their end values over time, one step per Advance. Make
 * registers a shared state with the loop's runner, and the builder calls edit that same state, so
 * they take effect after registration. Advance hands each state to Step, which waits out the
 * delay, has Capture read the start values, then uses ApplyAt for values in between and
 * CompleteNow for the end. Killing and finishing only set flags; the outermost Advance drops
 * flagged states from the list once its loop is done.
 */
#include "engine/core/Tween.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

#include <spdlog/spdlog.h>

#include "engine/core/Loop.h"

namespace engine {
namespace detail {
namespace {

template <class Fn, class... A>
void SafeCall(const Fn& fn, A&&... args) {
    // An unset callback is an empty std::function, and calling it would throw bad_function_call.
    if (!fn) return;
    try {
        fn(std::forward<A>(args)...);
    } catch (const std::exception& e) {
        spdlog::error("tween callback threw: {}", e.what());
    }
}

// `to` moved by whole turns to lie within half a turn of `from`.
float NearestAngle(float from, float to) {
    // Adding 540 (360 + 180) before the modulo and taking 180 off after it maps the difference
    // into -180 up to but not including 180. From 350 to 10: fmod(200, 360) - 180 = 20, so the
    // result is 370 and the turn runs forward by 20 degrees. An exact half turn goes the negative
    // way. fmod keeps the sign of its input, hence the extra 360 for a negative remainder.
    const float d = std::fmod(to - from + 540.0f, 360.0f);
    return from + ((d < 0.0f ? d + 360.0f : d) - 180.0f);
}

bool Alive(const TweenState& t) {
    const Node* n = t.target.Get();
    return n && !n->Destroying();
}

void Capture(TweenState& t) {
    Node* n = t.target.Get();
    if (!n) return;
    switch (t.kind) {
    case TweenKind::Move:
    case TweenKind::MoveX:
    case TweenKind::MoveY: t.from = n->position; break;
    case TweenKind::MoveWorld: {
        t.from = n->position;
        const Vec2 world{t.to.x, t.to.y};
        // The world point is converted once, into the parent's space, and replaces `to`. Capture
        // must therefore run once per tween, and a parent that moves later carries the destination
        // with it.
        const Vec2 local = n->Parent() ? n->Parent()->WorldToLocal(world) : world;
        t.to = {local.x, local.y, n->position.z};
        break;
    }
    case TweenKind::Scale:
    case TweenKind::ScaleX:
    case TweenKind::ScaleY:
    case TweenKind::PunchScale: t.from = n->scale; break;
    case TweenKind::Rotate:
        t.from = n->rotation;
        break;
    case TweenKind::Fade: t.from = {n->alpha, 0.0f, 0.0f}; break;
    case TweenKind::Value:
    case TweenKind::Delay: break;
    }
}

// Sets the target at eased progress `e`; `at_end` writes the exact end value instead.
void ApplyAt(TweenState& t, double e, double raw, bool at_end) {
    Node* n = t.target.Get();
    if (!n) return;
    const float f = static_cast<float>(e);
    switch (t.kind) {
    case TweenKind::Move:
    case TweenKind::MoveWorld: n->position = at_end ? t.to : Lerp(t.from, t.to, f); break;
    case TweenKind::MoveX: n->position.x = at_end ? t.to.x : Lerp(t.from.x, t.to.x, f); break;
    case TweenKind::MoveY: n->position.y = at_end ? t.to.y : Lerp(t.from.y, t.to.y, f); break;
    case TweenKind::Scale: n->scale = at_end ? t.to : Lerp(t.from, t.to, f); break;
    case TweenKind::ScaleX: n->scale.x = at_end ? t.to.x : Lerp(t.from.x, t.to.x, f); break;
    case TweenKind::ScaleY: n->scale.y = at_end ? t.to.y : Lerp(t.from.y, t.to.y, f); break;
    case TweenKind::Rotate:
        if (at_end) {
            n->rotation = t.to;
        } else {
            // `to` itself stays as given: from 350 to 10 the steps head for 370, and the end then
            // writes 10, the same angle.
            const Vec3 near{NearestAngle(t.from.x, t.to.x), NearestAngle(t.from.y, t.to.y),
                            NearestAngle(t.from.z, t.to.z)};
            n->rotation = Lerp(t.from, near, f);
        }
        break;
    case TweenKind::Fade: n->alpha = at_end ? t.to.x : Lerp(t.from.x, t.to.x, f); break;
    case TweenKind::Value:
        SafeCall(t.on_value, at_end ? t.value_to : t.value_from + (t.value_to - t.value_from) * e);
        break;
    case TweenKind::PunchScale: {
        if (at_end) {
            n->scale = t.from;
        } else {
            // A sine whose swing shrinks linearly to nothing, driven by the raw progress and not
            // the eased one. With vibrato 10 and raw 0.05 the sine is at its peak of 1 and the
            // factor is 0.95, so the scale is off by 95% of `to`, which holds the punch size here
            // and not an end value.
            const double wave = std::sin(std::numbers::pi * t.vibrato * raw) * (1.0 - raw);
            n->scale = t.from + t.to * static_cast<float>(wave);
        }
        break;
    }
    case TweenKind::Delay: break;
    }
}

}  // namespace

std::shared_ptr<TweenState> TweenRunner::Add(std::shared_ptr<TweenState> tween) {
    // Step compares this with the current frame, which leaves the builder calls time to finish
    // before the first advance.
    tween->made_in_frame = clocks_.frame;
    tweens_.push_back(tween);
    return tween;
}

void TweenRunner::CompleteNow(TweenState& t) {
    // A tween completed by a kill may still be in its delay; its start values are needed here for
    // the paths that end on `from`. When Step calls, this part has already run.
    if (!t.started) {
        t.started = true;
        Capture(t);
        SafeCall(t.on_start);
    }
    // Set before the last value and on_complete go out, so a Kill or KillTweens from those
    // callbacks skips this tween and cannot complete it twice.
    t.finished = true;
    // A yoyo with an even number of legs ends where it began.
    const bool back_at_start = t.loop_mode == TweenLoop::Yoyo && t.loops > 0 && t.loops % 2 == 0;
    // Progress 0 yields the start value. Two yoyo legs run 0 to 1 to 0, so they finish here; three
    // finish at the end value, as does an endless tween completed by a kill.
    if (back_at_start) ApplyAt(t, 0.0, 0.0, false);
    else ApplyAt(t, 1.0, 1.0, true);
    SafeCall(t.on_complete);
}

void TweenRunner::Step(TweenState& t) {
    if (t.killed || t.finished) return;
    if (!Alive(t)) {
        t.killed = true;   // the node went: end quietly
        return;
    }
    if (clocks_.frame <= t.made_in_frame) return;
    // `elapsed` covers the delay as well as the run, and grows by the clock chosen at this moment.
    t.elapsed += clocks_.Delta(t.base);
    // The epsilon absorbs rounding in the summed frame times, so a sum a hair short of the
    // deadline does not cost one more frame.
    if (t.elapsed + kClockEpsilon < t.delay) return;
    if (!t.started) {
        t.started = true;
        Capture(t);
        SafeCall(t.on_start);
        // on_start may have killed the tween or destroyed its node, so nothing may be applied
        // before checking again.
        if (t.killed || !Alive(t)) return;
    }
    // The epsilon above can let `elapsed` in slightly below `delay`. A negative run would floor to
    // cycle -1 and give a progress near 1, flashing the end value on the first frame.
    const double run = std::max(0.0, t.elapsed - t.delay);
    // The total is duration times loops: 0.5 s with 3 loops completes at 1.5 s. Zero duration is
    // caught here too, before the division below.
    if (t.duration <= 0.0 || (t.loops >= 0 && run + kClockEpsilon >= t.duration * t.loops)) {
        if (t.loops < 0) {   // endless with no duration: hold the end value
            ApplyAt(t, 1.0, 1.0, true);
            SafeCall(t.on_update);
            return;
        }
        CompleteNow(t);
        return;
    }
    const double cycles = run / t.duration;
    const double cycle = std::floor(cycles);
    double p = cycles - cycle;
    // Odd legs run backwards. With duration 0.5 and run 0.6, cycles is 1.2, p is 0.2 and becomes
    // 0.8. Mirroring comes before easing, so the way back retraces the same curve.
    if (t.loop_mode == TweenLoop::Yoyo && static_cast<long long>(cycle) % 2 == 1) p = 1.0 - p;
    ApplyAt(t, EaseValue(t.ease, p), p, false);
    SafeCall(t.on_update);
}

void TweenRunner::Advance() {
    // A callback may call Advance again. Only the outermost call erases, since shrinking the list
    // inside would invalidate the index and count of the loop around it.
    const bool outer = !advancing_;
    advancing_ = true;
    const std::size_t count = tweens_.size();   // tweens made by callbacks start next frame
    for (std::size_t i = 0; i < count; ++i) {
        // A copy of the pointer, because a callback that makes a tween can reallocate the vector
        // during Step.
        std::shared_ptr<TweenState> t = tweens_[i];
        Step(*t);
    }
    if (outer) {
        advancing_ = false;
        std::erase_if(tweens_, [](const auto& t) { return t->killed || t->finished; });
    }
}

int TweenRunner::KillTarget(const Node& target, bool complete) {
    int n = 0;
    // Fixed up front, so tweens that an on_complete makes on the same node are neither killed nor
    // counted.
    const std::size_t count = tweens_.size();
    for (std::size_t i = 0; i < count; ++i) {
        std::shared_ptr<TweenState> t = tweens_[i];
        if (t->killed || t->finished || t->target.Get() != &target) continue;
        ++n;
        if (complete) CompleteNow(*t);
        else t->killed = true;
    }
    return n;
}

int TweenRunner::KillAll() {
    int n = 0;
    // No callback runs in this loop, so the list cannot change under the iterators.
    for (auto& t : tweens_) {
        if (!t->killed && !t->finished) {
            t->killed = true;
            ++n;
        }
    }
    return n;
}

std::size_t TweenRunner::Count() const {
    // Killed and finished states stay listed until the next sweep in Advance, so the list's size
    // would count too many.
    return static_cast<std::size_t>(
        std::count_if(tweens_.begin(), tweens_.end(), [](const auto& t) { return !t->killed && !t->finished; }));
}

std::size_t TweenRunner::CountFor(const Node& target) const {
    return static_cast<std::size_t>(std::count_if(tweens_.begin(), tweens_.end(), [&](const auto& t) {
        return !t->killed && !t->finished && t->target.Get() == &target;
    }));
}

}  // namespace detail

// ---- builder ----

Tween Tween::Make(detail::TweenKind kind, NodeHandle node, Vec3 to, double seconds) {
    // Taken before the handle is moved into the state, and still used afterwards to reach the
    // loop. A failed lookup returns an inert Tween, on which every builder call does nothing.
    Node* n = node.Get();
    if (!n || !n->GetLoop()) {
        spdlog::debug("tween on a node that is gone or not in a loop's tree; ignored");
        return Tween();
    }
    auto state = std::make_shared<detail::TweenState>();
    state->kind = kind;
    state->target = std::move(node);
    state->to = to;
    state->duration = seconds > 0.0 ? seconds : 0.0;
    return Tween(n->GetLoop()->GetTweens().Add(std::move(state)));
}

Tween Tween::Move(NodeHandle node, Vec3 to, double seconds) { return Make(detail::TweenKind::Move, std::move(node), to, seconds); }
Tween Tween::MoveX(NodeHandle node, float x, double seconds) {
    // ApplyAt reads just x for this kind; the zeros are never written to the node.
    return Make(detail::TweenKind::MoveX, std::move(node), {x, 0.0f, 0.0f}, seconds);
}
Tween Tween::MoveY(NodeHandle node, float y, double seconds) {
    return Make(detail::TweenKind::MoveY, std::move(node), {0.0f, y, 0.0f}, seconds);
}
Tween Tween::MoveWorld(NodeHandle node, Vec2 world_to, double seconds) {
    return Make(detail::TweenKind::MoveWorld, std::move(node), {world_to.x, world_to.y, 0.0f}, seconds);
}
Tween Tween::Scale(NodeHandle node, Vec3 to, double seconds) { return Make(detail::TweenKind::Scale, std::move(node), to, seconds); }
Tween Tween::Scale(NodeHandle node, float uniform, double seconds) {
    return Make(detail::TweenKind::Scale, std::move(node), {uniform, uniform, uniform}, seconds);
}
Tween Tween::ScaleX(NodeHandle node, float x, double seconds) {
    return Make(detail::TweenKind::ScaleX, std::move(node), {x, 0.0f, 0.0f}, seconds);
}
Tween Tween::ScaleY(NodeHandle node, float y, double seconds) {
    return Make(detail::TweenKind::ScaleY, std::move(node), {0.0f, y, 0.0f}, seconds);
}
Tween Tween::Rotate(NodeHandle node, Vec3 euler_degrees, double seconds) {
    return Make(detail::TweenKind::Rotate, std::move(node), euler_degrees, seconds);
}
Tween Tween::Fade(NodeHandle node, float alpha, double seconds) {
    return Make(detail::TweenKind::Fade, std::move(node), {alpha, 0.0f, 0.0f}, seconds);
}
Tween Tween::PunchScale(NodeHandle node, Vec3 punch, double seconds, int vibrato) {
    Tween t = Make(detail::TweenKind::PunchScale, std::move(node), punch, seconds);
    if (t.state_) {
        // Counts half swings: sin(pi * vibrato * raw) crosses zero at raw 1 for any whole number.
        // Zero would give no movement at all, so values below 1 become 1.
        t.state_->vibrato = vibrato > 0 ? vibrato : 1;
        t.state_->ease = Ease::Linear;
    }
    return t;
}
Tween Tween::Value(NodeHandle owner, double from, double to, double seconds, std::function<void(double)> on_step) {
    Tween t = Make(detail::TweenKind::Value, std::move(owner), {}, seconds);
    if (t.state_) {
        t.state_->value_from = from;
        t.state_->value_to = to;
        t.state_->on_value = std::move(on_step);
    }
    return t;
}
Tween Tween::Delay(NodeHandle owner, double seconds) {
    // Duration 0 makes Step complete it as soon as the delay is over. A later SetDelay therefore
    // replaces the waiting time and does not add to it.
    Tween t = Make(detail::TweenKind::Delay, std::move(owner), {}, 0.0);
    if (t.state_) t.state_->delay = seconds > 0.0 ? seconds : 0.0;
    return t;
}

Tween& Tween::SetEase(Ease ease) {
    if (state_) state_->ease = ease;
    return *this;
}
Tween& Tween::SetDelay(double seconds) {
    if (state_) state_->delay = seconds > 0.0 ? seconds : 0.0;
    return *this;
}
Tween& Tween::SetTime(TimeBase base) {
    if (state_) state_->base = base;
    return *this;
}
Tween& Tween::SetLoops(int count, TweenLoop mode) {
    if (state_) {
        // Zero loops would make the total run 0 and end the tween at once, so it counts as one.
        state_->loops = count == 0 ? 1 : count;
        state_->loop_mode = mode;
    }
    return *this;
}
Tween& Tween::OnStart(std::function<void()> fn) {
    if (state_) state_->on_start = std::move(fn);
    return *this;
}
Tween& Tween::OnUpdate(std::function<void()> fn) {
    if (state_) state_->on_update = std::move(fn);
    return *this;
}
Tween& Tween::OnComplete(std::function<void()> fn) {
    if (state_) state_->on_complete = std::move(fn);
    return *this;
}

void Tween::Kill(KillMode mode) {
    if (!state_ || state_->killed || state_->finished) return;
    Node* n = state_->target.Get();
    // Completing needs a live node and its loop's runner; without them the kill falls back to the
    // quiet form and no callback runs.
    if (mode == KillMode::Complete && n && n->GetLoop()) {
        n->GetLoop()->GetTweens().CompleteNow(*state_);
        return;
    }
    state_->killed = true;
}

// The target is checked as well, because a lost node marks the tween killed only at its next Step.
bool Tween::Active() const { return state_ && !state_->killed && !state_->finished && state_->target.Alive(); }

int KillTweens(Node& node, KillMode mode) {
    if (!node.GetLoop()) return 0;
    return node.GetLoop()->GetTweens().KillTarget(node, mode == KillMode::Complete);
}

std::size_t TweenCount(const Node& node) {
    if (!node.GetLoop()) return 0;
    return node.GetLoop()->GetTweens().CountFor(node);
}

}  // namespace engine
