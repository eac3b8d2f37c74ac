#pragma once
// Turns a downloaded file into pixels the renderer can draw, within limits a hostile server cannot push
// past: the file's size, and the picture's width and height read from its header before anything is
// decoded (a small JPEG can claim to be 60000 pixels wide). Only PNG and JPEG are accepted.
//
//   engine::Bitmap bitmap;
//   std::string why;
//   if (!client::DecodePicture(bytes, {}, bitmap, &why)) spdlog::warn("picture refused: {}", why);

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/core/Bitmap.h"

namespace client {

struct PictureLimits {
    std::size_t max_bytes = 4u << 20;   // largest file accepted, bytes
    int max_side = 2048;                // largest width and height, pixels
};

enum class PictureFormat { Png, Jpeg };

struct PictureHeader {
    PictureFormat format = PictureFormat::Png;
    int width = 0;    // pixels, as the header states them
    int height = 0;
};

// The format and size a file's header states; nullopt with a reason for anything that is not a PNG or
// JPEG header that can be read.
std::optional<PictureHeader> ReadPictureHeader(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

// Checks the size and the header against `limits`, then decodes into straight-alpha RGBA. False with a
// reason when the file is too large, not a PNG or JPEG, states a size out of range, or does not decode.
bool DecodePicture(std::span<const std::uint8_t> bytes, const PictureLimits& limits, engine::Bitmap& out,
                   std::string* error = nullptr);

}  // namespace client
