// The window module's side of WindowStack: engine::Presentation with the client's art and sounds. Built into
// spades-window.so only; the program reaches it through LoadWindowModule.

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>

#include "client/app/WindowModule.h"
#include "client/art/Art.h"
#include "engine/core/Memory.h"
#include "engine/sdl/Presentation.h"

namespace client {

namespace {

engine::PresentationOptions MakeOptions(const WindowStackOptions& options) {
    engine::PresentationOptions p;
    p.window = options.window;
    p.pictures = options.pictures;
    p.window_options.render_driver = options.render_driver;
    p.window_options.redraw_every_frame = options.redraw_every_frame;
    // The device plays the clips' own format, so the mixer keeps them unconverted.
    p.audio_options.frequency = art::kSoundRate;
    p.audio_options.channels = art::kSoundChannels;
    return p;
}

class SdlWindowStack final : public WindowStack {
public:
    explicit SdlWindowStack(const WindowStackOptions& options) : presentation_(MakeOptions(options)) {
        art::ArtOptions art;
        if (engine::SdlWindow* window = presentation_.Window()) {
            // As many texels per reference pixel as the window has pixels: a 1280 x 720 window needs no more
            // than 1, and every texel more costs memory twice (the picture and its texture). A larger or
            // denser window gets sharper art, up to the default.
            art.scale = std::clamp(window->CurrentViewport().scale, 1.0f, art::ArtOptions{}.scale);
        }
        // Registered only: each picture is drawn the first time a screen shows it.
        const std::size_t count = art::AddAll(presentation_.GetPictures(), presentation_.Fonts(), art);
        spdlog::debug("[client] art: {} pictures registered, drawn on first use", count);
        if (presentation_.Window()) presentation_.OpenSound();
    }

    bool Windowed() const override { return presentation_.Window() != nullptr; }
    const std::string& WindowError() const override { return presentation_.WindowError(); }

    void Prepare(engine::EngineOptions& options) override {
        if (!Windowed()) return;
        if (std::unique_ptr<engine::Audio> audio = presentation_.TakeAudio()) {
            art::AddSounds(*audio);
            options.audio = std::move(audio);
        }
        options.renderer = presentation_.TakeWindow();
        options.device = presentation_.MakeDevice(options.data_dir, options.app_version, options.product_name);
    }

    void Attach(engine::Loop& loop, engine::Device& device) override { presentation_.Attach(loop, device); }

    engine::Broadcast<>* OnFirstFrame() override {
        engine::SdlWindow* window = presentation_.Window();
        return window ? &window->OnFirstFrame() : nullptr;
    }

    bool Snapshot(const engine::Node& root, const std::filesystem::path& file, std::string* error,
                  const engine::Node* focused) override {
        try {
            return presentation_.Snapshot(root, file, error, focused);
        } catch (const std::exception& e) {
            if (error) *error = e.what();
            return false;
        }
    }

private:
    engine::Presentation presentation_;
};

}  // namespace

}  // namespace client

extern "C" __attribute__((visibility("default"))) std::unique_ptr<client::WindowStack> spades_open_window_stack(
    const client::WindowStackOptions& options, std::string* error) {
    try {
        return std::make_unique<client::SdlWindowStack>(options);
    } catch (const std::exception& e) {
        if (error) *error = std::string("the window stack cannot start: ") + e.what();
        return nullptr;
    }
}
