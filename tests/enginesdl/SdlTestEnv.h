#pragma once
// SDL's headless drivers for the tests: windows and sound without a display or a sound card. Set before
// anything initialises SDL; an explicit setting in the environment wins.

#include <cstdlib>

namespace enginesdl_test {

inline void UseHeadlessDrivers() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
}

}  // namespace enginesdl_test
