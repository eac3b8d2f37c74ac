/*
 * Builds the services, fills in defaults for those not supplied, and ties them to the loop. The
 * folders come first because the desktop device and the preferences take their paths from them. A
 * quit request travels from the device through quit_sub_ to the loop.
 */
#include "engine/core/Engine.h"

#include <spdlog/spdlog.h>

namespace engine {

Engine::Engine(EngineOptions options)
    : dirs_(ResolveDataDirs(options.data_dir)), random_(options.random_seed) {
    CreateDataDirs(dirs_);
    device_ = options.device ? std::move(options.device)
                             : std::make_unique<DesktopDevice>(DesktopDeviceOptions{
                                   dirs_.config, dirs_.cache, options.app_version, options.product_name});
    audio_ = options.audio ? std::move(options.audio) : std::make_unique<NullAudio>();
    renderer_ = options.renderer ? std::move(options.renderer) : std::make_unique<NullRenderer>();
    prefs_ = std::make_unique<Prefs>(dirs_.config / Prefs::kFileName);
    loop_ = std::make_unique<Loop>(options.loop);
    loop_->SetRenderer(renderer_.get());
    quit_sub_ = device_->OnQuit().Subscribe([this] { loop_->Quit(); });
}

Engine::~Engine() {
    // The listener uses loop_, so it must be gone before loop_ is reset.
    quit_sub_.Reset();
    loop_.reset();   // the scene and its tasks go before the services they may use
}

void Engine::SetRenderer(std::unique_ptr<Renderer> renderer) {
    renderer_ = renderer ? std::move(renderer) : std::make_unique<NullRenderer>();
    // The loop is given a plain pointer while the Engine owns the renderer, so each replacement
    // has to be handed over again.
    loop_->SetRenderer(renderer_.get());
}

void Engine::SetAudio(std::unique_ptr<Audio> audio) {
    audio_ = audio ? std::move(audio) : std::make_unique<NullAudio>();
}

}  // namespace engine
