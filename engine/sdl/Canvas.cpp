/*
 * Draws antialiased shapes and bitmaps into the target on the CPU. A shape is a signed distance
 * function, negative inside, with a bounding box; the combinators wrap such functions in new ones,
 * so a compound shape is evaluated as nested calls. Fill turns the distance at a pixel centre into
 * coverage, asks the paint for the colour there and blends it in. The bounds decide which pixels
 * are visited, so a box that is too small cuts the shape off. Fill and both bitmap draws are
 * weighted by the clip shape, while Clear ignores it.
 */
#include "engine/sdl/Canvas.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace engine {

namespace {

float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }

Rect Expand(Rect r, float by) { return {{r.min.x - by, r.min.y - by}, {r.max.x + by, r.max.y + by}}; }

Rect Hull(Rect a, Rect b) {
    return {{std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y)},
            {std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y)}};
}

// Rectangles that do not meet give a result with min above max; the pixel loops then find start
// past end and do nothing.
Rect Overlap(Rect a, Rect b) {
    return {{std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y)},
            {std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y)}};
}

Color Mix(Color a, Color b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
}

}  // namespace

namespace shape {

Shape Circle(Vec2 c, float r) {
    return {[c, r](Vec2 p) { return (p - c).Length() - r; }, {{c.x - r, c.y - r}, {c.x + r, c.y + r}}};
}

Shape Ellipse(Vec2 c, Vec2 radii) {
    // The lower limit keeps the divisions by the radii finite for a flat ellipse.
    const float rx = std::max(radii.x, 0.01f), ry = std::max(radii.y, 0.01f);
    return {[c, rx, ry](Vec2 p) {
                const Vec2 q = p - c;
                // An approximate distance from the scaled position and its gradient. With radii 4
                // and 2 and a point 8 to the right of the centre, k0 is 2 and k1 is 0.5, giving 2
                // * 1 / 0.5 = 4, which is exact on an axis.
                const float k0 = Vec2{q.x / rx, q.y / ry}.Length();
                const float k1 = Vec2{q.x / (rx * rx), q.y / (ry * ry)}.Length();
                // At the centre k1 is zero and the formula would divide by it; the nearest edge
                // lies one smaller radius away.
                if (k1 == 0.0f) return -std::min(rx, ry);
                return k0 * (k0 - 1.0f) / k1;
            },
            {{c.x - rx, c.y - ry}, {c.x + rx, c.y + ry}}};
}

// The rect must not be inverted, since std::clamp is undefined when its upper limit is below the
// lower one.
Shape Box(Rect rect, float corner_radius) {
    const Vec2 centre = rect.Center();
    const Vec2 half{rect.Width() * 0.5f, rect.Height() * 0.5f};
    const float r = std::clamp(corner_radius, 0.0f, std::min(half.x, half.y));
    return {[centre, half, r](Vec2 p) {
                // Folds the point into one quadrant and measures from the box shrunk by r. With
                // half size 10 by 5, r = 2 and an offset of (11, 7), q is (3, 4), its length 5,
                // and the distance 5 - 2 = 3.
                const float qx = std::abs(p.x - centre.x) - half.x + r;
                const float qy = std::abs(p.y - centre.y) - half.y + r;
                const float outside = Vec2{std::max(qx, 0.0f), std::max(qy, 0.0f)}.Length();
                // The middle term only counts inside the shrunk box, where outside is zero and the
                // nearer side gives the depth.
                return outside + std::min(std::max(qx, qy), 0.0f) - r;
            },
            rect};
}

Shape Polygon(std::vector<Vec2> v) {
    Rect bounds{{0, 0}, {0, 0}};
    if (!v.empty()) {
        bounds = {v[0], v[0]};
        for (Vec2 p : v) bounds = Hull(bounds, {p, p});
    }
    return {[v = std::move(v)](Vec2 p) {
                // Fewer than three corners enclose nothing; the huge positive distance makes Fill
                // skip the row.
                if (v.size() < 3) return 1e9f;
                float d = Dot(p - v[0], p - v[0]);
                float sign = 1.0f;
                // j trails i by one and starts at the last corner, so the closing edge is
                // included. d holds the squared distance until the end, which needs just one root.
                for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
                    const Vec2 e = v[j] - v[i];
                    const Vec2 w = p - v[i];
                    const float t = std::clamp(Dot(w, e) / std::max(Dot(e, e), 1e-12f), 0.0f, 1.0f);
                    const Vec2 b = w - e * t;
                    d = std::min(d, Dot(b, b));
                    // Each edge that crosses the point's height on one side flips the sign, so an
                    // odd number of flips means inside. Including one end of the edge and
                    // excluding the other counts a shared corner once. Winding direction does not
                    // matter, and areas covered twice by a self-crossing outline are outside.
                    const bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
                    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) sign = -sign;
                }
                return sign * std::sqrt(d);
            },
            bounds};
}

Shape Capsule(Vec2 a, Vec2 b, float r) {
    Rect bounds = Expand(Hull({a, a}, {b, b}), r);
    return {[a, b, r](Vec2 p) {
                const Vec2 pa = p - a, ba = b - a;
                // t is the nearest position along the segment, held to its ends. When a equals b
                // it is 0 and the capsule becomes a circle.
                const float t = std::clamp(Dot(pa, ba) / std::max(Dot(ba, ba), 1e-12f), 0.0f, 1.0f);
                return (pa - ba * t).Length() - r;
            },
            bounds};
}

Shape Union(Shape a, Shape b) {
    const Rect bounds = Hull(a.bounds, b.bounds);
    return {[a = std::move(a.distance), b = std::move(b.distance)](Vec2 p) { return std::min(a(p), b(p)); },
            bounds};
}

Shape Subtract(Shape from, Shape cut) {
    const Rect bounds = from.bounds;
    // Negating the cut's distance swaps its inside and outside, so max keeps points inside the
    // first shape and outside the second.
    return {[a = std::move(from.distance), b = std::move(cut.distance)](Vec2 p) { return std::max(a(p), -b(p)); },
            bounds};
}

Shape Intersect(Shape a, Shape b) {
    const Rect bounds = Overlap(a.bounds, b.bounds);
    return {[a = std::move(a.distance), b = std::move(b.distance)](Vec2 p) { return std::max(a(p), b(p)); },
            bounds};
}

Shape Grow(Shape s, float by) {
    // A negative amount shrinks the shape; the bounds then stay as they were, which is larger than
    // needed but still covers it.
    const Rect bounds = Expand(s.bounds, std::max(by, 0.0f));
    return {[d = std::move(s.distance), by](Vec2 p) { return d(p) - by; }, bounds};
}

Shape Band(Shape s, float width) {
    const float half = width * 0.5f;
    const Rect bounds = Expand(s.bounds, half);
    // Keeps a strip centred on the old edge: a width of 4 covers distances from -2 to 2.
    return {[d = std::move(s.distance), half](Vec2 p) { return std::abs(d(p)) - half; }, bounds};
}

Shape Transformed(Shape s, const Affine2& to_canvas) {
    const Affine2 to_shape = to_canvas.Inverse();
    // Distances are measured in the shape's own space and must be scaled back to canvas pixels. A
    // uniform scale of 3 has determinant 9, hence factor 3; the absolute value allows for
    // mirroring.
    const float scale = std::sqrt(std::abs(to_canvas.Determinant()));
    const Rect b = s.bounds;
    Rect bounds{to_canvas.Apply(b.min), to_canvas.Apply(b.min)};
    // After a rotation any corner can be the outermost, so the new box is built from all four.
    for (Vec2 corner : {Vec2{b.max.x, b.min.y}, Vec2{b.min.x, b.max.y}, b.max}) {
        const Vec2 q = to_canvas.Apply(corner);
        bounds = Hull(bounds, {q, q});
    }
    return {[d = std::move(s.distance), to_shape, scale](Vec2 p) { return d(to_shape.Apply(p)) * scale; }, bounds};
}

}  // namespace shape

Paint Paint::Solid(Color color) {
    Paint p;
    p.c0_ = color;
    return p;
}

Paint Paint::Linear(Vec2 from, Color from_color, Vec2 to, Color to_color) {
    Paint p;
    p.kind_ = Kind::Linear;
    p.p0_ = from;
    p.p1_ = to;
    p.c0_ = from_color;
    p.c1_ = to_color;
    return p;
}

Paint Paint::Radial(Vec2 centre, float radius, Color inner, Color outer) {
    Paint p;
    p.kind_ = Kind::Radial;
    p.p0_ = centre;
    p.radius_ = std::max(radius, 0.01f);
    p.c0_ = inner;
    p.c1_ = outer;
    return p;
}

Color Paint::At(Vec2 p) const {
    switch (kind_) {
        case Kind::Solid: return c0_;
        case Kind::Linear: {
            const Vec2 axis = p1_ - p0_;
            const float len2 = std::max(Dot(axis, axis), 1e-12f);
            // Projects the point onto the axis. From (0, 0) to (10, 0), the point (2.5, 7) gives
            // 25 / 100 = 0.25; Mix clamps values beyond the ends. With equal ends the product is 0
            // and the first colour is used.
            return Mix(c0_, c1_, Dot(p - p0_, axis) / len2);
        }
        case Kind::Radial: return Mix(c0_, c1_, (p - p0_).Length() / radius_);
    }
    return c0_;
}

void Canvas::Clear(Color color) {
    const Rgba8 value = Rgba8::From(color);
    for (int y = 0; y < target_.Height(); ++y) std::fill_n(target_.Row(y), target_.Width(), value);
}

float Canvas::ClipCoverage(Vec2 p) const {
    if (!clip_) return 1.0f;
    // The clip edge is a ramp one pixel wide: half coverage at distance 0, full from -0.5 inwards,
    // none from 0.5 outwards.
    return std::clamp(0.5f - clip_->distance(p), 0.0f, 1.0f);
}

void Canvas::Fill(const Shape& s, const Paint& paint, float softness) {
    // Calling an empty std::function would throw.
    if (!s.distance) return;
    softness = std::max(softness, 0.01f);
    Rect area = Expand(s.bounds, softness + 1.0f);
    // The extra pixel leaves room for the clip's soft edge, which reaches half a pixel beyond its
    // shape.
    if (clip_) area = Overlap(area, Expand(clip_->bounds, 1.0f));
    const int x0 = std::max(0, static_cast<int>(std::floor(area.min.x)));
    const int y0 = std::max(0, static_cast<int>(std::floor(area.min.y)));
    const int x1 = std::min(target_.Width(), static_cast<int>(std::ceil(area.max.x)));
    const int y1 = std::min(target_.Height(), static_cast<int>(std::ceil(area.max.y)));
    // The distances are exact or underestimates, so a pixel at distance d has no edge within d of it: whole
    // runs outside the shape are skipped and runs deep inside are filled without evaluating the shape again.
    // The margin covers the ellipse's approximation, which may overestimate slightly.
    const float edge = softness * 0.5f + 1.0f;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1;) {
            const Vec2 p{x + 0.5f, y + 0.5f};
            const float d = s.distance(p);
            // Softness is the width of the ramp in pixels: at 4, coverage falls from 1 at distance
            // -2 to 0 at distance 2.
            const float coverage = std::clamp(0.5f - d / softness, 0.0f, 1.0f);
            int run = 1;
            // With softness 1, edge is 1.5, so a distance of 12 gives (12 - 1.5) * 0.9 = 9.45 and
            // a run of 9 pixels. Nearer the edge the run stays 1, because coverage changes from
            // pixel to pixel there.
            if (d > edge) run = std::max(1, static_cast<int>((d - edge) * 0.9f));
            else if (d < -edge) run = std::max(1, static_cast<int>((-d - edge) * 0.9f));
            run = std::min(run, x1 - x);
            if (coverage > 0.0f) {
                // Coverage is constant over the run, but the paint and the clip can vary within it
                // and are evaluated per pixel.
                for (int k = 0; k < run; ++k) {
                    const Vec2 q{x + k + 0.5f, p.y};
                    const float clip = ClipCoverage(q);
                    if (clip > 0.0f) target_.Blend(x + k, y, paint.At(q), coverage * clip);
                }
            }
            x += run;
        }
    }
}

void Canvas::Draw(const Bitmap& source, Vec2 at, Color tint, bool upside_down) {
    // Rounding to whole pixels maps texels one to one, so no resampling is needed.
    const int ox = static_cast<int>(std::lround(at.x));
    const int oy = static_cast<int>(std::lround(at.y));
    const int w = source.Width(), h = source.Height();
    for (int sy = 0; sy < h; ++sy) {
        const int y = oy + sy;
        if (y < 0 || y >= target_.Height()) continue;
        for (int sx = 0; sx < w; ++sx) {
            const int x = ox + sx;
            if (x < 0 || x >= target_.Width()) continue;
            // Mirroring both axes is a half turn: in a 3 by 2 bitmap the first pixel drawn comes
            // from (2, 1).
            const Rgba8 px = upside_down ? source.At(w - 1 - sx, h - 1 - sy) : source.At(sx, sy);
            if (px.a == 0) continue;
            const float clip = ClipCoverage({x + 0.5f, y + 0.5f});
            if (clip <= 0.0f) continue;
            const Color c = px.ToColor();
            target_.Blend(x, y, {c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a}, clip);
        }
    }
}

void Canvas::DrawScaled(const Bitmap& source, Rect dest, Color tint) {
    if (source.Empty() || dest.Width() <= 0.0f || dest.Height() <= 0.0f) return;
    const int x0 = std::max(0, static_cast<int>(std::floor(dest.min.x)));
    const int y0 = std::max(0, static_cast<int>(std::floor(dest.min.y)));
    const int x1 = std::min(target_.Width(), static_cast<int>(std::ceil(dest.max.x)));
    const int y1 = std::min(target_.Height(), static_cast<int>(std::ceil(dest.max.y)));
    const float sx = source.Width() / dest.Width();
    const float sy = source.Height() / dest.Height();
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const Vec2 p{x + 0.5f, y + 0.5f};
            // The loop limits were rounded outwards, so border pixels whose centre lies outside
            // dest are dropped here.
            if (!dest.Contains(p)) continue;
            // Sample in premultiplied form so that transparent texels do not bleed their colour.
            const float u = (p.x - dest.min.x) * sx - 0.5f;
            const float v = (p.y - dest.min.y) * sy - 0.5f;
            // Floor is needed because u can be negative. Stretching 2 texels over 4 pixels, the
            // first pixel has u = -0.25, so iu is -1 and fu 0.75; a cast would give 0 and a
            // negative weight.
            const int iu = static_cast<int>(std::floor(u)), iv = static_cast<int>(std::floor(v));
            const float fu = u - iu, fv = v - iv;
            float acc[4] = {0, 0, 0, 0};
            // Bit 0 of k picks the left or right texel, bit 1 the upper or lower; the four weights
            // add up to 1. Clamping repeats the border texels.
            for (int k = 0; k < 4; ++k) {
                const int tu = std::clamp(iu + (k & 1), 0, source.Width() - 1);
                const int tv = std::clamp(iv + (k >> 1), 0, source.Height() - 1);
                const float weight = ((k & 1) ? fu : 1.0f - fu) * ((k >> 1) ? fv : 1.0f - fv);
                const Rgba8 t = source.At(tu, tv);
                const float a = t.a / 255.0f;
                acc[0] += t.r / 255.0f * a * weight;
                acc[1] += t.g / 255.0f * a * weight;
                acc[2] += t.b / 255.0f * a * weight;
                acc[3] += a * weight;
            }
            if (acc[3] <= 0.0f) continue;
            const float clip = ClipCoverage(p);
            if (clip <= 0.0f) continue;
            // Dividing by the summed alpha undoes the premultiplication. Half opaque red and half
            // transparent gives 0.5 / 0.5 = 1 for red and keeps alpha at 0.5.
            const Color c{acc[0] / acc[3] * tint.r, acc[1] / acc[3] * tint.g, acc[2] / acc[3] * tint.b,
                          acc[3] * tint.a};
            target_.Blend(x, y, c, clip);
        }
    }
}

}  // namespace engine
