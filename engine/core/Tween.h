#pragma once
// Tweens: animate a node's position, scale, rotation, opacity, or a number through a callback.
//
//   Tween::Move(card.Handle(), spot.position, 0.6).SetEase(Ease::OutExpo).OnComplete([&] { Land(card); });
//   Tween::Value(seat.Handle(), 1.0, 0.0, 30.0, [&](double f) { ring.fill = float(f); }).SetTime(TimeBase::Real);
//   KillTweens(card);
//
// A tween is registered when it is made and first advanced in the frame after the current one; the builder
// calls may follow in the same statement. Its start values are read when its delay ends (then OnStart runs).
// At the end the target holds exactly the end value, then OnComplete runs. Tweens that end in the same frame
// complete in the order they were made. A tween holds a NodeHandle: when the node is gone, or is being
// destroyed, the tween ends quietly with no callback. Duration 0 jumps to the end on its first frame.
// Defaults: ease OutExpo, game time, no delay, one loop. Rotations take the shorter way round per axis.

#include <functional>
#include <memory>

#include "engine/core/Ease.h"
#include "engine/core/Math.h"
#include "engine/core/Node.h"
#include "engine/core/TimeBase.h"
#include "engine/core/detail/TweenRunner.h"

namespace engine {

enum class KillMode {
    Quietly,    // stop where it is, no OnComplete
    Complete,   // jump to the end value and call OnComplete
};

class Tween {
public:
    // Node tweens. Seconds are of the tween's clock (game time unless SetTime says otherwise).
    static Tween Move(NodeHandle node, Vec3 to, double seconds);          // local position
    static Tween MoveX(NodeHandle node, float x, double seconds);
    static Tween MoveY(NodeHandle node, float y, double seconds);         // "the local height"
    static Tween MoveWorld(NodeHandle node, Vec2 world_to, double seconds);   // to a world point, read at start
    static Tween Scale(NodeHandle node, Vec3 to, double seconds);
    static Tween Scale(NodeHandle node, float uniform, double seconds);   // x, y and z to `uniform`
    static Tween ScaleX(NodeHandle node, float x, double seconds);
    static Tween ScaleY(NodeHandle node, float y, double seconds);
    static Tween Rotate(NodeHandle node, Vec3 euler_degrees, double seconds);
    static Tween Fade(NodeHandle node, float alpha, double seconds);      // the node's opacity group
    // Oscillates the scale around its start value by up to `punch` and returns to it exactly.
    static Tween PunchScale(NodeHandle node, Vec3 punch, double seconds, int vibrato = 10);
    // A number from `from` to `to`, handed to `on_step` every frame (and the exact `to` at the end). The owner
    // bounds its life: the tween ends quietly with it.
    static Tween Value(NodeHandle owner, double from, double to, double seconds, std::function<void(double)> on_step);
    // Nothing animated: OnComplete after `seconds` (a timed call that dies with its owner, kill-able as a tween).
    static Tween Delay(NodeHandle owner, double seconds);

    Tween() = default;                                  // inert
    Tween& SetEase(Ease ease);
    Tween& SetDelay(double seconds);                    // before the start, same clock as the tween
    Tween& SetTime(TimeBase base);                      // Real: runs on while the time scale is 0
    Tween& SetLoops(int count, TweenLoop mode = TweenLoop::Restart);   // count < 0: for ever; OnComplete never
    Tween& OnStart(std::function<void()> fn);           // once, when the delay ends
    Tween& OnUpdate(std::function<void()> fn);          // every frame it animates, after applying
    Tween& OnComplete(std::function<void()> fn);

    void Kill(KillMode mode = KillMode::Quietly);
    bool Active() const;                                // neither finished nor killed (its delay may still run)

private:
    explicit Tween(std::shared_ptr<detail::TweenState> state) : state_(std::move(state)) {}
    static Tween Make(detail::TweenKind kind, NodeHandle node, Vec3 to, double seconds);
    std::shared_ptr<detail::TweenState> state_;
};

// Stops every tween whose target (or owner) is `node`; not its children. Returns how many.
int KillTweens(Node& node, KillMode mode = KillMode::Quietly);
std::size_t TweenCount(const Node& node);             // running tweens of `node`

}  // namespace engine
