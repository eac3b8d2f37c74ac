/*
 * Checks a picture file in stages of rising cost before giving out pixels. DecodePicture compares
 * the file size with the limit, has ReadPictureHeader recognise the format and read the stated
 * dimensions, and only then runs the full decoder, whose result is measured again. Each failing
 * stage writes its reason through the optional error pointer and ends the work.
 */
#include "client/profile/PictureDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "engine/core/JpegErrors.h"
#include "engine/core/Pictures.h"

namespace client {

namespace {

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Each byte is widened before its shift, so a high top byte does not land in the sign bit of an
// int. Bytes 00 00 08 00 give 2048. The caller must provide four readable bytes.
std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}


// Reads the frame header only: no pixel is decoded. False with libjpeg's message on a bad header.
bool ReadJpegSize(const std::uint8_t* data, std::size_t size, int* width, int* height, char* message) {
    jpeg_decompress_struct info;
    engine::jpeg::Errors err;
    // jpeg_std_error fills in the default handlers, so it has to run before the two replacements
    // below. The default error_exit would end the whole process.
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = engine::jpeg::ExitWithMessage;
    err.mgr.output_message = engine::jpeg::Quiet;
    err.message[0] = '\0';
    // A libjpeg error raised below comes back here with a nonzero value. The jump point must
    // therefore be set before the first call that can fail, and this branch frees what the decoder
    // had allocated.
    if (setjmp(err.jump)) {
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", err.message);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    // TRUE makes a stream holding only tables, with no image, an error instead of a success
    // without dimensions.
    jpeg_read_header(&info, TRUE);
    *width = static_cast<int>(info.image_width);
    *height = static_cast<int>(info.image_height);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

std::optional<PictureHeader> ReadPictureHeader(std::span<const std::uint8_t> bytes, std::string* error) {
    static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The length is tested first, so a shorter file is never read past its end.
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0) {
        // The first chunk is IHDR: length, "IHDR", width, height (big-endian).
        if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) {
            SetError(error, "PNG without a readable header");
            return std::nullopt;
        }
        // The 8-byte signature, 4-byte length and 4-byte type put the width at offset 16 and the
        // height at 20, hence the 24-byte minimum above.
        const std::uint32_t w = BigEndian32(bytes.data() + 16);
        const std::uint32_t h = BigEndian32(bytes.data() + 20);
        // It also keeps both values within int for the casts below.
        if (w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) {   // the PNG format's own limit
            SetError(error, "PNG states an impossible size");
            return std::nullopt;
        }
        return PictureHeader{PictureFormat::Png, static_cast<int>(w), static_cast<int>(h)};
    }
    // FF D8 is the JPEG start marker, and the third FF begins the marker that follows it.
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        int w = 0;
        int h = 0;
        char message[JMSG_LENGTH_MAX] = {};
        if (!ReadJpegSize(bytes.data(), bytes.size(), &w, &h, message)) {
            SetError(error, std::string("JPEG without a readable header: ") + message);
            return std::nullopt;
        }
        return PictureHeader{PictureFormat::Jpeg, w, h};
    }
    SetError(error, "neither PNG nor JPEG");
    return std::nullopt;
}

bool DecodePicture(std::span<const std::uint8_t> bytes, const PictureLimits& limits, engine::Bitmap& out,
                   std::string* error) {
    if (bytes.size() > limits.max_bytes) {
        SetError(error, "file of " + std::to_string(bytes.size()) + " bytes is over the limit of " +
                            std::to_string(limits.max_bytes));
        return false;
    }
    const std::optional<PictureHeader> header = ReadPictureHeader(bytes, error);
    if (!header) return false;
    // Both ends are inclusive: with the default limit a side of 2048 passes, while 0 and 2049
    // fail.
    const auto in_range = [&](int w, int h) { return w > 0 && h > 0 && w <= limits.max_side && h <= limits.max_side; };
    if (!in_range(header->width, header->height)) {
        SetError(error, "picture of " + std::to_string(header->width) + " x " + std::to_string(header->height) +
                            " pixels is outside 1.." + std::to_string(limits.max_side));
        return false;
    }
    // Decoding goes into a local bitmap, so `out` keeps its earlier contents on every failure.
    engine::Bitmap bitmap;
    if (!engine::DecodeImage(bytes, bitmap, error)) return false;
    // The decoder has the last word on the size: a header and its pixels need not agree.
    if (!in_range(bitmap.Width(), bitmap.Height())) {
        SetError(error, "decoded picture size out of range");
        return false;
    }
    out = std::move(bitmap);
    return true;
}

}  // namespace client
