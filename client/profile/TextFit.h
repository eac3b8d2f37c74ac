#pragma once
// A font size at which a one-line text of unknown length (a player's name) fits its box: the largest size
// up to `max_size` whose estimated width (an average glyph of 0.78 em, wide enough for bold DejaVu Sans)
// is within `width`.

#include <algorithm>
#include <string_view>

namespace client {

inline float FitFontSize(std::string_view utf8, float width, float max_size, float min_size = 12.0f) {
    std::size_t chars = 0;
    for (const char c : utf8) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (chars == 0) return max_size;
    const float fitting = width / (0.78f * static_cast<float>(chars));
    return std::clamp(fitting, min_size, max_size);
}

}  // namespace client
