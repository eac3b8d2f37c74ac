/*
 * Computes each easing curve from a closed formula. EaseValue clamps progress first, so the
 * formulas only have to hold for 0..1, and OutBounce handles the one curve made of several pieces.
 */
#include "engine/core/Ease.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

constexpr double kBackOvershoot = 1.70158;

double OutBounce(double t) {
    constexpr double n = 7.5625;
    constexpr double d = 2.75;
    if (t < 1.0 / d) return n * t * t;
    // Shifting t centres each parabola on its own dip. The pieces meet at 1: at t = 2/2.75 this
    // one gives 0.25 + 0.75.
    if (t < 2.0 / d) { t -= 1.5 / d; return n * t * t + 0.75; }
    if (t < 2.5 / d) { t -= 2.25 / d; return n * t * t + 0.9375; }
    t -= 2.625 / d;
    return n * t * t + 0.984375;
}

}  // namespace

double EaseValue(Ease ease, double t) {
    t = std::clamp(t, 0.0, 1.0);
    switch (ease) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return t * (2.0 - t);
    case Ease::InOutQuad: return t < 0.5 ? 2.0 * t * t : 1.0 - 2.0 * (1.0 - t) * (1.0 - t);
    // The power alone would start at 2^-10, about 0.001, instead of 0.
    case Ease::InExpo: return t == 0.0 ? 0.0 : std::pow(2.0, 10.0 * (t - 1.0));
    case Ease::OutExpo: return t == 1.0 ? 1.0 : 1.0 - std::pow(2.0, -10.0 * t);
    case Ease::InOutExpo:
        if (t == 0.0 || t == 1.0) return t;
        return t < 0.5 ? 0.5 * std::pow(2.0, 20.0 * t - 10.0) : 1.0 - 0.5 * std::pow(2.0, -20.0 * t + 10.0);
    // Negative until t passes 1.70158 / 2.70158, about 0.63.
    case Ease::InBack: return t * t * ((kBackOvershoot + 1.0) * t - kBackOvershoot);
    case Ease::OutBack: {
        const double u = t - 1.0;
        return u * u * ((kBackOvershoot + 1.0) * u + kBackOvershoot) + 1.0;
    }
    case Ease::OutBounce: return OutBounce(t);
    }
    return t;
}

}  // namespace engine
