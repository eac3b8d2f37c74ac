#pragma once
// Text rasterised with SDL2_ttf from the DejaVu fonts of fonts-dejavu-core. A font is opened per pixel size
// and weight when a text first needs it, and kept (the kMaxOpenFonts last used). Output is white with the
// glyph coverage in alpha, so a tint gives it any colour. Calls may come from several threads (the art can
// be drawn in parallel); they take turns.
//
//   engine::FontLibrary fonts;                       // the default DejaVu Sans files
//   if (!fonts.Ok()) spdlog::warn("{}", fonts.Error());
//   engine::Bitmap label = fonts.Render("Play", 32, engine::FontWeight::Bold);

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Widgets.h"
#include "engine/core/Bitmap.h"

struct SDL_Surface;

namespace engine {

enum class FontWeight { Regular, Bold };

struct FontFiles {
    std::filesystem::path regular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::filesystem::path bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";   // regular if missing
};

struct TextExtent {
    int width = 0;    // pixels
    int height = 0;   // pixels
};

class FontLibrary {
public:
    static constexpr int kMaxPixelSize = 400;     // larger requests are drawn at this size
    static constexpr std::size_t kMaxOpenFonts = 8;   // sizes kept open at once; the least recently used close

    explicit FontLibrary(FontFiles files = {});
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    bool Ok() const { return ok_; }               // the regular font can be opened
    const std::string& Error() const { return error_; }

    // The text as one line per '\n' (wrap_width 0), or wrapped at word boundaries to `wrap_width` pixels,
    // lines aligned by `align`. Empty text, or text the font cannot draw, gives an empty bitmap.
    Bitmap Render(std::string_view utf8, int pixel_size, FontWeight weight = FontWeight::Regular,
                  int wrap_width = 0, TextAlign align = TextAlign::Center);
    // The same as an SDL surface in SDL_PIXELFORMAT_RGBA32 for uploading; null for empty text. The caller frees it.
    SDL_Surface* RenderSurface(std::string_view utf8, int pixel_size, FontWeight weight, int wrap_width,
                               TextAlign align);
    TextExtent Measure(std::string_view utf8, int pixel_size, FontWeight weight = FontWeight::Regular);  // one line
    int LineHeight(int pixel_size, FontWeight weight = FontWeight::Regular);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool ok_ = false;
    std::string error_;
};

}  // namespace engine
