/*
 * Decides once, at construction, whether the run has a window, and keeps the resulting window
 * stack for the engine, the event pump and snapshots. Prepare and Attach's pump setup act only on
 * a windowed stack. A headless run gets its stack from the first snapshot request, and later
 * snapshots share it.
 */
#include "client/app/ClientPresentation.h"

#include <spdlog/spdlog.h>

#include <cstdlib>

#include "client/core/Automation.h"
#include "client/core/ClientApp.h"
#include "client/core/GS.h"

namespace client {

namespace {

// A variable that is set but empty counts as no display.
bool DisplayAvailable() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

}  // namespace

ClientPresentation::ClientPresentation(bool headless, const std::string& render_driver, bool redraw_every_frame)
    : started_(std::chrono::steady_clock::now()) {
    options_.render_driver = render_driver;
    options_.redraw_every_frame = redraw_every_frame;
    // The stack is given a pointer to pictures_, which is declared before stack_ and so is
    // destroyed after it.
    options_.pictures = &pictures_;
    if (headless) return;
    std::string why;
    // Tested before the module is loaded, so that a run without a display does not load it here.
    if (!DisplayAvailable()) {
        why = "no display ($DISPLAY and $WAYLAND_DISPLAY are empty)";
    } else if (const WindowModule* module = LoadWindowModule(&why)) {
        options_.window = true;
        stack_ = module->open(options_, &why);
        // A stack that opened without its window is kept: Windowed() is false, so the run is
        // headless, but snapshots can use it.
        if (stack_ && !stack_->Windowed()) why = stack_->WindowError();
    }
    if (!Windowed()) spdlog::warn("[client] no window: {}; running headless", why);
}

// Members are destroyed in reverse order, so subs_ goes before the stack_ and started_ that its
// handlers use.
ClientPresentation::~ClientPresentation() = default;

bool ClientPresentation::OpenOffscreen(std::string* error) {
    if (stack_) return true;
    const WindowModule* module = LoadWindowModule(error);
    if (!module) return false;
    // The constructor may have set this to true before its own open failed.
    options_.window = false;
    stack_ = module->open(options_, error);
    return stack_ != nullptr;
}

void ClientPresentation::Prepare(ClientAppOptions& options) {
    if (Windowed()) stack_->Prepare(options.engine);
}

void ClientPresentation::Attach(ClientApp& app) {
    if (Windowed()) {
        stack_->Attach(app.GetLoop(), app.GetEngine().GetDevice());
        if (engine::Broadcast<>* first = stack_->OnFirstFrame()) {
            subs_ += first->Subscribe([this] {
                const auto ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started_).count();
                spdlog::info("[client] first frame on screen {:.0f} ms after start-up began", ms);
            });
        }
    }
    subs_ += app.GetAutomation().AddCommand("snapshot", [this, &app](const JSONObject& request,
                                                                     Automation::Reply reply) {
        const std::string file = GS::checkSTRINGParseAndGetValue(request, "file", "");
        if (file.empty()) return reply({{"event", "error"}, {"text", "snapshot needs \"file\""}});
        std::string why;
        // The order matters: stack_ may be null until OpenOffscreen succeeds. A failed open leaves
        // it null, so the next snapshot request tries again.
        if (!OpenOffscreen(&why) ||
            !stack_->Snapshot(app.GetEngine().Root(), file, &why, app.GetLoop().GetInput().Focused())) {
            return reply({{"event", "error"}, {"text", "snapshot failed: " + why}});
        }
        reply({{"event", "snapshot"}, {"file", file}, {"width", 1280}, {"height", 720}});
    });
}

}  // namespace client
