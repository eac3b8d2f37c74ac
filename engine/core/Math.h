#pragma once
// Small value types of the scene: vectors, colours, rectangles and the 2D affine transform.
//
// World space is the reference canvas: 1280 x 720 reference pixels, origin at the centre of the screen,
// x to the right, y up, rotations in degrees counter-clockwise about the screen axis (z). Pointer
// positions use the same space; the window backend maps window pixels into it.

#include <cmath>

namespace engine {

inline constexpr float kReferenceWidth = 1280.0f;   // reference canvas width, reference pixels
inline constexpr float kReferenceHeight = 720.0f;   // reference canvas height, reference pixels

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
    friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend constexpr Vec2 operator*(float s, Vec2 a) { return {a.x * s, a.y * s}; }
    friend constexpr bool operator==(Vec2 a, Vec2 b) = default;
    float Length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    friend constexpr Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr Vec3 operator*(float s, Vec3 a) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr bool operator==(Vec3 a, Vec3 b) = default;
    constexpr Vec2 XY() const { return {x, y}; }
    static constexpr Vec3 One() { return {1.0f, 1.0f, 1.0f}; }
};

constexpr float Lerp(float a, float b, float t) { return a + (b - a) * t; }
constexpr Vec2 Lerp(Vec2 a, Vec2 b, float t) { return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t)}; }
constexpr Vec3 Lerp(Vec3 a, Vec3 b, float t) { return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t)}; }

// Linear RGBA, each channel 0..1.
struct Color {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
    friend constexpr bool operator==(Color, Color) = default;
    static constexpr Color White() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
    static constexpr Color Black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
    static constexpr Color Clear() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
    static constexpr Color FromRgba8(int r, int g, int b, int a = 255) {   // 0..255 per channel
        return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    }
};

// Axis-aligned rectangle: min is the lower-left corner (y up).
struct Rect {
    Vec2 min;
    Vec2 max;
    constexpr float Width() const { return max.x - min.x; }
    constexpr float Height() const { return max.y - min.y; }
    constexpr Vec2 Center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
    constexpr bool Contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    friend constexpr bool operator==(Rect, Rect) = default;
};

// 2D affine transform: p' = (a*x + c*y + tx, b*x + d*y + ty).
struct Affine2 {
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f, tx = 0.0f, ty = 0.0f;

    static Affine2 Identity() { return {}; }
    // Scale, then rotate by `degrees` counter-clockwise, then translate: the order a node applies.
    static Affine2 FromTRS(Vec2 translation, float degrees, Vec2 scale);
    Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Vec2 ApplyVector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    Affine2 operator*(const Affine2& rhs) const;   // this after rhs
    Affine2 Inverse() const;                       // identity-safe: a singular transform inverts to all zeros
    float Determinant() const { return a * d - b * c; }
    Vec2 Translation() const { return {tx, ty}; }
    float RotationDegrees() const;                 // angle of the transformed x axis
    Vec2 ScaleFactors() const;                     // lengths of the transformed axes (sign of y follows det)
};

}  // namespace engine
