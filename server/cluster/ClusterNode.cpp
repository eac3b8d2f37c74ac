/*
 * Keeps this node's account leases in Redis and its picture of the other nodes, driven by
 * Receive() and Tick(). A claim moves from claims_ to held_ through TryClaim() and Taken(); a
 * lease leaves held_ through Release(), Bye() or a refresh that finds it taken. Hold() announces
 * changes, and Receive() turns the peers' announcements into peers_ and holders_, which are
 * changed together under peers_mutex_. Backend calls are made outside that lock, so a slow Redis
 * does not hold up Holder().
 */
#include "server/cluster/ClusterNode.h"

#include <cmath>

#include <spdlog/spdlog.h>

#include "server/cluster/ClusterMessage.h"
#include "server/game/Cluster.h"

namespace server::cluster {

namespace {

constexpr const char* kHello = "node.hello";
constexpr const char* kHolds = "node.holds";
constexpr const char* kHold = "node.hold";
constexpr const char* kBeat = "node.beat";
constexpr const char* kBye = "node.bye";
constexpr const char* kRelease = "session.release";

// Missing, not a string, empty or over 64 bytes all come back as nullopt, so Receive() can drop
// the message with one test.
std::optional<std::string> TextOf(const nlohmann::json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string()) return std::nullopt;
    const std::string& text = it->get_ref<const std::string&>();
    if (text.empty() || text.size() > kMaxNameBytes) return std::nullopt;
    return text;
}

// Rounds up, so that a positive lease never becomes 0 ms, an expiry Redis rejects: 1.0005 s gives
// 1001.
std::int64_t TtlMs(double seconds) { return static_cast<std::int64_t>(std::ceil(seconds * 1000)); }

}  // namespace

ClusterNode::ClusterNode(NodeOptions options, Backend& backend, Events events)
    : options_(std::move(options)), backend_(backend), events_(std::move(events)) {}

std::string ClusterNode::LeaseKey(std::int64_t account_id) const {
    return options_.prefix + ":lease:" + std::to_string(account_id);
}

// Runs the event on a change only. As reachable_ starts out true, a first success is silent and a
// first failure is reported.
void ClusterNode::Reached(bool reachable) {
    if (reachable == reachable_) return;
    reachable_ = reachable;
    if (events_.reachability) events_.reachability(reachable);
}

// The result of the publish is also the test of whether Redis can be reached. A message that fails
// is not kept for a later try.
void ClusterNode::Send(const std::string& topic, const nlohmann::json& body) {
    Reached(backend_.Publish(Channel(), Encode(Envelope{options_.node, topic, body})));
}

void ClusterNode::Hello(double now) {
    last_beat_ = now;
    Send(kHello, nlohmann::json::object());
    // Must follow the hello: peers forget what this node held when they receive it, so a list sent
    // earlier would be wiped.
    if (!holds_.empty()) SendHolds();
}

void ClusterNode::Bye() {
    // Deleting the leases lets another node claim these accounts at once, without waiting for the
    // expiry.
    for (const auto& [account_id, refreshed] : held_) backend_.Release(LeaseKey(account_id), options_.node);
    held_.clear();
    Send(kBye, nlohmann::json::object());
}

void ClusterNode::Publish(const std::string& topic, const nlohmann::json& body) {
    // The same demands as Decode() makes, so a message the receivers would drop is stopped here.
    if (!ValidName(topic) || !body.is_object()) {
        spdlog::error("cluster: not sent: a message needs a topic name and an object body");
        return;
    }
    Send(topic, body);
}

// Sends the full list as pairs, {"items": [[kind, key], ...]}. An empty list is sent too, and it
// clears whatever a receiver still had for this node.
void ClusterNode::SendHolds() {
    nlohmann::json items = nlohmann::json::array();
    for (const auto& [kind, key] : holds_) items.push_back({kind, key});
    Send(kHolds, {{"items", std::move(items)}});
}

void ClusterNode::Receive(const std::string& text, double now) {
    std::string why;
    std::optional<Envelope> e = Decode(text, &why);
    if (!e) {
        spdlog::warn("cluster: dropped a message: {}", why);
        return;
    }
    // The channel delivers a node's own messages back to it; without this the node would list
    // itself as a peer.
    if (e->node == options_.node) return;
    // Comes before Heard(), which would create the peer again.
    if (e->topic == kBye) return ForgetPeer(e->node);
    if (e->topic == kHello) {
        // A node (re)starting: what it held before is gone, and it wants to hear what the others hold.
        ForgetPeer(e->node);
        Heard(e->node, now);
        SendHolds();
        return;
    }
    // From here on a message counts as a sign of life even when its body is dropped below.
    Heard(e->node, now);
    const nlohmann::json& body = e->body;
    if (e->topic == kBeat) return;
    if (e->topic == kHolds) {
        const auto items = body.find("items");
        if (items == body.end() || !items->is_array()) {
            spdlog::warn("cluster: dropped a list of holdings from {} without items", e->node);
            return;
        }
        std::set<Item> all;
        for (const auto& item : *items) {
            // A malformed entry is skipped alone; the rest of the list still counts.
            if (!item.is_array() || item.size() != 2 || !item[0].is_string() || !item[1].is_string()) continue;
            all.emplace(item[0].get<std::string>(), item[1].get<std::string>());
        }
        std::lock_guard lock(peers_mutex_);
        Peer& peer = peers_[e->node];
        // The new list replaces the old one whole. An old item leaves holders_ only if it still
        // names this peer: if a held x and b announced x later, a new list from a without x leaves
        // b as the holder.
        for (const Item& old : peer.holds) {
            if (const auto it = holders_.find(old); it != holders_.end() && it->second == e->node) holders_.erase(it);
        }
        peer.holds = std::move(all);
        for (const Item& item : peer.holds) holders_[item] = e->node;
        return;
    }
    if (e->topic == kHold) {
        const auto kind = TextOf(body, "kind");
        const auto key = TextOf(body, "key");
        const auto held = body.find("held");
        if (!kind || !key || held == body.end() || !held->is_boolean()) {
            spdlog::warn("cluster: dropped a holding from {} without kind, key and held", e->node);
            return;
        }
        SetPeerHold(e->node, Item{*kind, *key}, held->get<bool>());
        return;
    }
    if (e->topic == kRelease) {
        const auto account = body.find("account");
        const auto holder = TextOf(body, "holder");
        if (account == body.end() || !account->is_number_integer() || !holder) {
            spdlog::warn("cluster: dropped a session release from {} without account and holder", e->node);
            return;
        }
        // The request reaches all nodes on the channel, but only the holder it names acts on it.
        if (*holder != options_.node) return;
        const std::int64_t account_id = account->get<std::int64_t>();
        // This only raises the event. The lease stays in held_ and goes on being refreshed until
        // Release() is called for the account.
        if (events_.end_session) events_.end_session(account_id);
        return;
    }
    if (events_.message) events_.message(e->topic, body, e->node);
}

void ClusterNode::Heard(const std::string& node, double now) {
    std::lock_guard lock(peers_mutex_);
    // Creates the peer at its first message, so a node is known even if its hello was missed.
    peers_[node].last_seen = now;
}

// Removes the peer and the holders_ entries that still name it; items since announced by another
// node stay with that one. An unknown name changes nothing.
void ClusterNode::ForgetPeer(const std::string& node) {
    std::lock_guard lock(peers_mutex_);
    const auto it = peers_.find(node);
    if (it == peers_.end()) return;
    for (const Item& item : it->second.holds) {
        if (const auto h = holders_.find(item); h != holders_.end() && h->second == node) holders_.erase(h);
    }
    peers_.erase(it);
}

// The latest announcement of an item wins, whichever node makes it, while letting go counts only
// for the node now on record.
void ClusterNode::SetPeerHold(const std::string& node, const Item& item, bool held) {
    std::lock_guard lock(peers_mutex_);
    Peer& peer = peers_[node];
    if (held) {
        peer.holds.insert(item);
        holders_[item] = node;
    } else {
        peer.holds.erase(item);
        if (const auto it = holders_.find(item); it != holders_.end() && it->second == node) holders_.erase(it);
    }
}

// Answers for peers only: what this node holds itself is in holds_ and is not looked up here.
std::optional<std::string> ClusterNode::Holder(const std::string& kind, const std::string& key) const {
    std::lock_guard lock(peers_mutex_);
    const auto it = holders_.find(Item{kind, key});
    if (it == holders_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> ClusterNode::Nodes() const {
    std::lock_guard lock(peers_mutex_);
    std::vector<std::string> names;
    for (const auto& [name, peer] : peers_) names.push_back(name);
    return names;
}

void ClusterNode::Tick(double now) {
    if (now - last_beat_ >= options_.beat_seconds) {
        last_beat_ = now;
        // Send() changes reachable_ through Reached(), so the old value has to be kept to see
        // Redis come back.
        const bool was = reachable_;
        Send(kBeat, nlohmann::json::object());
        // Messages may have been missed while Redis was away: hear again what the others hold.
        if (!was && reachable_) Hello(now);
    }
    // The accounts are gathered first because TryClaim() can erase from claims_, and the callbacks
    // it runs may add to it.
    std::vector<std::int64_t> due;
    for (const auto& [account_id, claim] : claims_) {
        if (claim.next_try <= now) due.push_back(account_id);
    }
    for (const std::int64_t account_id : due) TryClaim(account_id, now);
    RefreshHeld(now);
    std::vector<std::string> gone;
    {
        std::lock_guard lock(peers_mutex_);
        for (const auto& [name, peer] : peers_) {
            // With a lease of 10 s, a peer last heard at 100 is still kept at 110 and goes at the
            // first tick after that.
            if (now - peer.last_seen > options_.lease_seconds) gone.push_back(name);
        }
    }
    // Done after the lock is released, since ForgetPeer() takes the same mutex, which is not
    // recursive.
    for (const std::string& name : gone) {
        spdlog::warn("cluster: node {} has not been heard from for {} s: taken as gone", name, options_.lease_seconds);
        ForgetPeer(name);
    }
}

// `done` may run before this returns: when the account is already held, when the first try takes
// the lease, or when Redis is away. Otherwise it waits in claims_ for a later Tick().
void ClusterNode::Claim(std::int64_t account_id, std::function<void()> done, double now) {
    if (held_.count(account_id)) {
        if (done) done();
        return;
    }
    auto [it, fresh] = claims_.try_emplace(account_id);
    if (done) it->second.done.push_back(std::move(done));
    if (!fresh) return;   // the claim under way answers this one too
    // Set once per claim and not by later callers, so that repeated logins cannot put off the
    // takeover in TryClaim().
    it->second.started = now;
    TryClaim(account_id, now);
}

// One attempt at the lease. It ends in Taken() or sets next_try for Tick() to come back to; an
// account with no claim under way is ignored.
void ClusterNode::TryClaim(std::int64_t account_id, double now) {
    const auto it = claims_.find(account_id);
    if (it == claims_.end()) return;
    PendingClaim& claim = it->second;
    const std::string key = LeaseKey(account_id);
    std::string current;
    const std::optional<bool> took = backend_.Take(key, options_.node, TtlMs(options_.lease_seconds), &current);
    if (!took) {
        // Without Redis the node goes on alone; the lease is taken at the first refresh that reaches it.
        Reached(false);
        return Taken(account_id, now);
    }
    Reached(true);
    if (*took) return Taken(account_id, now);
    // The key already names this node, as after a restart under the same name, so there is nobody
    // to ask: extend it and go on.
    if (current == options_.node) {
        backend_.Refresh(key, options_.node, TtlMs(options_.lease_seconds));
        return Taken(account_id, now);
    }
    if (now - claim.started >= options_.lease_seconds) {
        // Whoever holds it has not let go for a whole lease: it refreshes a session it cannot end
        // (cut off from the channel). Take it over; its next refresh finds the lease gone and ends it.
        spdlog::warn("cluster: account {}: node {} did not let its session go; taking it over", account_id,
                     current.empty() ? "?" : current);
        backend_.Force(key, options_.node, TtlMs(options_.lease_seconds));
        return Taken(account_id, now);
    }
    // The first try asks at once, as `asked` starts far in the past. After that the default values
    // give a try about every 0.1 s but a request only every 2 s. An empty `current` means the key
    // has just gone, so the next try may simply take it.
    if (!current.empty() && now - claim.asked >= options_.beat_seconds) {
        claim.asked = now;
        Send(kRelease, {{"account", account_id}, {"holder", current}});
    }
    claim.next_try = now + options_.retry_seconds;
}

// The claim is erased and the account entered in held_ before the callbacks run, so a callback
// that calls Claim() or Release() finds the finished state. Moving the callbacks out first keeps
// them alive past the erase.
void ClusterNode::Taken(std::int64_t account_id, double now) {
    std::vector<std::function<void()>> done;
    if (const auto it = claims_.find(account_id); it != claims_.end()) {
        done = std::move(it->second.done);
        claims_.erase(it);
    }
    held_[account_id] = now;
    Hold(kHoldAccount, std::to_string(account_id), true);
    for (auto& fn : done) fn();
}

void ClusterNode::RefreshHeld(double now) {
    // A lease of 10 s is refreshed about every 3.3 s, which leaves time for further tries before
    // the key expires.
    const double every = options_.lease_seconds / 3;
    std::vector<std::int64_t> lost;
    for (auto& [account_id, refreshed] : held_) {
        if (now - refreshed < every) continue;
        const std::string key = LeaseKey(account_id);
        const std::optional<bool> kept = backend_.Refresh(key, options_.node, TtlMs(options_.lease_seconds));
        if (!kept) {
            Reached(false);
            // `refreshed` keeps its old time, so the next Tick() tries again instead of waiting
            // another third of the lease.
            continue;
        }
        Reached(true);
        if (*kept) {
            refreshed = now;
            continue;
        }
        std::string current;
        // A failed refresh does not tell a vanished key from one held by another node. Taking it
        // does: success restores the lease, and otherwise `current` names the holder.
        const std::optional<bool> took = backend_.Take(key, options_.node, TtlMs(options_.lease_seconds), &current);
        if (!took) continue;
        if (*took || current == options_.node) {
            refreshed = now;
            continue;
        }
        spdlog::info("cluster: account {} logged in on node {}: its session here ends", account_id, current);
        lost.push_back(account_id);
    }
    // Kept apart from the loop above because erasing there would invalidate its iterator, and
    // end_session may call back into this class. With the account out of held_ first, a Release()
    // from that handler announces nothing twice, and the backend leaves the other node's key
    // alone.
    for (const std::int64_t account_id : lost) {
        held_.erase(account_id);
        Hold(kHoldAccount, std::to_string(account_id), false);
        if (events_.end_session) events_.end_session(account_id);
    }
}

void ClusterNode::Release(std::int64_t account_id) {
    if (held_.erase(account_id) == 0) {
        // Not held here (a stale lease of an earlier run, say): let it go when it still names this node.
        backend_.Release(LeaseKey(account_id), options_.node);
        return;
    }
    backend_.Release(LeaseKey(account_id), options_.node);
    Hold(kHoldAccount, std::to_string(account_id), false);
}

void ClusterNode::Hold(const std::string& kind, const std::string& key, bool held) {
    const Item item{kind, key};
    // Returns when nothing changes, that is when an item is already held or already gone, so
    // repeats cost no message.
    if (held ? !holds_.insert(item).second : holds_.erase(item) == 0) return;
    Send(kHold, {{"kind", kind}, {"key", key}, {"held", held}});
}

}  // namespace server::cluster
