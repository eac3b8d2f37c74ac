/*
 * Keeps pixels as bytes and does the compositing arithmetic in floats. At, Set and Blend test
 * Contains first and then index through Row, which makes no check itself. Blend tries the cheap
 * cases first and divides by the resulting alpha only over a pixel that isn't opaque.
 */
#include "engine/core/Bitmap.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

std::uint8_t ToByte(float v) {
    // Adding 0.5 before the truncating cast rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1
    // gives 255.5, cut to 255.
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

}  // namespace

Rgba8 Rgba8::From(Color c) { return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)}; }

Color Rgba8::ToColor() const { return Color::FromRgba8(r, g, b, a); }

Bitmap::Bitmap(int width, int height, Rgba8 fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), fill) {
    // One empty side empties both: 5 by -3 ends as 0 by 0.
    if (width_ == 0 || height_ == 0) width_ = height_ = 0;
}

Rgba8 Bitmap::At(int x, int y) const { return Contains(x, y) ? Row(y)[x] : Rgba8{}; }

void Bitmap::Set(int x, int y, Rgba8 value) {
    if (Contains(x, y)) Row(y)[x] = value;
}

void Bitmap::Blend(int x, int y, Color color, float coverage) {
    if (!Contains(x, y)) return;
    const float sa = std::clamp(color.a * coverage, 0.0f, 1.0f);
    if (sa <= 0.0f) return;
    Rgba8& dst = Row(y)[x];
    if (sa >= 1.0f) {
        dst = {ToByte(color.r), ToByte(color.g), ToByte(color.b), 255};
        return;
    }
    if (dst.a == 255) {
        // Over an opaque pixel the result stays opaque and needs no division.
        const float keep = 1.0f - sa;
        auto mix = [&](float s, std::uint8_t d) { return ToByte(s * sa + (d * (1.0f / 255.0f)) * keep); };
        dst = {mix(color.r, dst.r), mix(color.g, dst.g), mix(color.b, dst.b), 255};
        return;
    }
    const float da = dst.a / 255.0f;
    const float out_a = sa + da * (1.0f - sa);
    const float keep = da * (1.0f - sa);
    // sa is above 0 here, so out_a is too. Over a clear pixel keep is 0 and the source colour
    // comes out unchanged.
    auto mix = [&](float s, std::uint8_t d) { return ToByte((s * sa + (d / 255.0f) * keep) / out_a); };
    dst = {mix(color.r, dst.r), mix(color.g, dst.g), mix(color.b, dst.b), ToByte(out_a)};
}

}  // namespace engine
