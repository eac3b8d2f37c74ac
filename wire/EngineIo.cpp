/*
 * Splits Engine.IO text frames into a type and data, and converts the open packet's handshake
 * between JSON and EioOpen. ParseEioOpen expects the text after the type digit, which is what
 * ParseEio returns as data, while EncodeEioOpen writes the digit itself. Parsing stops at the
 * first problem and gives its reason.
 */
#include "wire/EngineIo.h"

#include <nlohmann/json.hpp>

#include "wire/Json.h"

namespace wire {
namespace {

bool Fail(std::string* error, std::string_view reason) {
    if (error) error->assign(reason);
    return false;
}

// A positive whole number of milliseconds (or bytes) that fits in int64.
bool ReadPositive(const nlohmann::json& object, const char* key, std::int64_t& out, std::string* error) {
    const auto it = object.find(key);
    if (it == object.end()) return Fail(error, std::string("open packet lacks ") + key);
    // ParseJson stores integers from zero up as unsigned, so an integer that reaches the next test
    // is negative. A value such as 25000.0 is a double and is refused as not whole.
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        if (v == 0 || v > static_cast<std::uint64_t>(INT64_MAX)) return Fail(error, std::string(key) + " is out of range");
        out = static_cast<std::int64_t>(v);
        return true;
    }
    if (it->is_number_integer()) return Fail(error, std::string(key) + " must be positive");
    return Fail(error, std::string(key) + " must be a whole number");
}

}  // namespace

std::optional<EioPacket> ParseEio(std::string_view frame, std::string* error) {
    if (frame.empty()) return Fail(error, "empty Engine.IO frame"), std::nullopt;
    const char type = frame.front();
    if (type < '0' || type > '6') {
        return Fail(error, "unknown Engine.IO packet type"), std::nullopt;
    }
    // The enum values equal the digits, so '4' - '0' gives Message. The frame "42[]" yields
    // Message with data "2[]".
    return EioPacket{static_cast<EioType>(type - '0'), frame.substr(1)};
}

std::optional<EioOpen> ParseEioOpen(std::string_view data, std::string* error) {
    std::optional<nlohmann::json> json = ParseJson(data, error);
    if (!json) return std::nullopt;
    if (!json->is_object()) return Fail(error, "open packet is not a JSON object"), std::nullopt;

    EioOpen open;
    const auto sid = json->find("sid");
    if (sid == json->end() || !sid->is_string() || sid->get_ref<const std::string&>().empty()) {
        return Fail(error, "open packet lacks a sid"), std::nullopt;
    }
    open.sid = sid->get<std::string>();
    // On failure the half-filled `open` is dropped, so callers never see a partial handshake.
    if (!ReadPositive(*json, "pingInterval", open.ping_interval_ms, error) ||
        !ReadPositive(*json, "pingTimeout", open.ping_timeout_ms, error)) {
        return std::nullopt;
    }
    // ReadPositive treats a missing key as an error, so presence is tested first. A maxPayload
    // that is present but null is still refused.
    if (json->contains("maxPayload") && !ReadPositive(*json, "maxPayload", open.max_payload, error)) return std::nullopt;
    if (const auto upgrades = json->find("upgrades"); upgrades != json->end()) {
        if (!upgrades->is_array()) return Fail(error, "open packet upgrades is not an array"), std::nullopt;
        for (const auto& u : *upgrades) {
            if (!u.is_string()) return Fail(error, "open packet upgrades holds a non-string"), std::nullopt;
            open.upgrades.push_back(u.get<std::string>());
        }
    }
    return open;
}

std::string EncodeEioOpen(const EioOpen& open) {
    // ordered_json keeps the order of insertion, where nlohmann::json would sort the keys.
    nlohmann::ordered_json json;
    json["sid"] = open.sid;
    json["upgrades"] = open.upgrades;
    json["pingInterval"] = open.ping_interval_ms;
    json["pingTimeout"] = open.ping_timeout_ms;
    json["maxPayload"] = open.max_payload;
    std::string packet(1, '0');
    packet.append(DumpJson(json));
    return packet;
}

}  // namespace wire
