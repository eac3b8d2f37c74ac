#pragma once
// Renders frames into memory without any display: SDL's software renderer on a surface, drawing with the same
// SceneDrawer as the window. Used for snapshots (the automation "snapshot" command) and picture tests.
//
//   engine::OffscreenRenderer offscreen(pictures, fonts);          // 1280 x 720
//   offscreen.Render(engine.Root(), {});
//   std::string why;
//   if (!offscreen.SavePng("/tmp/frame.png", &why)) spdlog::warn("snapshot failed: {}", why);

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Renderer.h"
#include "engine/core/Bitmap.h"
#include "engine/sdl/Fonts.h"
#include "engine/core/Pictures.h"
#include "engine/sdl/SceneDrawer.h"

struct SDL_Surface;
struct SDL_Renderer;

namespace engine {

class OffscreenRenderer : public Renderer {
public:
    OffscreenRenderer(const Pictures& pictures, FontLibrary& fonts, int width = static_cast<int>(kReferenceWidth),
                      int height = static_cast<int>(kReferenceHeight));
    ~OffscreenRenderer() override;
    OffscreenRenderer(const OffscreenRenderer&) = delete;
    OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

    bool Ok() const { return drawer_ != nullptr; }
    const std::string& Error() const { return error_; }

    void Render(const Node& root, const FrameInfo& frame) override;   // draws into memory
    void SetFocused(const Node* field) { focused_ = field; }          // draws that text field's caret
    // See SceneDrawer::SetAfterUpload.
    void SetAfterUpload(std::function<void(const std::string&)> after_upload) {
        if (drawer_) drawer_->SetAfterUpload(std::move(after_upload));
    }

    int Width() const { return viewport_.width; }
    int Height() const { return viewport_.height; }
    Bitmap Capture() const;                                           // the last frame's pixels
    bool SavePng(const std::filesystem::path& file, std::string* error = nullptr) const;
    const DrawStats& LastStats() const;

private:
    Viewport viewport_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SceneDrawer> drawer_;
    const Node* focused_ = nullptr;
    std::string error_;
};

}  // namespace engine
