/*
 * Keeps pictures by key and converts between image files and Bitmaps with SDL_image. AddFile reads
 * the bytes and passes them to AddEncoded, which decodes them and ends in Add, so a failure at any
 * step leaves the registry untouched. Add stamps each entry with a fresh revision and raises the
 * generation, which lets a reader spot changes by comparing numbers.
 */
#include "engine/sdl/Pictures.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace engine {

namespace {

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Shifts the bytes together so the result does not depend on the machine's byte order: 00 00 10 00
// gives 0x1000 = 4096.
std::uint32_t ReadBigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// PNG states its size in the first chunk, so an oversized picture is refused before anything is decoded.
bool PngHeaderTooLarge(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Width and height sit at offsets 16 and 20, after the 8-byte signature and the first chunk's
    // length and type, so 24 bytes are needed. Other formats and shorter data return false here
    // and are left to DecodeImage's later checks.
    if (bytes.size() < 24 || std::memcmp(bytes.data(), kSignature, 8) != 0) return false;
    const std::uint32_t w = ReadBigEndian32(bytes.data() + 16);
    const std::uint32_t h = ReadBigEndian32(bytes.data() + 20);
    return w > static_cast<std::uint32_t>(Pictures::kMaxDecodedSide) ||
           h > static_cast<std::uint32_t>(Pictures::kMaxDecodedSide);
}

}  // namespace

void Pictures::Add(const std::string& key, Picture picture) {
    Entry& e = entries_[key];
    e.picture = std::move(picture);
    // One counter serves all keys, so a key that is removed and added again gets a number it never
    // had before. It starts at 1, leaving 0 to mean absent.
    e.revision = next_revision_++;
    ++generation_;
}

void Pictures::Absorb(Pictures&& other) {
    // Going through Add gives the moved pictures revisions from this registry; the numbers from
    // `other` could collide with ones already handed out here.
    for (auto& [key, e] : other.entries_) Add(key, std::move(e.picture));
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
    // Revision and generation stay as they are on purpose: a change would tell renderers to upload
    // again, and the pixels are gone.
    it->second.picture.bitmap = Bitmap();
    return true;
}

bool Pictures::Has(std::string_view key) const { return entries_.find(key) != entries_.end(); }

const Picture* Pictures::Find(std::string_view key) const {
    auto it = entries_.find(key);
    // Map entries do not move, so the pointer survives additions of other keys. Adding the same
    // key replaces the picture behind it, and removing the key makes it dangle.
    return it == entries_.end() ? nullptr : &it->second.picture;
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
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. An empty file gives an empty vector, which DecodeImage refuses.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return AddEncoded(key, bytes, error);
}

bool DecodeImage(std::span<const std::uint8_t> bytes, Bitmap& out, std::string* error) {
    if (bytes.empty()) {
        SetError(error, "no image data");
        return false;
    }
    if (PngHeaderTooLarge(bytes)) {
        SetError(error, "image larger than " + std::to_string(Pictures::kMaxDecodedSide) + " pixels on a side");
        return false;
    }
    // SDL reads from `bytes` without copying, so the data must stay alive until decoding is done.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) {
        SetError(error, SDL_GetError());
        return false;
    }
    // The 1 makes SDL_image close `rw` whether or not decoding succeeds.
    SDL_Surface* decoded = IMG_Load_RW(rw, 1);
    if (!decoded) {
        SetError(error, std::string("not a readable image: ") + IMG_GetError());
        return false;
    }
    // Catches the formats the PNG header check lets through. A side of 4096 passes, 4097 does not.
    if (decoded->w > Pictures::kMaxDecodedSide || decoded->h > Pictures::kMaxDecodedSide || decoded->w <= 0 ||
        decoded->h <= 0) {
        SDL_FreeSurface(decoded);
        SetError(error, "image size out of range");
        return false;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(decoded);
    if (!rgba) {
        SetError(error, SDL_GetError());
        return false;
    }
    Bitmap bitmap(rgba->w, rgba->h);
    SDL_LockSurface(rgba);
    for (int y = 0; y < rgba->h; ++y) {
        std::memcpy(bitmap.Row(y), static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch,
                    static_cast<std::size_t>(bitmap.Pitch()));
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    // `out` is assigned only here, so a failed decode leaves the caller's bitmap unchanged.
    out = std::move(bitmap);
    return true;
}

bool SavePng(const Bitmap& bitmap, const std::filesystem::path& file, std::string* error) {
    if (bitmap.Empty()) {
        SetError(error, "empty picture");
        return false;
    }
    // SDL only reads the pixels here; the cast does not lead to a write.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<Rgba8*>(bitmap.Data()), bitmap.Width(),
                                                              bitmap.Height(), 32, bitmap.Pitch(),
                                                              SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        SetError(error, SDL_GetError());
        return false;
    }
    // The PNG goes to a neighbour such as frame.png.tmp and is renamed once complete, so an
    // existing file keeps its old content if writing fails.
    std::filesystem::path temp = file;
    temp += ".tmp";
    const int rc = IMG_SavePNG(surface, temp.c_str());
    // Frees only the surface; the pixels still belong to `bitmap`.
    SDL_FreeSurface(surface);
    std::error_code ec;
    if (rc != 0) {
        SetError(error, std::string("cannot write ") + file.string() + ": " + IMG_GetError());
        std::filesystem::remove(temp, ec);
        return false;
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        // The message is built before the cleanup, because remove reuses `ec` and would overwrite
        // the reason.
        SetError(error, "cannot write " + file.string() + ": " + ec.message());
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace engine
