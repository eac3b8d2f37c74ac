/*
 * Checks the picture store: saving to PNG and loading back, refusing bad input, and replacing or
 * merging entries. Pictures are held under string keys, and each key has a revision number that
 * the tests compare before and after a change. A successful replacement has to change the
 * revision, while a refused one has to leave both picture and revision as they were.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/core/Pictures.h"

namespace {

using engine::Bitmap;
using engine::Picture;
using engine::Pictures;
using engine::Rgba8;

// Only builds a path and creates nothing. The process id keeps test processes running at the same
// time from sharing a file.
std::filesystem::path TempFile(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("enginesdl-" + std::to_string(::getpid()) + "-" + name);
}


// Fifteen different pixels, with unequal sides so that swapped axes show up. Alpha varies too:
// pixel (4, 2) is {200, 200, 7, 95}.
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
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
    Pictures pictures;
    ASSERT_TRUE(pictures.AddFile("pp:1", file, &why)) << why;
    const Picture* p = pictures.Find("pp:1");
    ASSERT_NE(p, nullptr);
    // The sizes are asserted first because the loop below reads pixels by these bounds.
    ASSERT_EQ(p->bitmap.Width(), 5);
    ASSERT_EQ(p->bitmap.Height(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(p->bitmap.At(x, y), original.At(x, y)) << x << "," << y;
    std::filesystem::remove(file);
}

TEST(Pictures, BadDataIsRefusedWithAReasonAndChangesNothing) {
    Pictures pictures;
    pictures.Add("pp:1", Picture{Checker(), 1.0f, {}});
    const std::uint64_t revision = pictures.Revision("pp:1");

    // A PNG header that claims a picture far larger than anything shown: refused before decoding.
    std::vector<std::uint8_t> huge = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                      0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 8, 6, 0, 0, 0};
    const std::vector<std::vector<std::uint8_t>> bad = {{}, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}, huge};
    for (const auto& bytes : bad) {
        // Declared inside the loop, so a reason left by one input cannot pass for the next.
        std::string why;
        EXPECT_FALSE(pictures.AddEncoded("pp:1", bytes, &why));
        EXPECT_FALSE(why.empty());
    }
    EXPECT_EQ(pictures.Revision("pp:1"), revision);
    EXPECT_EQ(pictures.Find("pp:1")->bitmap.Width(), 5);

    std::string why;
    // No file was written at this path, and the failed load must not leave an empty entry under
    // the key.
    EXPECT_FALSE(pictures.AddFile("pp:2", TempFile("missing.png"), &why));
    EXPECT_FALSE(pictures.Has("pp:2"));
}

TEST(Pictures, ReplacingAPictureChangesItsRevision) {
    Pictures pictures;
    // A key that was not added reports revision 0.
    EXPECT_EQ(pictures.Revision("a"), 0u);
    pictures.Add("a", Picture{Bitmap(2, 2), 1.0f, {}});
    const auto first = pictures.Revision("a");
    pictures.Add("a", Picture{Bitmap(3, 3), 1.0f, {}});
    EXPECT_NE(pictures.Revision("a"), first);
    EXPECT_EQ(pictures.Find("a")->bitmap.Width(), 3);

    Pictures other;
    other.Add("a", Picture{Bitmap(4, 4), 1.0f, {}});
    other.Add("b", Picture{Bitmap(1, 1), 1.0f, {}});
    const auto before = pictures.Revision("a");
    // On a shared key the absorbed picture wins: "a" goes from 3 to 4 wide, and "b" is new, giving
    // two entries, not three.
    pictures.Absorb(std::move(other));
    EXPECT_EQ(pictures.Count(), 2u);
    EXPECT_EQ(pictures.Find("a")->bitmap.Width(), 4);
    EXPECT_NE(pictures.Revision("a"), before);
}

}  // namespace
