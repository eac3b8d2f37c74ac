/*
 * Renders a node tree offscreen with the registered art and judges the frame. RenderSnapshot
 * returns the frame with its count of missing pictures, and ExpectAFullFrame checks both.
 */
#include "tests/support/PictureTest.h"

#include <cstdlib>
#include <filesystem>
#include <set>

#include "client/art/Art.h"
#include "engine/sdl/OffscreenRenderer.h"

namespace testsupport {

// As the program does: every picture registered, each drawn when a frame first shows it.
DrawnArt::DrawnArt() { client::art::AddAll(pictures, fonts); }

Snapshot RenderSnapshot(DrawnArt& art, const engine::Node& root, const std::string& name) {
    engine::OffscreenRenderer offscreen(art.pictures, art.fonts);
    offscreen.Render(root, {});
    Snapshot shot;
    shot.missing_pictures = offscreen.LastStats().missing_pictures;
    if (const char* out = std::getenv("SPADES_SNAPSHOT_DIR")) {
        std::string why;
        // A failed save marks the test as failed but does not end it; the frame is still captured
        // and returned.
        EXPECT_TRUE(offscreen.SavePng(std::filesystem::path(out) / (name + ".png"), &why)) << why;
    }
    shot.frame = offscreen.Capture();
    return shot;
}

std::size_t DistinctColours(const engine::Bitmap& frame) {
    std::set<int> colours;
    // Every third pixel each way is sampled: 427 x 240 = 102480 points for a 1280 x 720 frame.
    for (int y = 0; y < frame.Height(); y += 3)
        for (int x = 0; x < frame.Width(); x += 3) {
            const engine::Rgba8 p = frame.At(x, y);
            // Keeps five bits per channel, packed into 15. Red 255 and red 248 both become 31 and
            // count as one colour.
            colours.insert((p.r >> 3) << 10 | (p.g >> 3) << 5 | (p.b >> 3));
        }
    return colours.size();
}

void ExpectAFullFrame(const engine::Bitmap& frame, std::size_t missing_pictures) {
    EXPECT_EQ(frame.Width(), 1280);
    EXPECT_EQ(frame.Height(), 720);
    // A blank frame has a single colour and fails here.
    EXPECT_GT(DistinctColours(frame), 12u);
    EXPECT_EQ(missing_pictures, 0u) << "a screen names a picture the art does not draw";
}

}  // namespace testsupport
