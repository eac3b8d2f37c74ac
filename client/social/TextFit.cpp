#include "client/social/TextFit.h"

#include <cmath>
#include <cstdint>

namespace client::social {
namespace {

// Advance of one code point, in ems, on the generous side of the font's glyphs.
float Advance(std::uint32_t cp) {
    if (cp == ' ') return 0.35f;
    if (cp < 0x80) {
        if (cp == 'W' || cp == 'M' || cp == 'm' || cp == 'w' || cp == '@' || cp == '%') return 1.0f;
        if (cp >= 'A' && cp <= 'Z') return 0.75f;
        return 0.55f;
    }
    if (cp < 0x1100) return 0.75f;   // Latin, Greek, Cyrillic and the like
    return 1.05f;                    // CJK, emoji, symbols and what the font draws as a box
}

}  // namespace

float EstimatedTextHeight(const std::string& utf8, float font_size, float width) {
    if (width <= font_size) width = font_size;
    int lines = 1;
    float line = 0.0f;
    bool blanks = false;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::uint32_t cp = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (int k = 1; k < length && i + static_cast<std::size_t>(k) < utf8.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
        }
        i += static_cast<std::size_t>(length);
        blanks = blanks || cp == ' ';
        const float advance = Advance(cp) * font_size;
        if (line + advance > width) {
            ++lines;
            line = 0.0f;
        }
        line += advance;
    }
    // Wrapping at blanks leaves part of each line empty: one more line in every four.
    const int wrapped = blanks ? lines + lines / 4 : lines;
    return static_cast<float>(wrapped) * font_size * 1.2f;
}

}  // namespace client::social
