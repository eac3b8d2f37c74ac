// The text of a Socket.IO event frame, 42["<event>",<argument>], written straight into one string.
//
// Byte for byte what wire::EncodeSioEvent writes (nlohmann's compact dump; invalid UTF-8 in a string
// becomes U+FFFD), without its two serializer set-ups and the intermediate strings: every answer and
// table event the server sends passes through here.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace server {

std::string EncodeEventFrame(std::string_view event, const nlohmann::ordered_json& argument);

}  // namespace server
