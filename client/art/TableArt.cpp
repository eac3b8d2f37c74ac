// The table's pieces: seat plate, glow, turn ring, dealer tag, bid bubble, chips, the spades-broken badge and
// the winner screen's effects. Pieces that are tinted at run time (the ring) are drawn white.

#include <cmath>
#include <numbers>
#include <string>

#include "client/art/ArtDrawers.h"
#include "client/art/Suits.h"

namespace client::art {

namespace shape = engine::shape;

namespace {

Vec2 Centre(const Sheet& s) { return {s.W() * 0.5f, s.H() * 0.5f}; }

Picture SeatFrame(float scale) {
    Sheet s(150, 150, scale);
    Canvas c(s.bitmap);
    const Vec2 m = Centre(s);
    // Layers are painted back to front. The soft shadow lies 3 units lower and is 2 units wider
    // than the plate, so it shows mainly below it.
    c.Fill(shape::Circle({m.x, m.y + s.u(3)}, s.u(68)), Hex(0x000000, 0.45f), s.u(6));
    // The gradient's centre sits 20 units above the plate's, so the top edge is 46 units from it
    // and the bottom edge 86: the plate looks lit from above.
    c.Fill(shape::Circle(m, s.u(66)), Paint::Radial({m.x, m.y - s.u(20)}, s.u(80), Hex(0x2F3A35), Hex(0x101614)));
    c.Fill(shape::Band(shape::Circle(m, s.u(64)), s.u(3.5f)),
           Paint::Linear({0, m.y - s.u(64)}, Hex(0xF6DA8A), {0, m.y + s.u(64)}, Hex(0x8E5F18)));
    return s.Take();
}

Picture SeatEmpty(float scale) {
    Sheet s(150, 150, scale);
    Canvas c(s.bitmap);
    const Vec2 m = Centre(s);
    c.Fill(shape::Circle(m, s.u(60)), Hex(0x000000, 0.25f));
    // A dashed rim: twenty short arcs.
    for (int i = 0; i < 20; ++i) {
        // Twenty steps of π/10 close the circle. Each dash covers 0.18 of the 0.314 radians in a
        // step and the rest is the gap. The dashes are straight, but so short that they leave the
        // circle by only about a quarter of a unit.
        const float a0 = i * std::numbers::pi_v<float> / 10.0f, a1 = a0 + 0.18f;
        const Vec2 p0{m.x + s.u(60) * std::cos(a0), m.y + s.u(60) * std::sin(a0)};
        const Vec2 p1{m.x + s.u(60) * std::cos(a1), m.y + s.u(60) * std::sin(a1)};
        c.Fill(shape::Capsule(p0, p1, s.u(1.8f)), Hex(0xFFFFFF, 0.6f));
    }
    // The two bars cross at the centre and form a plus sign with arms of 16 units.
    c.Fill(shape::Capsule({m.x - s.u(16), m.y}, {m.x + s.u(16), m.y}, s.u(3.5f)), Hex(0xFFFFFF, 0.7f));
    c.Fill(shape::Capsule({m.x, m.y - s.u(16)}, {m.x, m.y + s.u(16)}, s.u(3.5f)), Hex(0xFFFFFF, 0.7f));
    return s.Take();
}

Picture SeatGlow(float scale) {
    // Larger than the 150-unit seat plate, to make room for a glow that lies outside the plate's
    // 66-unit radius and fades outwards.
    Sheet s(170, 170, scale);
    Canvas c(s.bitmap);
    const Vec2 m = Centre(s);
    c.Fill(shape::Band(shape::Circle(m, s.u(72)), s.u(10)), Hex(0xFFE9A0, 0.85f), s.u(10));
    return s.Take();
}

Picture TurnRing(float scale) {
    Sheet s(160, 160, scale);
    Canvas c(s.bitmap);
    const Vec2 m = Centre(s);
    // Fully opaque white, so that a tint comes out as its own colour. The radius of 74 puts the
    // ring around the seat plate.
    c.Fill(shape::Band(shape::Circle(m, s.u(74)), s.u(9)), Hex(0xFFFFFF));
    return s.Take();
}

Picture DealerTag(FontLibrary& fonts, float scale) {
    Sheet s(40, 40, scale);
    Canvas c(s.bitmap);
    const Vec2 m = Centre(s);
    c.Fill(shape::Circle({m.x, m.y + s.u(1.5f)}, s.u(18)), Hex(0x000000, 0.4f), s.u(2));
    c.Fill(shape::Circle(m, s.u(18)), Paint::Linear({0, 0}, Hex(0xFFF4D0), {0, s.H()}, Hex(0xE2B44B)));
    c.Stroke(shape::Circle(m, s.u(16.5f)), s.u(1.5f), Hex(0x7A4E0E));
    DrawLabel(c, fonts, "D", s.u(22), {m.x, m.y}, Hex(0x5A3608));
    return s.Take();
}

Picture BidBubble(float scale) {
    Sheet s(150, 46, scale);
    Canvas c(s.bitmap);
    // Two units stay free on three sides for the outline and ten below for the tail: the body runs
    // from 2 to 36 and the tail's tip is at 45 of the 46 units.
    const Rect body{{s.u(2), s.u(2)}, {s.W() - s.u(2), s.H() - s.u(10)}};
    // Body and tail become one shape before painting. Filled separately, the translucent white
    // would be denser where they overlap, and the outline would cut across the tail's root. The
    // tail starts one unit inside the body so that no gap can open between them.
    Shape bubble = shape::Union(shape::Box(body, s.u(16)),
                                shape::Polygon({{s.W() * 0.5f - s.u(9), body.max.y - s.u(1)},
                                                {s.W() * 0.5f + s.u(9), body.max.y - s.u(1)},
                                                {s.W() * 0.5f, s.H() - s.u(1)}}));
    c.Fill(bubble, Hex(0xFFFFFF, 0.96f));
    c.Stroke(bubble, s.u(1.2f), Hex(0x9AA3A8));
    // The left and right borders are the 2-unit margin plus the 16-unit corner radius, so the
    // rounded corners lie wholly inside them. They are cut to whole pixels.
    return s.Take({.left = static_cast<int>(s.u(18)), .top = 0, .right = static_cast<int>(s.u(18)), .bottom = 0});
}

// A casino chip seen from above: coloured body, white edge inserts, an inner ring.
void PaintChip(Canvas& c, Vec2 m, float r, Color body) {
    // Every measure in this function is a fraction of r, so a chip keeps its look at any size. The
    // order matters: shadow, body, inserts, ring, then the centre disc on top.
    c.Fill(shape::Circle({m.x, m.y + r * 0.06f}, r), Hex(0x000000, 0.35f), r * 0.12f);
    // The light spot is up and to the left of the middle, which makes the flat disc look slightly
    // domed.
    c.Fill(shape::Circle(m, r), Paint::Radial({m.x - r * 0.3f, m.y - r * 0.4f}, r * 1.6f, Shade(body, 0.25f),
                                              Shade(body, -0.3f)));
    // Six inserts, 60 degrees apart. They begin at 0.78 r, which keeps them clear of the inner
    // ring at 0.6 r.
    for (int i = 0; i < 6; ++i) {
        const float a = i * std::numbers::pi_v<float> / 3.0f;
        const Vec2 d{std::cos(a), std::sin(a)};
        c.Fill(shape::Capsule({m.x + d.x * r * 0.78f, m.y + d.y * r * 0.78f}, {m.x + d.x * r * 0.93f, m.y + d.y * r * 0.93f},
                              r * 0.11f),
               Hex(0xFFFFFF, 0.95f));
    }
    c.Stroke(shape::Circle(m, r * 0.6f), r * 0.06f, Hex(0xFFFFFF, 0.8f));
    c.Fill(shape::Circle(m, r * 0.5f), Shade(body, 0.1f));
}

Picture Chip(float scale) {
    Sheet s(36, 36, scale);
    Canvas c(s.bitmap);
    PaintChip(c, Centre(s), s.u(16.5f), Hex(0xC8202E));
    return s.Take();
}

// Chips stacked as seen from the side and slightly above.
Picture ChipStack(float scale) {
    Sheet s(70, 60, scale);
    Canvas c(s.bitmap);
    const Color colours[] = {Hex(0x1E63C8), Hex(0xC8202E), Hex(0x1E8C4A), Hex(0xC8202E), Hex(0x1E63C8)};
    // Draws one column from the bottom chip up, so that each chip covers part of the top face of
    // the one below. Colours are taken from the start of the list for every column.
    auto column = [&](float cx, int count) {
        const float rx = s.u(15), ry = s.u(6), h = s.u(5);
        // The bottom ellipse reaches 6 units below this line, so starting 8 units above the
        // sheet's edge leaves 2 units free.
        float base = s.H() - s.u(8);
        for (int i = 0; i < count; ++i) {
            const Color body = colours[i % 5];
            // The side of a chip is its lower ellipse joined to a box of the chip's height; the
            // top face painted later hides the box's straight upper edge.
            c.Fill(shape::Union(shape::Ellipse({cx, base}, {rx, ry}),
                                shape::Box({{cx - rx, base - h}, {cx + rx, base}})),
                   Shade(body, -0.25f));
            // Five edge stripes at -12, -6, 0, 6 and 12 units from the column's middle. They are
            // painted before the top face, which covers their upper ends.
            for (int k = -2; k <= 2; ++k) {
                c.Fill(shape::Box({{cx + k * rx * 0.4f - s.u(1.6f), base - h + s.u(1)}, {cx + k * rx * 0.4f + s.u(1.6f), base + ry * 0.7f}}),
                       Hex(0xFFFFFF, 0.85f));
            }
            c.Fill(shape::Ellipse({cx, base - h}, {rx, ry}), Shade(body, 0.1f));
            c.Stroke(shape::Ellipse({cx, base - h}, {rx * 0.6f, ry * 0.6f}), s.u(0.8f), Hex(0xFFFFFF, 0.7f));
            // y grows downwards, so taking h away moves up by one chip. In the 60-unit sheet the
            // four chips of the first column have their top faces at 47, 42, 37 and 32.
            base -= h;
        }
    };
    column(s.u(22), 4);
    // Painted second, so it stands in front where the two columns overlap, between 33 and 37
    // units.
    column(s.u(48), 3);
    return s.Take();
}

Picture SpadesBroken(FontLibrary& fonts, float scale) {
    Sheet s(120, 120, scale);
    Canvas c(s.bitmap);
    const Vec2 m = Centre(s);
    c.Fill(shape::Circle({m.x, m.y + s.u(2)}, s.u(56)), Hex(0x000000, 0.45f), s.u(5));
    c.Fill(shape::Circle(m, s.u(55)), Paint::Radial({m.x, m.y - s.u(25)}, s.u(75), Hex(0x3B3F4A), Hex(0x111318)));
    c.Stroke(shape::Circle(m, s.u(52)), s.u(3), Hex(0xE8C15A));
    // The spade split by a jagged crack: both halves drawn with the crack cut out of them.
    Shape spade = SuitShape(Suit::Spades, {m.x, m.y - s.u(8)}, s.u(58));
    // Five points down the right side and five back up the left, 4 units apart at each bend. The
    // crack runs from 44 units above the centre to 24 below, while the spade reaches from about 40
    // above to 20 below, so it is cut right through; a larger or shifted spade needs a longer
    // crack.
    Shape crack = shape::Polygon({{m.x - s.u(2), m.y - s.u(44)}, {m.x + s.u(6), m.y - s.u(22)}, {m.x - s.u(5), m.y - s.u(8)},
                                  {m.x + s.u(5), m.y + s.u(8)}, {m.x - s.u(1), m.y + s.u(24)}, {m.x - s.u(5), m.y + s.u(24)},
                                  {m.x + s.u(1), m.y + s.u(8)}, {m.x - s.u(9), m.y - s.u(8)}, {m.x + s.u(2), m.y - s.u(22)},
                                  {m.x - s.u(6), m.y - s.u(44)}});
    // Cutting the crack out, rather than painting a line over the spade, lets the badge's own
    // shading show through it.
    c.Fill(shape::Subtract(std::move(spade), std::move(crack)),
           Paint::Linear({0, m.y - s.u(35)}, Hex(0xF4F1E6), {0, m.y + s.u(25)}, Hex(0xBFC3CC)));
    DrawFittedLabel(c, fonts, "BROKEN", s.u(16), s.u(80), {m.x, m.y + s.u(36)}, Hex(0xE8C15A));
    return s.Take();
}

Picture Coin(float scale) {
    Sheet s(40, 40, scale);
    Canvas c(s.bitmap);
    const Vec2 m = Centre(s);
    c.Fill(shape::Circle(m, s.u(18)), Paint::Linear({0, 0}, Hex(0xFFE27A), {0, s.H()}, Hex(0xC98A12)));
    c.Stroke(shape::Circle(m, s.u(14)), s.u(1.6f), Hex(0xA86E0C));
    c.Fill(Star(m, s.u(8), s.u(3.5f)), Hex(0xFFF3B8));
    return s.Take();
}

Picture Cracker(Color colour, float scale) {
    Sheet s(24, 24, scale);
    Canvas c(s.bitmap);
    c.Fill(Star(Centre(s), s.u(11), s.u(4.5f), 5, 15.0f), colour);
    // The inner star has the same number of points and the same turn as the outer one, so its tips
    // line up and it reads as a bright core.
    c.Fill(Star(Centre(s), s.u(5), s.u(2.0f), 5, 15.0f), Shade(colour, 0.6f));
    return s.Take();
}

Picture GoldenShower(float scale) {
    Sheet s(32, 32, scale);
    Canvas c(s.bitmap);
    const Vec2 m = Centre(s);
    // A soft, half-transparent disc serves as the halo; the star's points, at 14 units, reach
    // beyond its radius of 12.
    c.Fill(shape::Circle(m, s.u(12)), Hex(0xFFD75A, 0.55f), s.u(8));
    c.Fill(Star(m, s.u(14), s.u(3), 4), Hex(0xFFF2B0));
    return s.Take();
}

Picture ChipsIcon(float scale) {
    Sheet s(48, 48, scale);
    Canvas c(s.bitmap);
    PaintChip(c, {s.u(20), s.u(28)}, s.u(15), Hex(0x1E63C8));
    // Painted last, so the red chip and its shadow fall on the blue one.
    PaintChip(c, {s.u(30), s.u(19)}, s.u(15), Hex(0xC8202E));
    return s.Take();
}

}  // namespace

// Only registers the drawers; a picture is painted when its drawer is called. The scale is copied
// into each one, but the two that write text hold `fonts` by reference, so the library has to
// outlive every call of those drawers.
void DrawTablePieces(engine::Pictures& pictures, FontLibrary& fonts, float scale) {
    pictures.AddDrawer("seat-frame", [=] { return SeatFrame(scale); });
    pictures.AddDrawer("seat-empty", [=] { return SeatEmpty(scale); });
    pictures.AddDrawer("seat-glow", [=] { return SeatGlow(scale); });
    pictures.AddDrawer("turn-ring", [=] { return TurnRing(scale); });
    pictures.AddDrawer("dealer-tag", [=, &fonts] { return DealerTag(fonts, scale); });
    pictures.AddDrawer("bid-bubble", [=] { return BidBubble(scale); });
    pictures.AddDrawer("chip", [=] { return Chip(scale); });
    pictures.AddDrawer("chip-stack", [=] { return ChipStack(scale); });
    pictures.AddDrawer("spades-broken", [=, &fonts] { return SpadesBroken(fonts, scale); });
    pictures.AddDrawer("coin", [=] { return Coin(scale); });
    pictures.AddDrawer("cracker-yellow", [=] { return Cracker(Hex(0xFFD23F), scale); });
    pictures.AddDrawer("cracker-pink", [=] { return Cracker(Hex(0xFF5FA8), scale); });
    pictures.AddDrawer("golden-shower", [=] { return GoldenShower(scale); });
    pictures.AddDrawer("icon-chips", [=] { return ChipsIcon(scale); });
}

}  // namespace client::art
