// Avatars, the computer players' pictures and the gifts. Avatars are round (transparent corners) so that
// they sit in the round seat plate; each built-in avatar differs in background, skin, hair, shirt and extras.

#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "client/art/ArtDrawers.h"
#include "client/art/Suits.h"

namespace client::art {

namespace shape = engine::shape;

namespace {

// Side of the square sheet in design units, which s.u() scales to texels. The offsets in the
// painters assume it: with 110 units the middle lies 55 from each edge, so changing this number
// alone would resize the disc but leave faces and shoulders at their old size.
constexpr float kAvatar = 110.0f;

struct Look {
    Color background;
    Color skin;
    Color hair;
    Color shirt;
    // LookOf yields 0 to 5 here. PaintPerson reads the value twice, since long hair needs one
    // piece behind the head and one in front.
    int hair_style;    // 0 short, 1 long, 2 bun, 3 spiky, 4 bald, 5 curly
    bool glasses;
    bool beard;
};

// Picks every trait from the index by remainders, so an avatar looks the same each time it is
// drawn. Index 3 gives background 3, skin 10 % 4 = 2, hair 23 % 5 = 3, shirt 18 % 6 = 0, spiky
// hair (15 % 6 = 3) and glasses. The index must not be negative, because a negative remainder
// would fall outside the arrays.
Look LookOf(int index) {
    static const std::array<Color, 8> kBackgrounds{Hex(0x3B82C4), Hex(0xC4533B), Hex(0x3BAA6E), Hex(0x8E5BC4),
                                                   Hex(0xC49A3B), Hex(0x3BB5C4), Hex(0xC43B7E), Hex(0x5C6B7A)};
    static const std::array<Color, 4> kSkins{Hex(0xF2D2B6), Hex(0xDDB08A), Hex(0xB07D56), Hex(0x7A5236)};
    static const std::array<Color, 5> kHair{Hex(0x2A1B12), Hex(0x6B4226), Hex(0xC99A4B), Hex(0x1A1A1A), Hex(0x9A3B22)};
    static const std::array<Color, 6> kShirts{Hex(0xF2F2F2), Hex(0x263B5E), Hex(0xB83A3A), Hex(0x2F7D4B),
                                              Hex(0xE0A82E), Hex(0x5A3F8C)};
    // Background and shirt repeat together only after 24 indexes, the common period of 8 and 6, so
    // avatars 0 to 23 all differ in that pair. Each multiplier shares no factor with the size of
    // its list, so every entry gets used. Changing a list's length can break both properties, and
    // it also repaints existing avatars. Among those 24, glasses fall on 3, 8, 13, 18 and 23 and
    // beards on 4, 11 and 18, so only 18 has both.
    return {kBackgrounds[index % 8],
            kSkins[(index * 3 + 1) % 4],
            kHair[(index * 7 + 2) % 5],
            kShirts[(index * 5 + 3) % 6],
            (index * 5) % 6,
            index % 5 == 3,
            index % 7 == 4};
}

// Paints from back to front: disc, shirt, neck, head, hair, face, extras. Later shapes hide the
// joins of earlier ones, so the order of the calls is part of the drawing. Offsets are in design
// units from the middle or from the head centre, with y growing downwards.
void PaintPerson(Canvas& c, const Sheet& s, const Look& look) {
    const Vec2 m{s.W() * 0.5f, s.H() * 0.5f};
    // The one-unit inset keeps room inside the sheet for the white rim that is stroked along this
    // same edge.
    const float R = s.W() * 0.5f - s.u(1);
    const Shape disc = shape::Circle(m, R);
    // The glow sits half a radius above the middle. The bottom of the disc is then 1.5 R away from
    // it, close to the gradient's end at 1.6 R, so the lower edge gets nearly the full dark shade.
    c.Fill(disc, Paint::Radial({m.x, m.y - R * 0.5f}, R * 1.6f, Shade(look.background, 0.3f),
                               Shade(look.background, -0.3f)));
    // The shirt ellipse reaches 52 + 34 = 86 units below the middle, far past the disc's 54. The
    // clip cuts it to the round edge and keeps the corners transparent.
    c.SetClip(disc);
    const Vec2 head{m.x, m.y - s.u(8)};
    const float hr = s.u(23);
    // Shoulders and shirt.
    c.Fill(shape::Ellipse({m.x, m.y + s.u(52)}, {s.u(44), s.u(34)}), look.shirt);
    // A skin-coloured triangle over the shirt makes the open collar; the neck box below then runs
    // down into it.
    c.Fill(shape::Polygon({{m.x - s.u(9), m.y + s.u(19)}, {m.x + s.u(9), m.y + s.u(19)}, {m.x, m.y + s.u(30)}}),
           look.skin);
    // The back part of long hair goes on after the shirt but before neck and head, so it lies over
    // the shoulders and behind the face. Its front part comes from the switch below.
    if (look.hair_style == 1) c.Fill(shape::Box({{head.x - hr - s.u(3), head.y - s.u(4)}, {head.x + hr + s.u(3), head.y + s.u(34)}}, s.u(12)), look.hair);
    // The neck runs from 4 to 24 units below the middle. The head covers its top end, and its
    // slightly darker tone separates it from the chin.
    c.Fill(shape::Box({{m.x - s.u(7), head.y + s.u(12)}, {m.x + s.u(7), m.y + s.u(24)}}, s.u(3)), Shade(look.skin, -0.08f));
    c.Fill(shape::Ellipse(head, {hr, hr * 1.12f}), look.skin);
    c.Fill(shape::Circle({head.x - hr, head.y + s.u(2)}, s.u(4.5f)), Shade(look.skin, -0.06f));
    c.Fill(shape::Circle({head.x + hr, head.y + s.u(2)}, s.u(4.5f)), Shade(look.skin, -0.06f));
    switch (look.hair_style) {
        // Short and long hair share this cap. The box ends at the ellipse's own centre line, 6
        // units above the head centre, so only the upper half remains and the hairline stays clear
        // of the eyes.
        case 0:
        case 1:
            c.Fill(shape::Intersect(shape::Ellipse({head.x, head.y - s.u(6)}, {hr + s.u(2), hr}),
                                    shape::Box({{head.x - hr - s.u(4), head.y - hr - s.u(8)}, {head.x + hr + s.u(4), head.y - s.u(6)}})),
                   look.hair);
            break;
        case 2:
            // The bun reaches down to 19 units above the head centre while the cap's top is at 28,
            // so the two overlap and read as one mass.
            c.Fill(shape::Circle({head.x, head.y - hr - s.u(6)}, s.u(10)), look.hair);
            c.Fill(shape::Intersect(shape::Ellipse({head.x, head.y - s.u(5)}, {hr + s.u(1), hr}),
                                    shape::Box({{head.x - hr - s.u(4), head.y - hr - s.u(8)}, {head.x + hr + s.u(4), head.y - s.u(8)}})),
                   look.hair);
            break;
        case 3:
            // Five spikes stand 8 units apart on bases 14 wide, so neighbours overlap without
            // gaps. The tip shifts by 1.5 units times i, which leaves the middle spike upright and
            // leans the outer ones outwards by up to 3 units.
            for (int i = -2; i <= 2; ++i) {
                const float x = head.x + i * s.u(8);
                c.Fill(shape::Polygon({{x - s.u(7), head.y - s.u(12)}, {x + s.u(1.5f) * i, head.y - hr - s.u(14)},
                                       {x + s.u(7), head.y - s.u(12)}}),
                       look.hair);
            }
            // This band covers the lower ends of the spikes and fills the hair across the full
            // width of the head.
            c.Fill(shape::Box({{head.x - hr, head.y - hr + s.u(2)}, {head.x + hr, head.y - s.u(10)}}, s.u(8)), look.hair);
            break;
        // Bald needs its own empty case, as it would otherwise reach the default and get curls.
        case 4: break;
        default:
            for (int i = 0; i < 7; ++i) {
                // The angles run from 0.95 pi to 2.06 pi. With y pointing down that is an arc from
                // just below the left side, over the top, to just below the right side.
                // Neighbouring curls are about 12.7 units apart and 16 wide, so they join into one
                // outline.
                const float a = std::numbers::pi_v<float> * (0.95f + i * 0.185f);
                c.Fill(shape::Circle({head.x + std::cos(a) * hr * 0.95f, head.y - s.u(4) + std::sin(a) * hr * 0.95f},
                                     s.u(8)),
                       look.hair);
            }
            break;
    }
    const Color ink = Hex(0x20242C);
    c.Fill(shape::Circle({head.x - s.u(8), head.y + s.u(1)}, s.u(2.6f)), ink);
    c.Fill(shape::Circle({head.x + s.u(8), head.y + s.u(1)}, s.u(2.6f)), ink);
    // The smile is the bottom of a ring: the box starts 4 units below the ring's centre and cuts
    // away everything above.
    c.Fill(shape::Intersect(shape::Band(shape::Circle({head.x, head.y + s.u(6)}, s.u(9)), s.u(2.2f)),
                            shape::Box({{head.x - s.u(10), head.y + s.u(10)}, {head.x + s.u(10), head.y + s.u(17)}})),
           Hex(0x8A3B3B));
    if (look.glasses) {
        // Each lens is centred on an eye with a radius of 6. With the eyes 8 units from the
        // middle, the inner edges lie at 2 units on either side, which is where the bridge below
        // starts and ends.
        c.Stroke(shape::Circle({head.x - s.u(8), head.y + s.u(1)}, s.u(6)), s.u(1.6f), ink);
        c.Stroke(shape::Circle({head.x + s.u(8), head.y + s.u(1)}, s.u(6)), s.u(1.6f), ink);
        c.Fill(shape::Capsule({head.x - s.u(2), head.y}, {head.x + s.u(2), head.y}, s.u(0.8f)), ink);
    }
    if (look.beard) {
        // Only the part of the ellipse from 9 units below the head centre is kept. That clears the
        // glasses, whose lower edge is near 8, but it covers the mouth.
        c.Fill(shape::Intersect(shape::Ellipse({head.x, head.y + s.u(8)}, {hr, hr * 0.9f}),
                                shape::Box({{head.x - hr, head.y + s.u(9)}, {head.x + hr, head.y + hr + s.u(6)}})),
               look.hair);
        // Repeats the mouth's shape on top of the beard, in a lighter hair tone so that it shows.
        // If the mouth above moves, this copy has to move with it.
        c.Fill(shape::Intersect(shape::Band(shape::Circle({head.x, head.y + s.u(6)}, s.u(9)), s.u(2.2f)),
                                shape::Box({{head.x - s.u(10), head.y + s.u(10)}, {head.x + s.u(10), head.y + s.u(17)}})),
               Shade(look.hair, 0.3f));
    }
    // The clip must go before the rim is stroked, or the outer half of the line would be cut off
    // at the disc's edge.
    c.SetClip(std::nullopt);
    c.Stroke(disc, s.u(2), Hex(0xFFFFFF, 0.85f));
}

Picture Avatar(int index, float scale) {
    Sheet s(kAvatar, kAvatar, scale);
    Canvas c(s.bitmap);
    PaintPerson(c, s, LookOf(index));
    return s.Take();
}

// A plain grey figure on the same disc and rim as the other avatars, so it fills a seat in the
// same way.
Picture DefaultAvatar(float scale) {
    Sheet s(kAvatar, kAvatar, scale);
    Canvas c(s.bitmap);
    const Vec2 m{s.W() * 0.5f, s.H() * 0.5f};
    const Shape disc = shape::Circle(m, s.W() * 0.5f - s.u(1));
    c.Fill(disc, Paint::Linear({0, 0}, Hex(0x9AA5B1), {0, s.H()}, Hex(0x5F6B78)));
    c.SetClip(disc);
    c.Fill(shape::Circle({m.x, m.y - s.u(10)}, s.u(22)), Hex(0xE4E8EC));
    // The shoulders start at 16 units and the head circle ends at 12, leaving a 4-unit gap of
    // background in place of a neck. The clip trims the lower part of this ellipse.
    c.Fill(shape::Ellipse({m.x, m.y + s.u(50)}, {s.u(42), s.u(34)}), Hex(0xE4E8EC));
    c.SetClip(std::nullopt);
    c.Stroke(disc, s.u(2), Hex(0xFFFFFF, 0.85f));
    return s.Take();
}

// A friendly robot head; the seat handed to the computer shows it on a screen instead of a plain background.
Picture Robot(float scale, bool on_screen) {
    Sheet s(kAvatar, kAvatar, scale);
    Canvas c(s.bitmap);
    const Vec2 m{s.W() * 0.5f, s.H() * 0.5f};
    const Shape disc = shape::Circle(m, s.W() * 0.5f - s.u(1));
    // The flag selects the backdrop here and a completely different figure below; only the disc,
    // clip and rim are shared.
    c.Fill(disc, on_screen ? Paint::Linear({0, 0}, Hex(0x1E2A3A), {0, s.H()}, Hex(0x0C121B))
                           : Paint::Linear({0, 0}, Hex(0x4FB3C9), {0, s.H()}, Hex(0x1F6F86)));
    c.SetClip(disc);
    const Color metal_top = Hex(0xE6EBF0), metal_bottom = Hex(0x9AA7B4);
    if (on_screen) {
        c.Fill(shape::Box({{m.x - s.u(36), m.y - s.u(30)}, {m.x + s.u(36), m.y + s.u(22)}}, s.u(6)), Hex(0x3A4656));
        // The glass is inset by 5 units on each side, and what remains of the box beneath it forms
        // the monitor's frame.
        c.Fill(shape::Box({{m.x - s.u(31), m.y - s.u(25)}, {m.x + s.u(31), m.y + s.u(17)}}, s.u(4)), Hex(0x0F3B2A));
        c.Fill(shape::Box({{m.x - s.u(6), m.y + s.u(22)}, {m.x + s.u(6), m.y + s.u(34)}}), Hex(0x3A4656));
        // The foot starts at 33 units, one above the end of the stand at 34, so no seam shows
        // between them.
        c.Fill(shape::Box({{m.x - s.u(22), m.y + s.u(33)}, {m.x + s.u(22), m.y + s.u(39)}}, s.u(3)), Hex(0x3A4656));
        c.Fill(shape::Circle({m.x - s.u(12), m.y - s.u(8)}, s.u(5)), Hex(0x5CFFB0));
        c.Fill(shape::Circle({m.x + s.u(12), m.y - s.u(8)}, s.u(5)), Hex(0x5CFFB0));
        c.Fill(shape::Intersect(shape::Band(shape::Circle({m.x, m.y - s.u(4)}, s.u(12)), s.u(2.5f)),
                                shape::Box({{m.x - s.u(14), m.y + s.u(2)}, {m.x + s.u(14), m.y + s.u(12)}})),
               Hex(0x5CFFB0));
    } else {
        c.Fill(shape::Capsule({m.x, m.y - s.u(34)}, {m.x, m.y - s.u(24)}, s.u(2)), Hex(0x5D6B78));
        // Drawn after the antenna's rod so that the ball hides the rod's upper end.
        c.Fill(shape::Circle({m.x, m.y - s.u(37)}, s.u(5)), Hex(0xFF5F5F));
        c.Fill(shape::Box({{m.x - s.u(28), m.y - s.u(24)}, {m.x + s.u(28), m.y + s.u(20)}}, s.u(10)),
               Paint::Linear({0, m.y - s.u(24)}, metal_top, {0, m.y + s.u(20)}, metal_bottom));
        // The ear plates reach one unit into the head, whose sides are at 28, so they look
        // attached.
        c.Fill(shape::Box({{m.x - s.u(33), m.y - s.u(8)}, {m.x - s.u(27), m.y + s.u(6)}}, s.u(2)), Hex(0x7B8896));
        c.Fill(shape::Box({{m.x + s.u(27), m.y - s.u(8)}, {m.x + s.u(33), m.y + s.u(6)}}, s.u(2)), Hex(0x7B8896));
        c.Fill(shape::Box({{m.x - s.u(22), m.y - s.u(16)}, {m.x + s.u(22), m.y + s.u(2)}}, s.u(6)), Hex(0x1C2530));
        c.Fill(shape::Circle({m.x - s.u(10), m.y - s.u(7)}, s.u(4.5f)), Hex(0x6BE4FF));
        c.Fill(shape::Circle({m.x + s.u(10), m.y - s.u(7)}, s.u(4.5f)), Hex(0x6BE4FF));
        // Five bars, each 3 units wide and set 6 apart, leave gaps of the same width and form the
        // mouth grille.
        for (int i = -2; i <= 2; ++i) {
            c.Fill(shape::Box({{m.x + i * s.u(6) - s.u(1.5f), m.y + s.u(8)}, {m.x + i * s.u(6) + s.u(1.5f), m.y + s.u(15)}}),
                   Hex(0x5D6B78));
        }
        // The body runs to 60 units below the middle, past the sheet itself, and the clip gives it
        // the disc's curve.
        c.Fill(shape::Box({{m.x - s.u(24), m.y + s.u(24)}, {m.x + s.u(24), m.y + s.u(60)}}, s.u(10)),
               Paint::Linear({0, m.y + s.u(24)}, metal_top, {0, m.y + s.u(60)}, metal_bottom));
    }
    c.SetClip(std::nullopt);
    c.Stroke(disc, s.u(2), Hex(0xFFFFFF, 0.85f));
    return s.Take();
}

// Gifts, by index into the gift list: rose, cake, coffee, drink, heart, star, gem, trophy, crown, balloon.
Picture Gift(int index, float scale) {
    Sheet s(44, 44, scale);
    Canvas c(s.bitmap);
    const Vec2 m{s.W() * 0.5f, s.H() * 0.5f};
    const Color gold = Hex(0xF2C14E);
    // The remainder keeps larger indexes drawable: 12 gives the same picture as 2. The case
    // numbers are tied to the order of the gift list, so reordering one means reordering the
    // other. There is no clip here, so each shape has to fit within 22 units of the middle.
    switch (index % 10) {
        case 0:
            // The stem begins at the middle and the bloom, drawn later, covers its upper 5 units.
            c.Fill(shape::Capsule({m.x, m.y}, {m.x - s.u(2), m.y + s.u(19)}, s.u(1.5f)), Hex(0x2F8A3A));
            c.Fill(shape::Ellipse({m.x - s.u(6), m.y + s.u(9)}, {s.u(5), s.u(2.5f)}), Hex(0x2F8A3A));
            c.Fill(shape::Circle({m.x, m.y - s.u(6)}, s.u(11)), Hex(0xD8243A));
            c.Stroke(shape::Circle({m.x + s.u(1), m.y - s.u(7)}, s.u(5)), s.u(1.5f), Hex(0x8E1023));
            break;
        case 1:
            c.Fill(shape::Box({{m.x - s.u(16), m.y - s.u(2)}, {m.x + s.u(16), m.y + s.u(16)}}, s.u(3)), Hex(0xF5D0E0));
            // The icing overlaps the top of the cake, which hides the cake's own rounded upper
            // corners.
            c.Fill(shape::Box({{m.x - s.u(16), m.y - s.u(4)}, {m.x + s.u(16), m.y + s.u(3)}}, s.u(3)), Hex(0xFFFFFF));
            c.Fill(shape::Box({{m.x - s.u(1.5f), m.y - s.u(16)}, {m.x + s.u(1.5f), m.y - s.u(4)}}), Hex(0x7AB8F5));
            c.Fill(shape::Ellipse({m.x, m.y - s.u(18)}, {s.u(2.5f), s.u(4)}), Hex(0xFFB020));
            break;
        case 2:
            c.Fill(shape::Box({{m.x - s.u(13), m.y - s.u(8)}, {m.x + s.u(9), m.y + s.u(15)}}, s.u(4)), Hex(0xFFFFFF));
            // The handle is a full ring in the mug's white. Its left side merges with the mug, so
            // only the loop outside stays visible.
            c.Stroke(shape::Circle({m.x + s.u(11), m.y + s.u(2)}, s.u(5)), s.u(3), Hex(0xFFFFFF));
            c.Fill(shape::Ellipse({m.x - s.u(2), m.y - s.u(7)}, {s.u(10), s.u(2.5f)}), Hex(0x6B3B1E));
            // Two wisps of steam, each leaning 2 units to the right as it rises.
            for (float dx : {-6.0f, 2.0f})
                c.Fill(shape::Capsule({m.x + s.u(dx), m.y - s.u(12)}, {m.x + s.u(dx + 2), m.y - s.u(19)}, s.u(1.2f)),
                       Hex(0xFFFFFF, 0.7f));
            break;
        case 3:
            c.Fill(shape::Polygon({{m.x - s.u(12), m.y - s.u(14)}, {m.x + s.u(12), m.y - s.u(14)}, {m.x + s.u(1.5f), m.y + s.u(2)},
                                   {m.x - s.u(1.5f), m.y + s.u(2)}}),
                   Hex(0xE9F3FF, 0.9f));
            // The drink is a smaller triangle inside the bowl, leaving a margin of glass around
            // it.
            c.Fill(shape::Polygon({{m.x - s.u(9), m.y - s.u(11)}, {m.x + s.u(9), m.y - s.u(11)}, {m.x, m.y - s.u(1)}}), Hex(0xE8463A));
            c.Fill(shape::Box({{m.x - s.u(1.5f), m.y + s.u(1)}, {m.x + s.u(1.5f), m.y + s.u(15)}}), Hex(0xE9F3FF, 0.9f));
            c.Fill(shape::Ellipse({m.x, m.y + s.u(16)}, {s.u(9), s.u(2.5f)}), Hex(0xE9F3FF, 0.9f));
            break;
        case 4: c.Fill(SuitShape(Suit::Hearts, m, s.u(36)), Hex(0xFF3B5C)); break;
        case 5: c.Fill(Star(m, s.u(19), s.u(8)), gold); break;
        case 6:
            c.Fill(shape::Polygon({{m.x - s.u(17), m.y - s.u(5)}, {m.x - s.u(9), m.y - s.u(14)}, {m.x + s.u(9), m.y - s.u(14)},
                                   {m.x + s.u(17), m.y - s.u(5)}, {m.x, m.y + s.u(17)}}),
                   Paint::Linear({0, m.y - s.u(14)}, Hex(0xA8F0FF), {0, m.y + s.u(17)}, Hex(0x2E9BD6)));
            // With just two points the outline is a single line, marking the gem's widest level
            // where the upper facets meet the lower ones.
            c.Stroke(shape::Polygon({{m.x - s.u(17), m.y - s.u(5)}, {m.x + s.u(17), m.y - s.u(5)}}), s.u(1), Hex(0xFFFFFF, 0.8f));
            break;
        case 7:
            // The box keeps the lower half of the circle as the cup's round bottom. The next box
            // has the same 24-unit width and overlaps it by one unit, giving the cup straight
            // sides without a seam.
            c.Fill(shape::Intersect(shape::Circle({m.x, m.y - s.u(8)}, s.u(12)),
                                    shape::Box({{m.x - s.u(13), m.y - s.u(8)}, {m.x + s.u(13), m.y + s.u(5)}})),
                   gold);
            c.Fill(shape::Box({{m.x - s.u(12), m.y - s.u(14)}, {m.x + s.u(12), m.y - s.u(7)}}), gold);
            c.Stroke(shape::Circle({m.x - s.u(13), m.y - s.u(7)}, s.u(5)), s.u(2), gold);
            c.Stroke(shape::Circle({m.x + s.u(13), m.y - s.u(7)}, s.u(5)), s.u(2), gold);
            c.Fill(shape::Box({{m.x - s.u(2.5f), m.y + s.u(3)}, {m.x + s.u(2.5f), m.y + s.u(11)}}), gold);
            c.Fill(shape::Box({{m.x - s.u(9), m.y + s.u(11)}, {m.x + s.u(9), m.y + s.u(17)}}, s.u(2)), Hex(0x8A5A2B));
            break;
        case 8:
            c.Fill(shape::Polygon({{m.x - s.u(17), m.y + s.u(12)}, {m.x - s.u(19), m.y - s.u(10)}, {m.x - s.u(8), m.y},
                                   {m.x, m.y - s.u(15)}, {m.x + s.u(8), m.y}, {m.x + s.u(19), m.y - s.u(10)},
                                   {m.x + s.u(17), m.y + s.u(12)}}),
                   gold);
            c.Fill(shape::Circle({m.x, m.y + s.u(5)}, s.u(3)), Hex(0xD8243A));
            break;
        default:
            // The string goes first so that the balloon covers its upper end.
            c.Fill(shape::Capsule({m.x, m.y + s.u(6)}, {m.x + s.u(3), m.y + s.u(20)}, s.u(0.8f)), Hex(0xFFFFFF, 0.8f));
            c.Fill(shape::Ellipse({m.x, m.y - s.u(5)}, {s.u(13), s.u(15)}),
                   Paint::Radial({m.x - s.u(5), m.y - s.u(11)}, s.u(22), Hex(0xFF9AB8), Hex(0xD8245A)));
            break;
    }
    return s.Take();
}

}  // namespace

void DrawPeople(engine::Pictures& pictures, FontLibrary& fonts, float scale) {
    (void)fonts;
    // Each drawer holds its own copies of i and scale, so it stays valid after the loop and this
    // function have ended. The count of 24 matches the period of background and shirt in LookOf;
    // further avatars would start repeating that pair.
    for (int i = 0; i < 24; ++i) pictures.AddDrawer("avatar-" + std::to_string(i), [=] { return Avatar(i, scale); });
    pictures.AddDrawer("avatar-default", [=] { return DefaultAvatar(scale); });
    pictures.AddDrawer("robot", [=] { return Robot(scale, false); });
    pictures.AddDrawer("computer", [=] { return Robot(scale, true); });
    // One name for each case in Gift. A higher count would register repeats until the switch gains
    // new cases.
    for (int i = 0; i < 10; ++i) pictures.AddDrawer("gift-" + std::to_string(i), [=] { return Gift(i, scale); });
}

}  // namespace client::art
