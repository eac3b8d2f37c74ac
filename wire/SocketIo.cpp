/*
 * Turns the text after the Engine.IO "4" into a checked packet, and builds outgoing frames.
 * ParseSio reads left to right, each optional part moving one index forward, then hands the packet
 * to CheckPayload, which tests the payload's shape and splits an event's name from its arguments.
 * Failures go through Fail, which stores a reason if the caller wants one. The encoders share no
 * state with the parser and leave quoting and escaping to DumpJson.
 */
#include "wire/SocketIo.h"

#include <algorithm>
#include <array>

#include "wire/Json.h"

namespace wire {
namespace {

// The result is false in every case, so a check can end in `|| Fail(...)` and return the outcome
// directly.
bool Fail(std::string* error, std::string_view reason) {
    if (error) error->assign(reason);
    return false;
}

// Names the reference implementation keeps for itself; an event by one of these names is malformed.
constexpr std::array<std::string_view, 6> kReservedEvents = {
    "connect", "connect_error", "disconnect", "disconnecting", "newListener", "removeListener"};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Changes an EVENT packet as well as checking it: ["hi",5] becomes event "hi" with data [5]. After
// a failure the packet may be half changed, so ParseSio drops it.
bool CheckPayload(SioPacket& packet, std::string* error) {
    nlohmann::json& data = packet.data;
    switch (packet.type) {
        case SioType::Connect:
            return data.is_null() || data.is_object() || Fail(error, "CONNECT payload must be an object");
        case SioType::Disconnect:
            return data.is_null() || Fail(error, "DISCONNECT takes no payload");
        case SioType::ConnectError:
            return data.is_object() || data.is_string() || Fail(error, "CONNECT_ERROR payload must be an object or a string");
        case SioType::Ack:
            return data.is_array() || Fail(error, "ACK payload must be an array");
        case SioType::Event: {
            if (!data.is_array() || data.empty() || !data.front().is_string()) {
                return Fail(error, "EVENT payload must be an array starting with the event name");
            }
            // The tests above make get_ref valid here, since it throws on a value that is not a
            // string. The moved-from element stays in the array until the erase below.
            packet.event = std::move(data.front().get_ref<std::string&>());
            if (std::find(kReservedEvents.begin(), kReservedEvents.end(), packet.event) != kReservedEvents.end()) {
                return Fail(error, "EVENT uses a reserved event name");
            }
            data.erase(data.begin());
            return true;
        }
        case SioType::BinaryEvent:
        case SioType::BinaryAck: break;
    }
    return Fail(error, "binary Socket.IO packets are not supported");
}

std::string WithNamespace(char type, std::string_view nsp) {
    // Braces make a two-character string; parentheses would be read as a count and a fill
    // character. Type '4' with "/chat" gives `44/chat,`.
    std::string frame{'4', type};
    if (!nsp.empty() && nsp != "/") {
        frame.append(nsp);
        frame.push_back(',');
    }
    return frame;
}

}  // namespace

std::optional<SioPacket> ParseSio(std::string_view text, std::string* error) {
    if (text.empty()) return Fail(error, "empty Socket.IO packet"), std::nullopt;
    // This range check keeps the cast below within SioType's enumerators.
    if (text[0] < '0' || text[0] > '6') return Fail(error, "unknown Socket.IO packet type"), std::nullopt;
    SioPacket packet;
    packet.type = static_cast<SioType>(text[0] - '0');
    if (packet.type == SioType::BinaryEvent || packet.type == SioType::BinaryAck) {
        return Fail(error, "binary Socket.IO packets are not supported"), std::nullopt;
    }
    std::size_t i = 1;

    // In `2/chat,7["hi",5]` the comma at index 6 ends "/chat" and parsing resumes at the 7. With
    // no comma, the namespace takes all the remaining text.
    if (i < text.size() && text[i] == '/') {
        const std::size_t comma = text.find(',', i);
        const std::size_t end = comma == std::string_view::npos ? text.size() : comma;
        packet.nsp.assign(text.substr(i, end - i));
        i = comma == std::string_view::npos ? end : comma + 1;
    }

    if (i < text.size() && IsDigit(text[i])) {
        std::uint64_t id = 0;
        for (; i < text.size() && IsDigit(text[i]); ++i) {
            const auto digit = static_cast<std::uint64_t>(text[i] - '0');
            // Tested before multiplying, because unsigned overflow would wrap silently. With id
            // 1844674407370955161, a next digit of 5 gives exactly UINT64_MAX and passes, while 6
            // is refused.
            if (id > (UINT64_MAX - digit) / 10) return Fail(error, "Socket.IO ack id is too large"), std::nullopt;
            id = id * 10 + digit;
        }
        packet.ack_id = id;
    }

    if (i < text.size()) {
        std::optional<nlohmann::json> payload = ParseJson(text.substr(i), error);
        if (!payload) return std::nullopt;
        packet.data = std::move(*payload);
    }
    // Runs even without payload text: data is then null, which CONNECT and DISCONNECT accept and
    // the other types refuse.
    if (!CheckPayload(packet, error)) return std::nullopt;
    return packet;
}

const nlohmann::json& FirstArgument(const SioPacket& packet) {
    // Static, so the returned reference outlives the call. Otherwise the reference points into the
    // packet, and is valid only while its data lives unchanged.
    static const nlohmann::json kNull;
    return packet.data.is_array() && !packet.data.empty() ? packet.data.front() : kNull;
}

std::string EncodeSioConnect() { return "40"; }

std::string EncodeSioConnectAck(std::string_view sid) {
    nlohmann::ordered_json body;
    body["sid"] = sid;
    return "40" + DumpJson(body);
}

std::string EncodeSioConnectError(std::string_view nsp, std::string_view message) {
    nlohmann::ordered_json body;
    body["message"] = message;
    return WithNamespace('4', nsp) + DumpJson(body);
}

std::string EncodeSioDisconnect() { return "41"; }

std::string EncodeSioEvent(std::string_view name, const nlohmann::ordered_json& arg) {
    std::string frame = "42[";
    // The name is dumped as a JSON string so that quotes and backslashes in it are escaped. "move"
    // with {"x":1} gives `42["move",{"x":1}]`.
    frame += DumpJson(nlohmann::ordered_json(name));
    frame += ',';
    frame += DumpJson(arg);
    frame += ']';
    return frame;
}

}  // namespace wire
