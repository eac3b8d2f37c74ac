#pragma once
// One engine: loop (clocks, tasks, tweens, scene, input), preferences, device, audio, renderer, random numbers.
// No globals: a test builds a fresh Engine with a temporary data folder and throws it away. Objects that hold
// a TaskScope or Subscription on engine parts must be destroyed before the Engine.
//
//   engine::EngineOptions options;
//   options.data_dir = temp_dir;                          // --data-dir
//   auto fake = std::make_unique<engine::FakeDevice>();   // optional: the desktop stand-in otherwise
//   options.device = std::move(fake);
//   engine::Engine engine(std::move(options));
//   engine.GetLoop().Advance(8.8);

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Audio.h"
#include "engine/core/Broadcast.h"
#include "engine/core/DataDirs.h"
#include "engine/core/Device.h"
#include "engine/core/Input.h"
#include "engine/core/Loop.h"
#include "engine/core/Node.h"
#include "engine/core/Prefs.h"
#include "engine/core/Random.h"
#include "engine/core/Renderer.h"

namespace engine {

struct EngineOptions {
    std::optional<std::filesystem::path> data_dir;   // unset: the XDG folders (DataDirs.h)
    LoopOptions loop;                                // step 1/60 s, speed 1
    std::string app_version = "1.0";                 // for the desktop device
    std::string product_name = "Spades";
    std::uint64_t random_seed = 0;                   // 0: from the OS
    std::unique_ptr<Device> device;                  // null: DesktopDevice over the data folders
    std::unique_ptr<Audio> audio;                    // null: NullAudio
    std::unique_ptr<Renderer> renderer;              // null: NullRenderer
};

class Engine {
public:
    explicit Engine(EngineOptions options = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    Loop& GetLoop() { return *loop_; }
    Node& Root() { return loop_->Root(); }
    Input& GetInput() { return loop_->GetInput(); }
    Prefs& GetPrefs() { return *prefs_; }
    Device& GetDevice() { return *device_; }
    Audio& GetAudio() { return *audio_; }
    Renderer& GetRenderer() { return *renderer_; }
    Random& GetRandom() { return random_; }
    const DataDirs& Dirs() const { return dirs_; }

    void SetRenderer(std::unique_ptr<Renderer> renderer);   // null: back to a NullRenderer
    void SetAudio(std::unique_ptr<Audio> audio);            // null: back to a NullAudio

    void Run() { loop_->Run(); }                   // until Quit() or the device's quit request
    void Quit() { loop_->Quit(); }

private:
    DataDirs dirs_;
    Random random_;
    std::unique_ptr<Device> device_;
    std::unique_ptr<Audio> audio_;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<Prefs> prefs_;
    std::unique_ptr<Loop> loop_;
    Subscription quit_sub_;
};

}  // namespace engine
