#pragma once
// A picture in memory: 8-bit RGBA with straight (not premultiplied) alpha, rows from the top. The byte order
// R, G, B, A matches SDL_PIXELFORMAT_RGBA32, so a Bitmap uploads to a texture without conversion.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

struct Rgba8 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;
    friend constexpr bool operator==(Rgba8, Rgba8) = default;
    static Rgba8 From(Color c);       // clamps each channel to 0..1
    Color ToColor() const;
};

class Bitmap {
public:
    Bitmap() = default;
    Bitmap(int width, int height, Rgba8 fill = {});   // negative sizes count as 0

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    std::size_t ByteSize() const { return pixels_.size() * sizeof(Rgba8); }
    int Pitch() const { return width_ * static_cast<int>(sizeof(Rgba8)); }   // bytes a row

    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    Rgba8 At(int x, int y) const;                    // transparent outside the bitmap
    void Set(int x, int y, Rgba8 value);             // ignored outside the bitmap
    // Source-over: `color` (its own alpha included) laid over the pixel with `coverage` 0..1.
    void Blend(int x, int y, Color color, float coverage = 1.0f);

    Rgba8* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
    const Rgba8* Row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
    Rgba8* Data() { return pixels_.data(); }
    const Rgba8* Data() const { return pixels_.data(); }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Rgba8> pixels_;
};

}  // namespace engine
