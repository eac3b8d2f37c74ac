// Engine.IO protocol 4 packets as they travel in WebSocket text frames: one packet per frame, the
// packet type as one digit followed by its data.
//
//   "0{...}"  open: the server's handshake (sid, upgrades, pingInterval, pingTimeout, maxPayload)
//   "1"       close          "2" ping (server to client)      "3" pong (client to server)
//   "4..."    message: carries one Socket.IO packet (see wire/SocketIo.h)
//   "5"       upgrade        "6" noop
//
// Parsers take untrusted text and return nullopt with a reason; they never throw.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wire {

enum class EioType : std::uint8_t { Open = 0, Close = 1, Ping = 2, Pong = 3, Message = 4, Upgrade = 5, Noop = 6 };

struct EioPacket {
    EioType type = EioType::Noop;
    std::string_view data;   // everything after the type digit; points into the parsed frame
};

// The open packet's handshake. The defaults are the reference server's.
struct EioOpen {
    std::string sid;                      // Engine.IO session id
    std::vector<std::string> upgrades;    // always empty here: WebSocket is the only transport
    std::int64_t ping_interval_ms = 25000;   // the server pings this often
    std::int64_t ping_timeout_ms = 20000;    // and waits this long for the pong
    std::int64_t max_payload = 1000000;      // bytes per packet the server accepts
};

// Splits a text frame into type and data. Refuses an empty frame and an unknown type.
std::optional<EioPacket> ParseEio(std::string_view frame, std::string* error = nullptr);

// Reads the open packet's data (the JSON after "0"). Refuses a missing or empty sid and non-positive
// or non-integer durations; a missing maxPayload or upgrades keeps the default.
std::optional<EioOpen> ParseEioOpen(std::string_view data, std::string* error = nullptr);

std::string EncodeEioOpen(const EioOpen& open);   // 0{"sid":..,"upgrades":[],"pingInterval":..,"pingTimeout":..,"maxPayload":..}
inline std::string EncodeEioPing() { return "2"; }
inline std::string EncodeEioPong() { return "3"; }
inline std::string EncodeEioClose() { return "1"; }

}  // namespace wire
