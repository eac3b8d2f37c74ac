#include "server/net/EngineIoHandshake.h"

#include <nlohmann/json.hpp>

#include "server/net/UrlTarget.h"

namespace server {

std::string EngineIoRefusal::Json() const {
    nlohmann::ordered_json j;
    j["code"] = code;
    j["message"] = message;
    return j.dump();
}

// The checks run in the reference server's order, so a request that is wrong in two ways gets the
// same answer from both.
std::optional<EngineIoRefusal> CheckEngineIoHandshake(std::string_view method, std::string_view query,
                                                      bool is_websocket_upgrade) {
    if (QueryValue(query, "transport") != "websocket") return EngineIoRefusal{0, "Transport unknown"};
    // A sid names a long-polling session to upgrade; there are none.
    if (QueryValue(query, "sid")) return EngineIoRefusal{1, "Session ID unknown"};
    if (method != "GET") return EngineIoRefusal{2, "Bad handshake method"};
    if (!is_websocket_upgrade) return EngineIoRefusal{3, "Bad request"};
    if (QueryValue(query, "EIO") != "4") return EngineIoRefusal{5, "Unsupported protocol version"};
    return std::nullopt;
}

}  // namespace server
