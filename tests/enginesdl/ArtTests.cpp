// The drawn art and the synthesised sounds: what a player relies on, checked on the pixels and samples.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "client/art/Art.h"
#include "client/art/Suits.h"
#include "engine/sdl/Canvas.h"
#include "client/core/GS.h"
#include "tests/support/PictureTest.h"

namespace {

using engine::Bitmap;
using engine::Rgba8;

class ArtTest : public testsupport::PictureTest<> {
protected:
    static const Bitmap& Get(const std::string& key) {
        const engine::Picture* p = pictures_->Find(key);
        EXPECT_NE(p, nullptr) << key;
        static const Bitmap kEmpty;
        return p ? p->bitmap : kEmpty;
    }
    // "Ink": a pixel clearly darker or more coloured than the card's white paper.
    static bool Ink(Rgba8 p) { return p.a > 128 && (std::min({p.r, p.g, p.b}) < 150); }
    static std::vector<bool> InkMask(const Bitmap& b, int x0, int y0, int x1, int y1) {
        std::vector<bool> mask;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) mask.push_back(Ink(b.At(x, y)));
        return mask;
    }
    static std::vector<std::string> CardNames() {
        std::vector<std::string> names;
        for (char suit : {'l', 'c', 'f', 'k'})
            for (int rank = 2; rank <= 14; ++rank) names.push_back(std::string(1, suit) + "-" + std::to_string(rank));
        return names;
    }
};

TEST_F(ArtTest, EveryCardHasItsOwnCardShapedFace) {
    std::set<std::vector<std::uint8_t>> seen;
    for (const std::string& name : CardNames()) {
        const Bitmap& face = Get(name);
        ASSERT_FALSE(face.Empty()) << name;
        EXPECT_NEAR(static_cast<float>(face.Width()) / face.Height(), 92.0f / 128.0f, 0.02f) << name;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(face.Data());
        EXPECT_TRUE(seen.insert(std::vector<std::uint8_t>(bytes, bytes + face.ByteSize())).second) << name << " repeats a face";
    }
    EXPECT_TRUE(pictures_->Has("card-back"));
}

// In the fan only the left strip of a card shows, and on the table cards may lie turned: the rank and suit
// sit in the top-left corner and again in the bottom-right one.
TEST_F(ArtTest, TheIndexIsInBothCorners) {
    for (const std::string& name : CardNames()) {
        const Bitmap& face = Get(name);
        const int w = face.Width(), h = face.Height();
        const auto corner = InkMask(face, 0, 0, w / 4, h / 3);
        const auto opposite = InkMask(face, w - w / 4, h - h / 3, w, h);
        const auto ink_in = [](const std::vector<bool>& m) { return std::count(m.begin(), m.end(), true); };
        EXPECT_GT(ink_in(corner), static_cast<long>(corner.size() / 12)) << name;
        EXPECT_GT(ink_in(opposite), static_cast<long>(opposite.size() / 12)) << name;
    }
}

// Without colour the suits differ in outline: drawn the same size, every two marks cover clearly different
// pixels, and the cards' corner marks are those outlines. The same outline drawn twice, even a pixel apart,
// overlaps by more than 0.9 of the pixels either covers; clubs and spades, the closest pair, by about 0.85.
TEST_F(ArtTest, SuitsDifferInShapeNotOnlyInColour) {
    using client::art::Suit;
    const Suit suits[] = {Suit::Hearts, Suit::Diamonds, Suit::Clubs, Suit::Spades};
    const char letters[] = {'l', 'c', 'f', 'k'};
    std::array<std::vector<bool>, 4> outlines, corners;
    for (int i = 0; i < 4; ++i) {
        Bitmap mark(64, 64);
        engine::Canvas canvas(mark);
        canvas.Fill(client::art::SuitShape(suits[i], {32, 32}, 60), engine::Color::Black());
        outlines[i] = InkMask(mark, 0, 0, 64, 64);
        const Bitmap& face = Get(std::string(1, letters[i]) + "-5");
        // The corner's suit mark lies under the rank: the second sixth of the height, the left quarter.
        corners[i] = InkMask(face, 0, face.Height() / 6, face.Width() / 4, face.Height() / 3);
    }
    auto overlap = [](const std::vector<bool>& a, const std::vector<bool>& b) {
        int both = 0, either = 0;
        for (std::size_t k = 0; k < a.size(); ++k) {
            both += a[k] && b[k];
            either += a[k] || b[k];
        }
        return either ? static_cast<float>(both) / either : 1.0f;
    };
    for (int a = 0; a < 4; ++a) {
        for (int b = a + 1; b < 4; ++b) {
            EXPECT_LT(overlap(outlines[a], outlines[b]), 0.9f) << letters[a] << " and " << letters[b] << " look alike";
            EXPECT_LT(overlap(corners[a], corners[b]), 0.9f) << letters[a] << " and " << letters[b] << " corners";
        }
    }
}

// The turn ring and the tint-ready faces get their colour from the screens: they are drawn without colour.
TEST_F(ArtTest, TintedPicturesAreDrawnWithoutColourOfTheirOwn) {
    for (const char* key : {"turn-ring", "button", "icon-close", "login-bg", "dashboard-bg", "splash"}) {
        const Bitmap& b = Get(key);
        int coloured = 0, opaque = 0;
        for (int y = 0; y < b.Height(); y += 2) {
            for (int x = 0; x < b.Width(); x += 2) {
                const Rgba8 p = b.At(x, y);
                if (p.a < 200) continue;
                ++opaque;
                if (std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 12) ++coloured;
            }
        }
        EXPECT_GT(opaque, 0) << key;
        EXPECT_EQ(coloured, 0) << key;
    }
}

TEST_F(ArtTest, NineSliceBordersFitTheirPictures) {
    for (const std::string& key : pictures_->Keys()) {
        const engine::Picture* p = pictures_->Find(key);
        EXPECT_LT(p->slice.left + p->slice.right, p->bitmap.Width()) << key;
        EXPECT_LT(p->slice.top + p->slice.bottom, p->bitmap.Height()) << key;
        EXPECT_GT(p->texels_per_unit, 0.0f) << key;
    }
}

TEST(Sounds, GsPlaysTheInterfaceClipsByTheirKeys) {
    const auto& keys = client::art::InterfaceClipKeys();
    ASSERT_EQ(keys.size(), client::GS::kSfxClips.size());
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], client::GS::kSfxClips[i]) << i;
    const auto all = client::art::ClipKeys();
    EXPECT_NE(std::find(all.begin(), all.end(), client::GS::kMusicClip), all.end());
}

// Every clip has sound in it, never clips, and starts and ends quietly so that it does not click; the music
// ends where it starts, so that its loop has no seam.
TEST(Sounds, ClipsAreAudibleUnclippedAndClickFree) {
    for (const std::string& key : client::art::ClipKeys()) {
        const engine::Clip clip = client::art::SynthesiseClip(key);
        ASSERT_GT(clip.samples.size(), 100u) << key;
        EXPECT_EQ(clip.channels, 1) << key;
        int peak = 0;
        for (std::int16_t s : clip.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
        EXPECT_GT(peak, 3000) << key;
        EXPECT_LT(peak, 32000) << key;
        const int first = std::abs(static_cast<int>(clip.samples.front()));
        const int last = std::abs(static_cast<int>(clip.samples.back()));
        if (key == client::GS::kMusicClip) {
            EXPECT_LT(std::abs(clip.samples.front() - clip.samples.back()), 1500) << key;
        } else {
            EXPECT_LT(first, 2000) << key;
            EXPECT_LT(last, 600) << key;
        }
    }
    EXPECT_TRUE(client::art::SynthesiseClip("no-such-clip").samples.empty());
}

TEST(Sounds, LoadingFillsTheAudioAndItsClipList) {
    engine::NullAudio audio;
    audio.SetLenientClips(false);
    client::art::LoadSounds(audio);
    for (const std::string& key : client::art::ClipKeys()) EXPECT_TRUE(audio.HasClip(key)) << key;
    EXPECT_EQ(audio.ClipList(), client::art::InterfaceClipKeys());
    EXPECT_TRUE(audio.PlayIndex("sfx", 6));
    ASSERT_FALSE(audio.Played().empty());
    EXPECT_EQ(audio.Played().back().clip, "popup-close");
}

}  // namespace
