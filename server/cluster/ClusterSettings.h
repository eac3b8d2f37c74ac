// The "cluster" section of the server's settings file, and the command line's --redis on top:
//
//   "cluster": {"redis": "redis://127.0.0.1:6379", "lease_seconds": 10, "beat_seconds": 2, "prefix": "spades"}
//
// Without a Redis address the server is a single node, as it always was. The node's name is the one its
// store knows it by (--node, or the settings' store.node).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace server::cluster {

struct RedisAddress {
    std::string host;
    int port = 6379;
};

// "redis://host:port" (the port may be left out). Anything else is refused with a reason.
std::optional<RedisAddress> ParseRedisUrl(std::string_view url, std::string* why);

struct ClusterSettings {
    std::string redis;              // "redis://host:port"; empty: no cluster
    double lease_seconds = 10;      // how long a node killed outright keeps its players' sessions
    double beat_seconds = 2;
    std::string prefix = "spades";  // of the Redis channel and keys, for several clusters on one Redis

    bool Enabled() const { return !redis.empty(); }
    // Unknown keys add a line to `warnings`; a bad value refuses the section with a reason.
    static std::optional<ClusterSettings> FromJson(const nlohmann::json& section, std::vector<std::string>* warnings,
                                                   std::string* error);
    // Checks the values set after FromJson (the command line's): nullopt when they are sound.
    std::optional<std::string> Problem() const;
};

}  // namespace server::cluster
