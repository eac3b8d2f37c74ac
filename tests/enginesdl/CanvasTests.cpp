/*
 * Checks the software drawing layer by reading back single pixels: shapes filled into a bitmap,
 * the clip that limits them, the blending of one pixel, and one bitmap drawn into another. A shape
 * gives a signed distance, negative inside; the canvas turns it into coverage, and the coverage
 * scales the alpha that is blended into the bitmap. Each test makes its own small bitmap, which
 * has to start transparent, as the alpha left behind is what gets compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Bitmap.h"
#include "engine/sdl/Canvas.h"

namespace {

using engine::Bitmap;
using engine::Canvas;
using engine::Color;
using engine::Rgba8;
using engine::Shape;
using engine::Vec2;
namespace shape = engine::shape;

// Fill skips whole runs of pixels by the distance it reads; the result must equal a plain evaluation of
// every pixel, for shapes built every way the drawers build them.
TEST(Canvas, FillMatchesPerPixelCoverageForEveryKindOfShape) {
    struct Case {
        const char* name;
        Shape shape;
        float softness;
    };
    const Case cases[] = {
        {"circle", shape::Circle({40, 40}, 25), 1.0f},
        {"rounded box", shape::Box({{10, 20}, {70, 60}}, 9), 1.0f},
        {"triangle", shape::Polygon({{5, 70}, {40, 5}, {75, 70}}), 1.0f},
        {"ellipse", shape::Ellipse({40, 40}, {35, 12}), 1.0f},
        {"ring", shape::Band(shape::Circle({40, 40}, 28), 6), 1.0f},
        {"soft shadow", shape::Circle({40, 40}, 20), 12.0f},
        {"box minus circle", shape::Subtract(shape::Box({{5, 5}, {75, 75}}), shape::Circle({40, 40}, 22)), 1.0f},
        {"capsule union circle", shape::Union(shape::Capsule({10, 10}, {70, 60}, 5), shape::Circle({60, 20}, 12)), 1.0f},
        {"rotated box", shape::Transformed(shape::Box({{-20, -8}, {20, 8}}), engine::Affine2::FromTRS({40, 40}, 33, {1.5f, 1.5f})), 1.0f},
    };
    for (const Case& c : cases) {
        Bitmap b(80, 80);
        Canvas canvas(b);
        canvas.Fill(c.shape, Color::White(), c.softness);
        int mismatches = 0;
        for (int y = 0; y < 80; ++y) {
            for (int x = 0; x < 80; ++x) {
                // Distance is taken at the pixel's centre, hence the added half. Coverage falls
                // from 1 to 0 across a band as wide as the softness, centred on the outline: with
                // softness 12, a distance of 3 gives 0.5 - 0.25 = 0.25 and an alpha of 64.
                const float d = c.shape.distance({x + 0.5f, y + 0.5f});
                const float coverage = std::clamp(0.5f - d / c.softness, 0.0f, 1.0f);
                const int expected = static_cast<int>(coverage * 255.0f + 0.5f);
                // One step of difference is allowed for rounding; a run of pixels skipped wrongly
                // would be off by far more.
                if (std::abs(b.At(x, y).a - expected) > 1) ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0) << c.name;
    }
}

TEST(Canvas, EdgesAreAntiAliasedAndInteriorsSolid) {
    Bitmap b(40, 40);
    Canvas canvas(b);
    canvas.Fill(shape::Box({{10.0f, 10.0f}, {30.5f, 30.0f}}), Color::White());
    EXPECT_EQ(b.At(20, 20).a, 255);
    EXPECT_EQ(b.At(5, 20).a, 0);
    // The right edge falls in the middle of pixel column 30: half covered.
    EXPECT_NEAR(b.At(30, 20).a, 128, 2);
}

TEST(Canvas, ClipLimitsDrawing) {
    Bitmap b(40, 40);
    Canvas canvas(b);
    canvas.SetClip(shape::Circle({20, 20}, 10));
    canvas.Fill(shape::Box({{0, 0}, {40, 40}}), Color::White());
    EXPECT_EQ(b.At(20, 20).a, 255);
    // This pixel is inside the box but about 25 from the clip's centre, well past its radius of
    // 10. Once the clip is removed the same fill reaches it.
    EXPECT_EQ(b.At(2, 2).a, 0);
    canvas.SetClip(std::nullopt);
    canvas.Fill(shape::Box({{0, 0}, {40, 40}}), Color::White());
    EXPECT_EQ(b.At(2, 2).a, 255);
}

TEST(Bitmap, BlendOverOpaqueAndTransparentPixels) {
    struct Case {
        Rgba8 under;
        Color over;
        float coverage;
        Rgba8 expected;
    };
    // Colours are stored unmultiplied, so the blended colour is divided by the resulting alpha. In
    // the half-covered red over half-transparent blue, alpha is 0.5 + 0.5 x 0.5 = 0.75, or 191;
    // red holds 0.5 / 0.75 of the colour, which is 170, and blue the remaining 85.
    const Case cases[] = {
        {{0, 0, 0, 255}, {1, 1, 1, 1}, 1.0f, {255, 255, 255, 255}},
        {{0, 0, 0, 255}, {1, 1, 1, 1}, 0.5f, {128, 128, 128, 255}},
        {{0, 0, 0, 255}, {1, 0, 0, 0.5f}, 1.0f, {128, 0, 0, 255}},
        // Over nothing the colour keeps its own value and only the alpha drops.
        {{0, 0, 0, 0}, {1, 0, 0, 1}, 0.5f, {255, 0, 0, 128}},
        {{0, 0, 255, 128}, {1, 0, 0, 1}, 0.5f, {170, 0, 85, 191}},
        {{10, 20, 30, 255}, {1, 1, 1, 1}, 0.0f, {10, 20, 30, 255}},
    };
    for (const Case& c : cases) {
        Bitmap b(1, 1, c.under);
        b.Blend(0, 0, c.over, c.coverage);
        const Rgba8 got = b.At(0, 0);
        EXPECT_NEAR(got.r, c.expected.r, 1);
        EXPECT_NEAR(got.g, c.expected.g, 1);
        EXPECT_NEAR(got.b, c.expected.b, 1);
        EXPECT_NEAR(got.a, c.expected.a, 1);
    }
}

TEST(Canvas, DrawTurnsASourceUpsideDownAboutItsCentre) {
    Bitmap source(2, 1);
    source.Set(0, 0, {255, 0, 0, 255});
    source.Set(1, 0, {0, 0, 255, 255});
    Bitmap b(4, 4);
    Canvas canvas(b);
    canvas.Draw(source, {1, 1}, Color::White(), true);
    // The source has a single row, so a plain vertical flip would leave it as it was. The swapped
    // ends show a half turn, and the picture still covers the same two pixels from (1, 1).
    EXPECT_EQ(b.At(1, 1), (Rgba8{0, 0, 255, 255}));
    EXPECT_EQ(b.At(2, 1), (Rgba8{255, 0, 0, 255}));
}

}  // namespace
