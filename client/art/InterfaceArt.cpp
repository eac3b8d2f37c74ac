// Panels, buttons and small interface marks, and the full-screen backgrounds. Panels and buttons are nine-slice
// pictures: the screens stretch them to many sizes and the rounded corners keep their shape.
//
// Several pictures are tinted by the screens, which choose their colour: "button" and "icon-close" (coloured
// buttons with white labels in the lobby, plain ones with black labels at the table), and the login, splash
// and lobby backgrounds (dark greens). Those are drawn light and neutral, carrying only shading and pattern,
// so that the tint gives them their colour. Pictures shown untinted carry their own colours.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include "client/art/ArtDrawers.h"
#include "client/art/Suits.h"

namespace client::art {

namespace shape = engine::shape;

namespace {

engine::SliceBorders Borders(float texels) {
    const int b = static_cast<int>(std::lround(texels));
    return {b, b, b, b};
}

Picture Panel(Color top, Color bottom, Color rim, float scale) {
    Sheet s(160, 160, scale);
    Canvas c(s.bitmap);
    const Rect outer{{s.u(2), s.u(2)}, {s.W() - s.u(2), s.H() - s.u(2)}};
    c.Fill(shape::Box(outer, s.u(22)), Paint::Linear({0, 0}, top, {0, s.H()}, bottom));
    c.Stroke(shape::Box({{s.u(4), s.u(4)}, {s.W() - s.u(4), s.H() - s.u(4)}}, s.u(20)), s.u(3), rim);
    c.Stroke(shape::Box({{s.u(9), s.u(9)}, {s.W() - s.u(9), s.H() - s.u(9)}}, s.u(15)), s.u(1), Hex(0xFFFFFF, 0.12f));
    return s.Take(Borders(s.u(36)));
}

Picture ButtonFace(Color colour, float scale) {
    Sheet s(120, 60, scale);
    Canvas c(s.bitmap);
    const Rect face{{s.u(2), s.u(2)}, {s.W() - s.u(2), s.H() - s.u(4)}};
    c.Fill(shape::Box({{face.min.x, face.min.y + s.u(3)}, {face.max.x, face.max.y + s.u(2)}}, s.u(16)),
           Shade(colour, -0.45f));
    c.Fill(shape::Box(face, s.u(16)), Paint::Linear({0, face.min.y}, Shade(colour, 0.22f), {0, face.max.y},
                                                    Shade(colour, -0.12f)));
    // Gloss on the upper half.
    c.Fill(shape::Box({{face.min.x + s.u(5), face.min.y + s.u(3)}, {face.max.x - s.u(5), face.Center().y}}, s.u(12)),
           Hex(0xFFFFFF, 0.16f));
    c.Stroke(shape::Box(face, s.u(16)), s.u(1.4f), Shade(colour, -0.4f));
    return s.Take(Borders(s.u(20)));
}

// The tint-ready face: near white at the top to light grey at the bottom, a grey rim and a gloss.
Picture NeutralButton(float scale) {
    Sheet s(120, 60, scale);
    Canvas c(s.bitmap);
    const Rect face{{s.u(2), s.u(2)}, {s.W() - s.u(2), s.H() - s.u(4)}};
    c.Fill(shape::Box({{face.min.x, face.min.y + s.u(3)}, {face.max.x, face.max.y + s.u(2)}}, s.u(16)), Hex(0x737373));
    c.Fill(shape::Box(face, s.u(16)), Paint::Linear({0, face.min.y}, Hex(0xFFFFFF), {0, face.max.y}, Hex(0xD0D0D0)));
    c.Fill(shape::Box({{face.min.x + s.u(5), face.min.y + s.u(3)}, {face.max.x - s.u(5), face.Center().y}}, s.u(12)),
           Hex(0xFFFFFF, 0.35f));
    c.Stroke(shape::Box(face, s.u(16)), s.u(1.4f), Hex(0x929292));
    return s.Take(Borders(s.u(20)));
}

Picture NeutralRound(float scale) {
    Sheet s(64, 64, scale);
    Canvas c(s.bitmap);
    const Vec2 m{s.W() * 0.5f, s.H() * 0.5f};
    c.Fill(shape::Circle({m.x, m.y + s.u(2)}, s.u(29)), Hex(0x000000, 0.35f), s.u(3));
    c.Fill(shape::Circle(m, s.u(29)), Paint::Linear({0, 0}, Hex(0xFFFFFF), {0, s.H()}, Hex(0xCCCCCC)));
    c.Stroke(shape::Circle(m, s.u(28)), s.u(1.5f), Hex(0x929292));
    return s.Take();
}

// A bright frame around the chosen tab; its middle stays clear.
Picture TabSelected(float scale) {
    Sheet s(120, 60, scale);
    Canvas c(s.bitmap);
    const Rect r{{s.u(2), s.u(2)}, {s.W() - s.u(2), s.H() - s.u(2)}};
    c.Fill(shape::Band(shape::Box(r, s.u(16)), s.u(6)), Hex(0xFFE08A, 0.55f), s.u(5));
    c.Stroke(shape::Box(r, s.u(16)), s.u(2.5f), Hex(0xFFF2C4));
    return s.Take(Borders(s.u(22)));
}

// A dark row or slot behind light text, with a thin gold edge.
Picture DarkTile(float width, float height, float radius, float scale) {
    Sheet s(width, height, scale);
    Canvas c(s.bitmap);
    const Rect r{{s.u(1), s.u(1)}, {s.W() - s.u(1), s.H() - s.u(1)}};
    c.Fill(shape::Box(r, s.u(radius)), Paint::Linear({0, 0}, Hex(0x1B2438, 0.92f), {0, s.H()}, Hex(0x0E1422, 0.92f)));
    c.Stroke(shape::Box({{s.u(2), s.u(2)}, {s.W() - s.u(2), s.H() - s.u(2)}}, s.u(radius - 1)), s.u(1.2f),
             Hex(0xD9B45A, 0.8f));
    return s.Take(Borders(s.u(radius + 4)));
}

// The platform's toast: a dark, slightly see-through strip with fully rounded ends.
Picture ToastStrip(float scale) {
    Sheet s(96, 52, scale);
    Canvas c(s.bitmap);
    const Rect r{{s.u(1), s.u(1)}, {s.W() - s.u(1), s.H() - s.u(1)}};
    c.Fill(shape::Box(r, s.u(24)), Hex(0x303030, 0.9f));
    return s.Take(Borders(s.u(25)));
}

// A team's badge: a white disc with a dark rim, tinted with the team's colour where it is used.
Picture TeamBadge(float scale) {
    Sheet s(32, 32, scale);
    Canvas c(s.bitmap);
    const Vec2 m{s.W() * 0.5f, s.H() * 0.5f};
    c.Fill(shape::Circle(m, s.u(15)), Hex(0x1A1A1A));
    c.Fill(shape::Circle(m, s.u(12)), Hex(0xFFFFFF));
    return s.Take();
}

// A speech bubble: a light rounded box drawn at its most common size and stretched whole, so that no
// slice seam shows at small heights.
Picture ChatBubble(float scale) {
    Sheet s(200, 65, scale);
    Canvas c(s.bitmap);
    const Rect r{{s.u(1), s.u(1)}, {s.W() - s.u(1), s.H() - s.u(1)}};
    c.Fill(shape::Box(r, s.u(12)), Paint::Linear({0, 0}, Hex(0xFBF8EF), {0, s.H()}, Hex(0xF1EBDC)));
    c.Stroke(shape::Box({{s.u(2), s.u(2)}, {s.W() - s.u(2), s.H() - s.u(2)}}, s.u(11)), s.u(1.5f), Hex(0xB58B3A));
    return s.Take();
}

Picture RoundButton(Color colour, float scale) {
    Sheet s(64, 64, scale);
    Canvas c(s.bitmap);
    const Vec2 m{s.W() * 0.5f, s.H() * 0.5f};
    c.Fill(shape::Circle({m.x, m.y + s.u(2)}, s.u(29)), Hex(0x000000, 0.4f), s.u(3));
    c.Fill(shape::Circle(m, s.u(29)), Paint::Linear({0, 0}, Shade(colour, 0.25f), {0, s.H()}, Shade(colour, -0.2f)));
    c.Stroke(shape::Circle(m, s.u(28)), s.u(1.5f), Shade(colour, 0.45f));
    return s.Take();
}

Picture CloseMark(float scale) {
    Sheet s(48, 48, scale);
    Canvas c(s.bitmap);
    const Vec2 m{s.W() * 0.5f, s.H() * 0.5f};
    c.Fill(shape::Circle(m, s.u(22)), Paint::Linear({0, 0}, Hex(0xE5533F), {0, s.H()}, Hex(0xA3241A)));
    c.Stroke(shape::Circle(m, s.u(21)), s.u(2), Hex(0xFFFFFF, 0.9f));
    const float d = s.u(8.5f);
    c.Fill(shape::Capsule({m.x - d, m.y - d}, {m.x + d, m.y + d}, s.u(2.8f)), Hex(0xFFFFFF));
    c.Fill(shape::Capsule({m.x - d, m.y + d}, {m.x + d, m.y - d}, s.u(2.8f)), Hex(0xFFFFFF));
    return s.Take();
}

Picture WifiOff(float scale) {
    Sheet s(64, 64, scale);
    Canvas c(s.bitmap);
    const Vec2 base{s.W() * 0.5f, s.H() * 0.78f};
    c.Fill(shape::Circle({s.W() * 0.5f, s.H() * 0.5f}, s.u(30)), Hex(0x000000, 0.55f));
    for (int i = 1; i <= 3; ++i) {
        const float r = s.u(9.0f * i);
        Shape arc = shape::Intersect(shape::Band(shape::Circle(base, r), s.u(4)),
                                     shape::Polygon({base, {base.x - r * 1.6f, base.y - r * 1.3f},
                                                     {base.x + r * 1.6f, base.y - r * 1.3f}}));
        c.Fill(arc, Hex(0xFFFFFF, 0.9f));
    }
    c.Fill(shape::Circle(base, s.u(3.5f)), Hex(0xFFFFFF, 0.9f));
    c.Fill(shape::Capsule({s.u(14), s.u(14)}, {s.W() - s.u(14), s.H() - s.u(14)}, s.u(3.2f)), Hex(0xE5533F));
    return s.Take();
}

// Light noise breaks up the banding of wide gradients once they are scaled up.
void Dither(Bitmap& b, std::uint32_t seed, float amount) {
    std::uint32_t h = seed | 1u;
    for (int y = 0; y < b.Height(); ++y) {
        engine::Rgba8* row = b.Row(y);
        for (int x = 0; x < b.Width(); ++x) {
            h ^= h << 13;
            h ^= h >> 17;
            h ^= h << 5;
            const int n = static_cast<int>((h & 0xFF) * amount / 255.0f - amount * 0.5f);
            auto add = [n](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp(v + n, 0, 255)); };
            row[x] = {add(row[x].r), add(row[x].g), add(row[x].b), row[x].a};
        }
    }
}

// The colours of one table style: the room, the wooden (or metal) rim and the cloth.
struct FeltStyle {
    std::uint32_t room_light, room_dark, rim_top, rim_bottom, cloth_light, cloth_dark;
};
constexpr FeltStyle kFeltStyles[] = {
    {0x15402A, 0x06150C, 0x8A5A2B, 0x4B2C12, 0x2E9A57, 0x135A30},   // green cloth on walnut
    {0x14284A, 0x050B18, 0x4A4A56, 0x17171C, 0x3478C8, 0x123E7A},   // blue cloth on steel
    {0x3A1010, 0x120404, 0xD4A640, 0x7A5514, 0xB23A48, 0x5E1420},   // crimson cloth on gold
};

Picture TableFelt(float bg, const FeltStyle& style = kFeltStyles[0]) {
    Sheet s(1280, 720, bg);
    Canvas c(s.bitmap);
    c.Fill(shape::Box({{0, 0}, {s.W(), s.H()}}), Paint::Radial({s.W() * 0.5f, s.H() * 0.45f}, s.u(800), Hex(style.room_light),
                                                                 Hex(style.room_dark)));
    const Vec2 m{s.W() * 0.5f, s.H() * 0.5f - s.u(10)};
    const Vec2 rim{s.u(600), s.u(300)};
    c.Fill(shape::Ellipse({m.x, m.y + s.u(10)}, {rim.x + s.u(8), rim.y + s.u(8)}), Hex(0x000000, 0.5f), s.u(18));
    c.Fill(shape::Ellipse(m, rim), Paint::Linear({0, m.y - rim.y}, Hex(style.rim_top), {0, m.y + rim.y}, Hex(style.rim_bottom)));
    const Vec2 felt{rim.x - s.u(20), rim.y - s.u(20)};
    c.Fill(shape::Ellipse(m, felt), Paint::Radial({m.x, m.y - s.u(30)}, s.u(620), Hex(style.cloth_light), Hex(style.cloth_dark)));
    c.Stroke(shape::Ellipse(m, {felt.x - s.u(28), felt.y - s.u(28)}), s.u(2), Hex(0xFFFFFF, 0.10f));
    c.Fill(SuitShape(Suit::Spades, {m.x, m.y + s.u(10)}, s.u(150)), Hex(0x000000, 0.06f));
    Dither(s.bitmap, 0x7E1F, 3.0f);
    return s.Take();
}

Picture Emblem(FontLibrary& fonts, float scale, bool with_title) {
    Sheet s(with_title ? 420 : 240, with_title ? 300 : 240, scale);
    Canvas c(s.bitmap);
    const Vec2 m{s.W() * 0.5f, s.u(120)};
    c.Fill(shape::Circle({m.x, m.y + s.u(5)}, s.u(100)), Hex(0x000000, 0.5f), s.u(14));
    c.Fill(shape::Circle(m, s.u(96)), Paint::Radial({m.x, m.y - s.u(40)}, s.u(130), Hex(0x2B3350), Hex(0x0C1022)));
    c.Fill(shape::Band(shape::Circle(m, s.u(92)), s.u(7)),
           Paint::Linear({0, m.y - s.u(92)}, Hex(0xF8DE8C), {0, m.y + s.u(92)}, Hex(0x9A6619)));
    c.Fill(SuitShape(Suit::Spades, {m.x, m.y - s.u(2)}, s.u(118)),
           Paint::Linear({0, m.y - s.u(60)}, Hex(0xFFFFFF), {0, m.y + s.u(60)}, Hex(0xC9CED8)));
    if (with_title) {
        DrawLabel(c, fonts, "SPADES", s.u(64), {m.x, s.H() - s.u(40)}, Hex(0x000000, 0.5f));
        DrawLabel(c, fonts, "SPADES", s.u(64), {m.x, s.H() - s.u(43)}, Hex(0xF6D77E));
    }
    return s.Take();
}

// The tint-ready backdrop: light grey with a brighter glow high in the middle, darker corners and faint suit
// marks, so that the screen's tint gives the colour and the picture the depth.
Picture Backdrop(std::uint32_t seed, float bg, bool watermark) {
    Sheet s(1280, 720, bg);
    Canvas c(s.bitmap);
    const Vec2 m{s.W() * 0.5f, s.H() * 0.5f};
    c.Fill(shape::Box({{0, 0}, {s.W(), s.H()}}), Paint::Radial({m.x, s.H() * 0.35f}, s.u(820), Hex(0xFFFFFF), Hex(0x9C9C9C)));
    std::uint32_t h = seed;
    auto next = [&h] {
        h = h * 1664525u + 1013904223u;
        return (h >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 22; ++i) {
        const Suit suit = static_cast<Suit>(i % 4);
        const Vec2 p{next() * s.W(), next() * s.H()};
        const float size = s.u(50 + 90 * next());
        c.Fill(engine::shape::Transformed(SuitShape(suit, {0, 0}, size),
                                          engine::Affine2::FromTRS(p, -30.0f + 60.0f * next(), {1, 1})),
               Hex(0x000000, 0.05f + 0.03f * next()));
    }
    if (watermark) c.Fill(SuitShape(Suit::Spades, {m.x, m.y - s.u(10)}, s.u(420)), Hex(0xFFFFFF, 0.22f), s.u(3));
    Dither(s.bitmap, seed, 3.0f);
    return s.Take();
}

}  // namespace

void DrawInterface(engine::Pictures& pictures, FontLibrary& fonts, float scale) {
    pictures.AddDrawer("chat-bubble", [=] { return ChatBubble(scale); });
    pictures.AddDrawer("panel", [=] { return Panel(Hex(0x25324F, 0.97f), Hex(0x121A2E, 0.97f), Hex(0xD9B45A), scale); });
    pictures.AddDrawer("panel-light", [=] { return Panel(Hex(0xF7F3E8), Hex(0xE4DCC8), Hex(0xB58B3A), scale); });
    pictures.AddDrawer("panel-dark", [=] { return Panel(Hex(0x0B0F1A, 0.9f), Hex(0x0B0F1A, 0.9f), Hex(0x4A5676), scale); });
    pictures.AddDrawer("button", [=] { return NeutralButton(scale); });
    pictures.AddDrawer("button-disabled", [=] { return ButtonFace(Hex(0x8D939A), scale); });
    pictures.AddDrawer("icon-close", [=] { return NeutralRound(scale); });
    pictures.AddDrawer("tab-selected", [=] { return TabSelected(scale); });
    pictures.AddDrawer("wager-row", [=] { return DarkTile(120, 60, 14, scale); });
    pictures.AddDrawer("toast", [=] { return ToastStrip(scale); });
    pictures.AddDrawer("team-badge", [=] { return TeamBadge(scale); });
    pictures.AddDrawer("slot", [=] { return DarkTile(100, 130, 18, scale); });
    pictures.AddDrawer("button-green", [=] { return ButtonFace(Hex(0x2E9E4F), scale); });
    pictures.AddDrawer("button-blue", [=] { return ButtonFace(Hex(0x2D6CC0), scale); });
    pictures.AddDrawer("button-red", [=] { return ButtonFace(Hex(0xC0392B), scale); });
    pictures.AddDrawer("button-orange", [=] { return ButtonFace(Hex(0xE08A1E), scale); });
    pictures.AddDrawer("button-purple", [=] { return ButtonFace(Hex(0x7E47C2), scale); });
    pictures.AddDrawer("button-close", [=] { return ButtonFace(Hex(0x2D6CC0), scale); });
    pictures.AddDrawer("button-leave", [=] { return ButtonFace(Hex(0xC0392B), scale); });
    pictures.AddDrawer("button-round", [=] { return RoundButton(Hex(0x2D6CC0), scale); });
    pictures.AddDrawer("close", [=] { return CloseMark(scale); });
    pictures.AddDrawer("wifi-off", [=] { return WifiOff(scale); });
    pictures.AddDrawer("logo", [=, &fonts] { return Emblem(fonts, scale, true); });
    pictures.AddDrawer("emblem", [=, &fonts] { return Emblem(fonts, scale, false); });
}

void DrawBackground(engine::Pictures& pictures, FontLibrary& fonts, const std::string& key, float scale,
                    float background_scale) {
    if (key == "table-felt") pictures.AddDrawer(key, [=] { return TableFelt(background_scale); });
    for (int style = 0; style < kTableStyleCount; ++style) {
        if (key == "table-felt-" + std::to_string(style)) pictures.AddDrawer(key, [=] { return TableFelt(background_scale, kFeltStyles[style]); });
    }
    (void)fonts;
    (void)scale;
    if (key == "dashboard-bg") pictures.AddDrawer(key, [=] { return Backdrop(0xDA5B, background_scale, false); });
    if (key == "login-bg") pictures.AddDrawer(key, [=] { return Backdrop(0x10C1, background_scale, false); });
    if (key == "splash") pictures.AddDrawer(key, [=] { return Backdrop(0x51A5, background_scale, true); });
}

}  // namespace client::art
