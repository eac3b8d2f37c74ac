#pragma once
// The picture registry: every picture the renderers can draw, by the key an Image part names ("k-14",
// "card-back", "7"). The client's art fills it at start-up; downloaded pictures are added while running.
// Each entry carries a revision, so renderers notice a replaced picture and upload it again.
//
//   engine::Pictures pictures;
//   pictures.Add("chip", engine::Picture{std::move(bitmap), 2.0f, {}});   // drawn at twice the reference size
//   std::string why;
//   if (!pictures.AddEncoded("pp:42", downloaded_bytes, &why)) spdlog::warn("picture rejected: {}", why);

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sdl/Bitmap.h"

namespace engine {

// Borders of a nine-slice picture in bitmap pixels: the corners keep their size when the picture is stretched,
// the edges stretch along one axis and the middle along both. All zero: the picture stretches as a whole.
struct SliceBorders {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool Any() const { return left > 0 || top > 0 || right > 0 || bottom > 0; }
};

struct Picture {
    Bitmap bitmap;
    float texels_per_unit = 1.0f;   // bitmap pixels per reference pixel; sizes nine-slice borders on screen
    SliceBorders slice;
};

// Not thread-safe: fill separate registries on separate threads and Absorb them.
class Pictures {
public:
    static constexpr int kMaxDecodedSide = 4096;   // decoded pictures larger than this on a side are refused

    void Add(const std::string& key, Picture picture);   // replaces a picture of the same key
    bool Remove(const std::string& key);
    bool Has(std::string_view key) const;
    const Picture* Find(std::string_view key) const;     // null when absent
    std::uint64_t Revision(std::string_view key) const;  // changes on every Add of the key; 0 when absent
    std::uint64_t Generation() const { return generation_; }   // changes on every Add and Remove of any key
    // Frees the picture's pixels, keeping its key, revision, borders and scale: for a renderer that holds its
    // own copy in a texture which it never loses (SDL's software renderer). Find then gives an empty bitmap.
    // False when the key is absent.
    bool ReleasePixels(std::string_view key);
    std::size_t Count() const { return entries_.size(); }
    std::size_t ByteSize() const;                        // pixel memory held
    std::vector<std::string> Keys() const;               // sorted
    void Absorb(Pictures&& other);                       // moves every picture of `other` in, as Add would

    // PNG, JPEG, BMP, GIF or WebP bytes decoded with SDL2_image. Bad or oversized data leaves the registry as
    // it was and returns false with the reason in `error`.
    bool AddEncoded(const std::string& key, std::span<const std::uint8_t> bytes, std::string* error = nullptr);
    bool AddFile(const std::string& key, const std::filesystem::path& file, std::string* error = nullptr);

private:
    struct Entry {
        Picture picture;
        std::uint64_t revision = 0;
    };
    std::map<std::string, Entry, std::less<>> entries_;
    std::uint64_t next_revision_ = 1;
    std::uint64_t generation_ = 0;
};

// Decodes image bytes into a bitmap; false with a reason on bad data.
bool DecodeImage(std::span<const std::uint8_t> bytes, Bitmap& out, std::string* error = nullptr);
// Writes `bitmap` as a PNG file; false with a reason (the file is then not left half-written under `file`).
bool SavePng(const Bitmap& bitmap, const std::filesystem::path& file, std::string* error = nullptr);

}  // namespace engine
