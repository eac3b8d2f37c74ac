#pragma once
// Easing curves: progress t in 0..1 to eased progress (0 at 0, 1 at 1; back curves overshoot).

namespace engine {

enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InExpo,      // 2^(10(t-1)), exactly 0 at t = 0
    OutExpo,     // 1 - 2^(-10t), exactly 1 at t = 1; the tween default
    InOutExpo,
    InBack,      // overshoot 1.70158
    OutBack,
    OutBounce,
};

double EaseValue(Ease ease, double t);   // t is clamped to 0..1 first

}  // namespace engine
