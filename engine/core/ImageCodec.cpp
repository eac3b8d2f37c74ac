/*
 * Turns PNG or JPEG bytes into an RGBA Bitmap and writes a Bitmap out as PNG. DecodeImage picks
 * the decoder from the leading bytes, and each decoder checks the stated size against
 * kMaxDecodedSide before it allocates pixels. The pixels land in a local Bitmap that is moved into
 * the caller's only once decoding has succeeded. JPEG decoding is split over two functions because
 * libjpeg's fatal errors leave by longjmp, while SavePng goes through a temporary file and a
 * rename.
 */
#include "engine/core/ImageCodec.h"

#include <png.h>
// jpeglib.h needs FILE and size_t declared before it.
#include <cstdio>
#include <cstddef>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <system_error>
#include <vector>

#include "engine/core/JpegErrors.h"

namespace engine {

namespace {

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

std::string SideLimitText() {
    return "image larger than " + std::to_string(kMaxDecodedSide) + " pixels on a side";
}

// Takes 64-bit values so that an unsigned 32-bit size from a header keeps its value: 4294967295
// would become -1 as an int and pass an upper bound. Zero is refused too; 4096 is the largest side
// let through.
bool SideInRange(std::uint64_t w, std::uint64_t h) {
    return w > 0 && h > 0 && w <= static_cast<std::uint64_t>(kMaxDecodedSide) &&
           h <= static_cast<std::uint64_t>(kMaxDecodedSide);
}

bool IsPng(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

bool IsJpeg(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// Three bytes are widened before their shift, since a plain byte is promoted to int and 0x80 << 24
// would not fit one. The bytes 00 00 10 00 give 4096.
std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// A PNG starts with an 8-byte signature and a 4-byte chunk length, so the chunk type sits at 12,
// the width at 16 and the height at 20: 24 bytes in all. Data that is shorter or starts with
// another chunk falls through to libpng, which decides.
bool DecodePng(std::span<const std::uint8_t> bytes, Bitmap& out, std::string* error) {
    // The first chunk (IHDR) states the size: an oversized picture is refused before libpng reads anything.
    if (bytes.size() >= 24 && std::memcmp(bytes.data() + 12, "IHDR", 4) == 0 &&
        !SideInRange(BigEndian32(bytes.data() + 16), BigEndian32(bytes.data() + 20))) {
        SetError(error, SideLimitText());
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        SetError(error, std::string("not a readable image: ") + image.message);
        return false;
    }
    // Covers what the early check let through and makes the casts to int below fit. libpng has
    // held read state since the begin call, so this exit frees it.
    if (!SideInRange(image.width, image.height)) {
        png_image_free(&image);
        SetError(error, SideLimitText());
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    Bitmap bitmap(static_cast<int>(image.width), static_cast<int>(image.height));
    if (!png_image_finish_read(&image, nullptr, bitmap.Data(), bitmap.Pitch(), nullptr)) {
        SetError(error, std::string("not a readable image: ") + image.message);
        png_image_free(&image);
        return false;
    }
    out = std::move(bitmap);
    return true;
}


// Decodes into `*bitmap`, which lives in the caller's frame: this one holds nothing with a destructor, so the
// jump back from jpeg::ExitWithMessage skips no clean-up. Returns the reason on failure, empty on success.
bool DecodeJpegInto(std::span<const std::uint8_t> bytes, Bitmap* bitmap, char* message, bool* too_large) {
    jpeg_decompress_struct info;
    jpeg::Errors err;
    // The defaults go in first, as jpeg_std_error would overwrite the two handlers set below. All
    // of it must be in place before jpeg_create_decompress, which can itself report an error.
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpeg::ExitWithMessage;
    err.mgr.output_message = jpeg::Quiet;
    err.message[0] = '\0';
    // setjmp yields 0 when called directly; a fatal error in a later libjpeg call lands here again
    // with 1. The text is copied out because err ends with this frame.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", err.message);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // The header states the size: an oversized picture is refused before anything is decoded.
    if (!SideInRange(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        *too_large = true;
        return false;
    }
    // Has to come after the header is read, which sets a default output colour space, and before
    // decompression starts.
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    *bitmap = Bitmap(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(bitmap->Row(static_cast<int>(info.output_scanline)));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool DecodeJpeg(std::span<const std::uint8_t> bytes, Bitmap& out, std::string* error) {
    Bitmap bitmap;
    char message[JMSG_LENGTH_MAX] = {};
    bool too_large = false;
    if (!DecodeJpegInto(bytes, &bitmap, message, &too_large)) {
        SetError(error, too_large ? SideLimitText() : std::string("not a readable image: ") + message);
        return false;
    }
    out = std::move(bitmap);
    return true;
}

}  // namespace

bool DecodeImage(std::span<const std::uint8_t> bytes, Bitmap& out, std::string* error) {
    if (bytes.empty()) {
        SetError(error, "no image data");
        return false;
    }
    if (IsPng(bytes)) return DecodePng(bytes, out, error);
    if (IsJpeg(bytes)) return DecodeJpeg(bytes, out, error);
    SetError(error, "not a readable image: neither PNG nor JPEG");
    return false;
}

bool SavePng(const Bitmap& bitmap, const std::filesystem::path& file, std::string* error) {
    if (bitmap.Empty()) {
        SetError(error, "empty picture");
        return false;
    }
    // The temporary name only adds a suffix ("a.png" becomes "a.png.tmp"), so both paths share a
    // directory and the rename need not cross file systems. A picture already under `file` stays
    // until then.
    std::filesystem::path temp = file;
    temp += ".tmp";
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(bitmap.Width());
    image.height = static_cast<png_uint_32>(bitmap.Height());
    image.format = PNG_FORMAT_RGBA;
    std::error_code ec;
    if (!png_image_write_to_file(&image, temp.c_str(), 0, bitmap.Data(), bitmap.Pitch(), nullptr)) {
        SetError(error, "cannot write " + file.string() + ": " + image.message);
        std::filesystem::remove(temp, ec);
        return false;
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        // The message is built before the removal, which reuses ec and would overwrite the
        // rename's error.
        SetError(error, "cannot write " + file.string() + ": " + ec.message());
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace engine
