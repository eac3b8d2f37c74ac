// Picture upload over HTTP: POST <images>/uploadImage, a multipart form with the fields `sampleFile` (the
// picture), `token` (the session token) and optionally `method`. Only PNG and JPEG are taken, judged by
// their bytes and not by the name or the declared type, within a size and a dimension cap. The file is
// stored under a name the server chooses, u/<player id>-<16 hex digits>.png|jpg in the pictures folder
// (served by GET /images/), and the answer is {"image": that name}; the client then sends it with
// "changeProfile", which takes only a name of this form carrying the caller's own id.
//
// Refusals are 4xx with a plain-text reason and store nothing: 400 a malformed form or a file name with
// a path in it, 401 no valid session token, 413 too many bytes, 415 not a PNG or JPEG picture, 422 a
// picture larger than the dimension cap or without size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace server {
class HttpRoutes;
}

namespace server::profile {

enum class PictureType { png, jpeg };

struct PictureInfo {
    PictureType type = PictureType::png;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// The picture's real type and size from its header; nullopt for anything that is not a PNG or JPEG.
std::optional<PictureInfo> SniffPicture(std::string_view bytes);

struct UploadLimits {
    std::size_t max_bytes = 1024 * 1024;   // of the picture itself
    std::int64_t max_side = 1024;          // pixels, width and height each
};

struct UploadForm {
    std::string token;
    std::string file_name;   // as the client named it; never used for storing
    std::string bytes;
};

struct UploadRefusal {
    unsigned status = 400;
    std::string message;
};

// Reads the multipart form. `content_type` is the request's Content-Type header.
std::variant<UploadForm, UploadRefusal> ReadUploadForm(std::string_view content_type, std::string_view body);
// The checks on the picture itself; `*info` receives its type and size.
std::optional<UploadRefusal> CheckUploadedPicture(const UploadForm& form, const UploadLimits& limits, PictureInfo* info);

// "u/<public_id>-<16 hex digits>.png" or ".jpg": a picture this server stored for that player.
bool IsOwnUploadedPicture(std::string_view reference, std::string_view public_id);

// Looks the session token up off the network threads and calls `done` (from any thread) with the
// account's public id, nullopt for no valid session.
using AccountCheck = std::function<void(std::string token, std::function<void(std::optional<std::string>)> done)>;

struct UploadOptions {
    std::filesystem::path pictures_dir;          // <data-dir>/images
    std::string path = "/images/uploadImage";
    UploadLimits limits;
};

// Adds the upload route (ahead of the standard /images/ route, which only answers GET).
void AddUploadRoute(HttpRoutes& routes, UploadOptions options, AccountCheck check);

}  // namespace server::profile
