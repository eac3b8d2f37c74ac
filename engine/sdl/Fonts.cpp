/*
 * Turns UTF-8 text into white pixels with SDL_ttf, working from a small cache of open fonts keyed
 * by pixel size and weight. The constructor starts SDL_ttf and tries the regular font; drawing and
 * measuring then take the mutex and ask Impl::Get for a font, which is found in the cache or
 * opened on the spot. The cache owns the font, and a later Get may close it, so the pointer is
 * used only while the lock is held.
 */
#include "engine/sdl/Fonts.h"

#include <cstdint>

#include <SDL.h>
#include <SDL_ttf.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace engine {

struct FontLibrary::Impl {
    FontFiles files;
    bool ttf_ready = false;
    // Set when a bold font fails to open and not cleared again, so later bold requests go straight
    // to the regular weight without trying the file.
    bool bold_missing = false;
    struct Open {
        TTF_Font* font = nullptr;
        std::uint64_t used = 0;        // the use counter when it was last asked for
    };
    std::map<std::pair<int, FontWeight>, Open> fonts;
    std::uint64_t uses = 0;
    std::recursive_mutex mutex;   // SDL_ttf and FreeType are not safe to enter from two threads at once

    // Fonts must be closed before TTF_Quit shuts down the FreeType library they depend on.
    ~Impl() {
        for (auto& [key, open] : fonts) TTF_CloseFont(open.font);
        if (ttf_ready) TTF_Quit();
    }

    // Each open size holds FreeType's face and glyph caches (about 100 KB and more); texts are drawn at many
    // sizes (screens scale, long labels shrink to fit), so the least recently used sizes are closed.
    void CloseLeastUsed() {
        // Runs before an insertion, hence >=: with 8 fonts open one is closed, leaving 7, and the
        // new font makes 8 again.
        while (fonts.size() >= kMaxOpenFonts) {
            auto oldest = fonts.begin();
            for (auto it = fonts.begin(); it != fonts.end(); ++it)
                if (it->second.used < oldest->second.used) oldest = it;
            TTF_CloseFont(oldest->second.font);
            fonts.erase(oldest);
        }
    }

    // Call with the mutex held. Gives null when SDL_ttf did not start or the regular file cannot
    // be opened at this size.
    TTF_Font* Get(int pixel_size, FontWeight weight) {
        if (!ttf_ready) return nullptr;
        // Clamped before the key is built, so requests for 500 and 900 share the entry for 400,
        // and 0 or less becomes 1.
        pixel_size = std::clamp(pixel_size, 1, kMaxPixelSize);
        if (weight == FontWeight::Bold && bold_missing) weight = FontWeight::Regular;
        const auto key = std::make_pair(pixel_size, weight);
        if (auto it = fonts.find(key); it != fonts.end()) {
            it->second.used = ++uses;
            return it->second.font;
        }
        CloseLeastUsed();
        const auto& path = weight == FontWeight::Bold ? files.bold : files.regular;
        TTF_Font* font = TTF_OpenFont(path.c_str(), pixel_size);
        if (!font && weight == FontWeight::Bold) {
            spdlog::warn("fonts: {} cannot be opened ({}); using the regular weight", path.string(), TTF_GetError());
            bold_missing = true;
            // The second pass may find the regular size already open. It cannot recurse further,
            // because the weight is now Regular.
            return Get(pixel_size, FontWeight::Regular);
        }
        if (!font) return nullptr;
        fonts.emplace(key, Open{font, ++uses});
        return font;
    }
};

FontLibrary::FontLibrary(FontFiles files) : impl_(std::make_unique<Impl>()) {
    impl_->files = std::move(files);
    if (TTF_Init() != 0) {
        error_ = std::string("SDL_ttf cannot start: ") + TTF_GetError();
        return;
    }
    // Set ahead of the probe, so ~Impl calls TTF_Quit even when the font turns out not to open.
    impl_->ttf_ready = true;
    // Opened once to know it can be, then closed: sizes are opened when texts first ask for them.
    TTF_Font* probe = TTF_OpenFont(impl_->files.regular.c_str(), 16);
    if (!probe) {
        error_ = "font " + impl_->files.regular.string() + " cannot be opened: " + TTF_GetError();
        return;
    }
    TTF_CloseFont(probe);
    ok_ = true;
}

FontLibrary::~FontLibrary() = default;

SDL_Surface* FontLibrary::RenderSurface(std::string_view utf8, int pixel_size, FontWeight weight, int wrap_width,
                                        TextAlign align) {
    if (utf8.empty()) return nullptr;
    std::lock_guard lock(impl_->mutex);
    TTF_Font* font = impl_->Get(pixel_size, weight);
    if (!font) return nullptr;
    // SDL_ttf expects a terminating zero, which a string_view does not promise.
    const std::string text(utf8);
    const SDL_Color white{255, 255, 255, 255};
    const int wrapped_align = align == TextAlign::Left    ? TTF_WRAPPED_ALIGN_LEFT
                              : align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                          : TTF_WRAPPED_ALIGN_CENTER;
    // The alignment is stored in the cached font, so it is set on every call; otherwise the
    // previous text's alignment would carry over.
    TTF_SetFontWrappedAlign(font, wrapped_align);
    // The wrapped renderer also breaks at '\n', so it serves for unwrapped multi-line text (width 0).
    SDL_Surface* raw = text.find('\n') == std::string::npos && wrap_width <= 0
                           ? TTF_RenderUTF8_Blended(font, text.c_str(), white)
                           : TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), white,
                                                            static_cast<Uint32>(std::max(wrap_width, 0)));
    if (!raw) return nullptr;
    // Render copies these rows straight into a Bitmap, so the byte order has to be RGBA whatever
    // SDL_ttf produced. A failed conversion returns null, with the raw surface already freed.
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    return converted;
}

Bitmap FontLibrary::Render(std::string_view utf8, int pixel_size, FontWeight weight, int wrap_width,
                           TextAlign align) {
    SDL_Surface* surface = RenderSurface(utf8, pixel_size, weight, wrap_width, align);
    if (!surface) return {};
    Bitmap out(surface->w, surface->h);
    SDL_LockSurface(surface);
    // Copied row by row because a surface row may be padded: row y starts at y * pitch, which need
    // not equal y * width * 4.
    for (int y = 0; y < surface->h; ++y) {
        std::memcpy(out.Row(y), static_cast<const Uint8*>(surface->pixels) + y * surface->pitch,
                    static_cast<std::size_t>(out.Pitch()));
    }
    SDL_UnlockSurface(surface);
    SDL_FreeSurface(surface);
    return out;
}

TextExtent FontLibrary::Measure(std::string_view utf8, int pixel_size, FontWeight weight) {
    std::lock_guard lock(impl_->mutex);
    TTF_Font* font = impl_->Get(pixel_size, weight);
    if (!font || utf8.empty()) return {};
    int w = 0, h = 0;
    // A '\n' does not start a new line here, unlike in Render, so multi-line text has to be
    // measured line by line.
    if (TTF_SizeUTF8(font, std::string(utf8).c_str(), &w, &h) != 0) return {};
    return {w, h};
}

int FontLibrary::LineHeight(int pixel_size, FontWeight weight) {
    std::lock_guard lock(impl_->mutex);
    TTF_Font* font = impl_->Get(pixel_size, weight);
    return font ? TTF_FontLineSkip(font) : 0;
}

}  // namespace engine
