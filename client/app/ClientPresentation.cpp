#include "client/app/ClientPresentation.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>

#include "client/art/Art.h"
#include "engine/core/Memory.h"
#include "client/core/Automation.h"
#include "client/core/ClientApp.h"
#include "client/core/GS.h"

namespace client {

namespace {

engine::PresentationOptions MakeOptions(bool headless, const std::string& render_driver, bool redraw_every_frame) {
    engine::PresentationOptions options;
    options.window = !headless;
    options.window_options.render_driver = render_driver;
    options.window_options.redraw_every_frame = redraw_every_frame;
    // The device plays the clips' own format, so the mixer keeps them unconverted.
    options.audio_options.frequency = art::kSoundRate;
    options.audio_options.channels = art::kSoundChannels;
    return options;
}

}  // namespace

ClientPresentation::ClientPresentation(bool headless, const std::string& render_driver, bool redraw_every_frame)
    : started_(std::chrono::steady_clock::now()),
      presentation_(MakeOptions(headless, render_driver, redraw_every_frame)) {
    if (!headless && !Windowed()) {
        spdlog::warn("[client] no window: {}; running headless", presentation_.WindowError());
        return;
    }
    if (!Windowed()) return;
    // The art is drawn and the sounds synthesised while the sound device opens and the client is built; the
    // engine's audio takes the sounds before it starts and the first frame waits for the art.
    art_ = std::async(std::launch::async, [this] { DrawArt(); });
    sounds_ = std::async(std::launch::async, [] { return art::SynthesiseAll(); });
    presentation_.OpenSound();
}

void ClientPresentation::WaitForArt() {
    if (art_.valid()) art_.get();
}

void ClientPresentation::DrawArt() {
    if (art_drawn_) return;
    art_drawn_ = true;
    art::ArtOptions options;
    if (engine::SdlWindow* window = presentation_.Window()) {
        // As many texels per reference pixel as the window has pixels: a 1280 x 720 window needs no more than
        // 1, and every texel more costs memory twice (the picture and its texture). A larger or denser window
        // gets sharper art, up to the default.
        options.scale = std::clamp(window->CurrentViewport().scale, 1.0f, art::ArtOptions{}.scale);
    }
    const art::ArtReport report = art::DrawAll(presentation_.GetPictures(), presentation_.Fonts(), options);
    spdlog::info("[client] art: {} pictures ({:.1f} MB) drawn in {:.0f} ms", report.pictures, report.bytes / 1e6,
                 report.seconds * 1000.0);
    // The drawing threads' scratch canvases are freed now; give their memory back rather than keep it.
    engine::ReleaseFreedMemory();
}

void ClientPresentation::Prepare(ClientAppOptions& options) {
    if (!Windowed()) {
        presentation_.SetBeforeFirstSnapshot([this] { DrawArt(); });
        return;
    }
    art::ClipSet clips = sounds_.get();
    if (std::unique_ptr<engine::Audio> audio = presentation_.TakeAudio()) {
        art::LoadSounds(*audio, std::move(clips));
        options.engine.audio = std::move(audio);
    }
    options.engine.renderer = presentation_.TakeWindow();
    options.engine.device = presentation_.MakeDevice(options.engine.data_dir, options.settings.appVersion,
                                                     options.settings.productName);
}

void ClientPresentation::Attach(ClientApp& app) {
    WaitForArt();
    presentation_.Attach(app.GetLoop(), app.GetEngine().GetDevice());
    if (engine::SdlWindow* window = presentation_.Window()) {
        subs_ += window->OnFirstFrame().Subscribe([this] {
            const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started_).count();
            spdlog::info("[client] first frame on screen {:.0f} ms after start-up began", ms);
        });
    }
    subs_ += app.GetAutomation().AddCommand("snapshot", [this, &app](const JSONObject& request,
                                                                     Automation::Reply reply) {
        const std::string file = GS::checkSTRINGParseAndGetValue(request, "file", "");
        if (file.empty()) return reply({{"event", "error"}, {"text", "snapshot needs \"file\""}});
        std::string why;
        if (!presentation_.Snapshot(app.GetEngine().Root(), file, &why, app.GetLoop().GetInput().Focused())) {
            return reply({{"event", "error"}, {"text", "snapshot failed: " + why}});
        }
        reply({{"event", "snapshot"}, {"file", file}, {"width", 1280}, {"height", 720}});
    });
}

}  // namespace client
