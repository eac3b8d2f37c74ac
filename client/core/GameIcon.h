#pragma once
// The app icon, drawn by code (a white spade on a card over green felt) and written as a PNG for
// sharing. The art pipeline may replace the drawing; the file name and format stay.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace client {

struct GameIcon {
    static constexpr int kSize = 128;   // pixels, square

    static std::vector<std::uint8_t> DrawRgba(int size = kSize);    // size x size RGBA, rows top to bottom
    static std::vector<std::uint8_t> EncodePng(int size = kSize);   // the PNG file's bytes; empty on failure
    static bool Write(const std::filesystem::path& file);           // atomically; logs and returns false on failure
};

}  // namespace client
