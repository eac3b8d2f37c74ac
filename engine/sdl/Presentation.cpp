/*
 * Holds the fonts, the picture registry and the optional window and sound, and hands the last two
 * to the engine. The constructor opens the window, and OpenSound opens nothing without one, so
 * sound comes second. TakeWindow and TakeAudio move ownership out, but the raw window_ pointer
 * stays behind for Attach and Snapshot. The new owner must therefore keep the window alive for as
 * long as those are called.
 */
#include "engine/sdl/Presentation.h"

#include <spdlog/spdlog.h>

#include "engine/core/DataDirs.h"
#include "engine/core/Memory.h"
#include "engine/sdl/SdlDevice.h"

namespace engine {

// Members are initialised in declaration order, so options_ is filled before fonts_ and pictures_
// read it. A registry passed in by pointer is not owned here and must outlive this object.
Presentation::Presentation(PresentationOptions options)
    : options_(std::move(options)),
      fonts_(options_.fonts),
      pictures_(options_.pictures ? options_.pictures : &own_pictures_) {
    if (!fonts_.Ok()) spdlog::warn("presentation: {}; texts will not be drawn", fonts_.Error());
    if (options_.window) {
        if (!DisplayAvailable()) {
            window_error_ = "no display ($DISPLAY and $WAYLAND_DISPLAY are empty)";
        } else {
            owned_window_ = SdlWindow::Open(*pictures_, fonts_, options_.window_options, &window_error_);
            window_ = owned_window_.get();
            if (window_ && window_->HoldPicturesOnce(*pictures_)) {
                spdlog::info("presentation: pictures are held once, in the software renderer's textures");
            }
            // Something shows at once, while the client starts.
            if (window_) window_->PresentBlank();
        }
    }
}

bool Presentation::OpenSound() {
    // After a success this returns true without reopening, even once TakeAudio has emptied audio_.
    // After a failure has_sound_ is still false, so another call tries again.
    if (!window_ || !options_.sound || has_sound_) return has_sound_;
    std::string why;
    audio_ = SdlAudio::Open(options_.audio_options, &why);
    if (!audio_) spdlog::warn("presentation: no sound: {}", why);
    has_sound_ = audio_ != nullptr;
    return has_sound_;
}

Presentation::~Presentation() = default;

std::unique_ptr<Renderer> Presentation::TakeWindow() { return std::move(owned_window_); }

std::unique_ptr<Audio> Presentation::TakeAudio() { return std::move(audio_); }

std::unique_ptr<Device> Presentation::MakeDevice(const std::optional<std::filesystem::path>& data_dir,
                                                 std::string app_version, std::string product_name) const {
    const DataDirs dirs = ResolveDataDirs(data_dir);
    return std::make_unique<SdlDevice>(
        DesktopDeviceOptions{dirs.config, dirs.cache, std::move(app_version), std::move(product_name)});
}

void Presentation::Attach(Loop& loop, Device& device) {
    if (window_) window_->Attach(loop, device);
}

bool Presentation::Snapshot(const Node& root, const std::filesystem::path& file, std::string* error,
                            const Node* focused) {
    FrameInfo frame;
    if (Loop* loop = root.GetLoop()) {
        frame.frame = loop->FrameCount();
        frame.real_time = loop->RealTime();
    }
    if (window_) {
        // The window's renderer draws it, with the textures it already holds.
        std::string why;
        Bitmap captured = window_->Capture(root, frame, focused, &why);
        if (!captured.Empty()) {
            const bool saved = SavePng(captured, file, error);
            // Emptied first, so that its pixels are already freed when ReleaseFreedMemory runs.
            captured = Bitmap();
            ReleaseFreedMemory();   // the frame and its render target were whole screens of pixels
            return saved;
        }
        spdlog::warn("presentation: window snapshot failed ({}); drawing offscreen", why);
    }
    if (!offscreen_) offscreen_ = std::make_unique<OffscreenRenderer>(*pictures_, fonts_);
    if (!offscreen_->Ok()) {
        if (error) *error = offscreen_->Error();
        return false;
    }
    // Set for each snapshot, because the renderer is kept and reused between calls.
    offscreen_->SetFocused(focused);
    offscreen_->Render(root, frame);
    return offscreen_->SavePng(file, error);
}

}  // namespace engine
