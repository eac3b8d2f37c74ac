// Card faces and the card back. A card is 92 x 128 reference pixels; the index in the top-left corner (rank
// over suit) stays visible where the fan overlaps the cards, and the same index turned over sits in the
// bottom-right corner.

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "client/art/ArtDrawers.h"
#include "client/art/Suits.h"

namespace client::art {

namespace shape = engine::shape;

namespace {

constexpr float kCardW = 92.0f;
constexpr float kCardH = 128.0f;

std::string RankText(int rank) {
    switch (rank) {
        case 11: return "J";
        case 12: return "Q";
        case 13: return "K";
        case 14: return "A";
        default: return std::to_string(rank);
    }
}

// Pip centres of the number cards as fractions of the pip area (x: 0 left .. 1 right, y: 0 top .. 1 bottom).
struct PipPlace {
    float x;
    float y;
};
const std::vector<PipPlace>& PipLayout(int rank) {
    static const std::map<int, std::vector<PipPlace>> kLayouts = {
        {2, {{0.5f, 0.0f}, {0.5f, 1.0f}}},
        {3, {{0.5f, 0.0f}, {0.5f, 0.5f}, {0.5f, 1.0f}}},
        {4, {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}}},
        {5, {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.5f, 0.5f}, {0.0f, 1.0f}, {1.0f, 1.0f}}},
        {6, {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 0.5f}, {1.0f, 0.5f}, {0.0f, 1.0f}, {1.0f, 1.0f}}},
        {7, {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.5f, 0.25f}, {0.0f, 0.5f}, {1.0f, 0.5f}, {0.0f, 1.0f}, {1.0f, 1.0f}}},
        {8, {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.5f, 0.25f}, {0.0f, 0.5f}, {1.0f, 0.5f}, {0.5f, 0.75f}, {0.0f, 1.0f},
             {1.0f, 1.0f}}},
        {9, {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f / 3}, {1.0f, 1.0f / 3}, {0.5f, 0.5f}, {0.0f, 2.0f / 3},
             {1.0f, 2.0f / 3}, {0.0f, 1.0f}, {1.0f, 1.0f}}},
        {10, {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.5f, 1.0f / 6}, {0.0f, 1.0f / 3}, {1.0f, 1.0f / 3}, {0.0f, 2.0f / 3},
              {1.0f, 2.0f / 3}, {0.5f, 5.0f / 6}, {0.0f, 1.0f}, {1.0f, 1.0f}}},
    };
    static const std::vector<PipPlace> kNone;
    auto it = kLayouts.find(rank);
    return it == kLayouts.end() ? kNone : it->second;
}

Shape CardOutline(const Sheet& s, float inset = 0.0f) {
    return shape::Box({{inset, inset}, {s.W() - inset, s.H() - inset}}, s.u(7.0f) - inset);
}

void PaintBlank(Canvas& c, const Sheet& s) {
    c.Fill(CardOutline(s), Hex(0x8C8C8C));
    c.Fill(CardOutline(s, s.u(1.0f)), Paint::Linear({0, 0}, Hex(0xFFFFFF), {0, s.H()}, Hex(0xF1EFE8)));
}

// Rank and suit in the corner; the turned-over copy in the opposite corner.
void PaintIndex(Canvas& c, const Sheet& s, FontLibrary& fonts, const Bitmap& rank_glyphs, Suit suit) {
    const Color ink = SuitColor(suit);
    const float cx = s.u(12.0f);
    const float rank_w = static_cast<float>(rank_glyphs.Width());
    const float rank_h = static_cast<float>(rank_glyphs.Height());
    // DejaVu's line box has room above the digits; pulling it up keeps the index tight in the corner.
    const float top = s.u(0.5f);
    c.Draw(rank_glyphs, {cx - rank_w * 0.5f, top}, ink);
    c.Draw(rank_glyphs, {s.W() - cx - rank_w * 0.5f, s.H() - top - rank_h}, ink, true);
    const float pip = s.u(15.0f);
    const float pip_y = top + rank_h + pip * 0.35f;
    c.Fill(SuitShape(suit, {cx, pip_y}, pip), ink);
    c.Fill(SuitShape(suit, {s.W() - cx, s.H() - pip_y}, pip, true), ink);
    (void)fonts;
}

void PaintPips(Canvas& c, const Sheet& s, Suit suit, int rank) {
    const Rect area{{s.u(33.0f), s.u(24.0f)}, {s.u(59.0f), s.u(104.0f)}};
    const float size = s.u(rank >= 9 ? 15.0f : 16.5f);
    const Color ink = SuitColor(suit);
    for (const PipPlace& p : PipLayout(rank)) {
        const Vec2 centre{engine::Lerp(area.min.x, area.max.x, p.x), engine::Lerp(area.min.y, area.max.y, p.y)};
        // Pips below the middle point down, as on printed cards.
        c.Fill(SuitShape(suit, centre, size, p.y > 0.5f), ink);
    }
}

void PaintAce(Canvas& c, const Sheet& s, Suit suit) {
    const Vec2 centre{s.W() * 0.5f, s.H() * 0.5f};
    const Color ink = SuitColor(suit);
    if (suit == Suit::Spades) {
        c.Stroke(shape::Circle(centre, s.u(30.0f)), s.u(1.5f), Shade(ink, 0.2f));
        c.Fill(SuitShape(suit, centre, s.u(46.0f)), Paint::Linear({0, centre.y - s.u(23)}, Shade(ink, 0.25f),
                                                                  {0, centre.y + s.u(23)}, ink));
        return;
    }
    c.Fill(SuitShape(suit, centre, s.u(42.0f)), Paint::Linear({0, centre.y - s.u(21)}, Shade(ink, 0.2f),
                                                              {0, centre.y + s.u(21)}, Shade(ink, -0.15f)));
}

// Jack, queen and king: a framed panel in the suit's colour with the letter, a crown shape and two pips.
void PaintCourt(Canvas& c, const Sheet& s, FontLibrary& fonts, Suit suit, int rank) {
    const Color ink = SuitColor(suit);
    const Rect frame{{s.u(24.0f), s.u(14.0f)}, {s.u(68.0f), s.u(114.0f)}};
    c.Fill(shape::Box(frame, s.u(4.0f)), Paint::Linear(frame.min, Shade(ink, 0.88f), frame.max, Shade(ink, 0.75f)));
    c.Stroke(shape::Box(frame, s.u(4.0f)), s.u(1.6f), ink);
    const Vec2 mid = frame.Center();
    const Color gold = Hex(0xD9A520);
    // Headwear: a three-point crown for the king, a five-jewel tiara for the queen, a flat cap for the jack.
    const float top = mid.y - s.u(34.0f);
    if (rank == 13) {
        c.Fill(shape::Polygon({{mid.x - s.u(13), top + s.u(12)}, {mid.x - s.u(13), top}, {mid.x - s.u(6.5f), top + s.u(6)},
                               {mid.x, top - s.u(2)}, {mid.x + s.u(6.5f), top + s.u(6)}, {mid.x + s.u(13), top},
                               {mid.x + s.u(13), top + s.u(12)}}),
               gold);
        for (float dx : {-13.0f, 0.0f, 13.0f}) c.Fill(shape::Circle({mid.x + s.u(dx), top - s.u(dx == 0 ? 2.5f : 0.5f)}, s.u(2.2f)), gold);
    } else if (rank == 12) {
        c.Fill(shape::Box({{mid.x - s.u(12), top + s.u(6)}, {mid.x + s.u(12), top + s.u(11)}}, s.u(2)), gold);
        for (int i = 0; i < 5; ++i) {
            const float dx = (i - 2) * s.u(5.5f);
            c.Fill(shape::Circle({mid.x + dx, top + s.u(5) - (2 - std::abs(i - 2)) * s.u(1.5f)}, s.u(2.2f)), gold);
        }
    } else {
        c.Fill(shape::Box({{mid.x - s.u(12), top + s.u(3)}, {mid.x + s.u(12), top + s.u(11)}}, s.u(3)), gold);
        c.Fill(shape::Capsule({mid.x + s.u(6), top + s.u(3)}, {mid.x + s.u(14), top - s.u(6)}, s.u(1.6f)), ink);
    }
    DrawLabel(c, fonts, RankText(rank), s.u(46.0f), {mid.x, mid.y + s.u(3.0f)}, ink, FontWeight::Bold);
    c.Fill(SuitShape(suit, {mid.x, frame.max.y - s.u(12.0f)}, s.u(14.0f), true), ink);
}

Picture DrawFace(FontLibrary& fonts, const Bitmap& rank_glyphs, Suit suit, int rank, float scale) {
    Sheet s(kCardW, kCardH, scale);
    Canvas c(s.bitmap);
    PaintBlank(c, s);
    PaintIndex(c, s, fonts, rank_glyphs, suit);
    if (rank == 14) PaintAce(c, s, suit);
    else if (rank >= 11) PaintCourt(c, s, fonts, suit, rank);
    else PaintPips(c, s, suit, rank);
    return s.Take();
}

// A lattice of thin lines at both diagonals, `spacing` texels apart.
Shape Lattice(Rect bounds, float spacing, float half_width) {
    return {[spacing, half_width](Vec2 p) {
                const float a = (p.x + p.y) * 0.70710678f, b = (p.x - p.y) * 0.70710678f;
                const float ra = a - spacing * std::round(a / spacing);
                const float rb = b - spacing * std::round(b / spacing);
                return std::min(std::abs(ra), std::abs(rb)) - half_width;
            },
            bounds};
}

// The colours of one card back: the field's two ends and the trim.
struct BackStyle {
    std::uint32_t light, dark, trim;
};
constexpr BackStyle kBackStyles[] = {
    {0x2446A8, 0x142A6E, 0xE8C15A},   // blue with gold
    {0xB8283A, 0x6A1020, 0xF0D8A0},   // red with cream
    {0x1E7A52, 0x0A3322, 0xE8C15A},   // green with gold
};

Picture DrawBack(float scale, const BackStyle& style = kBackStyles[0]) {
    Sheet s(kCardW, kCardH, scale);
    Canvas c(s.bitmap);
    c.Fill(CardOutline(s), Hex(0x8C8C8C));
    c.Fill(CardOutline(s, s.u(1.0f)), Hex(0xFBFAF6));
    const Rect inner{{s.u(6.0f), s.u(6.0f)}, {s.W() - s.u(6.0f), s.H() - s.u(6.0f)}};
    const Shape field = shape::Box(inner, s.u(4.0f));
    c.Fill(field, Paint::Linear(inner.min, Hex(style.light), inner.max, Hex(style.dark)));
    c.SetClip(field);
    c.Fill(Lattice(inner, s.u(10.0f), s.u(0.6f)), Hex(0xFFFFFF, 0.28f));
    c.SetClip(std::nullopt);
    c.Stroke(shape::Box({{inner.min.x + s.u(3), inner.min.y + s.u(3)}, {inner.max.x - s.u(3), inner.max.y - s.u(3)}},
                        s.u(3.0f)),
             s.u(1.2f), Hex(style.trim));
    const Vec2 centre{s.W() * 0.5f, s.H() * 0.5f};
    c.Fill(shape::Circle(centre, s.u(19.0f)), Hex(style.dark));
    c.Stroke(shape::Circle(centre, s.u(19.0f)), s.u(2.0f), Hex(style.trim));
    c.Fill(SuitShape(Suit::Spades, centre, s.u(24.0f)), Hex(0xF4F1E6));
    return s.Take();
}

}  // namespace

void DrawCardSuit(engine::Pictures& pictures, FontLibrary& fonts, char letter, float scale) {
    for (int rank = 2; rank <= 14; ++rank) {
        pictures.AddDrawer(std::string(1, letter) + "-" + std::to_string(rank), [&fonts, letter, rank, scale] {
            // "10" is the widest index; it is drawn a little narrower so that it stays inside the corner column.
            const float size = scale * (rank == 10 ? 20.0f : 23.0f);
            const Bitmap glyph = fonts.Render(RankText(rank), static_cast<int>(std::lround(size)), FontWeight::Bold);
            return DrawFace(fonts, glyph, SuitOfLetter(letter), rank, scale);
        });
    }
}

void DrawCardBack(engine::Pictures& pictures, float scale) {
    pictures.AddDrawer("card-back", [=] { return DrawBack(scale); });
    for (int style = 0; style < kTableStyleCount; ++style) {
        pictures.AddDrawer("card-back-" + std::to_string(style), [=] { return DrawBack(scale, kBackStyles[style]); });
    }
}

}  // namespace client::art
