// The Redis commands a node uses, over hiredis's blocking client: one connection for commands (on the
// node's own thread) and one for the channel (on the listener's thread). Both reconnect by themselves.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "server/cluster/ClusterNode.h"
#include "server/cluster/ClusterSettings.h"

struct redisContext;

namespace server::cluster {

class RedisCommands : public Backend {
public:
    explicit RedisCommands(RedisAddress address);
    ~RedisCommands() override;
    RedisCommands(const RedisCommands&) = delete;
    RedisCommands& operator=(const RedisCommands&) = delete;

    bool Publish(const std::string& channel, const std::string& text) override;
    std::optional<bool> Take(const std::string& key, const std::string& value, std::int64_t ttl_ms,
                             std::string* current) override;
    std::optional<bool> Refresh(const std::string& key, const std::string& value, std::int64_t ttl_ms) override;
    void Release(const std::string& key, const std::string& value) override;
    std::optional<bool> Force(const std::string& key, const std::string& value, std::int64_t ttl_ms) override;

private:
    redisContext* Connection();   // null while Redis cannot be reached (tried again after a pause)
    void Drop();

    RedisAddress address_;
    redisContext* context_ = nullptr;
    std::chrono::steady_clock::time_point next_attempt_{};
};

// Listens on one channel until Stop(); each message's text goes to `on_message`, and `on_subscribed`
// runs after every (re)subscription, `on_lost` after every loss. Runs on the calling thread.
class RedisListener {
public:
    RedisListener(RedisAddress address, std::string channel);
    void Run(const std::function<void(std::string)>& on_message, const std::function<void()>& on_subscribed,
             const std::function<void()>& on_lost);
    void Stop() { stop_ = true; }

private:
    RedisAddress address_;
    std::string channel_;
    std::atomic<bool> stop_{false};
};

}  // namespace server::cluster
