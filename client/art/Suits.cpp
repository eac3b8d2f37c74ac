#include "client/art/Suits.h"

#include <cmath>
#include <utility>

namespace client::art {

namespace shape = engine::shape;

namespace {

// The tangent point on circle (c, r) of a line through the outside point p, on the side away from the y axis.
Vec2 OuterTangent(Vec2 p, Vec2 c, float r) {
    const Vec2 pc = c - p;
    const float d = pc.Length();
    const float base = std::atan2(pc.y, pc.x);
    const float spread = std::asin(std::min(r / d, 1.0f));
    const float along = std::sqrt(std::max(d * d - r * r, 0.0f));
    const Vec2 a{p.x + along * std::cos(base + spread), p.y + along * std::sin(base + spread)};
    const Vec2 b{p.x + along * std::cos(base - spread), p.y + along * std::sin(base - spread)};
    return std::abs(a.x) > std::abs(b.x) ? a : b;
}

// A heart pointing down (tip at +y) in the unit frame; `lobe_y` places the two round lobes.
Shape HeartBody(float lobe_y, float tip_y, float lobe_x, float radius) {
    const Vec2 tip{0.0f, tip_y};
    const Vec2 cl{-lobe_x, lobe_y}, cr{lobe_x, lobe_y};
    const Vec2 tl = OuterTangent(tip, cl, radius), tr = OuterTangent(tip, cr, radius);
    Shape body = shape::Polygon({tip, tr, cr, cl, tl});
    return shape::Union(shape::Union(std::move(body), shape::Circle(cl, radius)), shape::Circle(cr, radius));
}

Shape Flipped(Shape s) {
    return shape::Transformed(std::move(s), engine::Affine2{1.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f});
}

Shape Stem() {
    return shape::Polygon({{0.0f, 0.02f}, {0.05f, 0.28f}, {0.21f, 0.48f}, {-0.21f, 0.48f}, {-0.05f, 0.28f}});
}

Shape UnitShape(Suit suit) {
    switch (suit) {
        case Suit::Hearts: return HeartBody(-0.2f, 0.47f, 0.245f, 0.265f);
        case Suit::Diamonds:
            return shape::Polygon({{0.0f, -0.5f}, {0.2f, -0.24f}, {0.37f, 0.0f}, {0.2f, 0.24f}, {0.0f, 0.5f},
                                   {-0.2f, 0.24f}, {-0.37f, 0.0f}, {-0.2f, -0.24f}});
        case Suit::Clubs: {
            // Three round lobes with clear notches between them, so that the outline reads as a club.
            Shape s = shape::Union(shape::Circle({0.0f, -0.27f}, 0.23f), shape::Circle({-0.27f, 0.07f}, 0.23f));
            s = shape::Union(std::move(s), shape::Circle({0.27f, 0.07f}, 0.23f));
            s = shape::Union(std::move(s), shape::Circle({0.0f, -0.01f}, 0.09f));
            s = shape::Union(std::move(s), shape::Polygon({{-0.09f, -0.02f}, {0.09f, -0.02f}, {0.03f, 0.3f}, {-0.03f, 0.3f}}));
            return shape::Union(std::move(s), Stem());
        }
        case Suit::Spades: {
            // The spade's body is a heart turned over, lifted so that the stem fits below it.
            Shape body = Flipped(HeartBody(-0.1f, 0.56f, 0.245f, 0.255f));
            return shape::Union(std::move(body), Stem());
        }
    }
    return shape::Circle({0, 0}, 0.5f);
}

}  // namespace

Suit SuitOfLetter(char letter) {
    switch (letter) {
        case 'l': return Suit::Hearts;
        case 'c': return Suit::Diamonds;
        case 'f': return Suit::Clubs;
        default: return Suit::Spades;
    }
}

bool IsRed(Suit suit) { return suit == Suit::Hearts || suit == Suit::Diamonds; }

Color SuitColor(Suit suit) {
    switch (suit) {
        case Suit::Hearts: return Hex(0xD0172B);
        case Suit::Diamonds: return Hex(0xC9321A);
        case Suit::Clubs: return Hex(0x1D2330);
        case Suit::Spades: return Hex(0x10131A);
    }
    return Hex(0x000000);
}

Shape SuitShape(Suit suit, Vec2 centre, float size, bool upside_down) {
    return shape::Transformed(UnitShape(suit), engine::Affine2::FromTRS(centre, upside_down ? 180.0f : 0.0f,
                                                                         {size, size}));
}

}  // namespace client::art
