#pragma once
// The loop's clocks. Both start at 0 when the loop is made; a frame advances them by its length.

#include <cstdint>

#include "engine/core/TimeBase.h"

namespace engine {

struct Clocks {
    double real = 0.0;          // seconds since start-up, not scaled by the time scale
    double game = 0.0;          // scaled seconds; stands still while time_scale is 0
    double real_delta = 0.0;    // length of the current frame, seconds
    double game_delta = 0.0;    // real_delta * time_scale
    double time_scale = 1.0;    // game seconds per real second, >= 0
    std::uint64_t frame = 0;    // frames begun so far; the first frame is frame 1

    double Now(TimeBase base) const { return base == TimeBase::Real ? real : game; }
    double Delta(TimeBase base) const { return base == TimeBase::Real ? real_delta : game_delta; }
};

// Tolerance when a deadline is compared with a clock, so that 30 frames of 1/60 s reach 0.5 s.
inline constexpr double kClockEpsilon = 1e-9;

}  // namespace engine
