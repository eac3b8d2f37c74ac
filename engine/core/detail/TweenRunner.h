#pragma once
// Loop-owned list of running tweens. Screens use Tween.h.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Ease.h"
#include "engine/core/Math.h"
#include "engine/core/Node.h"
#include "engine/core/TimeBase.h"

namespace engine {
enum class TweenLoop { Restart, Yoyo };
}

namespace engine::detail {

enum class TweenKind { Move, MoveX, MoveY, MoveWorld, Scale, ScaleX, ScaleY, Rotate, Fade, Value, PunchScale, Delay };

struct TweenState {
    TweenKind kind = TweenKind::Value;
    NodeHandle target;                        // the animated node, or the owner of a value tween
    Vec3 from{};                              // captured when the tween starts (after its delay)
    Vec3 to{};
    double value_from = 0.0;                  // Value tweens
    double value_to = 0.0;
    double duration = 0.0;                    // seconds
    double delay = 0.0;                       // seconds before it starts
    double elapsed = 0.0;                     // seconds since it was made, delay included
    Ease ease = Ease::OutExpo;
    TimeBase base = TimeBase::Game;
    int loops = 1;                            // < 0: for ever
    TweenLoop loop_mode = TweenLoop::Restart;
    int vibrato = 10;                         // punch oscillations
    std::uint64_t made_in_frame = 0;          // first advanced in the frame after this one
    bool started = false;
    bool killed = false;
    bool finished = false;
    std::function<void(double)> on_value;
    std::function<void()> on_start;
    std::function<void()> on_update;
    std::function<void()> on_complete;
};

class TweenRunner {
public:
    explicit TweenRunner(const Clocks& clocks) : clocks_(clocks) {}
    std::shared_ptr<TweenState> Add(std::shared_ptr<TweenState> tween);
    void Advance();                                      // once a frame, in the tween phase
    int KillTarget(const Node& target, bool complete);   // tweens whose target is `target`
    int KillAll();
    std::size_t Count() const;                           // running (or waiting for their delay)
    std::size_t CountFor(const Node& target) const;
    void CompleteNow(TweenState& t);                     // end value and OnComplete, now

private:
    void Step(TweenState& t);
    void Apply(TweenState& t, double eased);
    const Clocks& clocks_;
    std::vector<std::shared_ptr<TweenState>> tweens_;
    bool advancing_ = false;
};

}  // namespace engine::detail
