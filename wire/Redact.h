// Copies of messages that are safe to log: the session token, and the social login's signed token in a
// request's data ("fbToken"), are replaced by "<redacted>".
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "wire/Json.h"

namespace wire {

inline constexpr const char* kRedacted = "<redacted>";

// A copy of `message` whose top-level "token" (a request envelope's or a login answer's) and
// "data"."fbToken" are replaced by "<redacted>". Values that are not objects come back unchanged.
template <class Json>
Json Redacted(Json message) {
    if (message.is_object()) {
        if (auto it = message.find("token"); it != message.end()) *it = kRedacted;
        if (auto data = message.find("data"); data != message.end() && data->is_object()) {
            if (auto it = data->find("fbToken"); it != data->end()) *it = kRedacted;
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
