// Pictures served from one folder (<data-dir>/images). A request path is untrusted: anything that could
// name a file outside the folder, or a file that is not a picture, is refused with a reason.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace server {

class ImageFiles {
public:
    ImageFiles(std::filesystem::path root, std::size_t max_bytes);   // `root` need not exist yet

    struct File {
        std::string content_type;   // image/png, image/jpeg, image/gif or image/webp
        std::string bytes;
    };

    // `encoded_path` is the request path after "/images/", still percent-encoded. Refused: bad escapes,
    // NUL, backslashes, absolute paths, empty, "." and ".." segments, symlinks that resolve outside the
    // folder, anything but a regular file, unknown extensions and files over the size limit.
    std::optional<File> Read(std::string_view encoded_path, std::string* reason = nullptr) const;

    const std::filesystem::path& Root() const { return root_; }

private:
    std::filesystem::path root_;
    std::size_t max_bytes_;
};

// The picture type for a file name's extension (case-insensitive); nullopt for anything else.
std::optional<std::string> ImageContentType(const std::filesystem::path& name);

}  // namespace server
