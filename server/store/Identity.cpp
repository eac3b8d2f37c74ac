/*
 * Screens the values of a login without changing them, stopping at the first problem found. The
 * name check decodes its text into code points and tests each against two sets of ranges, while
 * the device id and picture checks work on raw bytes. The checks share no state and can run in any
 * order. Every message is a string literal, so the caller has nothing to free.
 */
#include "server/store/Identity.h"

#include <algorithm>
#include <bitset>
#include <cctype>
#include <cstdint>

namespace server {

namespace {

// Decodes one UTF-8 sequence at `i` (the text is valid UTF-8; a broken byte decodes as itself).
char32_t Next(std::string_view s, std::size_t& i) {
    // Reads past the end give 0, so a sequence cut off at the end of the text stays in bounds.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(k < s.size() ? s[k] : 0); };
    const unsigned char lead = byte(i);
    // The lead byte sets the length: E2 80 8B has n = 3, keeps 2 from the lead and builds 0x200B.
    // A stray continuation byte has n = 1, so `i` still advances.
    int n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    char32_t c = n == 1 ? lead : n == 2 ? (lead & 0x1F) : n == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (int k = 1; k < n; ++k) c = (c << 6) | (byte(i + k) & 0x3F);
    i += static_cast<std::size_t>(n);
    return c;
}

bool DirectionControl(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

bool Invisible(char32_t c) {
    return (c >= 0x200B && c <= 0x200D) || (c >= 0x2060 && c <= 0x2064) || (c >= 0x206A && c <= 0x206F) ||
           c == 0xFEFF || c == 0x00AD || c == 0x034F || c == 0x180E || c == 0x115F || c == 0x1160 ||
           c == 0x3164 || c == 0xFFA0 || c == 0x17B4 || c == 0x17B5 || c == 0x2028 || c == 0x2029 ||
           (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0xE0000 && c <= 0xE007F) || (c >= 0x80 && c <= 0x9F);
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
               // tolower is undefined for negative values, which a plain char above 0x7F may be,
               // hence the casts.
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

}  // namespace

const char* DeviceIdProblem(std::string_view device_id) {
    std::bitset<256> seen;
    for (const char ch : device_id) seen.set(static_cast<unsigned char>(ch));
    // Both tests count bytes: "abababababababab" is long enough with 16, but has only 2 different
    // ones and is refused.
    if (device_id.size() < kMinDeviceIdChars || seen.count() < kMinDeviceIdDistinct) {
        return "This device id is too short to identify a device. Please update the game.";
    }
    return nullptr;
}

const char* NameProblem(std::string_view name) {
    for (std::size_t i = 0; i < name.size();) {
        const char32_t c = Next(name, i);
        if (DirectionControl(c)) return "The name may not hold characters that change the direction of the text.";
        if (Invisible(c)) return "The name may not hold invisible characters.";
    }
    return nullptr;
}

const char* PictureProblem(std::string_view picture) {
    constexpr const char* kRefused = "The picture must be an http(s) address or a picture of this server.";
    if (picture.empty()) return nullptr;
    if (picture.size() <= 4 && std::all_of(picture.begin(), picture.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return nullptr;
    }
    for (const char ch : picture) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\' || c == '`') {
            return kRefused;
        }
    }
    if (picture.starts_with("/images/")) {
        const std::string_view rest = picture.substr(8);
        std::size_t start = 0;
        // With `<=`, a trailing slash still yields a last, empty segment: "a/" ends with start = 2
        // = size and is refused, as is a bare "/images/".
        while (start <= rest.size()) {
            const std::size_t slash = std::min(rest.find('/', start), rest.size());
            const std::string_view segment = rest.substr(start, slash - start);
            // Refusing '%' keeps an encoded ".." such as "%2e%2e" from passing the plain
            // comparisons.
            if (segment.empty() || segment == "." || segment == ".." || segment.find('%') != std::string_view::npos) {
                return kRefused;
            }
            start = slash + 1;
        }
        return nullptr;
    }
    std::string_view rest;
    if (StartsWithNoCase(picture, "https://")) {
        rest = picture.substr(8);
    } else if (StartsWithNoCase(picture, "http://")) {
        rest = picture.substr(7);
    } else {
        return kRefused;
    }
    // A host must follow, not a path or user part.
    if (rest.empty() || rest[0] == '/' || rest[0] == '@' || rest[0] == ':') return kRefused;
    return nullptr;
}

}  // namespace server
