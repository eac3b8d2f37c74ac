/*
 * Checks a store that keeps pictures under string keys. Pictures come in as files, encoded bytes,
 * ready bitmaps, drawers that make the pixels on demand, or the whole content of another store. A
 * revision number per key tells whether something made from a picture is out of date: it changes
 * when the picture is replaced and stays the same when a drawer repeats its work. Input for the
 * tests is produced on the spot, as PNG files through SavePng and JPEG bytes through libjpeg.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <cstdio>

#include "engine/core/Pictures.h"
#include "tests/support/TestImages.h"

namespace {

using engine::Bitmap;
using engine::Picture;
using engine::Pictures;
using engine::Rgba8;

// The process id in the name keeps test processes running side by side off each other's files. The
// same name gives the same path within one process, and the file itself is not created here.
std::filesystem::path TempFile(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("enginecore-" + std::to_string(::getpid()) + "-" + name);
}

// A JPEG of one colour, encoded with libjpeg (the decoder under test is the engine's).
std::vector<std::uint8_t> Jpeg(int width, int height, Rgba8 colour) {
    // The alpha of the colour is not passed on, since JPEG has no alpha channel.
    const std::string bytes = testsupport::EncodeJpeg(width, height, colour.r, colour.g, colour.b, 95);
    return {bytes.begin(), bytes.end()};
}

// No two pixels are alike: red grows with x, green with y, and alpha falls from 255 to 95, so (4,
// 2) is {200, 200, 7, 95}. The unequal sides expose swapped axes, and the falling alpha exposes a
// save that loses or multiplies in transparency.
Bitmap Checker() {
    Bitmap b(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) b.Set(x, y, {static_cast<std::uint8_t>(x * 50), static_cast<std::uint8_t>(y * 100), 7, static_cast<std::uint8_t>(255 - x * 40)});
    return b;
}

TEST(Pictures, PngRoundTripKeepsEveryPixel) {
    const auto file = TempFile("round.png");
    const Bitmap original = Checker();
    std::string why;
    ASSERT_TRUE(engine::SavePng(original, file, &why)) << why;
    // The save leaves no temporary file behind once it has succeeded.
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
    Pictures pictures;
    ASSERT_TRUE(pictures.AddFile("pp:1", file, &why)) << why;
    const Picture* p = pictures.Find("pp:1");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->bitmap.Width(), 5);
    ASSERT_EQ(p->bitmap.Height(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(p->bitmap.At(x, y), original.At(x, y)) << x << "," << y;
    std::filesystem::remove(file);
}

TEST(Pictures, JpegDecodesToOpaqueRgba) {
    Pictures pictures;
    std::string why;
    // JPEG codes blocks of at least 8x8 pixels, so at 17x9 the last column and row lie in partly
    // used blocks, and pixel (16, 8) below probes that corner.
    ASSERT_TRUE(pictures.AddEncoded("pp:3", Jpeg(17, 9, {200, 40, 30, 255}), &why)) << why;
    const Bitmap& b = pictures.Find("pp:3")->bitmap;
    ASSERT_EQ(b.Width(), 17);
    ASSERT_EQ(b.Height(), 9);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{16, 8}, std::pair{8, 4}}) {
        const Rgba8 p = b.At(x, y);
        // JPEG is lossy, so colours may be off by 6. Alpha does not come from the data and has to
        // be exactly 255.
        EXPECT_NEAR(p.r, 200, 6) << x << "," << y;
        EXPECT_NEAR(p.g, 40, 6);
        EXPECT_NEAR(p.b, 30, 6);
        EXPECT_EQ(p.a, 255);
    }
}

TEST(Pictures, BadDataIsRefusedWithAReasonAndChangesNothing) {
    Pictures pictures;
    // All the bad data below is offered under this key, so a refusal that touched the entry would
    // show in its revision or its width.
    pictures.Add("pp:1", Picture{Checker(), 1.0f, {}});
    const std::uint64_t revision = pictures.Revision("pp:1");

    // A PNG header that claims a picture far larger than anything shown: refused before decoding.
    std::vector<std::uint8_t> huge = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                      0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 8, 6, 0, 0, 0};
    // A JPEG cut after its header, one stating 5000 pixels a side, a PNG cut inside its pixels, a GIF.
    std::vector<std::uint8_t> cut_jpeg = Jpeg(64, 64, {1, 2, 3, 255});
    cut_jpeg.resize(cut_jpeg.size() / 2);
    std::vector<std::uint8_t> wide_jpeg = Jpeg(8, 8, {1, 2, 3, 255});
    // The bound i + 8 keeps both writes below inside the data, and adding on the left avoids the
    // unsigned wrap that size() - 8 would give for short input.
    for (std::size_t i = 0; i + 8 < wide_jpeg.size(); ++i) {
        if (wide_jpeg[i] == 0xFF && wide_jpeg[i + 1] == 0xC0) {   // the frame header: height, then width
            // Just the width is patched: 5000 is 0x1388, stored high byte first as 0x13 and 0x88.
            // The height at i + 5 and i + 6 keeps its 8, so one side over the limit is enough for
            // a refusal.
            wide_jpeg[i + 7] = 5000 >> 8;
            wide_jpeg[i + 8] = 5000 & 0xFF;
            break;
        }
    }
    const auto png_file = TempFile("cut.png");
    ASSERT_TRUE(engine::SavePng(Bitmap(40, 40, {9, 9, 9, 255}), png_file));
    std::ifstream in(png_file, std::ios::binary);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function instead of a vector.
    std::vector<std::uint8_t> cut_png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(png_file);
    // The closing IEND chunk of a PNG takes 12 bytes (length, type and checksum of 4 each), so
    // cutting 20 also damages the chunk before it.
    cut_png.resize(cut_png.size() - 20);
    const std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
    // Oversized pictures are refused by their header, before any pixel is decoded.
    const std::vector<std::pair<std::vector<std::uint8_t>, std::string>> bad = {
        {{}, "no image data"},
        {{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}, "neither PNG nor JPEG"},
        {gif, "neither PNG nor JPEG"},
        {huge, "larger than 4096"},
        {wide_jpeg, "larger than 4096"},
        {cut_jpeg, "not a readable image"},
        {cut_png, "not a readable image"},
    };
    for (std::size_t i = 0; i < bad.size(); ++i) {
        std::string why;
        EXPECT_FALSE(pictures.AddEncoded("pp:1", bad[i].first, &why)) << "case " << i;
        // The reason is matched as a substring, which leaves room for other words around it.
        EXPECT_NE(why.find(bad[i].second), std::string::npos) << "case " << i << ": " << why;
    }
    EXPECT_EQ(pictures.Revision("pp:1"), revision);
    EXPECT_EQ(pictures.Find("pp:1")->bitmap.Width(), 5);

    std::string why;
    // A file that cannot be read must not leave an empty entry under its key.
    EXPECT_FALSE(pictures.AddFile("pp:2", TempFile("missing.png"), &why));
    EXPECT_FALSE(pictures.Has("pp:2"));
}

TEST(Pictures, ReplacingAPictureChangesItsRevision) {
    Pictures pictures;
    // A key the store does not hold has revision 0.
    EXPECT_EQ(pictures.Revision("a"), 0u);
    pictures.Add("a", Picture{Bitmap(2, 2), 1.0f, {}});
    const auto first = pictures.Revision("a");
    pictures.Add("a", Picture{Bitmap(3, 3), 1.0f, {}});
    EXPECT_NE(pictures.Revision("a"), first);
    EXPECT_EQ(pictures.Find("a")->bitmap.Width(), 3);

    Pictures other;
    other.Add("a", Picture{Bitmap(4, 4), 1.0f, {}});
    other.Add("b", Picture{Bitmap(1, 1), 1.0f, {}});
    // Taken after the second Add, so the last check sees the change made by Absorb itself.
    const auto before = pictures.Revision("a");
    // For a key in both stores the incoming picture wins: "a" becomes the 4x4 one, and "b" is new,
    // which makes two entries.
    pictures.Absorb(std::move(other));
    EXPECT_EQ(pictures.Count(), 2u);
    EXPECT_EQ(pictures.Find("a")->bitmap.Width(), 4);
    EXPECT_NE(pictures.Revision("a"), before);
}

TEST(Pictures, ADrawnPictureIsDrawnOnFirstLookupAndAgainOnceItsPixelsGo) {
    Pictures pictures;
    int draws = 0;
    pictures.AddDrawer("art", [&draws] {
        ++draws;
        return Picture{Bitmap(4, 2, {1, 2, 3, 255}), 2.0f, {1, 0, 1, 0}};
    });
    // Known at once, drawn only when looked up.
    EXPECT_TRUE(pictures.Has("art"));
    EXPECT_EQ(pictures.Keys(), std::vector<std::string>{"art"});
    EXPECT_FALSE(pictures.Drawn("art"));
    EXPECT_EQ(pictures.ByteSize(), 0u);
    // Peek returns the entry without running the drawer, so its bitmap is still empty, whereas
    // Find draws it first.
    EXPECT_TRUE(pictures.Peek("art")->bitmap.Empty());
    EXPECT_EQ(draws, 0);
    // The revision is taken before the first draw and compared after a second one, so neither draw
    // may change it.
    const std::uint64_t revision = pictures.Revision("art");
    ASSERT_EQ(pictures.Find("art")->bitmap.Width(), 4);
    // The second lookup reuses the pixels, and the count of draws stays at 1.
    EXPECT_EQ(pictures.Find("art")->texels_per_unit, 2.0f);
    EXPECT_EQ(draws, 1);
    EXPECT_TRUE(pictures.Drawn("art"));

    // Let go (a texture holds it): the borders and scale stay, the pixels come back by drawing again, under
    // the same revision so that a texture made from it still counts.
    EXPECT_TRUE(pictures.DropRedrawable("art"));
    EXPECT_EQ(pictures.ByteSize(), 0u);
    // Peek finds the left border of 1 although the pixels are gone, and it does not bring them
    // back; the Find below does.
    EXPECT_EQ(pictures.Peek("art")->slice.left, 1);
    EXPECT_EQ(pictures.Find("art")->bitmap.Height(), 2);
    EXPECT_EQ(draws, 2);
    EXPECT_EQ(pictures.Revision("art"), revision);
    // ReleasePixels also succeeds on a picture with a drawer, and the next Find draws a third
    // time.
    EXPECT_TRUE(pictures.ReleasePixels("art"));
    EXPECT_EQ(pictures.Find("art")->bitmap.Width(), 4);
    EXPECT_EQ(draws, 3);

    // A whole picture in its place has no drawer: its pixels are not let go that way.
    pictures.Add("art", Picture{Bitmap(1, 1), 1.0f, {}});
    // Add removed the drawer. Dropping these pixels would lose them for good, so the request is
    // refused and the 1x1 bitmap stays.
    EXPECT_FALSE(pictures.Redrawable("art"));
    EXPECT_FALSE(pictures.DropRedrawable("art"));
    EXPECT_EQ(pictures.Find("art")->bitmap.Width(), 1);
    EXPECT_FALSE(pictures.DropRedrawable("absent"));
}

TEST(Pictures, AbsorbedDrawersStayPendingAndDrawAllPendingDrawsThem) {
    Pictures pictures;
    Pictures other;
    int draws = 0;
    for (const char* key : {"a", "b", "c"}) {
        other.AddDrawer(key, [&draws] {
            ++draws;
            return Picture{Bitmap(2, 2), 1.0f, {}};
        });
    }
    // Draws "a" alone, so that Absorb has to carry over one drawn picture and two pending ones.
    other.Find("a");
    pictures.Absorb(std::move(other));
    EXPECT_EQ(draws, 1);
    EXPECT_TRUE(pictures.Drawn("a"));
    EXPECT_FALSE(pictures.Drawn("b"));
    // The pixels of "a" moved along with it, so this lookup does not draw again.
    EXPECT_EQ(pictures.Find("a")->bitmap.Width(), 2);
    EXPECT_EQ(draws, 1);
    // The result counts what this call drew, "b" and "c", which takes the total from 1 to 3.
    EXPECT_EQ(pictures.DrawAllPending(), 2u);
    EXPECT_EQ(draws, 3);
    // Three pictures of 2x2 pixels at 4 bytes each make 48 bytes.
    EXPECT_EQ(pictures.ByteSize(), 3u * 2 * 2 * 4);
    // A drawer stays with its picture after drawing, so the pixels can be let go again later.
    EXPECT_TRUE(pictures.Redrawable("c"));
}

}  // namespace
