/*
 * Composes, inverts and takes apart the 2D affine matrices that place nodes, converting between
 * position, rotation and scale and matrix form.
 */
#include "engine/core/Math.h"

#include <numbers>

namespace engine {

// The columns (a, b) and (c, d) are the scaled, turned axes: 90 degrees with scale (2, 3) sends
// (1, 0) to about (0, 2).
Affine2 Affine2::FromTRS(Vec2 translation, float degrees, Vec2 scale) {
    const double radians = static_cast<double>(degrees) * std::numbers::pi / 180.0;
    const float cs = static_cast<float>(std::cos(radians));
    const float sn = static_cast<float>(std::sin(radians));
    return Affine2{cs * scale.x, sn * scale.x, -sn * scale.y, cs * scale.y, translation.x, translation.y};
}

Affine2 Affine2::operator*(const Affine2& r) const {
    return Affine2{a * r.a + c * r.b,        b * r.a + d * r.b,        a * r.c + c * r.d,
                   b * r.c + d * r.d,        a * r.tx + c * r.ty + tx, b * r.tx + d * r.ty + ty};
}

Affine2 Affine2::Inverse() const {
    const float det = Determinant();
    if (det == 0.0f) return Affine2{0, 0, 0, 0, 0, 0};
    const float inv = 1.0f / det;
    const float ia = d * inv, ib = -b * inv, ic = -c * inv, id = a * inv;
    return Affine2{ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

float Affine2::RotationDegrees() const {
    return static_cast<float>(std::atan2(static_cast<double>(b), static_cast<double>(a)) * 180.0 / std::numbers::pi);
}

// Lengths alone would lose a mirror, so it is reported on y: scale (-1, 1) comes back as (1, -1)
// with a half turn, which is the same matrix.
Vec2 Affine2::ScaleFactors() const {
    const float sx = std::sqrt(a * a + b * b);
    float sy = std::sqrt(c * c + d * d);
    if (Determinant() < 0.0f) sy = -sy;
    return {sx, sy};
}

}  // namespace engine
