// The daily wheel's pieces: the wheel (twelve sectors, rim and studs; the amounts are text laid over it),
// its pointer and the spin hub.

#include <cmath>
#include <numbers>
#include <vector>

#include "client/art/ArtDrawers.h"

namespace client::art {

namespace shape = engine::shape;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// A point at `degrees` counter-clockwise from the top, on a canvas whose y runs down.
Vec2 Around(Vec2 m, float radius, float degrees) {
    const float a = degrees * kPi / 180.0f;
    return {m.x - radius * std::sin(a), m.y - radius * std::cos(a)};
}

Color Darker(Color c, float by) { return Color{c.r * (1.0f - by), c.g * (1.0f - by), c.b * (1.0f - by), c.a}; }

Picture Wheel(float scale) {
    Sheet s(400, 400, scale);
    Canvas c(s.bitmap);
    const Vec2 m{s.W() * 0.5f, s.H() * 0.5f};
    const float outer = s.u(198), inner = s.u(184);
    c.Fill(shape::Circle(m, outer), Paint::Linear({0, 0}, Hex(0xF8DC7A), {0, s.H()}, Hex(0x9A6414)));
    const Color colours[] = {Hex(0xC62E3A), Hex(0x1F6FB8), Hex(0x2C9A4B), Hex(0xE38B1B)};
    // Sector i is centred on i * 30 degrees: its edges lie 15 degrees either side.
    for (int i = 0; i < 12; ++i) {
        std::vector<Vec2> wedge{m};
        for (int step = 0; step <= 10; ++step) wedge.push_back(Around(m, inner, i * 30.0f - 15.0f + 3.0f * step));
        c.Fill(shape::Polygon(wedge), Paint::Radial(m, inner, colours[i % 4], Darker(colours[i % 4], 0.35f)));
        c.Fill(shape::Capsule(m, Around(m, inner, i * 30.0f - 15.0f), s.u(1.6f)), Hex(0xFFF3C4, 0.85f));
    }
    for (int i = 0; i < 24; ++i) c.Fill(shape::Circle(Around(m, (outer + inner) * 0.5f, i * 15.0f), s.u(3.2f)), Hex(0xFFFBEA));
    c.Fill(shape::Band(shape::Circle(m, outer - s.u(1)), s.u(2)), Hex(0x5A3A08, 0.8f));
    return s.Take();
}

Picture Pointer(float scale) {
    Sheet s(44, 52, scale);
    Canvas c(s.bitmap);
    const std::vector<Vec2> tip{{s.u(4), s.u(4)}, {s.W() - s.u(4), s.u(4)}, {s.W() * 0.5f, s.H() - s.u(3)}};
    c.Fill(shape::Polygon(tip), Paint::Linear({0, 0}, Hex(0xFFF1B0), {0, s.H()}, Hex(0xC98A1A)));
    c.Fill(shape::Band(shape::Polygon(tip), s.u(2)), Hex(0x6B430A));
    return s.Take();
}

Picture Hub(float scale) {
    Sheet s(112, 112, scale);
    Canvas c(s.bitmap);
    const Vec2 m{s.W() * 0.5f, s.H() * 0.5f};
    c.Fill(shape::Circle({m.x, m.y + s.u(3)}, s.u(54)), Hex(0x000000, 0.4f), s.u(4));
    c.Fill(shape::Circle(m, s.u(52)), Paint::Radial({m.x, m.y - s.u(18)}, s.u(70), Hex(0xFFF4C2), Hex(0xD99A22)));
    c.Fill(shape::Band(shape::Circle(m, s.u(50)), s.u(3)), Hex(0x8A5A10));
    return s.Take();
}

}  // namespace

void DrawEconomy(engine::Pictures& pictures, FontLibrary& fonts, float scale) {
    (void)fonts;
    pictures.AddDrawer("wheel", [=] { return Wheel(scale); });
    pictures.AddDrawer("wheel-pointer", [=] { return Pointer(scale); });
    pictures.AddDrawer("wheel-hub", [=] { return Hub(scale); });
}

}  // namespace client::art
