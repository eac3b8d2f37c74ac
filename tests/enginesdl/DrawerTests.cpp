// The scene drawer through the offscreen renderer: what lands on which pixel.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "engine/core/Loop.h"
#include "engine/core/Node.h"
#include "engine/sdl/OffscreenRenderer.h"
#include "engine/sdl/SceneDrawer.h"

namespace {

using engine::Bitmap;
using engine::Color;
using engine::Node;
using engine::Picture;
using engine::Rgba8;
using engine::Vec2;
using engine::Vec3;

class DrawerTest : public ::testing::Test {
protected:
    // The position is relative to the parent and marks the middle of the box. The node belongs to
    // the tree; tests keep the reference to alter it between frames.
    Node& Box(Node& parent, Vec3 position, Vec2 size, Color tint = Color::White(), std::string picture = "") {
        Node& n = parent.AddChild<Node>("box");
        n.position = position;
        n.size = size;
        n.AddImage().tint = tint;
        n.GetImage()->picture = std::move(picture);
        return n;
    }
    // The pixel under a world point of a 1280 x 720 frame.
    Rgba8 At(const Bitmap& frame, Vec2 world) const {
        // The world's origin is the middle of the frame and y points up, while pixel rows count
        // downwards: world (100, 50) is pixel (740, 310).
        return frame.At(static_cast<int>(std::floor(world.x + 640.0f)), static_cast<int>(std::floor(360.0f - world.y)));
    }
    Bitmap Draw() {
        // Every frame drawn through here gets a default FrameInfo, so no time passes from one to
        // the next. Tests that depend on the clock call Render themselves.
        offscreen_.Render(loop_.Root(), {});
        return offscreen_.Capture();
    }
    // The frame is cleared to black, so a black pixel means that nothing visible was drawn there.
    // The small margin absorbs rounding, and alpha is not looked at.
    static bool IsBlack(Rgba8 p) { return p.r < 8 && p.g < 8 && p.b < 8; }

    engine::Loop loop_;
    engine::Pictures pictures_;
    engine::FontLibrary fonts_;
    // Built from the pictures and fonts, so it is declared after them and destroyed before them.
    // Pictures that a test adds later are still found.
    engine::OffscreenRenderer offscreen_{pictures_, fonts_};
};

TEST_F(DrawerTest, TransformsPlaceTheRectangle) {
    // The plain bar covers x 0 to 200 and y 30 to 70. Turned a quarter it covers x 80 to 120 and y
    // -50 to 150. At 45 degrees the point (60, 60) is 85 along the bar, within its half length of
    // 100, while (90, 0) is 64 off its axis, beyond the half width of 20. Mirroring leaves the
    // covered area unchanged, so that case checks that a negative scale still draws.
    struct Case {
        const char* name;
        Vec3 position;
        float rotation;
        Vec3 scale;
        Vec2 inside;
        Vec2 outside;
    };
    // A 200 x 40 bar: turned, scaled, and carried by a turned parent.
    const Case cases[] = {
        {"plain", {100, 50, 0}, 0, {1, 1, 1}, {190, 50}, {100, 80}},
        {"turned a quarter", {100, 50, 0}, 90, {1, 1, 1}, {100, 140}, {190, 50}},
        {"turned 45", {0, 0, 0}, 45, {1, 1, 1}, {60, 60}, {90, 0}},
        {"stretched", {100, 50, 0}, 0, {2, 1, 1}, {290, 50}, {100, 80}},
        {"mirrored", {100, 50, 0}, 0, {-1, 1, 1}, {10, 50}, {100, 80}},
    };
    for (const Case& c : cases) {
        // The bar of the case before must be gone first: the plain one covers (190, 50), which the
        // quarter turn expects to be black.
        loop_.Root().DestroyChildren();
        loop_.Frame(0);
        Node& bar = Box(loop_.Root(), c.position, {200, 40});
        bar.rotation.z = c.rotation;
        bar.scale = c.scale;
        const Bitmap frame = Draw();
        EXPECT_FALSE(IsBlack(At(frame, c.inside))) << c.name;
        EXPECT_TRUE(IsBlack(At(frame, c.outside))) << c.name;
    }

    loop_.Root().DestroyChildren();
    loop_.Frame(0);
    Node& parent = loop_.Root().AddChild<Node>("parent");
    parent.rotation.z = 90;
    Box(parent, {100, 0, 0}, {40, 40});
    const Bitmap frame = Draw();
    // A positive angle turns counterclockwise: the parent's quarter turn carries the child from
    // (100, 0) to (0, 100).
    EXPECT_FALSE(IsBlack(At(frame, {0, 100})));
    EXPECT_TRUE(IsBlack(At(frame, {100, 0})));
}

TEST_F(DrawerTest, TintAndOpacityGroupsMultiply) {
    Bitmap green(4, 4, Rgba8{0, 255, 0, 255});
    pictures_.Add("green", Picture{green, 1.0f, {}});
    Box(loop_.Root(), {-300, 0, 0}, {100, 100}, {1, 0, 0, 1});
    Node& group = loop_.Root().AddChild<Node>("group");
    // The group has no image of its own; its alpha multiplies into the child's tint. White at 0.5
    // over black comes out as 128.
    group.alpha = 0.5f;
    Box(group, {0, 0, 0}, {100, 100}, {1, 1, 1, 1});
    Box(loop_.Root(), {300, 0, 0}, {100, 100}, {1, 1, 1, 0.5f}, "green");
    const Bitmap frame = Draw();
    const Rgba8 red = At(frame, {-300, 0});
    EXPECT_GT(red.r, 250);
    EXPECT_LT(red.g, 5);
    EXPECT_NEAR(At(frame, {0, 0}).r, 128, 3);
    // Picture, tint and background combine here: full green times white at half alpha over black
    // gives 128, and red stays at zero because the picture has none.
    const Rgba8 half_green = At(frame, {300, 0});
    EXPECT_NEAR(half_green.g, 128, 3);
    EXPECT_LT(half_green.r, 5);
}

TEST_F(DrawerTest, FillAmountsCutThePicture) {
    struct Case {
        engine::FillMethod method;
        float fill;
        Vec2 drawn;
        Vec2 empty;
    };
    // The box reaches from -100 to 100 both ways. Horizontal keeps the left part and vertical the
    // bottom part. Radial starts at the top and runs clockwise, so a quarter leaves only the top
    // right, and three quarters leave only the top left empty.
    const Case cases[] = {
        {engine::FillMethod::Horizontal, 0.5f, {-50, 0}, {50, 0}},
        {engine::FillMethod::Vertical, 0.5f, {0, -50}, {0, 50}},
        {engine::FillMethod::Radial360, 0.25f, {50, 50}, {-50, 50}},
        {engine::FillMethod::Radial360, 0.25f, {50, 50}, {50, -50}},
        {engine::FillMethod::Radial360, 0.75f, {-50, -50}, {-50, 50}},
    };
    for (const Case& c : cases) {
        loop_.Root().DestroyChildren();
        loop_.Frame(0);
        Node& n = Box(loop_.Root(), {0, 0, 0}, {200, 200});
        n.GetImage()->fill_method = c.method;
        n.GetImage()->fill = c.fill;
        const Bitmap frame = Draw();
        EXPECT_FALSE(IsBlack(At(frame, c.drawn))) << static_cast<int>(c.method) << " " << c.fill;
        EXPECT_TRUE(IsBlack(At(frame, c.empty))) << static_cast<int>(c.method) << " " << c.fill;
    }
}

TEST_F(DrawerTest, NineSliceCornersKeepTheirSize) {
    // A 30 x 30 picture whose top-left 10 x 10 corner is red: stretched whole onto 300 x 90 the red would
    // reach 100 pixels across; as nine slices it stays 10 x 10.
    Bitmap b(30, 30, Rgba8{255, 255, 255, 255});
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) b.Set(x, y, {255, 0, 0, 255});
    pictures_.Add("sliced", Picture{b, 1.0f, {10, 10, 10, 10}});
    Box(loop_.Root(), {0, 0, 0}, {300, 90}, Color::White(), "sliced");
    const Bitmap frame = Draw();
    const Vec2 top_left{-150, 45};
    const Rgba8 corner = At(frame, {top_left.x + 5, top_left.y - 5});
    // Thirty pixels in from the left edge would still be red if the picture were stretched whole.
    // With the borders kept at 10 it falls in the top edge slice, which is white, so its green is
    // high.
    const Rgba8 beside = At(frame, {top_left.x + 30, top_left.y - 5});
    EXPECT_GT(corner.r, 250);
    EXPECT_LT(corner.g, 5);
    EXPECT_GT(beside.g, 250);
}

TEST_F(DrawerTest, ScrollListClipsItsContentToTheViewport) {
    Node& view = loop_.Root().AddChild<Node>("view");
    view.size = {200, 100};
    view.AddScrollList();
    Node* content = view.GetScrollList()->content;
    ASSERT_NE(content, nullptr);
    content->size = {200, 400};
    // The content's size is set before the refresh, so that the list works with the 400-high
    // content.
    view.GetScrollList()->Refresh();
    // Children of the content are placed from its top-left corner: (100, -200) is the middle of a
    // 200 x 400 content. The box is therefore far taller than the viewport, which shows only y -50
    // to 50.
    Node& tall = Box(*content, {100, -200, 0}, {180, 400});
    (void)tall;
    const Bitmap frame = Draw();
    EXPECT_FALSE(IsBlack(At(frame, {0, 0})));
    EXPECT_TRUE(IsBlack(At(frame, {0, -120})));   // below the viewport, still inside the content
    EXPECT_TRUE(IsBlack(At(frame, {0, 120})));
}

TEST_F(DrawerTest, TextIsRasterisedOnceAndKept) {
    Node& label = loop_.Root().AddChild<Node>("label");
    label.size = {400, 60};
    label.AddText().text = "Bid Selecting.";
    label.GetText()->size = 40;
    Bitmap frame = Draw();
    // The statistics are those of the frame just drawn, not a running total, so an unchanged label
    // gives 0 on the next frame.
    EXPECT_EQ(offscreen_.LastStats().texts_rasterised, 1u);
    int lit = 0;
    // Walks one pixel row through the middle of the label, 300 columns wide, and counts the
    // columns that are not background. More than 20 means letters were drawn, not just a stray
    // mark.
    for (int x = -150; x < 150; ++x) lit += IsBlack(At(frame, {static_cast<float>(x), 0})) ? 0 : 1;
    EXPECT_GT(lit, 20);

    Draw();
    EXPECT_EQ(offscreen_.LastStats().texts_rasterised, 0u);
    label.GetText()->color = {1, 0, 0, 1};   // a colour is a tint of the same texture
    Draw();
    EXPECT_EQ(offscreen_.LastStats().texts_rasterised, 0u);
    // New wording cannot reuse the kept texture, unlike a new colour, so exactly one text is
    // rasterised again.
    label.GetText()->text = "Dealing the cards.";
    Draw();
    EXPECT_EQ(offscreen_.LastStats().texts_rasterised, 1u);
}

TEST_F(DrawerTest, HiddenNodesAreNotDrawnAndMissingPicturesShowTheirTint) {
    Node& off = Box(loop_.Root(), {-300, 0, 0}, {100, 100});
    off.SetActive(false);
    Node& faded = Box(loop_.Root(), {0, 0, 0}, {100, 100});
    faded.alpha = 0.0f;
    Box(loop_.Root(), {300, 0, 0}, {100, 100}, {0, 0, 1, 1}, "no-such-picture");
    const Bitmap frame = Draw();
    EXPECT_TRUE(IsBlack(At(frame, {-300, 0})));
    EXPECT_TRUE(IsBlack(At(frame, {0, 0})));
    EXPECT_GT(At(frame, {300, 0}).b, 250);
    // Only the box naming an unknown picture counts as missing. It still draws as a plain
    // rectangle in its tint, so the gap is visible on screen.
    EXPECT_EQ(offscreen_.LastStats().missing_pictures, 1u);
}

// Full-screen pictures are stretched once and kept; a replaced picture must not leave the old one on screen.
TEST_F(DrawerTest, LargePicturesFollowTheirReplacement) {
    Bitmap halves(2, 1);
    halves.Set(0, 0, {255, 0, 0, 255});
    halves.Set(1, 0, {0, 0, 255, 255});
    pictures_.Add("bg", Picture{halves, 1.0f, {}});
    Node& bg = Box(loop_.Root(), {0, 0, 0}, {1280, 720}, Color::White(), "bg");
    Bitmap frame = Draw();
    // The points lie far from the middle, where stretching two texels over 1280 pixels may mix the
    // colours.
    EXPECT_GT(At(frame, {-500, 0}).r, 250);
    EXPECT_GT(At(frame, {500, 0}).b, 250);
    bg.GetImage()->tint = {1, 1, 1, 0.5f};   // no longer opaque: blended over the black
    frame = Draw();
    EXPECT_NEAR(At(frame, {-500, 0}).r, 128, 3);
    // With the tint back to white, node, size, key and tint all match the first frame. Only the
    // picture behind the key differs, so a stretched copy looked up by those alone would show red
    // here.
    bg.GetImage()->tint = Color::White();
    Bitmap green(2, 1, Rgba8{0, 255, 0, 255});
    pictures_.Add("bg", Picture{green, 1.0f, {}});
    frame = Draw();
    EXPECT_GT(At(frame, {-500, 0}).g, 250);
    EXPECT_LT(At(frame, {-500, 0}).r, 5);
}

TEST_F(DrawerTest, AnEmitterDrawsItsPictureAsParticlesOnlyWhilePlaying) {
    pictures_.Add("coin", Picture{Bitmap(8, 8, Rgba8{255, 200, 0, 255}), 1.0f, {}});
    Node& coins = Box(loop_.Root(), {0, 0, 0}, {40, 40}, Color::White(), "coin");
    auto& emitter = coins.AddParticles();
    // Counts pixels of the coin's colour, high in green and low in blue, which the black
    // background cannot match. Looking at every second pixel both ways is enough for a count and
    // four times cheaper.
    auto lit = [&](const Bitmap& frame) {
        int count = 0;
        for (int y = 0; y < frame.Height(); y += 2)
            for (int x = 0; x < frame.Width(); x += 2) count += frame.At(x, y).g > 100 && frame.At(x, y).b < 50;
        return count;
    };
    EXPECT_EQ(lit(Draw()), 0);   // stopped: neither sprites nor the picture itself
    emitter.Play();
    engine::FrameInfo later;
    // Particles need time to appear. The frame is rendered directly with a clock of 0.7 seconds,
    // because Draw passes a default FrameInfo.
    later.real_time = 0.7;
    offscreen_.Render(loop_.Root(), later);
    EXPECT_GT(lit(offscreen_.Capture()), 20);
}

TEST(Viewport, FitsTheCanvasIntoAnyShape) {
    struct Case {
        int w, h;
        float scale, offset_x, offset_y;
    };
    const Case cases[] = {{1280, 720, 1, 0, 0}, {640, 360, 0.5f, 0, 0}, {1000, 1000, 1000 / 1280.0f, 0, (1000 - 562.5f) / 2},
                          {2000, 720, 1, 360, 0}};
    for (const Case& c : cases) {
        // The scale is the smaller of width / 1280 and height / 720, and the space left over is
        // split evenly. For 1000 x 1000 it is 0.78125, the canvas is 562.5 high and 218.75 remain
        // above and below; for 2000 x 720 the scale is 1 and 360 remain on each side.
        const engine::Viewport v = engine::Viewport::Fit(c.w, c.h);
        EXPECT_FLOAT_EQ(v.scale, c.scale) << c.w << "x" << c.h;
        EXPECT_NEAR(v.offset_x, c.offset_x, 0.01f);
        EXPECT_NEAR(v.offset_y, c.offset_y, 0.01f);
        // The canvas's top-left corner has to land exactly on the offsets. The point further down
        // goes to pixels and back, which checks that the two conversions undo each other.
        const Vec2 top_left = v.ToPixels({-640, 360});
        EXPECT_NEAR(top_left.x, c.offset_x, 0.01f);
        EXPECT_NEAR(top_left.y, c.offset_y, 0.01f);
        const Vec2 back = v.ToWorld(v.ToPixels({123, -45}));
        EXPECT_NEAR(back.x, 123, 0.01f);
        EXPECT_NEAR(back.y, -45, 0.01f);
    }
}

TEST_F(DrawerTest, OffscreenFramesOfAnotherShapeAreLetterboxed) {
    engine::OffscreenRenderer square(pictures_, fonts_, 1000, 1000);
    Box(loop_.Root(), {0, 0, 0}, {1280, 720});
    square.Render(loop_.Root(), {});
    const Bitmap frame = square.Capture();
    EXPECT_EQ(frame.Width(), 1000);
    EXPECT_FALSE(IsBlack(frame.At(500, 500)));
    // In a 1000 x 1000 frame the canvas fills rows 219 to 781, so rows 100 and 900 lie in the two
    // bars. The box covers the whole canvas and must not spill into them.
    EXPECT_TRUE(IsBlack(frame.At(500, 100)));   // the bar above the canvas
    EXPECT_TRUE(IsBlack(frame.At(500, 900)));
}

}  // namespace

namespace {

// Columns of a frame with text ink (non-black) between two rows, as [first, last] in pixels; {-1, -1} when none.
std::pair<int, int> InkColumns(const Bitmap& frame, int y0, int y1) {
    // The first inked pixel settles a column, so the scan moves on to the next. Columns run from
    // left to right: first is set once and last is overwritten until the end. Row y1 itself is not
    // included, and the threshold of 40 leaves out the faintest edge pixels.
    int first = -1, last = -1;
    for (int x = 0; x < frame.Width(); ++x)
        for (int y = y0; y < y1; ++y) {
            const Rgba8 p = frame.At(x, y);
            if (p.r > 40 || p.g > 40 || p.b > 40) {
                if (first < 0) first = x;
                last = x;
                break;
            }
        }
    return {first, last};
}

TEST_F(DrawerTest, TextTooLongForItsBoxShrinksOrIsCutWithAnEllipsis) {
    const struct {
        const char* text;
        engine::TextWrap wrap;
        float box_width;
    } cases[] = {
        {"Jokers & Deuces", engine::TextWrap::Words, 200.0f},                            // shrinks onto its lines
        {"A label much longer than its button could ever hold", engine::TextWrap::None, 120.0f},   // cut
        {"Short", engine::TextWrap::None, 300.0f},                                        // fits as it is
    };
    for (const auto& c : cases) {
        Node& label = loop_.Root().AddChild<Node>("label");
        label.size = {c.box_width, 60};
        engine::Text& text = label.AddText();
        text.text = c.text;
        text.size = 40;
        text.wrap = c.wrap;
        const Bitmap frame = Draw();
        const auto [first, last] = InkColumns(frame, 0, frame.Height());
        ASSERT_GE(first, 0) << c.text << ": nothing drawn";
        // The label is centred on column 640, so a box 120 wide spans 580 to 700. One extra pixel
        // on each side is allowed for smoothed edges.
        EXPECT_GE(first, static_cast<int>(640 - c.box_width / 2) - 1) << c.text;
        EXPECT_LE(last, static_cast<int>(640 + c.box_width / 2) + 1) << c.text;
        // Counts the rows holding any ink, which approximates the height of the text over all its
        // lines. Twelve rows beyond the box's 60 are tolerated.
        int rows = 0;
        for (int y = 0; y < frame.Height(); ++y) {
            bool ink = false;
            for (int x = 0; x < frame.Width() && !ink; ++x) ink = frame.At(x, y).r > 40;
            rows += ink;
        }
        EXPECT_LE(rows, 60 + 12) << c.text << ": taller than its box";
        // Without this the wider ink of the first label, in its 200 box, would be measured
        // together with the second, whose box is only 120 wide. The loop then runs a frame before
        // the next label is added.
        label.Destroy();
        loop_.AdvanceFrames(1);
    }
}

TEST_F(DrawerTest, AMaskClipsItsChildren) {
    Node& mask = loop_.Root().AddChild<Node>("mask");
    mask.size = {100, 100};
    mask.clip_children = true;
    // The strip covers y -100 to 400 and the mask only -50 to 50, so (0, 60) and (0, 300) are
    // inside the strip but outside the mask. Switching the clipping off at the end makes (0, 300)
    // appear, which shows that the mask was what hid it.
    Box(mask, {0, 150, 0}, {80, 500});   // a strip running far above and below the mask
    const Bitmap frame = Draw();
    EXPECT_FALSE(IsBlack(At(frame, {0, 40})));
    EXPECT_TRUE(IsBlack(At(frame, {0, 60})));
    EXPECT_TRUE(IsBlack(At(frame, {0, 300})));
    mask.clip_children = false;
    EXPECT_FALSE(IsBlack(At(Draw(), {0, 300})));
}

// With the pixels held by the texture only, the picture still draws, nine-sliced or whole, frame after frame;
// a replacement brings new pixels.
TEST_F(DrawerTest, PicturesHeldOnlyByTheirTextureStillDraw) {
    Bitmap red(16, 16, {255, 0, 0, 255});
    pictures_.Add("red", Picture{red, 1.0f, {4, 4, 4, 4}});
    Box(loop_.Root(), {0, 0, 0}, {200, 100}, Color::White(), "red");
    // The callback runs once a picture's texture has been made and drops the pixels in memory.
    // From then on its size and slices must be known without the bitmap.
    offscreen_.SetAfterUpload([this](const std::string& key) { pictures_.ReleasePixels(key); });
    EXPECT_GT(At(Draw(), {0, 0}).r, 250);
    EXPECT_TRUE(pictures_.Find("red")->bitmap.Empty());
    // The second frame finds an empty bitmap, so it must draw from the texture alone instead of
    // treating the picture as missing.
    EXPECT_GT(At(Draw(), {90, 40}).r, 250);
    pictures_.Add("red", Picture{Bitmap(16, 16, {0, 0, 255, 255}), 1.0f, {}});
    EXPECT_GT(At(Draw(), {0, 0}).b, 250);
}

// Drawn art (a picture with a drawer) is held once, in its texture; a screen left behind lets its textures go
// after a while, and coming back draws the art again.
TEST_F(DrawerTest, DrawnArtLivesInItsTextureAndIsDrawnAgainAfterBeingLetGo) {
    int draws = 0;
    // The drawer makes the picture on demand, and the counter shows how often. The texture is its
    // only lasting copy, so each release followed by a return costs one more drawing.
    pictures_.AddDrawer("art", [&draws] {
        ++draws;
        return Picture{Bitmap(16, 16, {0, 200, 0, 255}), 1.0f, {}};
    });
    Node& box = Box(loop_.Root(), {0, 0, 0}, {100, 100}, Color::White(), "art");
    EXPECT_GT(At(Draw(), {0, 0}).g, 190);
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(offscreen_.LastStats().pictures_uploaded, 1u);
    // Peek looks at the entry without running the drawer; the count is still 1 after the next
    // frame.
    EXPECT_TRUE(pictures_.Peek("art")->bitmap.Empty()) << "the pixels stayed beside the texture";
    EXPECT_GT(At(Draw(), {40, 40}).g, 190);
    EXPECT_EQ(draws, 1) << "a texture that stands was drawn again";

    box.SetActive(false);
    // These frames carry no clock time, so the art is let go by the number of frames alone. The 31
    // frames beyond the limit leave room for a release that does not fall on the exact frame.
    for (std::uint64_t i = 0; i <= engine::SceneDrawer::kPictureKeepFrames + 30; ++i) offscreen_.Render(loop_.Root(), {});
    box.SetActive(true);
    EXPECT_GT(At(Draw(), {0, 0}).g, 190);
    EXPECT_EQ(draws, 2);
    // One upload in the frame of the return shows that the texture had really gone and was made
    // anew.
    EXPECT_EQ(offscreen_.LastStats().pictures_uploaded, 1u);

    // A screen that draws seldom (once a second) lets the art go by time, after a few drawn frames.
    box.SetActive(false);
    engine::FrameInfo slow;
    for (int second = 1; second <= 10; ++second) {
        // Only ten frames pass, far too few for the limit in frames, but ten seconds go by on the
        // clock. The returning frame below uses the same FrameInfo, so that time does not jump.
        slow.real_time = second;
        offscreen_.Render(loop_.Root(), slow);
    }
    box.SetActive(true);
    offscreen_.Render(loop_.Root(), slow);
    EXPECT_EQ(draws, 3);
    EXPECT_GT(At(offscreen_.Capture(), {0, 0}).g, 190);

    // A picture added whole cannot be drawn again: its texture stays however long it goes unused.
    pictures_.Add("whole", Picture{Bitmap(16, 16, {0, 0, 200, 255}), 1.0f, {}});
    Node& other = Box(loop_.Root(), {300, 0, 0}, {100, 100}, Color::White(), "whole");
    Draw();
    other.SetActive(false);
    for (std::uint64_t i = 0; i <= engine::SceneDrawer::kPictureKeepFrames + 30; ++i) offscreen_.Render(loop_.Root(), {});
    other.SetActive(true);
    EXPECT_GT(At(Draw(), {300, 0}).b, 190);
    // No upload in this frame means that the old texture was still there. Releasing it would have
    // lost the picture, since nothing could draw it again.
    EXPECT_EQ(offscreen_.LastStats().pictures_uploaded, 0u);
}

// A large drawn background is stretched to the screen from pixels drawn again for the purpose.
TEST_F(DrawerTest, ALargeDrawnBackgroundIsStretchedAndLetGo) {
    int draws = 0;
    pictures_.AddDrawer("backdrop", [&draws] {
        ++draws;
        Bitmap halves(640, 360, {255, 0, 0, 255});
        for (int y = 0; y < 360; ++y)
            for (int x = 320; x < 640; ++x) halves.Set(x, y, {0, 0, 255, 255});
        // At 0.5 texels per unit the 640 x 360 bitmap stands for 1280 x 720 units, the whole
        // canvas, and is stretched to twice its size.
        return Picture{std::move(halves), 0.5f, {}};
    });
    Box(loop_.Root(), {0, 0, 0}, {1280, 720}, Color::White(), "backdrop");
    Bitmap frame = Draw();
    EXPECT_GT(At(frame, {-500, 0}).r, 250);
    EXPECT_GT(At(frame, {500, 0}).b, 250);
    EXPECT_EQ(draws, 1);
    EXPECT_TRUE(pictures_.Peek("backdrop")->bitmap.Empty());
    frame = Draw();
    EXPECT_GT(At(frame, {-500, 0}).r, 250);
    // The second frame shows the same halves without running the drawer, although the bitmap has
    // been empty since the first.
    EXPECT_EQ(draws, 1);
}

// Two large stretched pictures in one frame (a screen's background during the switch to the next): one is
// held stretched, the other stretched by the renderer as it draws; both show.
TEST_F(DrawerTest, TwoStretchedBackgroundsInOneFrameBothShow) {
    pictures_.Add("left", Picture{Bitmap(320, 360, {255, 0, 0, 255}), 0.5f, {}});
    pictures_.Add("right", Picture{Bitmap(320, 360, {0, 0, 255, 255}), 0.5f, {}});
    Node& left = Box(loop_.Root(), {-320, 0, 0}, {640, 720}, Color::White(), "left");
    Box(loop_.Root(), {320, 0, 0}, {640, 720}, Color::White(), "right");
    // The second round draws from whatever the first one kept, so a copy held for one picture must
    // not show up in place of the other.
    for (int frame = 0; frame < 2; ++frame) {
        const Bitmap shot = Draw();
        EXPECT_GT(At(shot, {-300, 100}).r, 250) << frame;
        EXPECT_GT(At(shot, {300, -100}).b, 250) << frame;
    }
    left.SetActive(false);
    // With its neighbour hidden, the right picture is the only stretched one left and must still
    // show, whichever of the two was held before.
    EXPECT_GT(At(Draw(), {300, 0}).b, 250);
}

// The art of a screen left behind goes after a while; a large picture (a background, a big panel) sooner,
// as it holds as much as many small ones.
TEST_F(DrawerTest, LargeArtLeftBehindGoesSoonerThanSmall) {
    // Size decides the limit: 200 x 200 is 40000 texels and 16 x 16 only 256. Either frames or
    // time can reach it: twelve hidden frames of 0.1 seconds make 1.2 seconds, enough to let a
    // large picture go but not a small one. With 0 seconds per frame, only the frame count
    // matters.
    struct Case {
        const char* name;
        int side;                    // texels
        std::uint64_t hidden_frames;
        double seconds_per_frame;
        int draws_after;             // 2: drawn again on its return
    };
    constexpr std::uint64_t kLarge = engine::SceneDrawer::kLargePictureKeepFrames;
    const Case cases[] = {
        {"large, briefly hidden", 200, kLarge / 2, 0.0, 1},
        {"large, hidden a while", 200, kLarge + 31, 0.0, 2},
        {"large, hidden over a few slow frames", 200, 12, 0.1, 2},
        {"small, hidden a while", 16, kLarge + 31, 0.0, 1},
        {"small, hidden over a few slow frames", 16, 12, 0.1, 1},
        {"small, hidden long", 16, engine::SceneDrawer::kPictureKeepFrames + 31, 0.0, 2},
    };
    // The clock runs on through all the cases, so time never goes backwards for the one drawer
    // they share.
    double clock = 0.0;
    for (const Case& c : cases) {
        // A key for each case gives it art that no earlier case has drawn, so its count starts
        // from nothing.
        const std::string key = std::string("art ") + c.name;
        int draws = 0;
        const int side = c.side;
        pictures_.AddDrawer(key, [&draws, side] {
            ++draws;
            return Picture{Bitmap(side, side, {0, 200, 0, 255}), 1.0f, {}};
        });
        Node& box = Box(loop_.Root(), {0, 0, 0}, {100, 100}, Color::White(), key);
        engine::FrameInfo at;
        at.real_time = clock;
        offscreen_.Render(loop_.Root(), at);
        box.SetActive(false);
        for (std::uint64_t i = 0; i < c.hidden_frames; ++i) {
            clock += c.seconds_per_frame;
            at.real_time = clock;
            offscreen_.Render(loop_.Root(), at);
        }
        box.SetActive(true);
        // The return is rendered at the time of the last hidden frame and adds no waiting of its
        // own. The count is 1 if the texture was kept and 2 if it had to be drawn again.
        offscreen_.Render(loop_.Root(), at);
        EXPECT_GT(At(offscreen_.Capture(), {0, 0}).g, 190) << c.name;
        EXPECT_EQ(draws, c.draws_after) << c.name;
        // The box stays in the tree. Left visible, its green would cover the spot where the next
        // case looks for its own.
        box.SetActive(false);
    }
}

// A window's frame has no alpha channel (XRGB on X11). Opaque pictures are held in its format and stretched
// straight into it, their tint multiplied in, with no stretched copy kept; a translucent one is stretched
// once and blended. A tint that keeps changing is applied as the picture is drawn, not drawn in again.
class NativeTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame_ = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_RGB888);
        ASSERT_NE(frame_, nullptr);
        // The software renderer draws into the surface's memory, which lets the tests read the
        // pixels there without a window.
        renderer_ = SDL_CreateSoftwareRenderer(frame_);
        ASSERT_NE(renderer_, nullptr);
        // The drawer is told the frame's own format, so opaque pictures can be held in it and
        // copied without conversion.
        drawer_ = std::make_unique<engine::SceneDrawer>(renderer_, pictures_, fonts_, SDL_PIXELFORMAT_RGB888);
        pictures_.AddDrawer("backdrop", [this] {
            ++draws_;
            Bitmap halves(640, 360, {255, 0, 0, 255});
            for (int y = 0; y < 360; ++y)
                for (int x = 320; x < 640; ++x) halves.Set(x, y, {0, 0, 255, 255});
            return Picture{std::move(halves), 0.5f, {}};
        });
        Node& bg = root_.AddChild<Node>("bg");
        bg.size = {1280, 720};
        bg.AddImage().picture = "backdrop";
        image_ = bg.GetImage();
    }
    void TearDown() override {
        // The order matters: the drawer's textures belong to the renderer, and the renderer draws
        // into the surface. The checks for null are needed because TearDown also runs when an
        // assertion stopped SetUp halfway.
        drawer_.reset();
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (frame_) SDL_FreeSurface(frame_);
    }
    Rgba8 Pixel(int x, int y) const {
        // The pitch is a row's length in bytes, so the row is found by byte arithmetic before the
        // pointer is read as 32-bit pixels. The format has no alpha, so the result is given a full
        // one.
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(frame_->pixels) +
                                                                  y * frame_->pitch);
        Rgba8 p{};
        SDL_GetRGB(row[x], frame_->format, &p.r, &p.g, &p.b);
        p.a = 255;
        return p;
    }
    void Draw() { drawer_->Draw(root_, engine::Viewport::Fit(1280, 720)); }

    SDL_Surface* frame_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    engine::Pictures pictures_;
    engine::FontLibrary fonts_;
    std::unique_ptr<engine::SceneDrawer> drawer_;
    Node root_;
    // Points into the node held by root_, so tests can change the tint between frames without
    // searching the tree.
    engine::Image* image_ = nullptr;
    int draws_ = 0;
};

TEST_F(NativeTargetTest, OpaquePicturesAreStretchedStraightIntoTheFrameInTheirTint) {
    struct Case {
        Color tint;
        int red;    // the left half's red, the right half's blue
    };
    // Half of 255 rounds to 128 and a quarter to 64. The third tint leaves green at full strength,
    // which changes nothing because neither half of the picture contains any green.
    const Case cases[] = {{Color::White(), 255}, {{0.5f, 0.5f, 0.5f, 1.0f}, 128}, {{0.25f, 1.0f, 0.25f, 1.0f}, 64}};
    for (const Case& c : cases) {
        image_->tint = c.tint;
        // The second drawing has the same tint and must give the same pixels. A tint multiplied
        // into already tinted pixels would turn 128 into 64.
        for (int repeat = 0; repeat < 2; ++repeat) {
            Draw();
            EXPECT_NEAR(Pixel(100, 360).r, c.red, 2) << c.red;
            EXPECT_LT(Pixel(100, 360).b, 3) << c.red;
            EXPECT_NEAR(Pixel(1180, 360).b, c.red, 2) << c.red;
            EXPECT_LT(Pixel(1180, 360).r, 3) << c.red;
            EXPECT_EQ(drawer_->CachedBytes().scaled, 0u) << "a stretched copy was kept";
        }
    }
    // Translucent: blended over the black it is drawn on.
    image_->tint = {1, 1, 1, 0.5f};
    Draw();
    EXPECT_NEAR(Pixel(100, 360).r, 128, 3);
}

TEST_F(NativeTargetTest, ATintThatKeepsChangingIsNotDrawnInEveryFrame) {
    for (int step = 0; step < 40; ++step) {
        // The level climbs from 0.3 to 1.0 in eight steps and starts over, five times in all. At
        // step 3 it is 0.6, so red is expected near 153. No two frames in a row share a tint.
        const float level = 0.3f + 0.7f * static_cast<float>(step % 8) / 7.0f;
        image_->tint = {level, level, level, 1.0f};
        Draw();
        EXPECT_NEAR(Pixel(100, 360).r, std::lround(255.0f * level), 3) << step;
        EXPECT_NEAR(Pixel(1180, 360).b, std::lround(255.0f * level), 3) << step;
    }
    // Multiplying the tint into the art takes its pixels, which means running the drawer again.
    // Forty frames with at most three runs show that the tint is applied while drawing instead.
    EXPECT_LE(draws_, 3) << "the art was drawn again for its tint frame after frame";
}

// Texts at many sizes: the fonts close the sizes least used and open them again when asked.
TEST(Fonts, ManySizesStayMeasurable) {
    engine::FontLibrary fonts;
    ASSERT_TRUE(fonts.Ok());
    const int first = fonts.Measure("Spades", 10).width;
    // Measures three times as many sizes as may be open at once, so size 10 is among those closed
    // along the way. Measuring it again must open it anew and give the same width as at first.
    for (int px = 11; px < 11 + 3 * static_cast<int>(engine::FontLibrary::kMaxOpenFonts); ++px) {
        EXPECT_GT(fonts.Measure("Spades", px).width, 0) << px;
    }
    EXPECT_EQ(fonts.Measure("Spades", 10).width, first);
}

}  // namespace
