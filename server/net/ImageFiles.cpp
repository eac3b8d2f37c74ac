#include "server/net/ImageFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <system_error>

#include "server/net/UrlTarget.h"

namespace server {

namespace fs = std::filesystem;

namespace {

std::nullopt_t Refused(std::string* reason, const char* why) {
    if (reason) *reason = why;
    return std::nullopt;
}

// Every segment must be a plain name: no empty segment (which also refuses a leading '/'), no "." or
// "..", so that the path can only go down from the root before symlinks are considered.
// Returns why the path is refused, or nullptr.
const char* NotPlainRelative(std::string_view path) {
    if (path.empty()) return "empty path";
    if (path.find('\0') != std::string_view::npos) return "NUL in path";
    if (path.find('\\') != std::string_view::npos) return "backslash in path";
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const std::string_view segment =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (segment.empty()) return "empty segment or absolute path";
        if (segment == "." || segment == "..") return "dot segment";
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return nullptr;
}

bool IsUnder(const fs::path& root, const fs::path& path) {
    auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return r == root.end() && p != path.end();
}

// Closes the descriptor on every path out of Read.
struct Fd {
    int fd = -1;
    ~Fd() { if (fd >= 0) ::close(fd); }
};

}  // namespace

std::optional<std::string> ImageContentType(const fs::path& name) {
    std::string ext = name.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".png") return "image/png";
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".gif") return "image/gif";
    if (ext == ".webp") return "image/webp";
    return std::nullopt;
}

ImageFiles::ImageFiles(fs::path root, std::size_t max_bytes) : root_(std::move(root)), max_bytes_(max_bytes) {}

std::optional<ImageFiles::File> ImageFiles::Read(std::string_view encoded_path, std::string* reason) const {
    const std::optional<std::string> decoded = PercentDecode(encoded_path);
    if (!decoded) return Refused(reason, "bad percent escape");
    if (const char* why = NotPlainRelative(*decoded)) return Refused(reason, why);

    std::error_code ec;
    const fs::path root = fs::canonical(root_, ec);
    if (ec) return Refused(reason, "image folder missing");
    const fs::path file = fs::canonical(root / *decoded, ec);
    if (ec) return Refused(reason, "no such file");
    if (!IsUnder(root, file)) return Refused(reason, "resolves outside the image folder");

    std::optional<std::string> type = ImageContentType(file);
    if (!type) return Refused(reason, "not a picture type");

    // Only a regular file is opened at all: a FIFO or device would block the opener or its reader.
    if (!fs::is_regular_file(fs::symlink_status(file, ec)) || ec) return Refused(reason, "not a regular file");
    // The canonical path holds no symlink, so O_NOFOLLOW refuses one swapped in since the check, and
    // O_NONBLOCK keeps a special file swapped in from blocking the open; fstat below refuses it.
    Fd fd{::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)};
    if (fd.fd < 0) return Refused(reason, "cannot open");
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) return Refused(reason, "not a regular file");
    if (static_cast<std::size_t>(st.st_size) > max_bytes_) return Refused(reason, "over the size limit");

    File out{std::move(*type), {}};
    out.bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < out.bytes.size()) {
        const ssize_t n = ::read(fd.fd, out.bytes.data() + done, out.bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Refused(reason, "read failed");
        done += static_cast<std::size_t>(n);
    }
    return out;
}

}  // namespace server
