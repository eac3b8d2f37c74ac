/*
 * Stores pictures by key, either as finished pixels or as a drawer function that makes them when
 * Find first asks. The pending flag marks drawn art whose pixels are still to be made; releasing
 * them sets it again, so the next Find redraws. Adding under a key replaces its entry and takes a
 * new revision from one shared counter, while the generation also moves on removal. Drawing and
 * releasing pixels change neither number.
 */
#include "engine/core/Pictures.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace engine {

namespace {

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

void Pictures::Add(const std::string& key, Picture picture) {
    Entry& e = entries_[key];
    e.picture = std::move(picture);
    e.drawer = nullptr;
    e.pending = false;
    e.revision = next_revision_++;
    ++generation_;
}

void Pictures::AddDrawer(const std::string& key, PictureDrawer draw) {
    Entry& e = entries_[key];
    e.picture = Picture{};
    e.drawer = std::move(draw);
    e.pending = e.drawer != nullptr;
    e.revision = next_revision_++;
    ++generation_;
}

void Pictures::DrawIfPending(Entry& entry) const {
    if (!entry.pending) return;
    // Cleared before the drawer runs, so a drawer that asks for its own key gets the picture as it
    // stands instead of recursing.
    entry.pending = false;
    entry.picture = entry.drawer();
}

bool Pictures::Drawn(std::string_view key) const {
    auto it = entries_.find(key);
    return it != entries_.end() && !it->second.pending;
}

bool Pictures::Redrawable(std::string_view key) const {
    auto it = entries_.find(key);
    return it != entries_.end() && it->second.drawer != nullptr;
}

// Never draws, so a pending entry gives its picture without fresh pixels; Find is the call that
// makes them.
const Picture* Pictures::Peek(std::string_view key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second.picture;
}

std::size_t Pictures::DrawAllPending() {
    std::size_t drawn = 0;
    for (auto& [key, e] : entries_) {
        if (!e.pending) continue;
        DrawIfPending(e);
        ++drawn;
    }
    return drawn;
}

void Pictures::Absorb(Pictures&& other) {
    for (auto& [key, e] : other.entries_) {
        const bool pending = e.pending;
        if (e.drawer) {
            AddDrawer(key, std::move(e.drawer));
            Entry& mine = entries_.find(key)->second;
            // AddDrawer marked the entry pending and emptied its picture. Restoring the flag and
            // moving the pixels over spares art already drawn in the other store from being drawn
            // again.
            mine.pending = pending;
            if (!pending) mine.picture = std::move(e.picture);
        } else {
            Add(key, std::move(e.picture));
        }
    }
    other.entries_.clear();
}

bool Pictures::Remove(const std::string& key) {
    if (entries_.erase(key) == 0) return false;
    ++generation_;
    return true;
}

bool Pictures::ReleasePixels(std::string_view key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return false;
    // Without a drawer the pixels are gone for good, though the key stays and Find still returns
    // its picture.
    it->second.picture.bitmap = Bitmap();
    // Drawn art is drawn again when it is next asked for.
    if (it->second.drawer) it->second.pending = true;
    return true;
}

bool Pictures::DropRedrawable(std::string_view key) const {
    auto it = entries_.find(key);
    // Art without a drawer is refused, since its pixels could not be made again.
    if (it == entries_.end() || !it->second.drawer) return false;
    it->second.picture.bitmap = Bitmap();
    it->second.pending = true;
    return true;
}

bool Pictures::Has(std::string_view key) const { return entries_.find(key) != entries_.end(); }

const Picture* Pictures::Find(std::string_view key) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    DrawIfPending(it->second);
    return &it->second.picture;
}

std::uint64_t Pictures::Revision(std::string_view key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? 0 : it->second.revision;
}

std::size_t Pictures::ByteSize() const {
    std::size_t total = 0;
    for (const auto& [key, e] : entries_) total += e.picture.bitmap.ByteSize();
    return total;
}

std::vector<std::string> Pictures::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(entries_.size());
    for (const auto& [key, e] : entries_) keys.push_back(key);
    return keys;
}

bool Pictures::AddEncoded(const std::string& key, std::span<const std::uint8_t> bytes, std::string* error) {
    Bitmap bitmap;
    // Decoding into a local bitmap first means a failure leaves any picture already under the key
    // untouched.
    if (!DecodeImage(bytes, bitmap, error)) return false;
    Picture picture;
    picture.bitmap = std::move(bitmap);
    Add(key, std::move(picture));
    return true;
}

bool Pictures::AddFile(const std::string& key, const std::filesystem::path& file, std::string* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        SetError(error, "cannot open " + file.string());
        return false;
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return AddEncoded(key, bytes, error);
}

}  // namespace engine
