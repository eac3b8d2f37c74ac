// Copies of messages that are safe to log: the session token, the ids that let anyone log in as a
// player (device id, social and Google ids) and the social login's signed token are replaced by
// "<redacted>".
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "wire/Json.h"

namespace wire {

inline constexpr const char* kRedacted = "<redacted>";

// A copy of `message` whose top-level "token" and "did" (a request envelope's or a login answer's), and
// "DeviceId", "SerialNumber", "fid", "gid" and "fbToken" in its "data", are replaced by "<redacted>".
// Values that are not objects come back unchanged.
template <class Json>
Json Redacted(Json message) {
    if (message.is_object()) {
        for (const char* key : {"token", "did"}) {
            if (auto it = message.find(key); it != message.end()) *it = kRedacted;
        }
        if (auto data = message.find("data"); data != message.end() && data->is_object()) {
            for (const char* key : {"DeviceId", "SerialNumber", "fid", "gid", "fbToken"}) {
                if (auto it = data->find(key); it != data->end()) *it = kRedacted;
            }
        }
    }
    return message;
}

// The redacted message as text for a log line: compact (indent < 0) or indented.
template <class Json>
std::string RedactedText(const Json& message, int indent = -1) {
    return DumpJson(Redacted(message), indent);
}

}  // namespace wire
