// Which WebSocket handshakes on /socket.io/ are accepted: Engine.IO protocol 4 over the WebSocket
// transport only. There is no HTTP long-polling transport, so every client must open with
// transport=websocket and an Upgrade; a refusal carries the reference server's error code and text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace server {

struct EngineIoRefusal {
    int code = 0;           // 0 transport unknown, 1 session id unknown, 2 bad method, 3 bad request, 5 protocol
    std::string message;    // "Transport unknown", ... "Unsupported protocol version"
    std::string Json() const;   // {"code":5,"message":"Unsupported protocol version"}
};

// nullopt: accept. `query` is the request target's query (after '?').
std::optional<EngineIoRefusal> CheckEngineIoHandshake(std::string_view method, std::string_view query,
                                                      bool is_websocket_upgrade);

}  // namespace server
