// Timings and limits of the server's transport. Every duration is a setting so that tests can run the
// protocol's timers in milliseconds; the defaults are the reference Socket.IO server's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace server {

struct NetSettings {
    std::int64_t ping_interval_ms = 25000;      // the server pings each connection this often
    std::int64_t ping_timeout_ms = 20000;       // a pong must arrive this long after the ping
    std::int64_t connect_timeout_ms = 45000;    // a Socket.IO connect must follow the WebSocket open within this
    std::size_t max_payload = 1000000;          // bytes in one WebSocket message; larger closes with 1009
    std::size_t queue_max_messages = 1000;      // messages waiting to be written to one client
    std::size_t queue_max_bytes = 8u << 20;     // bytes waiting to be written to one client
    int threads = 4;                            // io_context threads
    std::size_t http_header_limit = 16u << 10;  // bytes of an HTTP request's start line and headers
    std::size_t image_max_bytes = 8u << 20;     // larger files under images/ are not served
    std::int64_t http_idle_timeout_ms = 30000;  // an HTTP connection that sends nothing this long is closed
    std::int64_t close_timeout_ms = 5000;       // the WebSocket handshake and close handshake must finish within this
};

// Short timings for tests and demos; limits stay as they are.
inline NetSettings FastNetSettings() {
    NetSettings s;
    s.ping_interval_ms = 2000;
    s.ping_timeout_ms = 2000;
    s.connect_timeout_ms = 5000;
    s.http_idle_timeout_ms = 5000;
    s.close_timeout_ms = 1000;
    return s;
}

}  // namespace server
