// Checks on what a login brings with it: the guest's device id, the player's name and picture.
// Each returns nullptr when the value is acceptable, or the reason (for the player) when it is not.
#pragma once

#include <string_view>

namespace server {

// A guest account is whoever presents its device id, so a new guest's id must be hard to guess: at least
// kMinDeviceIdChars characters with at least kMinDeviceIdDistinct different ones. The client's own
// ids (32 hex digits from 16 random bytes) pass.
constexpr std::size_t kMinDeviceIdChars = 16;
constexpr std::size_t kMinDeviceIdDistinct = 8;
const char* DeviceIdProblem(std::string_view device_id);

// Names (valid UTF-8) may not hold characters that change the direction of the text around them
// (U+202A-U+202E, U+2066-U+2069, U+200E/U+200F, U+061C) or that draw nothing (zero-width spaces and
// joiners, U+2060-U+2064, U+FEFF, the soft hyphen, fillers, tags, line and paragraph separators).
const char* NameProblem(std::string_view name);

// A picture is empty (keep the current one), a built-in avatar number, one of this server's pictures
// ("/images/<plain path>") or an http(s) address without spaces, quotes or control characters.
const char* PictureProblem(std::string_view picture);

}  // namespace server
