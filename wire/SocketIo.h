// Socket.IO protocol 5 packets, carried in Engine.IO message packets ("4" + Socket.IO packet):
//
//   <type digit>[<namespace>,][<ack id>][<JSON payload>]
//
//   0 CONNECT        "40" (client), answered "40{\"sid\":\"...\"}" (server)
//   1 DISCONNECT     "41"
//   2 EVENT          "42[\"name\",arg...]"
//   3 ACK            "43<id>[...]"
//   4 CONNECT_ERROR  "44{\"message\":\"...\"}"
//   5 BINARY_EVENT, 6 BINARY_ACK: refused, nothing here sends binary data
//
// The namespace is "/" when absent. Every Encode* function returns a whole WebSocket text frame, the
// Engine.IO "4" included. ParseSio takes the data after that "4".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace wire {

enum class SioType : std::uint8_t {
    Connect = 0, Disconnect = 1, Event = 2, Ack = 3, ConnectError = 4, BinaryEvent = 5, BinaryAck = 6
};

struct SioPacket {
    SioType type = SioType::Event;
    std::string nsp = "/";                  // namespace
    std::optional<std::uint64_t> ack_id;    // EVENT that wants an answer, or the ACK's id
    std::string event;                      // EVENT: its name (the first array element)
    nlohmann::json data;                    // EVENT: the arguments after the name (an array, maybe empty);
                                            // ACK: the argument array; CONNECT: the object or null;
                                            // CONNECT_ERROR: the object or string; DISCONNECT: null
};

// Parses a Socket.IO packet. Refuses, with a reason: an empty packet, an unknown type, binary
// packets, a namespace not starting with '/', an ack id that overflows, JSON that does not parse, and
// a payload of the wrong shape for its type (an EVENT must be an array whose first element is a
// string naming a non-reserved event; CONNECT takes an object or nothing; DISCONNECT takes nothing).
std::optional<SioPacket> ParseSio(std::string_view packet, std::string* error = nullptr);

// The first argument of an EVENT, or null when it has none.
const nlohmann::json& FirstArgument(const SioPacket& packet);

std::string EncodeSioConnect();                                    // 40
std::string EncodeSioConnectAck(std::string_view sid);             // 40{"sid":"..."}
std::string EncodeSioConnectError(std::string_view nsp, std::string_view message);   // 44[<nsp>,]{"message":"..."}
std::string EncodeSioDisconnect();                                 // 41
// 42["name",arg]; `arg` is written in its own field order. Invalid UTF-8 becomes U+FFFD.
std::string EncodeSioEvent(std::string_view name, const nlohmann::ordered_json& arg);

}  // namespace wire
