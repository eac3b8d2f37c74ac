/*
 * Draws a square icon in memory and turns it into a PNG file. Write takes the bytes from
 * EncodePng, which gets its pixels from DrawRgba; nothing is kept between calls. An encoding
 * failure travels back as an empty vector, which Write turns into false before touching the file.
 */
#include "client/core/GameIcon.h"

#include <png.h>

#include <cmath>
#include <string>

#include <spdlog/spdlog.h>

#include "engine/core/Prefs.h"

namespace client {
namespace {

struct Rgba {
    std::uint8_t r, g, b, a;
};

constexpr Rgba kFelt{0x1b, 0x5e, 0x20, 0xff};
constexpr Rgba kCard{0xfa, 0xfa, 0xf5, 0xff};
constexpr Rgba kInk{0x15, 0x15, 0x18, 0xff};

// A spade in a unit box centred on the origin, y pointing down: an upside-down heart for the blade and
// a small triangle for the stem.
bool InSpade(double x, double y) {
    // At the origin hx = 0, hy = 0.24 and q = -0.9424; its cube is negative, so the point is
    // inside the blade.
    const double hx = x * 1.6, hy = (y + 0.15) * 1.6;   // heart curve, its lobes at the bottom
    const double q = hx * hx + hy * hy - 1.0;
    if (q * q * q - hx * hx * hy * hy * hy <= 0.0) return true;
    // The stem's half-width grows from 0.05 at y = 0.3 to 0.3425 at y = 0.95.
    return y >= 0.3 && y <= 0.95 && std::abs(x) <= (y - 0.3) * 0.45 + 0.05;
}

}  // namespace

std::vector<std::uint8_t> GameIcon::DrawRgba(int size) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 4);
    const double half = size / 2.0;
    for (int row = 0; row < size; ++row) {
        for (int col = 0; col < size; ++col) {
            const double x = (col + 0.5 - half) / half, y = (row + 0.5 - half) / half;   // -1..1
            Rgba colour = kFelt;
            if (std::abs(x) <= 0.62 && std::abs(y) <= 0.86) colour = kCard;
            // Dividing by 0.5 draws the spade at half scale; testing it last puts ink over the
            // card.
            if (InSpade(x / 0.5, y / 0.5)) colour = kInk;
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(row) * size + col) * 4];
            p[0] = colour.r, p[1] = colour.g, p[2] = colour.b, p[3] = colour.a;
        }
    }
    return pixels;
}

std::vector<std::uint8_t> GameIcon::EncodePng(int size) {
    const std::vector<std::uint8_t> pixels = DrawRgba(size);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t bytes = 0;
    // Given a null buffer, libpng only stores the needed size in bytes; row stride 0 means tightly
    // packed rows.
    if (!png_image_write_to_memory(&image, nullptr, &bytes, 0, pixels.data(), 0, nullptr)) {
        spdlog::warn("[icon] cannot encode the icon: {}", image.message);
        return {};
    }
    std::vector<std::uint8_t> png(bytes);
    if (!png_image_write_to_memory(&image, png.data(), &bytes, 0, pixels.data(), 0, nullptr)) {
        spdlog::warn("[icon] cannot encode the icon: {}", image.message);
        return {};
    }
    // The second call set bytes to the count actually written, so drop any excess.
    png.resize(bytes);
    return png;
}

bool GameIcon::Write(const std::filesystem::path& file) {
    const std::vector<std::uint8_t> png = EncodePng();
    if (png.empty()) return false;
    return engine::WriteFileAtomically(file, std::string(png.begin(), png.end()));
}

}  // namespace client
