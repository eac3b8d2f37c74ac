#pragma once
// How a run of the client looks and sounds. By default, when a display exists: the window module
// (WindowModule.h) is loaded and opens the SDL window, mixer sound, the SDL device services, and registers the
// art and sounds, each drawn or synthesised when first used. With --headless, or without a display (said in
// the log): the engine's null renderer and audio, and no window library loaded until a snapshot needs one. In
// both, the automation command {"cmd":"snapshot","file":F} renders the current frame, 1280 x 720, into the
// PNG file F and answers {"event":"snapshot","file":F,"width":1280,"height":720}.
//
//   ClientPresentation presentation(line.headless, line.renderer);
//   presentation.Prepare(options);          // before the ClientApp is made
//   ClientApp app(std::move(options));
//   presentation.Attach(app);               // the event pump and the snapshot command

#include <chrono>
#include <memory>
#include <string>

#include "client/app/WindowModule.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Pictures.h"

namespace client {

class ClientApp;
struct ClientAppOptions;

class ClientPresentation {
public:
    ClientPresentation(bool headless, const std::string& render_driver, bool redraw_every_frame = false);
    ~ClientPresentation();

    bool Windowed() const { return stack_ && stack_->Windowed(); }
    engine::Pictures& GetPictures() { return pictures_; }

    void Prepare(ClientAppOptions& options);   // renderer, audio and device for the engine
    void Attach(ClientApp& app);

private:
    // The window stack without a window, for snapshots; false with the reason.
    bool OpenOffscreen(std::string* error);

    std::chrono::steady_clock::time_point started_;
    WindowStackOptions options_;
    engine::Pictures pictures_;
    std::unique_ptr<WindowStack> stack_;
    engine::SubscriptionSet subs_;
};

}  // namespace client
