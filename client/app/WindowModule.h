#pragma once
// The window stack as a module of its own: SDL's window, text, sound and offscreen renderer (engine/sdl) and
// the client's art (client/art) live in spades-window.so beside the program, loaded with dlopen only when a
// window opens or the first snapshot is asked for. A headless run maps no SDL library at all.
//
// The module holds none of the engine's core: the program exports it (it is linked whole and with its
// symbols exported), and the module's references to it resolve to the program's one copy when it is loaded,
// so there is one frame loop, one log and one set of the core's globals.
//
//   std::string why;
//   client::WindowModule* module = client::LoadWindowModule(&why);      // null: `why` names the file
//   std::unique_ptr<client::WindowStack> stack = module->open(options, &why);

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/Broadcast.h"
#include "engine/core/Engine.h"

namespace engine {
class Loop;
class Device;
class Node;
class Pictures;
}  // namespace engine

namespace client {

struct WindowStackOptions {
    bool window = true;                // open a window when a display exists; false: snapshots only
    std::string render_driver = "auto";
    bool redraw_every_frame = false;
    engine::Pictures* pictures = nullptr;   // the program's registry: the art is added to it, the renderers draw it
};

// What the program asks of the window stack. Made by the module; no call lets an exception out.
class WindowStack {
public:
    virtual ~WindowStack() = default;

    virtual bool Windowed() const = 0;                       // a window is open
    virtual const std::string& WindowError() const = 0;      // why not, when one was asked for
    // The window as the engine's renderer, mixer sound with the client's sounds, and the SDL device (windowed
    // only; the options keep what they had otherwise).
    virtual void Prepare(engine::EngineOptions& options) = 0;
    virtual void Attach(engine::Loop& loop, engine::Device& device) = 0;   // the window's event pump
    virtual engine::Broadcast<>* OnFirstFrame() = 0;         // null without a window
    // Renders `root`, 1280 x 720, into a PNG file; false with the reason.
    virtual bool Snapshot(const engine::Node& root, const std::filesystem::path& file, std::string* error,
                          const engine::Node* focused) = 0;
};

// The module's one entry point, found by this name.
using OpenWindowStackFn = std::unique_ptr<WindowStack> (*)(const WindowStackOptions& options, std::string* error);
inline constexpr const char* kOpenWindowStackSymbol = "spades_open_window_stack";
inline constexpr const char* kWindowModuleFile = "spades-window.so";

struct WindowModule {
    std::filesystem::path file;
    OpenWindowStackFn open = nullptr;
};

// Loads the module from the program's own folder (once; it stays loaded to the end). Null with the reason,
// which names the file, when it is missing or does not load.
const WindowModule* LoadWindowModule(std::string* error);

}  // namespace client
