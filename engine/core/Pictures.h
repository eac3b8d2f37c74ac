#pragma once
// The picture registry: every picture the renderers can draw, by the key an Image part names ("k-14",
// "card-back", "7"). The client's art registers a drawer per key at start-up and each picture is drawn the
// first time something looks it up; downloaded pictures are added while running. Each entry carries a
// revision, so renderers notice a replaced picture and upload it again.
//
//   engine::Pictures pictures;
//   pictures.Add("chip", engine::Picture{std::move(bitmap), 2.0f, {}});   // drawn at twice the reference size
//   pictures.AddDrawer("wheel", [] { return DrawWheel(); });              // drawn on the first Find("wheel")
//   std::string why;
//   if (!pictures.AddEncoded("pp:42", downloaded_bytes, &why)) spdlog::warn("picture rejected: {}", why);

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Bitmap.h"
#include "engine/core/ImageCodec.h"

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

using PictureDrawer = std::function<Picture()>;

// Not thread-safe (a lookup may draw): fill separate registries on separate threads and Absorb them.
class Pictures {
public:
    static constexpr int kMaxDecodedSide = engine::kMaxDecodedSide;

    void Add(const std::string& key, Picture picture);   // replaces a picture of the same key
    // A picture drawn by `draw` the first time Find asks for it (Has and Keys count it already), and again
    // after ReleasePixels let it go. Replaces a picture of the same key. The drawer runs on the thread that
    // calls Find.
    void AddDrawer(const std::string& key, PictureDrawer draw);
    bool Remove(const std::string& key);
    bool Has(std::string_view key) const;
    const Picture* Find(std::string_view key) const;     // null when absent; draws a pending picture
    const Picture* Peek(std::string_view key) const;     // the same without drawing: a pending picture is empty
    bool Drawn(std::string_view key) const;              // present and not waiting for its drawer
    bool Redrawable(std::string_view key) const;         // has a drawer: its pixels can always be had again
    std::size_t DrawAllPending();                        // draws every pending picture; how many were drawn
    std::uint64_t Revision(std::string_view key) const;  // changes on every Add of the key; 0 when absent
    std::uint64_t Generation() const { return generation_; }   // changes on every Add and Remove of any key
    // Frees the picture's pixels, keeping its key, revision, borders and scale: for a renderer that holds its
    // own copy in a texture which it never loses (SDL's software renderer). Find then gives an empty bitmap,
    // or, for a picture with a drawer, draws it again. False when the key is absent.
    bool ReleasePixels(std::string_view key);
    // The same for a picture with a drawer only, which is drawn again when next asked for: a renderer that
    // holds the picture in a texture, or has stopped showing it, lets its pixels go. False for other pictures.
    bool DropRedrawable(std::string_view key) const;
    std::size_t Count() const { return entries_.size(); }
    std::size_t ByteSize() const;                        // pixel memory held (pending pictures hold none)
    std::vector<std::string> Keys() const;               // sorted
    void Absorb(Pictures&& other);                       // moves every picture of `other` in, as Add would

    // PNG or JPEG bytes (DecodeImage). Bad or oversized data leaves the registry as it was and returns false
    // with the reason in `error`.
    bool AddEncoded(const std::string& key, std::span<const std::uint8_t> bytes, std::string* error = nullptr);
    bool AddFile(const std::string& key, const std::filesystem::path& file, std::string* error = nullptr);

private:
    struct Entry {
        Picture picture;
        std::uint64_t revision = 0;
        PictureDrawer drawer;    // for art drawn on demand; empty for pictures added whole
        bool pending = false;    // the drawer has to run before the pixels are there
    };
    void DrawIfPending(Entry& entry) const;
    // Mutable: a lookup draws a pending picture in place, which changes no key, revision or generation.
    mutable std::map<std::string, Entry, std::less<>> entries_;
    std::uint64_t next_revision_ = 1;
    std::uint64_t generation_ = 0;
};

}  // namespace engine
