#pragma once
// What a program needs of the SDL side, in one place: the fonts, the picture registry, the window (when one
// is wanted and a display exists), mixer audio, the SDL device services, and snapshots of any scene into a
// PNG through an offscreen renderer made on first use. Headless programs keep the engine's null renderer and
// audio and still take snapshots.
//
//   engine::PresentationOptions p;
//   p.window = !headless;
//   engine::Presentation presentation(p);             // the window opens (and shows) here
//   presentation.OpenSound();                          // may take a while without a sound device
//   options.renderer = presentation.TakeWindow();    // null when headless or no window could be opened
//   options.audio = presentation.TakeAudio();        // null: the engine's NullAudio
//   options.device = presentation.MakeDevice(options.data_dir, "1.0", "Spades");
//   engine::Engine engine(std::move(options));
//   presentation.Attach(engine.GetLoop(), engine.GetDevice());

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Audio.h"
#include "engine/core/Device.h"
#include "engine/core/Loop.h"
#include "engine/core/Node.h"
#include "engine/sdl/Fonts.h"
#include "engine/sdl/OffscreenRenderer.h"
#include "engine/core/Pictures.h"
#include "engine/sdl/SdlAudio.h"
#include "engine/sdl/SdlWindow.h"

namespace engine {

struct PresentationOptions {
    bool window = true;                // open a window when a display exists
    bool sound = true;                 // OpenSound opens mixer audio when there is a window
    WindowOptions window_options;
    AudioOptions audio_options;
    FontFiles fonts;
    Pictures* pictures = nullptr;      // the registry to draw from; null: one of its own
};

class Presentation {
public:
    explicit Presentation(PresentationOptions options = {});
    ~Presentation();
    Presentation(const Presentation&) = delete;
    Presentation& operator=(const Presentation&) = delete;

    Pictures& GetPictures() { return *pictures_; }
    FontLibrary& Fonts() { return fonts_; }
    SdlWindow* Window() const { return window_; }          // null when there is none
    bool HasSound() const { return has_sound_; }
    const std::string& WindowError() const { return window_error_; }   // why there is no window, if asked for one

    bool OpenSound();                                      // with a window and `sound`; false: silent
    std::unique_ptr<Renderer> TakeWindow();                // once; null without a window
    std::unique_ptr<Audio> TakeAudio();                    // once; null without sound
    // The SDL device over the data folders that the engine would use.
    std::unique_ptr<Device> MakeDevice(const std::optional<std::filesystem::path>& data_dir, std::string app_version,
                                       std::string product_name) const;
    void Attach(Loop& loop, Device& device);               // the window's event pump, once the engine exists

    // Renders `root` now, 1280 x 720, into a PNG file. False with the reason.
    bool Snapshot(const Node& root, const std::filesystem::path& file, std::string* error = nullptr,
                  const Node* focused = nullptr);

private:
    PresentationOptions options_;
    FontLibrary fonts_;
    Pictures own_pictures_;
    Pictures* pictures_;
    std::unique_ptr<SdlWindow> owned_window_;
    SdlWindow* window_ = nullptr;
    std::unique_ptr<SdlAudio> audio_;
    bool has_sound_ = false;
    std::string window_error_;
    std::unique_ptr<OffscreenRenderer> offscreen_;
};

}  // namespace engine
