#include <gtest/gtest.h>

#include "server/store/Identity.h"

namespace server {
namespace {

TEST(Identity, DeviceIdsMustLookRandom) {
    const struct {
        const char* id;
        bool ok;
    } cases[] = {
        {"9f86d081884c7d659a2feaa0c55ad015", true},   // what the client makes: 16 random bytes in hex
        {"fake-device-0001", true},
        {"", false},
        {"device-1", false},
        {"000000000000000000000001", false},        // long, but hardly random
        {"abcdefgabcdefgab", false},                // 16 characters, 7 different ones
    };
    for (const auto& c : cases) EXPECT_EQ(DeviceIdProblem(c.id) == nullptr, c.ok) << c.id;
}

TEST(Identity, NamesRefuseDirectionControlsAndInvisibleCharacters) {
    const struct {
        const char* name;
        bool ok;
    } cases[] = {
        {"Ann", true},
        {"Zoë Ørsted", true},
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", true},   // Hebrew letters are fine on their own
        {"\xF0\x9F\x82\xA1 Ace", true},               // a playing card emoji
        {"Ann\xE2\x80\xAE" "nimda", false},           // U+202E right-to-left override
        {"a\xE2\x80\xAA" "b", false},                 // U+202A
        {"a\xE2\x81\xA6" "b", false},                 // U+2066 left-to-right isolate
        {"a\xE2\x81\xA9" "b", false},                 // U+2069 pop directional isolate
        {"a\xE2\x80\x8F" "b", false},                 // U+200F right-to-left mark
        {"ad\xE2\x80\x8Bmin", false},                 // U+200B zero-width space
        {"ad\xE2\x80\x8Dmin", false},                 // U+200D zero-width joiner
        {"\xEF\xBB\xBF" "Ann", false},                // U+FEFF
        {"An\xC2\xAD" "n", false},                    // soft hyphen
        {"\xE3\x85\xA4", false},                      // U+3164 Hangul filler
        {"a\xF3\xA0\x80\x81" "b", false},             // U+E0001 language tag
    };
    for (const auto& c : cases) EXPECT_EQ(NameProblem(c.name) == nullptr, c.ok) << c.name;
}

TEST(Identity, PicturesAreHttpAddressesOrThisServersOwn) {
    const struct {
        const char* picture;
        bool ok;
    } cases[] = {
        {"", true},
        {"7", true},
        {"https://lh3.example.com/a/photo.jpg", true},
        {"HTTP://example.com/p.png", true},
        {"/images/avatars/3f2a.png", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"data:image/png;base64,AAAA", false},
        {"ftp://example.com/a.png", false},
        {"https://", false},
        {"https:///path", false},
        {"https://example.com/a b.png", false},
        {"https://example.com/\"onload=", false},
        {"/images/../spades.db", false},
        {"/images//x.png", false},
        {"/images/%2e%2e/x.png", false},
        {"/etc/passwd", false},
        {"12345", false},
    };
    for (const auto& c : cases) EXPECT_EQ(PictureProblem(c.picture) == nullptr, c.ok) << c.picture;
}

}  // namespace
}  // namespace server
