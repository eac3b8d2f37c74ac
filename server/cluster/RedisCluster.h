// A node's link to the others over Redis (server/game/Cluster.h's ClusterLink): the protocol of
// ClusterNode.h run on a thread of its own, with a second thread listening on the channel. Nothing here
// runs on the lobby strand or the network threads; what comes in is handed to the lobby's callbacks.
//
// Without Redis the node goes on alone: logins are not held back, messages to the others are lost, and
// it says so once in the log (and once when Redis is back) and in Reachable(), which /health reports.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "server/cluster/ClusterNode.h"
#include "server/cluster/RedisBackend.h"
#include "server/game/Cluster.h"

namespace server::cluster {

struct RedisClusterOptions {
    RedisAddress address;
    NodeOptions node;
};

class RedisCluster : public ClusterLink {
public:
    explicit RedisCluster(RedisClusterOptions options);
    ~RedisCluster() override;   // Stop()
    RedisCluster(const RedisCluster&) = delete;
    RedisCluster& operator=(const RedisCluster&) = delete;

    void Start(Events events) override;
    void Stop() override;
    const std::string& node() const override { return name_; }
    bool Reachable() const override { return commands_ok_ && listening_; }
    void Publish(const std::string& topic, const nlohmann::json& body) override;
    void Claim(std::int64_t account_id, std::function<void()> done) override;
    void Release(std::int64_t account_id) override;
    void Hold(const std::string& kind, const std::string& key, bool held) override;
    std::optional<std::string> Holder(const std::string& kind, const std::string& key) const override;

    // Blocks until the node has tried Redis once (connected and subscribed, or not): for the start-up log.
    bool WaitForFirstContact(std::chrono::milliseconds limit);

private:
    using Job = std::function<void(ClusterNode&, double now)>;
    void Post(Job job);
    void Work();
    void Listen();
    void Note();   // logs a change of reachability

    RedisClusterOptions options_;
    std::string name_;
    Events events_;
    RedisCommands commands_;
    std::unique_ptr<ClusterNode> core_;
    RedisListener listener_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    bool contacted_ = false;

    std::atomic<bool> commands_ok_{true};
    std::atomic<bool> listening_{false};
    std::mutex note_mutex_;
    std::optional<bool> noted_;   // the reachability last logged
    std::thread worker_;
    std::thread listener_thread_;
};

}  // namespace server::cluster
