#pragma once
// The desktop window: an SDL2 window and renderer drawing the scene each frame, and the event pump that feeds
// the engine's input.
//
//   engine::SdlWindow* window = nullptr;
//   auto made = engine::SdlWindow::Open(pictures, fonts, {}, &why);   // null when no window can be opened
//   window = made.get();
//   options.renderer = std::move(made);                                 // the engine owns it
//   engine::Engine engine(std::move(options));
//   window->Attach(engine.GetLoop(), engine.GetDevice());               // starts pumping events each frame
//
// The 1280 x 720 reference canvas is scaled uniformly into the window (resizable) with bars on the sides that
// do not fit. Pointer: the left button (and a touch, which SDL reports as the mouse) presses, moves and
// releases on the engine's input, which turns that into enter, click and end of drag. Keys: Escape (and the
// Android back key) is the back key; while a text field has focus, text input is on, Backspace deletes,
// Enter submits and Ctrl+V pastes. Closing the window asks the device to quit. Minimising the window, hiding
// it, losing the focus or the app going to the background pauses the device (Device::SetPaused); coming
// back resumes it.
//
// A frame is drawn and presented only when the scene's fingerprint (SceneSignature) differs from the one on
// screen, or the window was exposed, resized or lost its textures; otherwise the frame is idle and the loop
// waits for the next event until its next tick (SDL_WaitEventTimeout). `redraw_every_frame` turns that
// off (for comparison).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Broadcast.h"
#include "engine/core/Device.h"
#include "engine/core/Loop.h"
#include "engine/core/Renderer.h"
#include "engine/core/Bitmap.h"
#include "engine/sdl/Fonts.h"
#include "engine/core/Pictures.h"
#include "engine/sdl/RenderDriver.h"
#include "engine/sdl/SceneDrawer.h"

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

namespace engine {

struct WindowOptions {
    std::string title = "Spades";
    int width = 1280;                  // window size in screen points
    int height = 720;
    std::string render_driver = "auto";   // see RenderDriver.h
    bool vsync = false;                // the loop paces frames itself
    bool hidden = false;               // for tests: a window that is never shown
    Color bars = Color::Black();       // around the canvas when the window's shape differs
    bool redraw_every_frame = false;   // draw and present every frame even when nothing changed
};

class SdlWindow : public Renderer {
public:
    // Opens the window and its renderer; null (with the reason in `error`) when there is no display or SDL
    // cannot make either.
    static std::unique_ptr<SdlWindow> Open(const Pictures& pictures, FontLibrary& fonts, WindowOptions options = {},
                                           std::string* error = nullptr);
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Starts feeding `loop`'s input from the window's events (a poller at the start of every frame) and sends
    // the window's close to `device`. Both must outlive the window's use; the subscription ends with it.
    void Attach(Loop& loop, Device& device);

    void Render(const Node& root, const FrameInfo& frame) override;   // draws and presents, if changed
    bool LastFrameIdle() const override { return last_idle_; }
    void RequestRedraw() { force_redraw_ = true; }                   // the next frame draws whatever it holds
    // With the software renderer, whose textures live in memory and are never lost, a picture's pixels are
    // let go from `pictures` once its texture is made (large ones excepted), so they are held once, not twice.
    // Returns whether that is done (false for other renderers).
    bool HoldPicturesOnce(Pictures& pictures);
    void PresentBlank();                                              // the bars colour only, at once
    // Draws `root` into a 1280 x 720 frame with this window's renderer and texture cache (no second copy of
    // every picture), without touching what the window shows. Empty with the reason when it cannot.
    Bitmap Capture(const Node& root, const FrameInfo& frame, const Node* focused, std::string* error = nullptr);

    void PumpEvents();                 // what the poller runs
    void HandleEvent(const SDL_Event& event);

    const std::string& DriverName() const { return driver_name_; }    // "software", "opengl", ...
    bool Software() const { return software_; }
    Viewport CurrentViewport() const;
    Vec2 WindowToWorld(int x, int y) const;   // window points to reference pixels
    std::uint64_t FramesPresented() const { return frames_; }
    std::uint64_t FramesSkipped() const { return skipped_; }           // idle frames: nothing changed
    const DrawStats& LastStats() const { return drawer_->LastStats(); }
    SDL_Window* Handle() const { return window_; }
    Broadcast<>& OnFirstFrame() { return on_first_frame_; }           // after the first scene is presented

private:
    SdlWindow() = default;
    void UpdateTextInput();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SceneDrawer> drawer_;
    const Pictures* pictures_ = nullptr;
    WindowOptions options_;
    std::string driver_name_;
    bool software_ = false;
    Loop* loop_ = nullptr;
    Device* device_ = nullptr;
    Subscription poller_;
    bool text_input_on_ = false;
    std::uint64_t frames_ = 0;
    std::uint64_t skipped_ = 0;
    std::uint64_t shown_signature_ = 0;
    bool force_redraw_ = true;
    bool last_idle_ = false;
    Broadcast<> on_first_frame_;
};

// True when a display is reachable: $DISPLAY or $WAYLAND_DISPLAY is set and not empty.
bool DisplayAvailable();

}  // namespace engine
