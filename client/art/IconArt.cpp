// The lobby's icon buttons and play-mode cards. The dashboard tints all of them (dark slate buttons, a grey
// settings button, blue mode cards), so they are drawn in greys: a face a little darker than white and the
// mark in white, which the tint turns into a lighter shade of the button's own colour.

#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <string>

#include "client/art/ArtDrawers.h"
#include "client/art/Suits.h"

namespace client::art {

namespace shape = engine::shape;

namespace {

// Builds the lobby pictures from plain shapes in two layers. A frame function makes the sheet,
// paints the face and then calls a mark function, which draws a figure around a given centre at a
// given size, so one mark can serve frames of different proportions. The choice tiles differ:
// their marks receive the whole sheet, because they are placed from its corners. DrawLobbyIcons
// ties keys to frame and mark pairs and registers them as drawers that carry their own scale.
const Color kFace = Hex(0xA6A6A6);
const Color kMark = Hex(0xFFFFFF);

using Mark = std::function<void(Canvas&, Vec2 centre, float size)>;

// Each bar runs through the centre and sticks out on both sides, so eight bars 22.5 degrees apart
// cover a half turn and give sixteen teeth.
void Gear(Canvas& c, Vec2 m, float r) {
    Shape gear = shape::Circle(m, r * 0.72f);
    for (int i = 0; i < 8; ++i) {
        gear = shape::Union(std::move(gear),
                            shape::Transformed(shape::Box({{-r * 0.16f, -r}, {r * 0.16f, r}}, r * 0.05f),
                                               engine::Affine2::FromTRS(m, i * 22.5f, {1, 1})));
    }
    // The hole is cut last, because the bars cross the centre and would fill it again.
    c.Fill(shape::Subtract(std::move(gear), shape::Circle(m, r * 0.32f)), kMark);
}

// The shoulders are an ellipse cut off flat at m.y + r. Its top lies at m.y + 0.05r and the head
// ends at m.y - 0.02r, which leaves a thin gap between them.
void Person(Canvas& c, Vec2 m, float r) {
    c.Fill(shape::Circle({m.x, m.y - r * 0.38f}, r * 0.36f), kMark);
    c.Fill(shape::Intersect(shape::Ellipse({m.x, m.y + r * 0.75f}, {r * 0.75f, r * 0.7f}),
                            shape::Box({{m.x - r, m.y}, {m.x + r, m.y + r}})),
           kMark);
}

// The sizes and offsets keep the two heads apart while the shoulders run into each other as one
// white outline.
void People(Canvas& c, Vec2 m, float r) {
    Person(c, {m.x + r * 0.38f, m.y - r * 0.05f}, r * 0.75f);
    Person(c, {m.x - r * 0.3f, m.y + r * 0.08f}, r * 0.85f);
}

// The steps share a bottom at m.y + 0.8r and differ in their tops: the middle is highest, then the
// left, then the right. The gaps of 0.03r keep them from merging into one block.
void Podium(Canvas& c, Vec2 m, float r) {
    c.Fill(shape::Box({{m.x - r * 0.95f, m.y}, {m.x - r * 0.33f, m.y + r * 0.8f}}, r * 0.05f), kMark);
    c.Fill(shape::Box({{m.x - r * 0.3f, m.y - r * 0.45f}, {m.x + r * 0.3f, m.y + r * 0.8f}}, r * 0.05f), kMark);
    c.Fill(shape::Box({{m.x + r * 0.33f, m.y + r * 0.2f}, {m.x + r * 0.95f, m.y + r * 0.8f}}, r * 0.05f), kMark);
    c.Fill(Star({m.x, m.y - r * 0.75f}, r * 0.28f, r * 0.12f), kMark);
}

void Eye(Canvas& c, Vec2 m, float r) {
    // Two circles shifted up and down by 0.55r overlap in a lens that reaches 1.05r - 0.55r = 0.5r
    // above and below the centre. The 0.42r hole therefore fits inside and leaves a rim of 0.08r
    // at the narrowest place.
    Shape lids = shape::Intersect(shape::Circle({m.x, m.y + r * 0.55f}, r * 1.05f), shape::Circle({m.x, m.y - r * 0.55f}, r * 1.05f));
    c.Fill(shape::Subtract(std::move(lids), shape::Circle(m, r * 0.42f)), kMark);
    c.Fill(shape::Circle(m, r * 0.22f), kMark);
}

void ChipMark(Canvas& c, Vec2 m, float r) {
    Shape ring = shape::Band(shape::Circle(m, r * 0.8f), r * 0.25f);
    // Punches six round holes, 60 degrees apart, on the ring's centre line. At 0.2r across they
    // are narrower than the 0.25r ring, so it stays in one piece.
    for (int i = 0; i < 6; ++i) {
        const float a = i * std::numbers::pi_v<float> / 3.0f;
        ring = shape::Subtract(std::move(ring), shape::Circle({m.x + std::cos(a) * r * 0.8f, m.y + std::sin(a) * r * 0.8f}, r * 0.1f));
    }
    c.Fill(ring, kMark);
    c.Fill(shape::Circle(m, r * 0.38f), kMark);
}

void Trophy(Canvas& c, Vec2 m, float r) {
    // The box cuts the circle flat at the top for the rim and just above its lowest point. The
    // stem below starts at m.y, inside the bowl, so no seam shows.
    c.Fill(shape::Intersect(shape::Circle({m.x, m.y - r * 0.45f}, r * 0.62f),
                            shape::Box({{m.x - r, m.y - r * 0.75f}, {m.x + r, m.y + r * 0.1f}})),
           kMark);
    // The handles are centred on the bowl's sides, so their inner halves vanish in the white bowl
    // and only the outer loops show.
    c.Stroke(shape::Circle({m.x - r * 0.62f, m.y - r * 0.4f}, r * 0.25f), r * 0.12f, kMark);
    c.Stroke(shape::Circle({m.x + r * 0.62f, m.y - r * 0.4f}, r * 0.25f), r * 0.12f, kMark);
    c.Fill(shape::Box({{m.x - r * 0.12f, m.y}, {m.x + r * 0.12f, m.y + r * 0.5f}}), kMark);
    c.Fill(shape::Box({{m.x - r * 0.5f, m.y + r * 0.5f}, {m.x + r * 0.5f, m.y + r * 0.75f}}, r * 0.06f), kMark);
}

void ShareMark(Canvas& c, Vec2 m, float r) {
    // The links run from centre to centre, and the larger discs hide their ends. There is no link
    // between a and d, which leaves the shape open on the right.
    const Vec2 a{m.x + r * 0.55f, m.y - r * 0.6f}, b{m.x - r * 0.55f, m.y}, d{m.x + r * 0.55f, m.y + r * 0.6f};
    c.Fill(shape::Capsule(a, b, r * 0.09f), kMark);
    c.Fill(shape::Capsule(b, d, r * 0.09f), kMark);
    for (Vec2 p : {a, b, d}) c.Fill(shape::Circle(p, r * 0.27f), kMark);
}

void StarMark(Canvas& c, Vec2 m, float r) { c.Fill(Star(m, r, r * 0.42f), kMark); }

void Thumb(Canvas& c, Vec2 m, float r) {
    // The cuff stops 0.1r short of the fist so that the two read as separate parts; the thumb
    // starts inside the fist and joins it.
    c.Fill(shape::Box({{m.x - r * 0.9f, m.y - r * 0.05f}, {m.x - r * 0.45f, m.y + r * 0.8f}}, r * 0.08f), kMark);
    c.Fill(shape::Box({{m.x - r * 0.35f, m.y - r * 0.1f}, {m.x + r * 0.85f, m.y + r * 0.8f}}, r * 0.22f), kMark);
    c.Fill(shape::Capsule({m.x - r * 0.2f, m.y}, {m.x + r * 0.1f, m.y - r * 0.8f}, r * 0.2f), kMark);
}

void Lock(Canvas& c, Vec2 m, float r) {
    // Only the upper half of the ring is kept. The two legs start 0.05r above that cut and run
    // down to the body's top at m.y, so the shackle has no break.
    c.Fill(shape::Intersect(shape::Band(shape::Circle({m.x, m.y - r * 0.2f}, r * 0.45f), r * 0.18f),
                            shape::Box({{m.x - r, m.y - r}, {m.x + r, m.y - r * 0.2f}})),
           kMark);
    c.Fill(shape::Box({{m.x - r * 0.55f, m.y - r * 0.25f}, {m.x - r * 0.36f, m.y}}), kMark);
    c.Fill(shape::Box({{m.x + r * 0.36f, m.y - r * 0.25f}, {m.x + r * 0.55f, m.y}}), kMark);
    // The round hole and its slot are joined first and cut out together, so the face behind shows
    // through the keyhole.
    c.Fill(shape::Subtract(shape::Box({{m.x - r * 0.75f, m.y}, {m.x + r * 0.75f, m.y + r * 0.85f}}, r * 0.12f),
                           shape::Union(shape::Circle({m.x, m.y + r * 0.35f}, r * 0.14f),
                                        shape::Box({{m.x - r * 0.06f, m.y + r * 0.35f}, {m.x + r * 0.06f, m.y + r * 0.65f}}))),
           kMark);
}

void Bolt(Canvas& c, Vec2 m, float r) {
    // The points follow the outline in order, with the two inner corners near the centre; swapping
    // points would make the outline cross itself.
    c.Fill(shape::Polygon({{m.x + r * 0.25f, m.y - r}, {m.x - r * 0.55f, m.y + r * 0.15f}, {m.x - r * 0.02f, m.y + r * 0.15f},
                           {m.x - r * 0.25f, m.y + r}, {m.x + r * 0.55f, m.y - r * 0.2f}, {m.x + r * 0.02f, m.y - r * 0.2f}}),
           kMark);
}

void Fan(Canvas& c, Vec2 m, float r) {
    for (int i = -1; i <= 1; ++i) {
        // The cards are built around the origin so that each turns about its own middle before it
        // is moved. The outer two are tilted 14 degrees either way and sit 0.08r lower.
        const engine::Affine2 place = engine::Affine2::FromTRS({m.x + i * r * 0.3f, m.y + std::abs(i) * r * 0.08f}, i * 14.0f, {1, 1});
        c.Fill(shape::Transformed(shape::Box({{-r * 0.45f, -r * 0.65f}, {r * 0.45f, r * 0.65f}}, r * 0.08f), place),
               Hex(0x5A5A5A));
        // The white box is 0.05r smaller on each side than the grey one, which leaves an edge that
        // separates the overlapping cards.
        c.Fill(shape::Transformed(shape::Box({{-r * 0.4f, -r * 0.6f}, {r * 0.4f, r * 0.6f}}, r * 0.06f), place), kMark);
    }
    // Drawn after the loop and shifted by the same 0.3r as the last card, so it lies on the card
    // that is on top.
    c.Fill(SuitShape(Suit::Spades, {m.x + r * 0.3f, m.y + r * 0.05f}, r * 0.5f), Hex(0x5A5A5A));
}

void TableMark(Canvas& c, Vec2 m, float r) {
    c.Fill(shape::Ellipse({m.x, m.y + r * 0.1f}, {r, r * 0.55f}), kMark);
    c.Fill(shape::Ellipse({m.x, m.y + r * 0.1f}, {r * 0.8f, r * 0.38f}), Hex(0xD8D8D8));
    for (int i = -1; i <= 1; ++i) c.Fill(shape::Circle({m.x + i * r * 0.35f, m.y + r * 0.1f}, r * 0.13f), Hex(0x6A6A6A));
}

// Needs the font library, which a Mark does not receive, so DrawLobbyIcons wraps it in a lambda
// that supplies it.
void Question(Canvas& c, FontLibrary& fonts, Vec2 m, float r) {
    DrawLabel(c, fonts, "?", r * 2.0f, m, kMark, FontWeight::Bold);
}

// A lobby button: the face with its mark in the upper part, above the label the dashboard writes in the middle.
Picture LobbyIcon(const Mark& mark, float scale) {
    Sheet s(112, 72, scale);
    Canvas c(s.bitmap);
    const Rect face{{s.u(2), s.u(2)}, {s.W() - s.u(2), s.H() - s.u(3)}};
    c.Fill(shape::Box(face, s.u(14)), Paint::Linear({0, face.min.y}, Shade(kFace, 0.25f), {0, face.max.y}, Shade(kFace, -0.2f)));
    c.Stroke(shape::Box(face, s.u(14)), s.u(1.2f), Hex(0xE6E6E6));
    // With the centre at 17 and a size of 11, the mark takes up roughly 6 to 28 of the 72
    // reference pixels and stays above the middle line at 36.
    mark(c, {s.W() * 0.5f, s.u(17)}, s.u(11));
    return s.Take();
}

// Has the same face colours as LobbyIcon but no room set aside for a label, so the mark is centred
// and larger, about 12 to 52 of 64.
Picture SquareIcon(const Mark& mark, float scale) {
    Sheet s(64, 64, scale);
    Canvas c(s.bitmap);
    const Rect face{{s.u(2), s.u(2)}, {s.W() - s.u(2), s.H() - s.u(2)}};
    c.Fill(shape::Box(face, s.u(14)), Paint::Linear({0, face.min.y}, Shade(kFace, 0.25f), {0, face.max.y}, Shade(kFace, -0.2f)));
    c.Stroke(shape::Box(face, s.u(14)), s.u(1.2f), Hex(0xE6E6E6));
    mark(c, {s.W() * 0.5f, s.H() * 0.5f}, s.u(20));
    return s.Take();
}

// A play-mode card: a tall face with a large mark; the dashboard writes the title across the lower part.
Picture ModeCard(const Mark& mark, float scale) {
    Sheet s(260, 340, scale);
    Canvas c(s.bitmap);
    const Rect face{{s.u(3), s.u(3)}, {s.W() - s.u(3), s.H() - s.u(3)}};
    // The shadow goes down before the face and shows only where it sticks out below. Its bottom is
    // at 337 + 2 = 339, still within the 340 high sheet.
    c.Fill(shape::Box({{face.min.x, face.min.y + s.u(4)}, {face.max.x, face.max.y + s.u(2)}}, s.u(26)), Hex(0x404040, 0.6f), s.u(6));
    c.Fill(shape::Box(face, s.u(26)), Paint::Linear({0, face.min.y}, Hex(0xE2E2E2), {0, face.max.y}, Hex(0x8E8E8E)));
    c.Fill(shape::Ellipse({s.W() * 0.5f, s.u(120)}, {s.u(100), s.u(100)}), Hex(0xFFFFFF, 0.25f), s.u(40));
    c.Stroke(shape::Box({{s.u(12), s.u(12)}, {s.W() - s.u(12), s.H() - s.u(12)}}, s.u(18)), s.u(2), Hex(0xFFFFFF, 0.8f));
    c.Fill(shape::Box({{s.u(12), s.u(255)}, {s.W() - s.u(12), s.u(310)}}, s.u(10)), Hex(0x000000, 0.25f));
    // Drawn last, over the pale glow. A size of 70 around 125 spans 55 to 195, clear of the darker
    // title strip that starts at 255.
    mark(c, {s.W() * 0.5f, s.u(125)}, s.u(70));
    return s.Take();
}

// A wide choice tile of the mode popup: the popup writes a large label across the middle, so the marks stay
// faint, in the corners and behind.
Picture ChoiceTile(const std::function<void(Canvas&, const Sheet&)>& marks, float scale) {
    Sheet s(240, 160, scale);
    Canvas c(s.bitmap);
    const Rect face{{s.u(3), s.u(3)}, {s.W() - s.u(3), s.H() - s.u(4)}};
    c.Fill(shape::Box({{face.min.x, face.min.y + s.u(3)}, {face.max.x, face.max.y + s.u(2)}}, s.u(22)), Hex(0x404040, 0.6f), s.u(5));
    c.Fill(shape::Box(face, s.u(22)), Paint::Linear({0, face.min.y}, Hex(0xDADADA), {0, face.max.y}, Hex(0x9A9A9A)));
    c.Stroke(shape::Box({{s.u(10), s.u(10)}, {s.W() - s.u(10), s.H() - s.u(11)}}, s.u(15)), s.u(1.6f), Hex(0xFFFFFF, 0.8f));
    marks(c, s);
    return s.Take();
}

void ClassicMarks(Canvas& c, const Sheet& s) {
    const Suit suits[] = {Suit::Spades, Suit::Hearts, Suit::Clubs, Suit::Diamonds};
    const Vec2 corners[] = {{s.u(32), s.u(32)}, {s.W() - s.u(32), s.u(32)}, {s.u(32), s.H() - s.u(32)},
                            {s.W() - s.u(32), s.H() - s.u(32)}};
    // Suits and corners are matched by index. The last two corners are the lower ones, so i >= 2
    // turns those suits upside down.
    for (int i = 0; i < 4; ++i) c.Fill(SuitShape(suits[i], corners[i], s.u(26), i >= 2), Hex(0xFFFFFF, 0.85f));
}

void JokerMarks(Canvas& c, const Sheet& s) {
    // A jester's three-pointed cap in the middle, faint, and stars in the corners.
    const Vec2 m{s.W() * 0.5f, s.H() * 0.5f};
    // The cap spans x 50 to 190 on the 240 wide tile, while the corner stars end at 30 + 14 = 44
    // from each side, so they do not touch.
    c.Fill(shape::Polygon({{m.x - s.u(60), m.y + s.u(40)}, {m.x - s.u(70), m.y - s.u(35)}, {m.x - s.u(25), m.y + s.u(5)},
                           {m.x, m.y - s.u(55)}, {m.x + s.u(25), m.y + s.u(5)}, {m.x + s.u(70), m.y - s.u(35)},
                           {m.x + s.u(60), m.y + s.u(40)}}),
           Hex(0xFFFFFF, 0.3f));
    for (Vec2 p : {Vec2{s.u(30), s.u(30)}, Vec2{s.W() - s.u(30), s.u(30)}, Vec2{s.u(30), s.H() - s.u(30)},
                   Vec2{s.W() - s.u(30), s.H() - s.u(30)}}) {
        c.Fill(Star(p, s.u(14), s.u(6)), Hex(0xFFFFFF, 0.85f));
    }
}

}  // namespace

void DrawLobbyIcons(engine::Pictures& pictures, FontLibrary& fonts, float scale) {
    const std::map<std::string, Mark> marks = {
        {"profile", Person},      {"leaderboard", Podium}, {"buddies", People}, {"spectate", Eye},
        {"freechips", ChipMark},  {"tournament", Trophy},  {"share", ShareMark}, {"rate", StarMark},
        {"fblike", Thumb},
        {"help", [&fonts](Canvas& c, Vec2 m, float r) { Question(c, fonts, m, r); }},
    };
    for (const auto& [name, mark] : marks) {
        // The mark is copied into the drawer because the map is local and is gone once this
        // function returns.
        pictures.AddDrawer("icon-" + name, [m = mark, scale] { return LobbyIcon(m, scale); });
    }
    pictures.AddDrawer("icon-settings", [=] { return SquareIcon(Gear, scale); });
    pictures.AddDrawer("card-private", [=] { return ModeCard(Lock, scale); });
    pictures.AddDrawer("card-playnow", [=] { return ModeCard(Fan, scale); });
    pictures.AddDrawer("card-quick", [=] { return ModeCard(Bolt, scale); });
    pictures.AddDrawer("card-playontable", [=] { return ModeCard(TableMark, scale); });
    pictures.AddDrawer("card-classic", [=] { return ChoiceTile(ClassicMarks, scale); });
    pictures.AddDrawer("card-joker", [=] { return ChoiceTile(JokerMarks, scale); });
}

}  // namespace client::art
