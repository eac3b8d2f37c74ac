#pragma once
// Which clock a wait, timer or tween counts.

namespace engine {

enum class TimeBase {
    Game,   // scaled by Loop::SetTimeScale; stops while the scale is 0
    Real,   // seconds since start-up, never scaled (still multiplied by the headless speed factor)
};

}  // namespace engine
