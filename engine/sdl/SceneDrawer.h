#pragma once
// Draws the scene graph onto an SDL_Renderer: shared by the window and the offscreen backend, so a snapshot
// shows exactly what the window shows.
//
// Each node is drawn with its world transform (position, rotation, scale, including skew from a rotated parent
// with a non-uniform scale) as textured triangles; axis-aligned pictures take SDL's plain copy path. Tint and
// the opacity groups modulate the vertex colours. Fill amounts cut the quad (horizontal, vertical) or fan it
// out from the centre (radial, clockwise from the top). Nine-slice pictures keep their corners. A scroll list
// clips its content to its viewport. Text is rasterised once per string, size and wrap width and kept as a
// texture until it has gone unused for a while; pictures upload once per registry revision. On software
// renderers opaque pictures are held in the target's pixel format and copied, at their size or stretched,
// without blending or a copy on the way; a large translucent picture drawn without rotation is stretched once
// to the size it is drawn at.
// A particle emitter draws, while playing, a few sprites of its node's picture (a golden spark without one)
// that leave its rectangle and fall; its image is the sprite and is not drawn as a picture itself.
// A text field shows its text (its placeholder, faded, while empty) in the style of the node's text part, and
// a blinking caret while it has the focus.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Math.h"
#include "engine/core/Node.h"
#include "engine/sdl/Fonts.h"
#include "engine/core/Pictures.h"

struct SDL_Renderer;

namespace engine {

// Where the reference canvas lands in a target of width x height pixels: scaled uniformly to fit and centred,
// with bars on the two sides that do not fit.
struct Viewport {
    int width = static_cast<int>(kReferenceWidth);    // target pixels
    int height = static_cast<int>(kReferenceHeight);
    float scale = 1.0f;                               // target pixels per reference pixel
    float offset_x = 0.0f;                            // target pixel of the canvas's left edge
    float offset_y = 0.0f;                            // target pixel of the canvas's top edge

    static Viewport Fit(int width, int height);
    Vec2 ToPixels(Vec2 world) const;                  // world (y up, centre origin) to target pixels (y down)
    Vec2 ToWorld(Vec2 pixels) const;
    Affine2 WorldToPixels() const;
};

struct DrawStats {
    std::size_t nodes = 0;             // nodes visited
    std::size_t draw_calls = 0;        // copies and geometry submissions
    std::size_t pictures_uploaded = 0; // textures made from the registry this frame
    std::size_t texts_rasterised = 0;  // text textures made this frame
    std::size_t missing_pictures = 0;  // images naming a key the registry lacks (drawn as plain tint)
};

struct DrawOptions {
    const Node* focused = nullptr;     // the text field with keyboard focus: drawn with a caret
    double time = 0.0;                 // real seconds; the caret and the particles move with it
    Color clear = Color::Black();      // the bars around the canvas
};

// A fingerprint of everything Draw would put on the screen: each drawn node's transform, opacity, rectangle,
// picture, tint, fill and text, the pictures' generation, the focused field's caret phase, the viewport.
// Equal fingerprints draw equal frames, so a window may skip drawing when it has not changed. A playing
// particle emitter moves every frame: its fingerprint changes with the time.
std::uint64_t SceneSignature(const Node& root, const Pictures& pictures, const Viewport& viewport,
                             const DrawOptions& options = {});

class SceneDrawer {
public:
    // A text texture unused this many drawn frames is freed, or after a few drawn frames and kTextKeepSeconds.
    static constexpr std::uint64_t kTextKeepFrames = 30;
    static constexpr double kTextKeepSeconds = 0.5;
    // The same for the texture of a picture the registry can draw again (Pictures::Redrawable): the art of a
    // screen left behind goes, and is drawn again if the screen comes back. On a screen that draws seldom
    // (an idle table redraws once a second) it goes after kPictureKeepSeconds and a few drawn frames.
    static constexpr std::uint64_t kPictureKeepFrames = 180;
    static constexpr std::uint64_t kPictureKeepMinFrames = 3;
    static constexpr double kPictureKeepSeconds = 5.0;
                                                             // (a pre-stretched one goes when a frame does without it)
    // A large one (a screen's background, its big panels) holds as much as many small ones together: it goes
    // after kLargePictureKeepFrames, or a few drawn frames and kLargePictureKeepSeconds, so that the screen
    // left behind is not held beside the next one for long.
    static constexpr long long kLargePictureTexels = 32'768;
    static constexpr std::uint64_t kLargePictureKeepFrames = 30;
    static constexpr double kLargePictureKeepSeconds = 0.5;
    static_assert(kLargePictureKeepFrames <= kPictureKeepFrames && kLargePictureKeepSeconds <= kPictureKeepSeconds);

    // `target_format`: the SDL pixel format the renderer draws into (0 when not known). A software renderer
    // holds opaque pictures in that format and stretches them straight into the frame.
    SceneDrawer(SDL_Renderer* renderer, const Pictures& pictures, FontLibrary& fonts, std::uint32_t target_format = 0);
    ~SceneDrawer();
    SceneDrawer(const SceneDrawer&) = delete;
    SceneDrawer& operator=(const SceneDrawer&) = delete;

    // Clears the target and draws the tree under `root`. Does not present.
    void Draw(const Node& root, const Viewport& viewport, const DrawOptions& options = {});
    void ForgetTextures();             // after the renderer lost its textures (device reset)
    // Called with a picture's key right after its texture was made, for pictures small enough never to be
    // stretched from their pixels again (see Pictures::ReleasePixels). Empty: nothing is called.
    void SetAfterUpload(std::function<void(const std::string&)> after_upload);

    const DrawStats& LastStats() const { return stats_; }
    std::size_t CachedTexts() const;
    std::size_t CachedPictures() const;
    // Bytes of pixels the cached textures hold (4 a texel): pictures, pictures stretched to their box, texts.
    struct TextureBytes {
        std::size_t pictures = 0;
        std::size_t scaled = 0;
        std::size_t texts = 0;
    };
    TextureBytes CachedBytes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    DrawStats stats_;
};

}  // namespace engine
