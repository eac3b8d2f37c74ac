#pragma once
// How a run of the client looks and sounds. By default, when a display exists: the SDL window, mixer sound,
// the SDL device services, and the art and sounds drawn at start-up. With --headless, or without a display
// (said in the log): the engine's null renderer and audio, and no art until a snapshot needs it. In both, the
// automation command {"cmd":"snapshot","file":F} renders the current frame, 1280 x 720, into the PNG file F
// and answers {"event":"snapshot","file":F,"width":1280,"height":720}.
//
//   ClientPresentation presentation(line.headless, line.renderer);
//   presentation.Prepare(options);          // before the ClientApp is made
//   ClientApp app(std::move(options));
//   presentation.Attach(app);               // the event pump and the snapshot command

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Audio.h"
#include "engine/core/Broadcast.h"
#include "engine/sdl/Presentation.h"

namespace client {

class ClientApp;
struct ClientAppOptions;

class ClientPresentation {
public:
    ClientPresentation(bool headless, const std::string& render_driver, bool redraw_every_frame = false);

    bool Windowed() const { return presentation_.Window() != nullptr; }
    engine::Presentation& Get() { return presentation_; }

    void Prepare(ClientAppOptions& options);   // renderer, audio and device for the engine
    void Attach(ClientApp& app);

private:
    void DrawArt();
    void WaitForArt();

    std::chrono::steady_clock::time_point started_;
    engine::Presentation presentation_;
    bool art_drawn_ = false;
    std::future<void> art_;            // the art being drawn while the rest starts up
    std::future<std::vector<std::pair<std::string, engine::Clip>>> sounds_;   // the sounds, likewise
    engine::SubscriptionSet subs_;
};

}  // namespace client
