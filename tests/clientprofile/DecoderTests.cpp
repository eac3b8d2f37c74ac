/*
 * Feeds encoded pictures and hand-built byte strings to the decoder, in one test for acceptance
 * and in one for refusal. Refusals are told apart by a fragment of the reported reason, so a
 * picture turned away by the wrong check fails the test too. The output bitmap starts with a known
 * size there, which shows whether a refusal touched it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>

#include "PictureFixture.h"
#include "client/profile/PictureDecoder.h"

namespace profiletest {
namespace {

// The span only borrows the string's storage, so the string must outlive the view.
std::span<const std::uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A PNG signature and IHDR chunk stating `w` x `h`, with no pixel data behind it.
std::string PngHeaderOnly(std::uint32_t w, std::uint32_t h) {
    // The explicit count of 16 keeps the embedded zeros, at which a plain C string would end.
    std::string s("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // PNG stores integers with the high byte first: 101 becomes 00 00 00 65.
    for (std::uint32_t v : {w, h})
        for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xFF));
    s += std::string("\x08\x06\0\0\0", 5);
    return s;
}

TEST(DecodePicture, PngAndJpegDecodeToTheirSizeAndColour) {
    const engine::Rgba8 red{220, 30, 30, 255};
    struct Case {
        const char* name;
        std::string bytes;
        client::PictureFormat format;
    };
    const Case cases[] = {{"png", EncodePng(40, 30, red), client::PictureFormat::Png},
                          {"jpeg", EncodeJpeg(40, 30, red), client::PictureFormat::Jpeg}};
    for (const Case& c : cases) {
        ASSERT_FALSE(c.bytes.empty()) << c.name;
        const auto header = client::ReadPictureHeader(Bytes(c.bytes));
        ASSERT_TRUE(header) << c.name;
        EXPECT_EQ(header->format, c.format) << c.name;
        engine::Bitmap out;
        std::string why;
        ASSERT_TRUE(client::DecodePicture(Bytes(c.bytes), {}, out, &why)) << c.name << ": " << why;
        EXPECT_EQ(out.Width(), 40) << c.name;
        EXPECT_EQ(out.Height(), 30) << c.name;
        const engine::Rgba8 px = out.At(20, 15);
        EXPECT_NEAR(px.r, red.r, 8) << c.name;   // JPEG is lossy
        EXPECT_NEAR(px.g, red.g, 8) << c.name;
        EXPECT_EQ(px.a, 255) << c.name;
    }
}

TEST(DecodePicture, RefusesWhatIsNotASmallPngOrJpeg) {
    client::PictureLimits limits;
    limits.max_bytes = 64 * 1024;
    limits.max_side = 100;
    // One picture sits exactly on the side limit and the other one pixel over, so an off-by-one in
    // either direction shows.
    const std::string good = EncodePng(100, 100, {0, 0, 255, 255});
    const std::string jpeg_wide = EncodeJpeg(101, 2, {0, 0, 255, 255});
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason_part;
    };
    // The 60000 by 60000 header has no pixels behind it, yet the size reason is expected:
    // dimensions must be judged before decoding. The last entry is 65537 bytes of 'x' and expects
    // the byte-limit reason, so length is checked ahead of format.
    const Case cases[] = {
        {"empty", "", "neither PNG nor JPEG"},
        {"text", "<html>not found</html>", "neither PNG nor JPEG"},
        {"gif", "GIF89a\x01\x00\x01\x00", "neither PNG nor JPEG"},
        {"png header too wide", PngHeaderOnly(101, 10), "outside 1..100"},
        {"png header huge", PngHeaderOnly(60000, 60000), "outside 1..100"},
        {"png header zero", PngHeaderOnly(0, 10), "outside 1..100"},
        {"png cut short", good.substr(0, good.size() / 2), "not a readable image"},
        {"png signature only", good.substr(0, 10), "PNG without a readable header"},
        {"jpeg wider than the limit", jpeg_wide, "outside 1..100"},
        {"jpeg marker then junk", std::string("\xFF\xD8\xFF\x00junkjunkjunk", 15), "JPEG without a readable header"},
        {"over the byte limit", std::string(limits.max_bytes + 1, 'x'), "over the limit"},
    };
    for (const Case& c : cases) {
        engine::Bitmap out(3, 3, {1, 2, 3, 4});
        std::string why;
        EXPECT_FALSE(client::DecodePicture(Bytes(c.bytes), limits, out, &why)) << c.name;
        EXPECT_NE(why.find(c.reason_part), std::string::npos) << c.name << ": " << why;
        EXPECT_EQ(out.Width(), 3) << c.name << ": a refused picture must leave the output alone";
    }
    engine::Bitmap out;
    EXPECT_TRUE(client::DecodePicture(Bytes(good), limits, out)) << "exactly at the side limit";
}

}  // namespace
}  // namespace profiletest
