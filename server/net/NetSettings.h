// Timings and limits of the server's transport. Every duration is a setting so that tests can run the
// protocol's timers in milliseconds; the defaults are the reference Socket.IO server's.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace server {

struct NetSettings {
    std::int64_t ping_interval_ms = 25000;      // the server pings each connection this often
    std::int64_t ping_timeout_ms = 20000;       // a pong must arrive this long after the ping
    std::int64_t connect_timeout_ms = 45000;    // a Socket.IO connect must follow the WebSocket open within this
    std::size_t max_payload = 1000000;          // bytes in one WebSocket message; larger closes with 1009
    std::size_t queue_max_messages = 1000;      // messages waiting to be written to one client
    std::size_t queue_max_bytes = 8u << 20;     // bytes waiting to be written to one client
    int threads = 0;                            // io_context threads; 0: ReactorsFor(the machine)
    std::size_t http_header_limit = 16u << 10;  // bytes of an HTTP request's start line and headers
    std::size_t image_max_bytes = 8u << 20;     // larger files under images/ are not served
    std::int64_t http_idle_timeout_ms = 30000;  // an HTTP connection that sends nothing this long is closed
    std::int64_t close_timeout_ms = 5000;       // the WebSocket handshake and close handshake must finish within this
};

// The reactors when the settings name none: a third of the hardware threads, at least 2 and at most 16.
// The kernel's share of every request (loopback or network TCP, run in the sending thread) and the
// store's and computer players' threads need the rest. Fewer reactors run busier: at 10,000 players on
// 2,500 tables four reactors on 15 hardware threads ran at about 80% each, and the slowest answers
// waited behind others (p99 27 ms against 1.8 ms with five).
inline int ReactorsFor(unsigned hardware_threads) {
    return std::clamp(static_cast<int>(hardware_threads / 3), 2, 16);
}
inline int ReactorCount(const NetSettings& s) {
    return s.threads > 0 ? s.threads : ReactorsFor(std::thread::hardware_concurrency());
}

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
