// Defaults for local play that the client and the local server must agree on. Both programs read them
// as the defaults of their settings; a settings file overrides each of them.
#pragma once

#include <cstdint>
#include <string_view>

namespace wire {

inline constexpr std::string_view kDefaultKey = "SpadesLocalPlayKey-0123456789abc";  // 32 ASCII chars: AES-256
inline constexpr std::string_view kDefaultIv = "SpadesLocalIV-16";                   // 16 ASCII chars
inline constexpr std::uint16_t kDefaultPort = 8370;                                  // HTTP and Socket.IO on one port

}  // namespace wire
