// What nodes say to each other on the cluster's channel: one small JSON object per message,
//
//   {"node": "a", "topic": "ticker.win", "body": {...}}
//
// naming the node that sent it. Decode() refuses anything else with a reason, so that the caller can log
// it and go on.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace server::cluster {

inline constexpr std::size_t kMaxMessageBytes = 64 * 1024;
inline constexpr std::size_t kMaxNameBytes = 64;   // node names and topics

struct Envelope {
    std::string node;
    std::string topic;
    nlohmann::json body = nlohmann::json::object();
};

std::string Encode(const Envelope& envelope);
std::optional<Envelope> Decode(std::string_view text, std::string* why);

// A node name or topic: 1..64 of letters, digits and "._-:".
bool ValidName(std::string_view name);

}  // namespace server::cluster
