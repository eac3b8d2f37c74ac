/*
 * Reads the cluster's settings from JSON and splits a Redis address into host and port. FromJson()
 * starts from the defaults, overwrites what the section gives and passes the result through
 * Problem(), which can be called again after later changes. ParseRedisUrl() stands apart and takes
 * the address text by itself.
 */
#include "server/cluster/ClusterSettings.h"

#include <charconv>

#include "server/cluster/ClusterMessage.h"

namespace server::cluster {

std::optional<RedisAddress> ParseRedisUrl(std::string_view url, std::string* why) {
    auto refuse = [why](const char* reason) -> std::optional<RedisAddress> {
        if (why) *why = reason;
        return std::nullopt;
    };
    constexpr std::string_view kScheme = "redis://";
    if (!url.starts_with(kScheme)) return refuse("a Redis address starts with redis://");
    std::string_view rest = url.substr(kScheme.size());
    if (const auto slash = rest.find('/'); slash != std::string_view::npos) {
        if (rest.substr(slash) != "/" && rest.substr(slash) != "/0") return refuse("only Redis database 0 is used");
        rest = rest.substr(0, slash);
    }
    if (rest.find('@') != std::string_view::npos) return refuse("a Redis address with a password is not supported");
    RedisAddress address;
    const auto colon = rest.rfind(':');
    std::string_view host = rest;
    // Without a colon the whole rest is the host and the port stays 6379.
    if (colon != std::string_view::npos) {
        host = rest.substr(0, colon);
        const std::string_view port = rest.substr(colon + 1);
        int value = 0;
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        // An empty port fails in `ec`, "63x" stops short of the end, and 70000 parses but is out
        // of range.
        if (ec != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535) {
            return refuse("the Redis port must be a number from 1 to 65535");
        }
        address.port = value;
    }
    if (host.empty()) return refuse("the Redis address names no host");
    address.host = std::string(host);
    return address;
}


std::optional<ClusterSettings> ClusterSettings::FromJson(const nlohmann::json& section, std::vector<std::string>* warnings,
                                                         std::string* error) {
    auto refuse = [error](const std::string& why) -> std::optional<ClusterSettings> {
        if (error) *error = why;
        return std::nullopt;
    };
    ClusterSettings out;
    // A null section is not an error: it gives the defaults, with no Redis address and so no
    // cluster.
    if (section.is_null()) return out;
    if (!section.is_object()) return refuse("\"cluster\" must be an object");
    for (const auto& [key, value] : section.items()) {
        if (key == "redis" || key == "prefix") {
            if (!value.is_string()) return refuse("cluster." + key + " must be a text");
            (key == "redis" ? out.redis : out.prefix) = value.get<std::string>();
        } else if (key == "lease_seconds" || key == "beat_seconds") {
            if (!value.is_number()) return refuse("cluster." + key + " must be a number");
            (key == "lease_seconds" ? out.lease_seconds : out.beat_seconds) = value.get<double>();
        } else if (warnings) {
            warnings->push_back("settings: unknown key cluster." + key + " ignored");
        }
    }
    // Checked after the loop because the limit for beat_seconds depends on lease_seconds,
    // whichever key comes first.
    if (const auto problem = out.Problem()) return refuse(*problem);
    return out;
}

std::optional<std::string> ClusterSettings::Problem() const {
    if (!ValidName(prefix)) return "cluster.prefix must be 1 to 64 letters, digits or . _ - :";
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (!(lease_seconds >= 1 && lease_seconds <= 600)) return "cluster.lease_seconds must be from 1 to 600";
    // Half the lease at most, so a peer has more than one beat due before it is taken as gone: a
    // lease of 10 allows beats up to 5 s apart.
    if (!(beat_seconds >= 0.1 && beat_seconds <= lease_seconds / 2)) {
        return "cluster.beat_seconds must be from 0.1 to half of lease_seconds";
    }
    return std::nullopt;
}

}  // namespace server::cluster
