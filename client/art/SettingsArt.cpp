// The pictures of the settings screen, the help pages, the rating form and the update prompt.

#include <string>

#include "client/art/ArtDrawers.h"
#include "client/art/Suits.h"

namespace client::art {

namespace {

namespace shape = engine::shape;

// A white star, tinted by the rating form (lit or unlit).
Picture StarPicture(float scale) {
    Sheet s(64, 64, scale);
    Canvas c(s.bitmap);
    // The centre sits slightly below half height because a five-pointed star is taller above its
    // centre than below it: 29 units up but only about 23 down. At 0.53 the star looks centred in
    // the square.
    const Vec2 m{s.W() * 0.5f, s.H() * 0.53f};
    c.Fill(Star({m.x, m.y + s.u(2)}, s.u(30), s.u(13), 5, 0.0f), Hex(0x000000, 0.35f), s.u(3));
    // Only white and light grey are used, so the tint sets the colour and the gradient survives as
    // shading.
    c.Fill(Star(m, s.u(29), s.u(12.5f), 5, 0.0f), Paint::Linear({0, m.y - s.u(29)}, Hex(0xFFFFFF), {0, m.y + s.u(25)}, Hex(0xC8C8C8)));
    return s.Take();
}

// A pill switch: the knob right and green for on, left and grey for off.
Picture SwitchPicture(bool on, float scale) {
    Sheet s(110, 54, scale);
    Canvas c(s.bitmap);
    // The track is 44 units high, so the corner radius of 22 used below is exactly half of it and
    // makes fully round ends.
    const Rect track{{s.u(3), s.u(5)}, {s.W() - s.u(3), s.H() - s.u(5)}};
    c.Fill(shape::Box(track, s.u(22)), on ? Paint::Linear({0, track.min.y}, Hex(0x4CD07A), {0, track.max.y}, Hex(0x1E8A45))
                                          : Paint::Linear({0, track.min.y}, Hex(0x7A7A7A), {0, track.max.y}, Hex(0x474747)));
    c.Stroke(shape::Box(track, s.u(22)), s.u(1.5f), Hex(0xFFFFFF, 0.35f));
    const float r = s.u(19);
    // Both states share sheet and track, and only the knob's centre moves, from 27 to 83 units.
    // Swapping the pictures therefore shifts nothing else. The knob keeps 3 units of track above
    // and below it and 5 at the end.
    const Vec2 knob{on ? s.W() - s.u(27) : s.u(27), s.H() * 0.5f};
    c.Fill(shape::Circle({knob.x, knob.y + s.u(2)}, r), Hex(0x000000, 0.35f), s.u(3));
    c.Fill(shape::Circle(knob, r), Paint::Linear({0, knob.y - r}, Hex(0xFFFFFF), {0, knob.y + r}, Hex(0xD0D0D0)));
    return s.Take();
}

// Paints one card around its centre, with the width derived from the height: 110 units high gives
// 77 wide. The height arrives already scaled by the caller, while corners and shadow are scaled
// here and keep their size on any card. The colour counts only when face is true; the back has its
// own blue and a pale mark.
void CardShape(Canvas& c, const Sheet& s, Vec2 centre, float height, std::uint32_t colour, Suit suit, bool face) {
    const float w = height * 0.7f;
    const Rect card{{centre.x - w * 0.5f, centre.y - height * 0.5f}, {centre.x + w * 0.5f, centre.y + height * 0.5f}};
    c.Fill(shape::Box({{card.min.x, card.min.y + s.u(3)}, {card.max.x, card.max.y + s.u(3)}}, s.u(8)), Hex(0x000000, 0.4f), s.u(4));
    c.Fill(shape::Box(card, s.u(8)), face ? Paint::Solid(Hex(0xFBFAF6)) : Paint::Linear(card.min, Hex(0x2446A8), card.max, Hex(0x142A6E)));
    c.Fill(SuitShape(suit, centre, height * 0.42f), face ? Hex(colour) : Hex(0xF4F1E6));
}

// The four help pages' pictures: bidding, nil, bags, the promoted deuces.
Picture HelpPicture(int page, FontLibrary& fonts, float scale) {
    Sheet s(260, 220, scale);
    Canvas c(s.bitmap);
    const Vec2 m{s.W() * 0.5f, s.H() * 0.5f};
    c.Fill(shape::Circle({m.x, m.y + s.u(4)}, s.u(100)), Hex(0x000000, 0.35f), s.u(10));
    c.Fill(shape::Circle(m, s.u(98)), Paint::Radial({m.x, m.y - s.u(40)}, s.u(140), Hex(0x2E9A57), Hex(0x0F4424)));
    c.Stroke(shape::Circle(m, s.u(96)), s.u(4), Hex(0xE8C15A));
    switch (page) {
        case 0:   // a fan of three cards, the spade in front: spades are trumps, bids count tricks
            CardShape(c, s, {m.x - s.u(42), m.y + s.u(6)}, s.u(96), 0xC0392B, Suit::Hearts, true);
            CardShape(c, s, {m.x + s.u(42), m.y + s.u(6)}, s.u(96), 0x1F1F1F, Suit::Clubs, true);
            // The front card comes last and is larger, covering about 30 units of each side card.
            CardShape(c, s, {m.x, m.y - s.u(4)}, s.u(110), 0x1F1F1F, Suit::Spades, true);
            break;
        case 1:   // a large zero: the nil bid
            // A dark copy 4 units lower, drawn first, serves as the shadow of the gold digit.
            DrawLabel(c, fonts, "0", s.u(130), {m.x, m.y + s.u(4)}, Hex(0x000000, 0.4f));
            DrawLabel(c, fonts, "0", s.u(130), m, Hex(0xF6D77E));
            DrawLabel(c, fonts, "NIL", s.u(30), {m.x, m.y + s.u(70)}, Hex(0xFFFFFF));
            break;
        // The braces give the bag its own scope; without them the jump to the default label would
        // cross its initialisation, which C++ forbids.
        case 2: {  // a bag of chips: overtricks become bags
            // Joining body and neck into one shape lets a single gradient run across both, from
            // the neck's top at -52 to the body's bottom at 22 + 52 = 74.
            const Shape bag = shape::Union(shape::Ellipse({m.x, m.y + s.u(22)}, {s.u(62), s.u(52)}),
                                           shape::Box({{m.x - s.u(22), m.y - s.u(52)}, {m.x + s.u(22), m.y - s.u(18)}}, s.u(8)));
            c.Fill(bag, Paint::Linear({0, m.y - s.u(52)}, Hex(0xD9B36A), {0, m.y + s.u(74)}, Hex(0x8A6423)));
            c.Stroke(shape::Capsule({m.x - s.u(28), m.y - s.u(18)}, {m.x + s.u(28), m.y - s.u(18)}, s.u(5)), s.u(2), Hex(0x5A3E10));
            DrawLabel(c, fonts, "+1", s.u(46), {m.x, m.y + s.u(26)}, Hex(0x3A2608));
            break;
        }
        default:   // the deuces of spades and diamonds, promoted above the ace
            CardShape(c, s, {m.x - s.u(46), m.y}, s.u(100), 0x1F1F1F, Suit::Spades, true);
            CardShape(c, s, {m.x + s.u(46), m.y}, s.u(100), 0xC0392B, Suit::Diamonds, true);
            // The digits sit 30 units above the card's centre, over the suit mark and under the
            // card's top edge. They must follow both cards, which would otherwise paint over them.
            DrawLabel(c, fonts, "2", s.u(34), {m.x - s.u(46), m.y - s.u(30)}, Hex(0x1F1F1F));
            DrawLabel(c, fonts, "2", s.u(34), {m.x + s.u(46), m.y - s.u(30)}, Hex(0xC0392B));
            c.Fill(Star({m.x, m.y - s.u(70)}, s.u(20), s.u(9)), Hex(0xF6D77E));
            break;
    }
    return s.Take();
}

// A download arrow over a tray: the update prompt's picture.
Picture UpdateBadge(float scale) {
    Sheet s(140, 140, scale);
    Canvas c(s.bitmap);
    const Vec2 m{s.W() * 0.5f, s.H() * 0.5f};
    c.Fill(shape::Circle({m.x, m.y + s.u(3)}, s.u(64)), Hex(0x000000, 0.4f), s.u(6));
    c.Fill(shape::Circle(m, s.u(62)), Paint::Linear({0, m.y - s.u(62)}, Hex(0x4CA6F0), {0, m.y + s.u(62)}, Hex(0x1A5EA8)));
    c.Fill(shape::Box({{m.x - s.u(10), m.y - s.u(40)}, {m.x + s.u(10), m.y + s.u(6)}}, s.u(3)), Hex(0xFFFFFF));
    // The arrowhead starts 4 units above the end of the shaft, so the two white shapes merge into
    // one arrow. It ends at 32, leaving a 6-unit gap before the tray.
    c.Fill(shape::Polygon({{m.x - s.u(30), m.y + s.u(2)}, {m.x + s.u(30), m.y + s.u(2)}, {m.x, m.y + s.u(32)}}), Hex(0xFFFFFF));
    c.Fill(shape::Box({{m.x - s.u(36), m.y + s.u(38)}, {m.x + s.u(36), m.y + s.u(46)}}, s.u(3)), Hex(0xFFFFFF));
    return s.Take();
}

}  // namespace

void DrawSettingsArt(engine::Pictures& pictures, FontLibrary& fonts, float scale) {
    pictures.AddDrawer("star", [=] { return StarPicture(scale); });
    pictures.AddDrawer("switch-on", [=] { return SwitchPicture(true, scale); });
    pictures.AddDrawer("switch-off", [=] { return SwitchPicture(false, scale); });
    // The page number is copied into each drawer, but the font library is held by reference, so it
    // must outlive every call of these drawers. The four names match the switch in HelpPicture,
    // where page 3 takes the default branch.
    for (int page = 0; page < 4; ++page) pictures.AddDrawer("help-" + std::to_string(page), [=, &fonts] { return HelpPicture(page, fonts, scale); });
    pictures.AddDrawer("update-badge", [=] { return UpdateBadge(scale); });
}

}  // namespace client::art
