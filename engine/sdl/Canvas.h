#pragma once
// Anti-aliased 2D drawing into a Bitmap, for the pictures the program draws itself at start-up.
//
// Shapes are signed distance functions in pixels (negative inside, positive outside), so one evaluation per
// pixel gives a smooth edge, and widening the edge ramp gives soft shadows and glows:
//
//   Bitmap chip(64, 64);
//   Canvas canvas(chip);
//   canvas.Fill(shape::Circle({32, 34}, 28), Color{0, 0, 0, 0.4f}, 6.0f);          // soft shadow
//   canvas.Fill(shape::Circle({32, 32}, 28), Paint::Radial({26, 24}, 34, light, dark));
//   canvas.Fill(shape::Band(shape::Circle({32, 32}, 21), 3), Color::White());       // ring
//
// Canvas coordinates are bitmap pixels: origin at the top-left corner, x to the right, y down. A Rect here is
// {min = top-left, max = bottom-right}.

#include <functional>
#include <optional>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Bitmap.h"

namespace engine {

struct Shape {
    std::function<float(Vec2)> distance;   // pixels to the edge; negative inside
    Rect bounds;                           // nothing of the shape lies outside this box
};

namespace shape {

Shape Circle(Vec2 centre, float radius);
Shape Ellipse(Vec2 centre, Vec2 radii);                      // close to exact for moderate aspect ratios
Shape Box(Rect rect, float corner_radius = 0.0f);            // corner radius clamped to half the short side
Shape Polygon(std::vector<Vec2> points);                     // any simple polygon, either winding
Shape Capsule(Vec2 from, Vec2 to, float radius);             // a thick line with round ends
Shape Union(Shape a, Shape b);
Shape Subtract(Shape from, Shape cut);
Shape Intersect(Shape a, Shape b);
Shape Grow(Shape s, float by);                               // moves the edge outward by `by` (negative: inward)
Shape Band(Shape s, float width);                            // an outline `width` wide, centred on the edge
// A shape drawn in its own frame and placed by `to_canvas` (rotation, translation and a uniform scale).
Shape Transformed(Shape s, const Affine2& to_canvas);

}  // namespace shape

// What a shape is filled with.
class Paint {
public:
    static Paint Solid(Color color);
    static Paint Linear(Vec2 from, Color from_color, Vec2 to, Color to_color);   // clamped beyond both ends
    static Paint Radial(Vec2 centre, float radius, Color inner, Color outer);
    Color At(Vec2 p) const;

private:
    enum class Kind { Solid, Linear, Radial };
    Kind kind_ = Kind::Solid;
    Vec2 p0_{}, p1_{};
    float radius_ = 1.0f;
    Color c0_ = Color::White();
    Color c1_ = Color::White();
};

class Canvas {
public:
    explicit Canvas(Bitmap& target) : target_(target) {}

    Bitmap& Target() { return target_; }
    int Width() const { return target_.Width(); }
    int Height() const { return target_.Height(); }

    void Clear(Color color);                                             // every pixel, no blending
    // `softness`: pixels over which the edge fades; 1 is a crisp anti-aliased edge, more blurs it.
    void Fill(const Shape& s, const Paint& paint, float softness = 1.0f);
    void Fill(const Shape& s, Color color, float softness = 1.0f) { Fill(s, Paint::Solid(color), softness); }
    void Stroke(const Shape& s, float width, Color color) { Fill(shape::Band(s, width), color); }

    // Lays `source` over the canvas, its top-left corner at `at` (whole pixels), multiplied by `tint`.
    // With `upside_down` the source is turned half a circle about its own centre first.
    void Draw(const Bitmap& source, Vec2 at, Color tint = Color::White(), bool upside_down = false);
    // Draws `source` stretched into `dest` with bilinear filtering.
    void DrawScaled(const Bitmap& source, Rect dest, Color tint = Color::White());

    // While set, drawing only reaches pixels inside this shape (its edge anti-aliased).
    void SetClip(std::optional<Shape> clip) { clip_ = std::move(clip); }

private:
    float ClipCoverage(Vec2 p) const;

    Bitmap& target_;
    std::optional<Shape> clip_;
};

}  // namespace engine
