#pragma once
// Screens drawn offscreen with the client's drawn art, for the picture tests. The art is drawn once a test
// suite; a frame is rendered from any node and, with SPADES_SNAPSHOT_DIR set, written there as <name>.png
// for a person to look at; ExpectAFullFrame holds the checks every screen's frame must pass: the
// reference size, not blank, and no picture named that the art does not draw.
//
//   class MyScreens : public testsupport::PictureTest<> { ... };
//   ExpectAFullFrame(Render(app->GetEngine().Root(), "my-screen"));

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "engine/core/Node.h"
#include "engine/core/Bitmap.h"
#include "engine/sdl/Fonts.h"
#include "engine/core/Pictures.h"

namespace testsupport {

// The client's fonts and every picture of its art, drawn at construction.
struct DrawnArt {
    DrawnArt();
    engine::FontLibrary fonts;
    engine::Pictures pictures;
};

// One frame drawn offscreen, and how many pictures it named that the art does not have.
struct Snapshot {
    engine::Bitmap frame;
    std::size_t missing_pictures = 0;
};

// Draws `root` at the reference size; with SPADES_SNAPSHOT_DIR set also writes the frame there as `name`.png.
Snapshot RenderSnapshot(DrawnArt& art, const engine::Node& root, const std::string& name);

// Colours counted after dropping the low bits, so that dithering and edges do not inflate the count.
std::size_t DistinctColours(const engine::Bitmap& frame);

// The checks of a whole screen's frame: 1280 x 720, not blank, no picture missing.
void ExpectAFullFrame(const engine::Bitmap& frame, std::size_t missing_pictures);

// A fixture base drawing the art once for its suite. `Base` is the test class it extends (a fixture of a
// test folder, or ::testing::Test).
template <class Base = ::testing::Test>
class PictureTest : public Base {
protected:
    static void SetUpTestSuite() {
        Base::SetUpTestSuite();
        art_ = new DrawnArt();
        fonts_ = &art_->fonts;
        pictures_ = &art_->pictures;
    }
    static void TearDownTestSuite() {
        fonts_ = nullptr;
        pictures_ = nullptr;
        delete art_;
        art_ = nullptr;
        Base::TearDownTestSuite();
    }

    // The frame of `root`; remembers its missing pictures for ExpectAFullFrame.
    engine::Bitmap Render(const engine::Node& root, const std::string& name) {
        Snapshot shot = RenderSnapshot(*art_, root, name);
        missing_ = shot.missing_pictures;
        return std::move(shot.frame);
    }
    // The checks of a whole screen on the last frame rendered.
    void ExpectAFullFrame(const engine::Bitmap& frame) const { testsupport::ExpectAFullFrame(frame, missing_); }

    inline static DrawnArt* art_ = nullptr;
    inline static engine::FontLibrary* fonts_ = nullptr;
    inline static engine::Pictures* pictures_ = nullptr;
    std::size_t missing_ = 0;
};

}  // namespace testsupport
