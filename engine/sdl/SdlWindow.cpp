/*
 * Opens an SDL window and renderer, shows the scene in it and turns SDL events into calls on the
 * loop's input and the device. Attach connects it to a loop: the poller then runs PumpEvents,
 * which empties the event queue through HandleEvent and matches text input to the focus. Render
 * compares the scene's signature with the one last shown and skips the drawing when they agree.
 * Events that make the window's contents stale set force_redraw_, which overrides that comparison
 * for the next frame.
 */
#include "engine/sdl/SdlWindow.h"

#include <SDL.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <string_view>

namespace engine {

bool DisplayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

std::unique_ptr<SdlWindow> SdlWindow::Open(const Pictures& pictures, FontLibrary& fonts, WindowOptions options,
                                           std::string* error) {
    auto fail = [&](std::string why) -> std::unique_ptr<SdlWindow> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    // The device decides about the screen saver (keep-screen-on), not SDL's default of disabling it.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // A click that focuses the window also counts as a click.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Chosen before video starts, because the hint about the window's surface below depends on the
    // answer.
    const RenderDriverChoice choice = ChooseRenderDriver(options.render_driver, ProbeGpu());
    // SDL's software renderer draws into the window's surface, and SDL would present that surface through an
    // OpenGL texture when it can (Mesa's rasteriser here, with its threads and memory). Told not to, it
    // copies the surface to the window directly (XShm on X11).
    if (choice.software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(std::string("SDL video: ") + SDL_GetError());

    // Created only once video has started, because the destructor quits that subsystem. From here
    // on, dropping w undoes whatever has been made so far.
    std::unique_ptr<SdlWindow> w(new SdlWindow());
    w->options_ = options;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    w->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  options.width, options.height, flags);
    if (!w->window_) {
        // The reason is copied first, since the SDL calls made while w is torn down could change
        // SDL's error text.
        std::string why = std::string("cannot open a window: ") + SDL_GetError();
        w.reset();
        return fail(why);
    }
    // A quarter of the 1280 x 720 canvas in both directions, so the smallest window has the same
    // shape.
    SDL_SetWindowMinimumSize(w->window_, 320, 180);

    Uint32 renderer_flags = choice.software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED;
    if (options.vsync) renderer_flags |= SDL_RENDERER_PRESENTVSYNC;
    // SDL reads this hint while creating the renderer, so it has to be set before the call.
    if (!choice.driver.empty()) SDL_SetHint(SDL_HINT_RENDER_DRIVER, choice.driver.c_str());
    w->renderer_ = SDL_CreateRenderer(w->window_, -1, renderer_flags);
    // A failed accelerated renderer gets a second try in software. The surface hint was not set
    // earlier on this path, so it is set here along with the driver's name.
    if (!w->renderer_ && !choice.software) {
        spdlog::warn("window: no accelerated renderer ({}); using the software renderer", SDL_GetError());
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!w->renderer_) {
        std::string why = std::string("cannot make a renderer: ") + SDL_GetError();
        w.reset();
        return fail(why);
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(w->renderer_, &info);
    w->driver_name_ = info.name ? info.name : "";
    // Taken from the renderer that was really made, which after the fallback is not the one first
    // chosen. HoldPicturesOnce relies on this.
    w->software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0 || w->driver_name_ == "software";
    spdlog::info("window: {} renderer ({})", w->driver_name_, choice.reason);
    // The software renderer draws into the window's surface, which takes the window's pixel format.
    w->drawer_ = std::make_unique<SceneDrawer>(w->renderer_, pictures, fonts, SDL_GetWindowPixelFormat(w->window_));
    // Just the address is kept, and Render reads through it, so the pictures must outlive the
    // window.
    w->pictures_ = &pictures;
    // SDL starts with text input on; it is only wanted while a text field has focus.
    SDL_StopTextInput();
    return w;
}

// Takes things down in reverse: the loop's hooks first, so that no pump or wait reaches SDL after
// it has quit, then the drawer before the renderer it draws with, and the renderer before its
// window. The null checks let Open drop a window that is only partly built.
SdlWindow::~SdlWindow() {
    poller_.Reset();
    if (loop_) loop_->SetIdleWait(nullptr);
    if (text_input_on_) SDL_StopTextInput();
    drawer_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlWindow::Attach(Loop& loop, Device& device) {
    loop_ = &loop;
    device_ = &device;
    poller_ = loop.AddPoller([this] { PumpEvents(); });
    // An idle frame's wait ends early when an event arrives; the event stays queued for the next pump.
    loop.SetIdleWait([](double seconds) {
        // The fraction of a millisecond is cut off, so 0.0125 s waits 12 ms and less than 1 ms
        // does not wait at all.
        const int ms = static_cast<int>(seconds * 1000.0);
        if (ms > 0) SDL_WaitEventTimeout(nullptr, ms);
    });
}

Viewport SdlWindow::CurrentViewport() const {
    int w = options_.width, h = options_.height;
    // Asks for the output size in pixels, not the window's size in points; the sizes from the
    // options serve until a renderer exists.
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
    return Viewport::Fit(w, h);
}

Vec2 SdlWindow::WindowToWorld(int x, int y) const {
    // The sizes start at 1 and are held to at least 1 below, so a window reported with no width or
    // height does not divide by zero.
    int ww = 1, wh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    const Viewport v = CurrentViewport();
    // On high-density screens the renderer has more pixels than the window has points.
    const float sx = static_cast<float>(v.width) / static_cast<float>(std::max(ww, 1));
    const float sy = static_cast<float>(v.height) / static_cast<float>(std::max(wh, 1));
    // Half a point is added to aim at the middle of the point clicked. With 2 pixels to a point, x
    // = 100 becomes 100.5 * 2 = 201 pixels before the viewport maps it to the canvas.
    return v.ToWorld({(x + 0.5f) * sx, (y + 0.5f) * sy});
}

void SdlWindow::Render(const Node& root, const FrameInfo& frame) {
    DrawOptions options;
    options.time = frame.real_time;
    options.clear = options_.bars;
    // The focused node is part of the options that are signed, so it is set before the signature
    // is taken.
    if (loop_) options.focused = loop_->GetInput().Focused();
    const Viewport viewport = CurrentViewport();
    const std::uint64_t signature = SceneSignature(root, *pictures_, viewport, options);
    // force_redraw_ starts out true, so the first frame is drawn whatever its signature is.
    if (!options_.redraw_every_frame && !force_redraw_ && signature == shown_signature_) {
        last_idle_ = true;
        ++skipped_;
        return;
    }
    last_idle_ = false;
    force_redraw_ = false;
    shown_signature_ = signature;
    drawer_->Draw(root, viewport, options);
    SDL_RenderPresent(renderer_);
    // Raised after the present, and just once, since skipped frames do not add to frames_.
    if (++frames_ == 1) on_first_frame_.Raise();
}

Bitmap SdlWindow::Capture(const Node& root, const FrameInfo& frame, const Node* focused, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why) + ": " + SDL_GetError();
        return Bitmap();
    };
    // The target has the size of the reference canvas, so the picture does not depend on the
    // window's size.
    const int w = static_cast<int>(kReferenceWidth), h = static_cast<int>(kReferenceHeight);
    SDL_Texture* target = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!target) return fail("no render target");
    if (SDL_SetRenderTarget(renderer_, target) != 0) {
        SDL_DestroyTexture(target);
        return fail("cannot draw into a render target");
    }
    DrawOptions options;
    options.time = frame.real_time;
    options.clear = options_.bars;
    options.focused = focused;
    drawer_->Draw(root, Viewport::Fit(w, h), options);
    Bitmap out(w, h);
    // Has to come before the target is switched back, because SDL reads from the current one.
    const bool read = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, out.Data(), out.Pitch()) == 0;
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_DestroyTexture(target);
    // The window's own frame is drawn again in full next time: a renderer may lose it with the target switch.
    force_redraw_ = true;
    if (!read) return fail("cannot read the frame back");
    for (int y = 0; y < h; ++y) {
        Rgba8* row = out.Row(y);
        // Blending can leave other alpha values in the target; the finished picture is made
        // opaque.
        for (int x = 0; x < w; ++x) row[x].a = 255;
    }
    return out;
}

bool SdlWindow::HoldPicturesOnce(Pictures& pictures) {
    // Other renderers can lose their textures and need the pixels to make them again. The drawer
    // reads from the collection given to Open, so letting go of pixels in a different one would be
    // of no use.
    if (!software_ || &pictures != pictures_) return false;
    // The callback holds a reference, so the pictures must live as long as the drawer can still
    // upload.
    drawer_->SetAfterUpload([&pictures](const std::string& key) { pictures.ReleasePixels(key); });
    return true;
}

void SdlWindow::PresentBlank() {
    // Components are scaled from 0..1 to bytes and cut off, so 0.5 becomes 127.
    const SDL_Color c{static_cast<Uint8>(options_.bars.r * 255), static_cast<Uint8>(options_.bars.g * 255),
                      static_cast<Uint8>(options_.bars.b * 255), 255};
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
}

void SdlWindow::PumpEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) HandleEvent(event);
    // Done once after the queue is empty, so it sees the focus the whole batch of events has left
    // behind.
    UpdateTextInput();
}

void SdlWindow::UpdateTextInput() {
    if (!loop_) return;
    const Node* focused = loop_->GetInput().Focused();
    // text_input_on_ remembers what SDL was last told, so the calls are made when the state
    // changes and not on each pump.
    if (focused && !text_input_on_) {
        // Tell an input method where the field is, so that its candidate window does not cover it.
        const Viewport v = CurrentViewport();
        const Affine2 m = v.WorldToPixels() * focused->WorldTransform();
        const Rect r = focused->LocalRect();
        // The world's y points up and the window's points down, so the rectangle's max.y is its
        // top edge on screen: a is the top left corner and b the bottom right.
        const Vec2 a = m.Apply({r.min.x, r.max.y}), b = m.Apply({r.max.x, r.min.y});
        SDL_Rect rect{static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(b.x - a.x),
                      static_cast<int>(b.y - a.y)};
        SDL_SetTextInputRect(&rect);
        SDL_StartTextInput();
        text_input_on_ = true;
    } else if (!focused && text_input_on_) {
        SDL_StopTextInput();
        text_input_on_ = false;
    }
}

void SdlWindow::HandleEvent(const SDL_Event& event) {
    if (!loop_) return;
    Input& input = loop_->GetInput();
    switch (event.type) {
        case SDL_QUIT:
            if (device_) device_->Quit();
            else loop_->Quit();
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT) input.PointerDown(WindowToWorld(event.button.x, event.button.y));
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT) input.PointerUp(WindowToWorld(event.button.x, event.button.y));
            break;
        case SDL_MOUSEMOTION: input.PointerMove(WindowToWorld(event.motion.x, event.motion.y)); break;
        case SDL_MOUSEWHEEL: {
            // The position is asked of the mouse, so the wheel acts on what is under the pointer.
            int x = 0, y = 0;
            SDL_GetMouseState(&x, &y);
            // The whole notches are used when the precise value is 0. A flipped wheel has its sign
            // turned back, so -1 with a flipped direction is passed on as 1.
            const float notches = event.wheel.preciseY != 0.0f ? event.wheel.preciseY : static_cast<float>(event.wheel.y);
            input.Wheel(WindowToWorld(x, y), event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -notches : notches);
            break;
        }
        case SDL_KEYDOWN: {
            const SDL_Keycode key = event.key.keysym.sym;
            if (key == SDLK_ESCAPE || key == SDLK_AC_BACK) {
                // Repeats are ignored so that holding the key goes back one step. Backspace below
                // has no such test and keeps deleting while held.
                if (!event.key.repeat) input.Back();
            } else if (key == SDLK_BACKSPACE) {
                input.Backspace();
            } else if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
                input.Submit();
            } else if (key == SDLK_LEFT || key == SDLK_RIGHT || key == SDLK_UP || key == SDLK_DOWN) {
                input.Page(key == SDLK_LEFT ? PageKey::Left : key == SDLK_RIGHT ? PageKey::Right : key == SDLK_UP ? PageKey::Up : PageKey::Down);
            } else if (key == SDLK_v && (event.key.keysym.mod & KMOD_CTRL) && input.Focused()) {
                // SDL hands over a copy that the caller must free; a null result pastes nothing.
                if (char* text = SDL_GetClipboardText()) {
                    input.TypeText(text);
                    SDL_free(text);
                }
            }
            break;
        }
        case SDL_TEXTINPUT: input.TypeText(event.text.text); break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            // The cached textures are no longer usable. The scene itself has not changed, so
            // without the forced redraw its signature would match and the frame would be skipped.
            drawer_->ForgetTextures();
            force_redraw_ = true;
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN:
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    if (device_) device_->SetPaused(true);
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    if (device_) device_->SetPaused(false);
                    // The signature does not tell whether the window kept its contents while it
                    // was away, so the next frame is drawn regardless.
                    force_redraw_ = true;
                    break;
                default:
                    // Exposed, resized, moved, maximised: what the window shows may be stale.
                    force_redraw_ = true;
                    break;
            }
            break;
        case SDL_APP_WILLENTERBACKGROUND:
        case SDL_APP_DIDENTERBACKGROUND:
            if (device_) device_->SetPaused(true);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            if (device_) device_->SetPaused(false);
            // As with a restored window, the picture may not have survived the time in the
            // background.
            force_redraw_ = true;
            break;
        default: break;
    }
}

}  // namespace engine
