#pragma once
// PNG and JPEG in and out of a Bitmap, with libpng and libjpeg directly: no window library is needed to read a
// downloaded picture or to write a snapshot.
//
//   engine::Bitmap bitmap;
//   std::string why;
//   if (!engine::DecodeImage(bytes, bitmap, &why)) spdlog::warn("picture rejected: {}", why);
//   engine::SavePng(bitmap, "/tmp/frame.png", &why);

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "engine/core/Bitmap.h"

namespace engine {

inline constexpr int kMaxDecodedSide = 4096;   // pictures larger than this on a side are refused, header first

// PNG or JPEG bytes into an RGBA bitmap; false with a reason on bad, unsupported or oversized data (`out` is
// then left as it was).
bool DecodeImage(std::span<const std::uint8_t> bytes, Bitmap& out, std::string* error = nullptr);
// Writes `bitmap` as a PNG file; false with a reason (the file is then not left half-written under `file`).
bool SavePng(const Bitmap& bitmap, const std::filesystem::path& file, std::string* error = nullptr);

}  // namespace engine
