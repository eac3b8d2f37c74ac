// The lobby's window on the other nodes of a cluster (several servers sharing one store and one lobby).
//
// A single server has no link: Enabled() is false, Publish() does nothing, nobody is online elsewhere and
// every module behaves as it does on one machine. With a link (server/cluster, over Redis), a module
// publishes small JSON bodies on a topic and the other nodes' handlers for that topic run on their
// lobby strands; the link also tells which node holds an account's session, or a private table's code.
//
//   lobby.cluster().Subscribe("ticker.win", [this](const nlohmann::json& body, const std::string& node) { ... });
//   lobby.cluster().Publish("ticker.win", {{"pp", picture}, {"message", text}});
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace server {

// Names of what a node holds, announced to the others.
inline constexpr const char* kHoldAccount = "account";   // a live session of the account (its id as text)
inline constexpr const char* kHoldCode = "code";         // a private table's code

// What the cluster implementation gives the lobby. Every call may come from any thread.
class ClusterLink {
public:
    struct Events {
        // A message of another node; runs on the link's own thread (the lobby posts it to its strand).
        std::function<void(const std::string& topic, const nlohmann::json& body, const std::string& from)> message;
        // Another node's login wants the account's session: end it here, then call Release().
        std::function<void(std::int64_t account_id)> end_session;
    };
    virtual ~ClusterLink() = default;
    virtual void Start(Events events) = 0;
    // Says goodbye to the other nodes and ends the link's threads: no event comes after it returns.
    virtual void Stop() = 0;
    virtual const std::string& node() const = 0;
    virtual bool Reachable() const = 0;
    virtual void Publish(const std::string& topic, const nlohmann::json& body) = 0;
    // Takes the account's session lease for this node, asking the node that holds it to let go, and
    // calls `done` (on the link's thread) once this node holds it or the lease can be had no other way;
    // a node that cannot reach Redis gives it at once.
    virtual void Claim(std::int64_t account_id, std::function<void()> done) = 0;
    virtual void Release(std::int64_t account_id) = 0;
    // Announces, or withdraws, that this node holds `key` of `kind` (kHoldCode, ...).
    virtual void Hold(const std::string& kind, const std::string& key, bool held) = 0;
    // The other node holding `key` of `kind` as far as this node has heard, or nullopt.
    virtual std::optional<std::string> Holder(const std::string& kind, const std::string& key) const = 0;
};

// The modules' side, owned by the lobby. Lobby strand only.
class Cluster {
public:
    using Handler = std::function<void(const nlohmann::json& body, const std::string& from_node)>;

    bool Enabled() const { return link_ != nullptr; }
    std::string node() const { return link_ ? link_->node() : std::string(); }
    void Publish(const std::string& topic, const nlohmann::json& body) {
        if (link_) link_->Publish(topic, body);
    }
    // Handlers run on the lobby strand for messages of the other nodes (never for this node's own).
    void Subscribe(const std::string& topic, Handler handler) { handlers_[topic].push_back(std::move(handler)); }
    // The node holding the account's session when it is another one.
    std::optional<std::string> NodeOf(std::int64_t account_id) const {
        return link_ ? link_->Holder(kHoldAccount, std::to_string(account_id)) : std::nullopt;
    }
    bool OnlineElsewhere(std::int64_t account_id) const { return NodeOf(account_id).has_value(); }
    std::optional<std::string> NodeOfCode(const std::string& code) const {
        return link_ ? link_->Holder(kHoldCode, code) : std::nullopt;
    }
    void HoldCode(const std::string& code, bool held) {
        if (link_) link_->Hold(kHoldCode, code, held);
    }

    // Sends `message` to the account's connection on whichever other node holds its session (the topic
    // "account.send", answered by the lobby itself).
    void SendToAccount(std::int64_t account_id, const nlohmann::ordered_json& message) {
        if (link_) link_->Publish(kSendToAccount, {{"account", account_id}, {"message", nlohmann::json(message)}});
    }
    static constexpr const char* kSendToAccount = "account.send";

    // The lobby's side.
    void Attach(std::shared_ptr<ClusterLink> link) { link_ = std::move(link); }
    ClusterLink* link() const { return link_.get(); }
    void Deliver(const std::string& topic, const nlohmann::json& body, const std::string& from) const;

private:
    std::shared_ptr<ClusterLink> link_;
    std::unordered_map<std::string, std::vector<Handler>> handlers_;
};

inline void Cluster::Deliver(const std::string& topic, const nlohmann::json& body, const std::string& from) const {
    const auto it = handlers_.find(topic);
    if (it == handlers_.end()) return;
    for (const Handler& handler : it->second) handler(body, from);
}

}  // namespace server
