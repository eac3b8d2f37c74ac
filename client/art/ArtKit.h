#pragma once
// Small helpers shared by the art drawers: a picture sized in reference pixels, text laid into a canvas,
// colours by hex, and a few shapes every drawer wants.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/Math.h"
#include "engine/sdl/Canvas.h"
#include "engine/sdl/Fonts.h"
#include "engine/core/Pictures.h"

namespace client::art {

using engine::Bitmap;
using engine::Canvas;
using engine::Color;
using engine::FontLibrary;
using engine::FontWeight;
using engine::Paint;
using engine::Picture;
using engine::Rect;
using engine::Shape;
using engine::Vec2;

// 0xRRGGBB (opaque) with an optional alpha 0..1.
constexpr Color Hex(std::uint32_t rgb, float alpha = 1.0f) {
    return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, alpha};
}
Color Shade(Color c, float amount);   // amount > 0 lightens towards white, < 0 darkens towards black

// A bitmap for a picture shown at `width` x `height` reference pixels, drawn `scale` texels per reference pixel.
// The painter works in texels; `u` converts reference pixels to texels.
struct Sheet {
    Bitmap bitmap;
    float scale = 1.0f;
    Sheet(float width, float height, float scale_);
    float u(float reference_pixels) const { return reference_pixels * scale; }
    float W() const { return static_cast<float>(bitmap.Width()); }
    float H() const { return static_cast<float>(bitmap.Height()); }
    Picture Take(engine::SliceBorders slice = {});   // the finished picture; slice borders in texels
};

enum class Anchor { TopLeft, Top, Centre, Bottom };

// Draws a line of text with its box's anchor point at `at`. Returns the drawn box.
Rect DrawLabel(Canvas& canvas, FontLibrary& fonts, std::string_view text, float pixel_size, Vec2 at, Color color,
               FontWeight weight = FontWeight::Bold, Anchor anchor = Anchor::Centre, bool upside_down = false);
// Shrinks the text until it fits `max_width` texels, then draws it centred on `at`.
Rect DrawFittedLabel(Canvas& canvas, FontLibrary& fonts, std::string_view text, float pixel_size, float max_width,
                     Vec2 at, Color color, FontWeight weight = FontWeight::Bold);

// A five-pointed star centred on `centre`.
Shape Star(Vec2 centre, float outer, float inner, int points = 5, float rotation_degrees = 0.0f);

}  // namespace client::art
