// An in-memory stand-in for the few Redis commands a node uses, on a manual clock, and a bus that hands
// each published message to every node when the test pumps it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/cluster/ClusterNode.h"

namespace server::cluster::test {

class MemoryRedis {
public:
    double now = 0;
    bool down = false;   // every command fails as if Redis could not be reached
    std::vector<std::string> published;   // texts not yet pumped

    struct Key {
        std::string value;
        double expires = 0;
    };
    std::map<std::string, Key> keys;

    std::optional<std::string> Get(const std::string& key) {
        const auto it = keys.find(key);
        if (it == keys.end() || it->second.expires <= now) return std::nullopt;
        return it->second.value;
    }
};

// One node's view of the MemoryRedis.
class MemoryBackend : public Backend {
public:
    explicit MemoryBackend(MemoryRedis& redis) : redis_(redis) {}

    bool Publish(const std::string&, const std::string& text) override {
        if (redis_.down) return false;
        redis_.published.push_back(text);
        return true;
    }
    std::optional<bool> Take(const std::string& key, const std::string& value, std::int64_t ttl_ms, std::string* current) override {
        if (redis_.down) return std::nullopt;
        if (const auto held = redis_.Get(key)) {
            if (current) *current = *held;
            return false;
        }
        redis_.keys[key] = {value, redis_.now + static_cast<double>(ttl_ms) / 1000};
        return true;
    }
    std::optional<bool> Refresh(const std::string& key, const std::string& value, std::int64_t ttl_ms) override {
        if (redis_.down) return std::nullopt;
        if (redis_.Get(key) != value) return false;
        redis_.keys[key].expires = redis_.now + static_cast<double>(ttl_ms) / 1000;
        return true;
    }
    void Release(const std::string& key, const std::string& value) override {
        if (!redis_.down && redis_.Get(key) == value) redis_.keys.erase(key);
    }
    std::optional<bool> Force(const std::string& key, const std::string& value, std::int64_t ttl_ms) override {
        if (redis_.down) return std::nullopt;
        redis_.keys[key] = {value, redis_.now + static_cast<double>(ttl_ms) / 1000};
        return true;
    }

private:
    MemoryRedis& redis_;
};

}  // namespace server::cluster::test
