/*
 * Drawing helpers shared by the picture families: shading, a scaled sheet that becomes a picture,
 * text labels and star outlines. A sheet is sized in units times its scale, drawn on, then taken.
 * Labels are rendered to a glyph bitmap first, whose size decides the placement and the returned
 * rectangle.
 */
#include "client/art/ArtKit.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace client::art {

// Blends towards white for positive amounts and black for negative ones, keeping alpha: 0.25 takes
// a channel from 0.4 to 0.55, -0.25 takes it to 0.3.
Color Shade(Color c, float amount) {
    const float t = std::clamp(std::abs(amount), 0.0f, 1.0f);
    const float target = amount > 0.0f ? 1.0f : 0.0f;
    return {engine::Lerp(c.r, target, t), engine::Lerp(c.g, target, t), engine::Lerp(c.b, target, t), c.a};
}

Sheet::Sheet(float width, float height, float scale_)
    : bitmap(static_cast<int>(std::lround(width * scale_)), static_cast<int>(std::lround(height * scale_))),
      scale(scale_) {}

// Moves the bitmap out, so a sheet can be taken only once.
Picture Sheet::Take(engine::SliceBorders slice) {
    return Picture{.bitmap = std::move(bitmap), .texels_per_unit = scale, .slice = slice};
}

Rect DrawLabel(Canvas& canvas, FontLibrary& fonts, std::string_view text, float pixel_size, Vec2 at, Color color,
               FontWeight weight, Anchor anchor, bool upside_down) {
    const Bitmap glyphs = fonts.Render(text, static_cast<int>(std::lround(pixel_size)), weight);
    const float w = static_cast<float>(glyphs.Width()), h = static_cast<float>(glyphs.Height());
    Vec2 top_left = at;
    // For 40 x 20 glyphs at (100, 50), Top starts at (80, 50), Centre at (80, 40) and Bottom at
    // (80, 30).
    switch (anchor) {
        case Anchor::TopLeft: break;
        case Anchor::Top: top_left = {at.x - w * 0.5f, at.y}; break;
        case Anchor::Centre: top_left = {at.x - w * 0.5f, at.y - h * 0.5f}; break;
        case Anchor::Bottom: top_left = {at.x - w * 0.5f, at.y - h}; break;
    }
    canvas.Draw(glyphs, top_left, color, upside_down);
    return {top_left, {top_left.x + w, top_left.y + h}};
}

Rect DrawFittedLabel(Canvas& canvas, FontLibrary& fonts, std::string_view text, float pixel_size, float max_width,
                     Vec2 at, Color color, FontWeight weight) {
    float size = pixel_size;
    // Shrinks by 8% a step until the text fits or the size is 6 or less, so a very long text may
    // still exceed `max_width`.
    while (size > 6.0f && fonts.Measure(text, static_cast<int>(std::lround(size)), weight).width > max_width) {
        size *= 0.92f;
    }
    return DrawLabel(canvas, fonts, text, size, at, color, weight);
}

Shape Star(Vec2 centre, float outer, float inner, int points, float rotation_degrees) {
    std::vector<Vec2> v;
    // The 90 degrees taken off put the first outer tip at the top, as y grows downwards. Five
    // points give ten vertices, 36 degrees apart, alternating outer and inner.
    const float base = (rotation_degrees - 90.0f) * std::numbers::pi_v<float> / 180.0f;
    for (int i = 0; i < points * 2; ++i) {
        const float r = (i % 2 == 0) ? outer : inner;
        const float a = base + i * std::numbers::pi_v<float> / points;
        v.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
    }
    return engine::shape::Polygon(std::move(v));
}

}  // namespace client::art
