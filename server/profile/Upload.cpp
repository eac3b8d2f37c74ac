/*
 * Takes a picture from an HTTP form to a file in the pictures folder. The route handler parses the
 * multipart body, checks the picture's bytes, then hands the token to the account check and writes
 * the file only in that check's callback, where the player's public id is known. Each stage passes
 * on either its result or a refusal, and the first refusal ends the request. The name built at the
 * end has to keep the form that IsOwnUploadedPicture accepts, so the two must change together.
 */
#include "server/profile/Upload.h"

#include <array>
#include <cctype>
#include <fstream>
#include <system_error>

#include <openssl/rand.h>
#include <spdlog/spdlog.h>

#include "server/net/HttpRoutes.h"
#include "server/store/Hex.h"

namespace server::profile {
namespace {

constexpr std::string_view kPng = "\x89PNG\r\n\x1a\n";
// Added to the picture limit to get the cap on the whole body, so a picture of exactly the allowed
// size still gets through. With the default of 1,048,576 bytes the body may have 1,064,960.
constexpr std::size_t kFormOverhead = 16 * 1024;   // headers, boundaries and the small fields

// The caller guarantees that at + 3 lies inside b. Each byte goes through unsigned char first,
// because a plain char may be signed and a byte such as 0x89 would then fill the upper bits with
// ones. The bytes 00 00 04 00 give 1024.
std::uint32_t BigEndian32(std::string_view b, std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

std::uint32_t BigEndian16(std::string_view b, std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1]));
}

std::optional<PictureInfo> SniffJpeg(std::string_view b) {
    // Markers from the start of the file to the first frame header, which holds the size.
    std::size_t i = 2;
    // At the top of the loop i stands on a marker's 0xFF. Four bytes are needed, two for the
    // marker and two for the segment length; a file that ends earlier has shown no frame header
    // and is refused.
    while (i + 4 <= b.size()) {
        if (static_cast<unsigned char>(b[i]) != 0xFF) return std::nullopt;
        const unsigned char marker = static_cast<unsigned char>(b[i + 1]);
        // Only one byte is skipped, since this second 0xFF may itself begin the real marker.
        if (marker == 0xFF) {   // fill byte
            ++i;
            continue;
        }
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return std::nullopt;   // no frame header before
        // Restart markers stand alone with no length field, so reading one here would take
        // unrelated bytes for a length.
        if (marker >= 0xD0 && marker <= 0xD7) {
            i += 2;
            continue;
        }
        const std::uint32_t length = BigEndian16(b, i + 2);
        // The length counts its own two bytes, so a smaller value cannot be valid.
        if (length < 2) return std::nullopt;
        // C4, C8 and CC lie within the range of the frame markers but do not start a frame.
        // Reading a size from them would give numbers from a table.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // After the length come one byte of precision, two of height and two of width, so the
            // segment needs a length of at least 7 and the last byte read is at i + 8. Height
            // comes before width in the file, hence the swapped offsets below.
            if (length < 7 || i + 9 > b.size()) return std::nullopt;
            return PictureInfo{PictureType::jpeg, BigEndian16(b, i + 7), BigEndian16(b, i + 5)};
        }
        // Skips the two marker bytes and the segment. From i = 2 a length of 16 leads to the next
        // marker at 20.
        i += 2 + length;
    }
    return std::nullopt;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// The value of `key` among "; "-separated parameters (quotes removed); nullopt when absent.
std::optional<std::string> Parameter(std::string_view header, std::string_view key) {
    // The search starts at the first semicolon, so the leading value, such as the media type, is
    // never taken for a parameter.
    std::size_t pos = header.find(';');
    while (pos != std::string_view::npos) {
        std::string_view rest = header.substr(pos + 1);
        const std::size_t next = rest.find(';');
        std::string_view item = Trim(rest.substr(0, next));
        const std::size_t eq = item.find('=');
        if (eq != std::string_view::npos && EqualNoCase(Trim(item.substr(0, eq)), key)) {
            std::string_view value = Trim(item.substr(eq + 1));
            // The size test keeps a lone quote from counting as both the opening and the closing
            // one.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
            return std::string(value);
        }
        // next counts from pos + 1, so it is turned back into a position in header. In "a; b=1;
        // c=2" pos is 1 and next is 4, which puts the following semicolon at 6.
        pos = next == std::string_view::npos ? next : pos + 1 + next;
    }
    return std::nullopt;
}

// Both kinds of slash and the colon are refused on every platform, whichever the server runs on.
// The test for two dots is plain text search, so "a..b.png" is refused too.
bool FileNameHasPath(std::string_view name) {
    return name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
           name.find('\0') != std::string_view::npos || name.find("..") != std::string_view::npos ||
           name.find(':') != std::string_view::npos;
}

// Gives nullopt when more than 32 bytes are asked for or the generator fails, so a caller never
// builds a name from the zeroed buffer.
std::optional<std::string> RandomHex(std::size_t bytes) {
    std::array<unsigned char, 32> buffer{};
    if (bytes > buffer.size() || RAND_bytes(buffer.data(), static_cast<int>(bytes)) != 1) return std::nullopt;
    return Hex(buffer.data(), bytes);
}

// Upper-case digits and an empty string do not pass.
bool IsHex(std::string_view s) {
    for (const char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return !s.empty();
}

HttpAnswer Refuse(const UploadRefusal& r) { return {r.status, "text/plain; charset=utf-8", r.message}; }

}  // namespace

std::optional<PictureInfo> SniffPicture(std::string_view b) {
    // A PNG has its 8-byte signature, then a chunk length at 8, the chunk type at 12, the width at
    // 16 and the height at 20. IHDR must be the first chunk, so 24 bytes are enough to read the
    // size.
    if (b.size() >= 24 && b.substr(0, 8) == kPng && b.substr(12, 4) == "IHDR") {
        return PictureInfo{PictureType::png, BigEndian32(b, 16), BigEndian32(b, 20)};
    }
    if (b.size() >= 4 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8 &&
        static_cast<unsigned char>(b[2]) == 0xFF) {
        return SniffJpeg(b);
    }
    return std::nullopt;
}

// Walks the body part by part using views and copies out only the fields it keeps, so the returned
// form does not depend on the request's buffer. Parts with other names are passed over, but they
// still need a name and a proper end.
std::variant<UploadForm, UploadRefusal> ReadUploadForm(std::string_view content_type, std::string_view body) {
    const auto refuse = [](std::string message) { return UploadRefusal{400, std::move(message)}; };
    const std::size_t semi = content_type.find(';');
    if (!EqualNoCase(Trim(content_type.substr(0, semi)), "multipart/form-data")) {
        return refuse("The upload must be a multipart form.");
    }
    const auto boundary = Parameter(content_type, "boundary");
    if (!boundary || boundary->empty() || boundary->size() > 200) return refuse("The multipart form has no boundary.");
    const std::string delimiter = "--" + *boundary;
    UploadForm form;
    bool have_file = false;
    std::size_t pos = body.find(delimiter);
    if (pos == std::string_view::npos) return refuse("The multipart form is empty.");
    for (;;) {
        // Each round begins with pos on the first dash of a delimiter. What follows it decides the
        // case: two dashes end the form, a line break opens another part.
        pos += delimiter.size();
        if (body.substr(pos, 2) == "--") break;   // the closing delimiter
        if (body.substr(pos, 2) != "\r\n") return refuse("The multipart form is malformed.");
        pos += 2;
        const std::size_t headers_end = body.find("\r\n\r\n", pos);
        if (headers_end == std::string_view::npos) return refuse("The multipart form is malformed.");
        const std::string_view headers = body.substr(pos, headers_end - pos);
        const std::size_t content_start = headers_end + 4;
        // The line break before a delimiter belongs to the delimiter and not to the content.
        // Searching for both together keeps two extra bytes from ending up in the stored picture.
        const std::size_t next = body.find("\r\n" + delimiter, content_start);
        if (next == std::string_view::npos) return refuse("The multipart form is not closed.");
        const std::string_view content = body.substr(content_start, next - content_start);
        std::optional<std::string> name, file_name;
        std::size_t line_start = 0;
        while (line_start <= headers.size()) {
            // The last header line has no line break after it, so npos is brought down to the end
            // of the headers. line_start then passes the end and the loop stops.
            const std::size_t line_end = std::min(headers.find("\r\n", line_start), headers.size());
            const std::string_view line = headers.substr(line_start, line_end - line_start);
            const std::size_t colon = line.find(':');
            if (colon != std::string_view::npos && EqualNoCase(Trim(line.substr(0, colon)), "Content-Disposition")) {
                name = Parameter(line, "name");
                file_name = Parameter(line, "filename");
            }
            line_start = line_end + 2;
        }
        if (!name) return refuse("A part of the form has no name.");
        if (*name == "sampleFile") {
            if (have_file) return refuse("The form carries more than one picture.");
            if (!file_name || file_name->empty()) return refuse("The picture has no file name.");
            if (FileNameHasPath(*file_name)) return refuse("The file name must not contain a path.");
            form.file_name = *file_name;
            form.bytes = std::string(content);
            have_file = true;
        } else if (*name == "token") {
            form.token = std::string(content.substr(0, 256));
        }
        // next points at the line break, so two more bytes put pos back on the delimiter's first
        // dash.
        pos = next + 2;
    }
    if (!have_file) return refuse("The form has no sampleFile.");
    return form;
}

// The byte count is tested first, then the type, then the dimensions, and the first failure
// decides the status. Values equal to a limit pass. info is written only when the picture is
// accepted, and may be null.
std::optional<UploadRefusal> CheckUploadedPicture(const UploadForm& form, const UploadLimits& limits, PictureInfo* info) {
    if (form.bytes.size() > limits.max_bytes) {
        return UploadRefusal{413, "The picture is larger than " + std::to_string(limits.max_bytes / 1024) + " KB."};
    }
    const auto sniffed = SniffPicture(form.bytes);
    if (!sniffed) return UploadRefusal{415, "Only PNG and JPEG pictures are accepted."};
    if (sniffed->width <= 0 || sniffed->height <= 0) return UploadRefusal{422, "The picture has no size."};
    if (sniffed->width > limits.max_side || sniffed->height > limits.max_side) {
        return UploadRefusal{422, "The picture is larger than " + std::to_string(limits.max_side) + " x " +
                                      std::to_string(limits.max_side) + " pixels."};
    }
    if (info) *info = *sniffed;
    return std::nullopt;
}

bool IsOwnUploadedPicture(std::string_view reference, std::string_view public_id) {
    constexpr std::string_view kPrefix = "u/";
    if (public_id.empty() || !reference.starts_with(kPrefix)) return false;
    std::string_view rest = reference.substr(kPrefix.size());
    // The dash must follow the id directly, so that one id cannot match as the beginning of
    // another: for the id "4", the reference "u/42-0123456789abcdef.png" fails because a 2 stands
    // where the dash should be.
    if (!rest.starts_with(public_id) || rest.size() <= public_id.size() || rest[public_id.size()] != '-') return false;
    rest = rest.substr(public_id.size() + 1);
    std::string_view stem;
    if (rest.ends_with(".png") || rest.ends_with(".jpg")) stem = rest.substr(0, rest.size() - 4);
    // Another ending leaves stem empty, which fails here. Sixteen hex digits also leave no room
    // for a slash or a further folder.
    return stem.size() == 16 && IsHex(stem);
}

void AddUploadRoute(HttpRoutes& routes, UploadOptions options, AccountCheck check) {
    const std::size_t max_body = options.limits.max_bytes + kFormOverhead;
    // The handler holds its own copies of options and check because it runs long after this
    // function has returned.
    routes.Add({"POST", options.path, HttpRoutes::Match::Exact, max_body, nullptr, false,
                [options, check](const HttpRequestView& request, HttpRoutes::Reply reply) {
                    auto read = ReadUploadForm(request.content_type, request.body);
                    if (auto* refusal = std::get_if<UploadRefusal>(&read)) return reply(Refuse(*refusal));
                    UploadForm form = std::move(std::get<UploadForm>(read));
                    PictureInfo info;
                    if (auto refusal = CheckUploadedPicture(form, options.limits, &info)) return reply(Refuse(*refusal));
                    if (form.token.empty()) return reply(Refuse({401, "Please log in before uploading a picture."}));
                    std::string token = std::move(form.token);
                    // The callback may run later and on another thread, so it owns the picture's
                    // bytes and copies of options, info and reply. Nothing in it may refer to
                    // request.
                    check(std::move(token), [options, info, bytes = std::move(form.bytes),
                                             reply](std::optional<std::string> public_id) {
                        if (!public_id) return reply(Refuse({401, "Your session is not valid. Please log in again."}));
                        const auto random = RandomHex(8);
                        if (!random) return reply({500, "text/plain; charset=utf-8", "The picture could not be stored."});
                        const std::string name = "u/" + *public_id + "-" + *random +
                                                 (info.type == PictureType::png ? ".png" : ".jpg");
                        const std::filesystem::path folder = options.pictures_dir / "u";
                        const std::filesystem::path target = options.pictures_dir / name;
                        // The bytes go to a temporary name in the same folder and are renamed when
                        // complete, so the final name never shows a half-written picture. Sharing
                        // the folder keeps the rename within one file system.
                        const std::filesystem::path partial = folder / ("." + *random + ".part");
                        std::error_code ec;
                        std::filesystem::create_directories(folder, ec);
                        bool written = false;
                        if (!ec) {
                            std::ofstream out(partial, std::ios::binary | std::ios::trunc);
                            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
                            // Closing flushes the buffer, so the stream's state is read only
                            // afterwards; a full disk may show up no earlier than here. A failed
                            // open also leaves the stream in a failed state.
                            out.close();
                            written = static_cast<bool>(out);
                        }
                        if (written) std::filesystem::rename(partial, target, ec);
                        if (!written || ec) {
                            // Clears away what a failed write or rename left behind. The result is
                            // ignored, as the answer is an error either way.
                            std::filesystem::remove(partial, ec);
                            spdlog::error("upload: {} could not be written", target.string());
                            return reply({500, "text/plain; charset=utf-8", "The picture could not be stored."});
                        }
                        std::string body = "{\"image\":\"" + name + "\"}";
                        reply({200, "application/json", std::move(body)});
                    });
                }});
}

}  // namespace server::profile
