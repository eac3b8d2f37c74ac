// One node's part of the cluster protocol, apart from threads and sockets: the session leases it holds
// and claims, what the other nodes hold as far as it has heard, and the messages between them. The
// caller gives the time (seconds on a steady clock) and a Backend for the few Redis commands used, so
// that tests run it on a manual clock and an in-memory backend. Not thread-safe, except Holder().
//
// Sessions. An account's live session is a lease: the key "<prefix>:lease:<account>" holding the node's
// name, set with an expiry (SET NX PX) and refreshed by its node every third of the lease. A login on
// node B claims the lease; while node A holds it, B asks A on the channel to let go ("session.release")
// and tries again every `retry_seconds`. A ends the session there (as a second login on one node would)
// and deletes the key. A node that is gone (killed, cut off) stops refreshing: after at most one lease
// B takes the key over anyway. A node that finds at a refresh that another node took its lease ends
// that session; one that finds the key gone (Redis restarted, or it was cut off) takes it again.
//
// Presence. Each node announces what it holds (accounts with a session, private table codes) with
// "node.hold"; a node starting or coming back says "node.hello" and every other node answers with all
// it holds ("node.holds"). A node is heard from at least every `beat_seconds` ("node.beat"); one not
// heard from for a lease is taken as gone, with everything it held.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace server::cluster {

// The Redis side, as blocking calls. nullopt: Redis could not be reached.
class Backend {
public:
    virtual ~Backend() = default;
    virtual bool Publish(const std::string& channel, const std::string& text) = 0;
    // SET key value NX PX ttl. false: the key is held; `current` then names its value ("" if it just went).
    virtual std::optional<bool> Take(const std::string& key, const std::string& value, std::int64_t ttl_ms,
                                     std::string* current) = 0;
    // Extends the key's expiry when it still holds `value`. false: it does not.
    virtual std::optional<bool> Refresh(const std::string& key, const std::string& value, std::int64_t ttl_ms) = 0;
    // Deletes the key when it still holds `value`.
    virtual void Release(const std::string& key, const std::string& value) = 0;
    // SET key value PX ttl, whoever held it.
    virtual std::optional<bool> Force(const std::string& key, const std::string& value, std::int64_t ttl_ms) = 0;
};

struct NodeOptions {
    std::string node;                 // this node's name (ValidName)
    std::string prefix = "spades";    // of the channel "<prefix>:cluster" and the lease keys
    double lease_seconds = 10;
    double beat_seconds = 2;
    double retry_seconds = 0.1;
};

class ClusterNode {
public:
    struct Events {
        std::function<void(const std::string& topic, const nlohmann::json& body, const std::string& from)> message;
        std::function<void(std::int64_t account_id)> end_session;
        std::function<void(bool reachable)> reachability;   // on every change
    };

    ClusterNode(NodeOptions options, Backend& backend, Events events);

    const std::string& node() const { return options_.node; }
    std::string Channel() const { return options_.prefix + ":cluster"; }
    std::string LeaseKey(std::int64_t account_id) const;
    bool Reachable() const { return reachable_; }

    void Hello(double now);                       // at start and after the channel came back
    void Bye();                                   // at a clean stop: the others forget this node now
    void Publish(const std::string& topic, const nlohmann::json& body);
    void Receive(const std::string& text, double now);
    void Tick(double now);                        // often (every retry_seconds or so)

    void Claim(std::int64_t account_id, std::function<void()> done, double now);
    void Release(std::int64_t account_id);
    void Hold(const std::string& kind, const std::string& key, bool held);

    // Any thread.
    std::optional<std::string> Holder(const std::string& kind, const std::string& key) const;
    std::vector<std::string> Nodes() const;       // the other nodes heard from, by name

    bool Holds(std::int64_t account_id) const { return held_.count(account_id) > 0; }
    bool Claiming(std::int64_t account_id) const { return claims_.count(account_id) > 0; }

private:
    using Item = std::pair<std::string, std::string>;   // kind, key
    struct PendingClaim {
        double started = 0;
        double next_try = 0;
        double asked = -1e18;   // when the holder was last asked to let go
        std::vector<std::function<void()>> done;
    };
    struct Peer {
        double last_seen = 0;
        std::set<Item> holds;
    };

    void TryClaim(std::int64_t account_id, double now);
    void Taken(std::int64_t account_id, double now);
    void RefreshHeld(double now);
    void Reached(bool reachable);
    void Send(const std::string& topic, const nlohmann::json& body);
    void SendHolds();
    void Heard(const std::string& node, double now);
    void ForgetPeer(const std::string& node);
    void SetPeerHold(const std::string& node, const Item& item, bool held);

    NodeOptions options_;
    Backend& backend_;
    Events events_;
    bool reachable_ = true;
    double last_beat_ = -1e18;
    std::map<std::int64_t, double> held_;         // account -> last refresh
    std::map<std::int64_t, PendingClaim> claims_;
    std::set<Item> holds_;                        // what this node announced

    mutable std::mutex peers_mutex_;              // guards the two below
    std::map<std::string, Peer> peers_;
    std::map<Item, std::string> holders_;          // item -> the peer holding it
};

}  // namespace server::cluster
