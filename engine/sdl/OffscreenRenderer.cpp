/*
 * Draws a node tree into a memory surface through SceneDrawer and hands the result out as a Bitmap
 * or a PNG file. The constructor builds surface, renderer and drawer in that order and stops at
 * the first failure, so an existing drawer_ means that all three exist. Render fills the surface,
 * and Capture and SavePng read back whatever was last drawn there.
 */
#include "engine/sdl/OffscreenRenderer.h"

#include <SDL.h>

#include <cstring>

namespace engine {

OffscreenRenderer::OffscreenRenderer(const Pictures& pictures, FontLibrary& fonts, int width, int height)
    : viewport_(Viewport::Fit(width, height)) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, viewport_.width, viewport_.height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface_) {
        error_ = std::string("cannot make a frame surface: ") + SDL_GetError();
        return;
    }
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (!renderer_) {
        error_ = std::string("cannot make a software renderer: ") + SDL_GetError();
        return;
    }
    drawer_ = std::make_unique<SceneDrawer>(renderer_, pictures, fonts, SDL_PIXELFORMAT_RGBA32);
}

OffscreenRenderer::~OffscreenRenderer() {
    // Reverse order of construction: the drawer uses the renderer, and the renderer draws into the
    // surface.
    drawer_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

void OffscreenRenderer::Render(const Node& root, const FrameInfo& frame) {
    if (!drawer_) return;
    DrawOptions options;
    options.focused = focused_;
    options.time = frame.real_time;
    drawer_->Draw(root, viewport_, options);
    // SDL may queue draw commands; flushing carries them out, so that Capture reads finished
    // pixels from the surface.
    SDL_RenderFlush(renderer_);
}

Bitmap OffscreenRenderer::Capture() const {
    if (!surface_) return {};
    Bitmap out(surface_->w, surface_->h);
    SDL_LockSurface(surface_);
    for (int y = 0; y < surface_->h; ++y) {
        std::memcpy(out.Row(y), static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch,
                    static_cast<std::size_t>(out.Pitch()));
    }
    SDL_UnlockSurface(surface_);
    // The frame is opaque wherever it was drawn; the alpha channel of a render target says nothing to a viewer.
    for (int y = 0; y < out.Height(); ++y) {
        Rgba8* row = out.Row(y);
        for (int x = 0; x < out.Width(); ++x) row[x].a = 255;
    }
    return out;
}

bool OffscreenRenderer::SavePng(const std::filesystem::path& file, std::string* error) const {
    if (!Ok()) {
        if (error) *error = error_;
        return false;
    }
    return engine::SavePng(Capture(), file, error);
}

const DrawStats& OffscreenRenderer::LastStats() const {
    // Static, so the returned reference stays valid when there is no drawer.
    static const DrawStats kNone;
    return drawer_ ? drawer_->LastStats() : kNone;
}

}  // namespace engine
