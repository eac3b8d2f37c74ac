/*
 * Takes requests from the transport, keeps the lobby's record of connections, sessions, seats and
 * watchers, and passes table work to the tables. A request is checked on the transport thread. A
 * bid, a card or a watcher list can go from there straight to its table; the rest is posted to the
 * lobby strand. Store reads run on the store's thread and come back to the lobby, which checks its
 * state again because it may have changed meanwhile. A seat is booked in the lobby before the
 * table is asked, and the booking is undone if the table refuses. After a change of session, seat
 * or watching, the connection's Route has to be synced, since the direct way to the table reads
 * only that.
 */
#include "server/game/GameServer.h"

#include <algorithm>
#include <atomic>
#include <array>
#include <deque>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <tuple>
#include <unordered_map>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <spdlog/spdlog.h>

#include "server/game/PrivateTables.h"
#include "server/game/SocialToken.h"
#include "server/game/Table.h"
#include "server/game/Timers.h"
#include "server/game/Wire.h"
#include "server/store/Identity.h"
#include "server/store/Store.h"
#include "server/store/StoreThread.h"

namespace server {

namespace {

using Message = nlohmann::ordered_json;
using nlohmann::json;

constexpr int kAvatarCount = 24;   // built-in avatar pictures "0" .. "23"
// Bounds the ids that name an account at login, both the device id and the ids of the social
// logins.
constexpr std::size_t kMaxIdBytes = 128;
// After this many tables have refused a player, SeatPlayer stops looking for an open one and makes
// a new table.
constexpr int kJoinAttempts = 3;

// Returns a value from 0 to n - 1; n must not be 0, because it is a divisor. For n = 24,
// UINT32_MAX % 24 is 15, so the limit is 4294967280, a multiple of 24.
std::uint32_t RandomBelow(std::uint32_t n) {
    // Rejection sampling keeps every value equally likely.
    const std::uint32_t limit = UINT32_MAX - UINT32_MAX % n;
    for (;;) {
        std::uint32_t value = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1) {
            static thread_local std::mt19937 fallback{std::random_device{}()};
            value = static_cast<std::uint32_t>(fallback());
        }
        // A value at or above the limit is drawn again. Taking it modulo n would make the low
        // results slightly more frequent than the others.
        if (value < limit) return value % n;
    }
}

// Gives two digits for each byte, so RandomHex(12), used for table ids, is 24 characters long.
std::string RandomHex(int bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < bytes; ++i) {
        const std::uint32_t b = RandomBelow(256);
        // The high four bits come first: 171 is 10 * 16 + 11 and is written as "ab".
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// The digest is fetched once for the process and each thread reuses one context, so that hashing a
// token costs the hash alone.
std::string Sha256(const std::string& text) {
    // A function-local static is initialised once even when several threads arrive together. If
    // the fetch fails it stays null, and the built-in EVP_sha256() is used instead.
    static EVP_MD* const kSha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    struct Context {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        ~Context() { EVP_MD_CTX_free(ctx); }
    };
    // The context belongs to the thread, so no lock is needed, and its destructor frees it when
    // the thread ends. EVP_DigestInit_ex starts it afresh for each text.
    thread_local Context local;
    const EVP_MD* md = kSha256 ? kSha256 : EVP_sha256();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!local.ctx || EVP_DigestInit_ex(local.ctx, md, nullptr) != 1 ||
        EVP_DigestUpdate(local.ctx, text.data(), text.size()) != 1 ||
        EVP_DigestFinal_ex(local.ctx, digest, &length) != 1) {
        // An empty result means that hashing failed. PresentedHash relies on this to keep a failed
        // digest out of the route's copy.
        return {};
    }
    // These are the 32 raw bytes of the digest, not hex text, so they can contain zero bytes and
    // are not fit for a log or a message.
    return std::string(reinterpret_cast<const char*>(digest), length);
}

// What a table request needs to bypass the lobby: which account the connection is logged in as, the
// hash of its token and the table holding the account's seat. Written by the lobby, read by the
// transport threads, under its own lock.
struct Route {
    // Guards all the fields below. The lobby writes the session fields in SyncRoute while
    // transport threads read them in Request.
    std::mutex mutex;
    std::int64_t account_id = 0;
    std::string token_hash;
    // Weak, so that a connection's route does not keep a table alive after the lobby has dropped
    // it. An expired pointer sends the request through the lobby.
    std::weak_ptr<Table> table;
    bool watching = false;   // the account watches a table
    // While this is above 0, the direct way to the table stays closed for the connection, so a bid
    // cannot overtake an earlier request that is still queued.
    int in_lobby = 0;   // requests of this connection posted to the lobby and not handled yet
    // A connection presents the same token with every request: the last one and its hash are kept, so
    // that a request pays for a comparison rather than a digest.
    std::string last_token;
    // Empty until a first token has been hashed. It is written together with last_token under one
    // lock, so the two belong to each other.
    std::string last_token_hash;
};

// The hash of the token a request presents, through the route's copy of the last one when it is the same.
std::string PresentedHash(Route* route, const std::string& token) {
    // A null route is allowed: the token is then hashed each time and nothing is remembered.
    if (route) {
        std::lock_guard lock(route->mutex);
        if (!route->last_token_hash.empty() && route->last_token == token) return route->last_token_hash;
    }
    // The digest is computed with the lock released. Two requests arriving together may both
    // compute it; the later one overwrites the copy with a pair that matches as well.
    std::string hash = Sha256(token);
    if (route && !hash.empty()) {
        std::lock_guard lock(route->mutex);
        route->last_token = token;
        route->last_token_hash = hash;
    }
    return hash;
}

// Connection -> Route, spread over shards so that transport threads seldom meet on a lock.
class RouteMap {
public:
    // Returns the route already there when the id is known, so adding an id twice does not lose
    // its state.
    std::shared_ptr<Route> Add(ConnectionId id) {
        Shard& shard = ShardOf(id);
        std::lock_guard lock(shard.mutex);
        auto& route = shard.routes[id];
        if (!route) route = std::make_shared<Route>();
        return route;
    }
    // Gives null for an id that was not added or has been removed. The caller gets its own shared
    // pointer, so the route outlives a Remove that happens while a request is using it.
    std::shared_ptr<Route> Find(ConnectionId id) {
        Shard& shard = ShardOf(id);
        std::lock_guard lock(shard.mutex);
        const auto it = shard.routes.find(id);
        return it == shard.routes.end() ? nullptr : it->second;
    }
    // Only the map's reference goes. The lobby's Connection and requests in progress may still
    // hold the route.
    void Remove(ConnectionId id) {
        Shard& shard = ShardOf(id);
        std::lock_guard lock(shard.mutex);
        shard.routes.erase(id);
    }

private:
    struct alignas(64) Shard {   // a cache line each, so that threads on different shards do not contend
        std::mutex mutex;
        std::unordered_map<ConnectionId, std::shared_ptr<Route>> routes;
    };
    // The remainder picks the shard: id 35 goes to shard 3, as 35 % 16 is 3. Consecutive ids
    // therefore land on different shards.
    Shard& ShardOf(ConnectionId id) { return shards_[id % shards_.size()]; }
    std::array<Shard, 16> shards_;
};

// Matchmaking puts players together when they asked for the same table entry and the same rules.
using TableKey = std::tuple<std::size_t, bool, bool>;   // entry index, joker_deuces, spades_deuce

}  // namespace

// Works from the end: the last open position swaps with a random one at or before it and is then
// final. A deck of 52 draws j from 0..51, then 0..50, and stops after 51 swaps. The range must
// shrink with i, or some orders would come up more often than others. A deck of one card or none
// is left as it is.
void SecureShuffle(std::vector<rules::Card>& deck) {
    for (std::size_t i = deck.size(); i > 1; --i) {
        const std::size_t j = RandomBelow(static_cast<std::uint32_t>(i));
        std::swap(deck[i - 1], deck[j]);
    }
}

// Holds the state behind GameServer and serves the tables (TableHost) and the modules (Lobby). Its
// callbacks call shared_from_this(), so it must be owned by a shared_ptr, as both GameServer
// constructors arrange. Calls from tables and the transport may come from other threads and reach
// lobby state only by posting to the strand.
class GameServer::Impl : public TableHost, public Lobby, public std::enable_shared_from_this<GameServer::Impl> {
public:
    // Takes either its own timer queue or a pointer to the caller's; timers_ then points to
    // whichever was given. If both were null, timers_ would be null and the first use of the clock
    // would fail.
    Impl(boost::asio::io_context& io, Outbound& out, GameSettings settings, Store& store,
         std::unique_ptr<TimerQueue> own_timers, TimerQueue* timers, Shuffler shuffle)
        : io_(io), out_(out), settings_(std::move(settings)), store_(store), own_timers_(std::move(own_timers)),
          timers_(timers ? timers : own_timers_.get()), shuffle_(std::move(shuffle)),
          lobby_(boost::asio::make_strand(io)), alive_(std::make_shared<std::atomic<bool>>(true)),
          store_thread_(store) {}

    // Creates the modules and lets each add its request names to the router. It has to finish
    // before requests arrive, because the router is read without a lock afterwards. A null factory
    // leaves the server with its built-in requests only.
    void AddModules(const ModuleFactory& factory) {
        if (!factory) return;
        modules_ = factory(*this);
        for (const auto& module : modules_) module->Register(router_);
    }

    // The link goes first, because no cluster event comes once its Stop has returned. Clearing
    // alive_ then turns queued lobby work and later sends into no-ops, and the store's thread is
    // stopped last.
    void Stop() {
        if (ClusterLink* link = cluster_.link()) link->Stop();
        alive_->store(false);
        store_thread_.Stop();
    }

    // The first unit on the store's thread, ahead of any game.
    void RefundPots() {
        store_thread_.Post([](Store& store) {
            std::string error;
            // An empty optional means that the refund failed, which is logged while the server
            // goes on. A count of 0 is the ordinary case and is not logged.
            const auto refunded = store.RefundOpenPots(&error);
            if (!refunded) {
                spdlog::error("refunding the pots of an earlier run failed: {}", error);
            } else if (*refunded > 0) {
                spdlog::info("refunded {} pot(s) left open by an earlier run", *refunded);
            }
        });
    }

    // Runs `work(Store&)` on the store's thread and `done(result)` back on the lobby strand.
    template <class Work, class Done>
    void WithStore(Work work, Done done) {
        // The callback holds a reference to the Impl, so the object still exists when the result
        // arrives. After Stop the result is dropped and done is not called. An exception from done
        // is logged here and goes no further.
        store_thread_.Post(std::move(work), lobby_, [self = shared_from_this(), done = std::move(done)](auto... result) mutable {
            if (!*self->alive_) return;
            try {
                done(std::move(result)...);
            } catch (const std::exception& e) {
                spdlog::error("lobby: {}", e.what());
            }
        });
    }

    // ---- TableHost (any thread) ----
    void Send(ConnectionId id, const Message& message) override {
        // After Stop nothing is passed to out_ any more, even if a table still has work queued.
        if (*alive_) out_.Send(id, message);
    }
    void SendToEach(std::span<const ConnectionId> ids, const Message& message) override {
        if (*alive_) out_.SendToEach(ids, message);
    }
    StoreThread& store_thread() override { return store_thread_; }
    TimerQueue& timers() override { return *timers_; }
    WorkerPool* decision_workers() override { return decisions_; }
    void DecideOn(WorkerPool& workers) { decisions_ = &workers; }
    void SpreadTables(std::function<boost::asio::io_context&()> next) { spread_tables_ = std::move(next); }
    const GameSettings& settings() const override { return settings_; }
    // The caller's shuffler, if the server was built with one, decides the order of the deck;
    // otherwise SecureShuffle does.
    void Shuffle(std::vector<rules::Card>& deck) override {
        if (shuffle_) {
            shuffle_(deck);
        } else {
            SecureShuffle(deck);
        }
    }
    void SeatReleased(std::int64_t account_id, const std::string& table_id) override {
        OnLobby([this, account_id, table_id] {
            const auto it = seated_.find(account_id);
            // The seat is cleared only if it still names this table. By the time this runs the
            // account may have been seated elsewhere, and a late report must not remove the new
            // seat.
            if (it != seated_.end() && it->second == table_id) {
                seated_.erase(it);
                // Takes the table out of the connection's route, so that the next bid or card goes
                // through the lobby and gets an answer there.
                SyncAccount(account_id);
            }
        });
    }
    void Joinable(const std::string& table_id, bool joinable) override {
        OnLobby([this, table_id, joinable] {
            const auto key = keys_.find(table_id);
            // Only tables made by matchmaking have a key. Reports from private tables end here,
            // which keeps those tables out of matchmaking, and so do late reports from a table
            // that has closed.
            if (key == keys_.end()) return;
            auto& open = joinable_[key->second];
            if (joinable) {
                open.insert(table_id);
            } else {
                open.erase(table_id);
            }
        });
    }
    // The result is copied into the posted work, so it does not depend on the table still
    // existing. The modules hear of it one after the other, in the order in which the factory
    // returned them.
    void GameFinished(GameResult result) override {
        OnLobby([this, result = std::move(result)] {
            for (const auto& module : modules_) module->OnGameFinished(result);
        });
    }
    void SeatFreed(const std::string& table_id, std::vector<std::int64_t> watchers) override {
        OnLobby([this, table_id, watchers = std::move(watchers)] {
            const std::shared_ptr<Table> table = FindTable(table_id);
            // The table may have closed between its report and this step; the modules are then not
            // told of a seat that cannot be taken.
            if (!table) return;
            for (const auto& module : modules_) module->OnSeatFreed(table, watchers);
        });
    }
    void WatchEnded(std::int64_t account_id, const std::string& table_id) override {
        OnLobby([this, account_id, table_id] {
            const auto it = watching_.find(account_id);
            // The same guard as for seats: if the account has begun to watch another table
            // meanwhile, the late report leaves that entry alone.
            if (it != watching_.end() && it->second.table_id == table_id) {
                watching_.erase(it);
                SyncAccount(account_id);
            }
        });
    }

    // ---- Lobby (for the modules) ----
    std::optional<ConnectionId> ConnectionOf(std::int64_t account_id) const override {
        const auto it = online_.find(account_id);
        if (it == online_.end()) return std::nullopt;
        return it->second;
    }
    std::shared_ptr<Table> TableOf(std::int64_t account_id) const override {
        const auto seat = seated_.find(account_id);
        // Null can mean two things: the account has no seat, or its table is already gone from
        // tables_.
        return seat == seated_.end() ? nullptr : FindTable(seat->second);
    }
    std::shared_ptr<Table> FindTable(const std::string& table_id) const override {
        const auto it = tables_.find(table_id);
        return it == tables_.end() ? nullptr : it->second;
    }
    void Post(std::function<void()> fn) override { OnLobby(std::move(fn)); }
    // Seats an account at a given table on behalf of a module. Call it on the lobby strand, since
    // it reads lobby state at once. The answer comes through done: an empty text for success,
    // otherwise a sentence for the player.
    void SeatAt(std::int64_t account_id, ConnectionId connection, const std::string& table_id,
                std::function<void(std::string error)> done) override {
        if (seated_.count(account_id)) return done("You are already seated at a table.");
        const std::shared_ptr<Table> table = FindTable(table_id);
        if (!table) return done("That table has finished.");
        store_thread_.Post([account_id](Store& s) { return s.FindAccount(account_id); }, lobby_,
                           [this, account_id, connection, table, done = std::move(done)](std::optional<Account> account) {
            if (!account) return done("Your account could not be read. Please try again.");
            const auto online = online_.find(account_id);
            // The connection must still be the one the account is logged in on. A logout or a
            // second login may have happened during the store read.
            if (online == online_.end() || online->second != connection) return done("Please log in again.");
            // The seat and the table are checked a second time because both may have changed while
            // the store was reading. The checks before the read only spare a useless one.
            if (seated_.count(account_id)) return done("You are already seated at a table.");
            if (!tables_.count(table->id())) return done("That table has finished.");
            if (account->chips < table->rules().entry.stake) return done("You do not have enough chips for this table.");
            const std::string id = table->id();
            StopWatching(account_id, false);
            // Booked before the table is asked, so another join handled in the meantime finds the
            // account seated and is refused.
            seated_[account_id] = id;
            const TablePlayer player{account->id, account->public_id, account->name, account->picture, account->chips,
                                     connection};
            // Join runs on the table's strand and its result is posted back, because seated_ and
            // done belong to the lobby.
            table->Post([self = shared_from_this(), player, id, done](Table& t) {
                const bool joined = t.Join(player);
                self->OnLobby([self, player, id, joined, done] {
                    if (!joined) {
                        // Undoes the booking, but only if it still names this table; it may
                        // already have been released or replaced.
                        if (const auto it = self->seated_.find(player.account_id);
                            it != self->seated_.end() && it->second == id) {
                            self->seated_.erase(it);
                            self->SyncAccount(player.account_id);
                        }
                        return done("There is no free seat at that table now.");
                    }
                    done("");
                });
            });
            // Comes after the join has been posted. Once the route names the table, bids go there
            // directly, and they must queue behind the join.
            SyncAccount(account_id);
        });
    }

    boost::asio::any_io_executor Executor() override { return lobby_; }
    Cluster& cluster() override { return cluster_; }

    // Connects this server to the other nodes; a null link leaves it working alone. The
    // subscription is made before Start, so a message arriving right after the start finds its
    // handler.
    void UseCluster(std::shared_ptr<ClusterLink> link) {
        if (!link) return;
        cluster_.Attach(link);
        // The link keeps these callbacks and this object keeps the link. A strong reference here
        // would close a circle, and neither would be freed.
        const std::weak_ptr<Impl> weak = weak_from_this();
        ClusterLink::Events events;
        events.message = [weak](const std::string& topic, const nlohmann::json& body, const std::string& from) {
            if (const auto self = weak.lock()) {
                // Events arrive on the link's thread, so topic, body and sender are copied and the
                // delivery is posted to the lobby, where the handlers may use its state.
                self->OnLobby([self, topic, body, from] { self->cluster_.Deliver(topic, body, from); });
            }
        };
        events.end_session = [weak](std::int64_t account_id) {
            if (const auto self = weak.lock()) self->OnLobby([self, account_id] { self->EndSession(account_id); });
        };
        cluster_.Subscribe(Cluster::kSendToAccount, [this](const nlohmann::json& body, const std::string& from) {
            // The body comes from another node, so its shape is checked before it is used. The
            // message must be an object with an "en" field; anything else is logged and dropped.
            const auto account = body.find("account");
            const auto message = body.find("message");
            if (account == body.end() || !account->is_number_integer() || message == body.end() || !message->is_object() ||
                !message->contains("en")) {
                spdlog::warn("cluster: dropped a message for an account from {} without account and message", from);
                return;
            }
            // The message is published to the other nodes in general. A node where the account is
            // not logged in finds no connection and does nothing.
            if (const auto online = online_.find(account->get<std::int64_t>()); online != online_.end()) {
                Send(online->second, Message(*message));
            }
        });
        link->Start(std::move(events));
    }
    std::shared_ptr<Table> WatchedTableOf(std::int64_t account_id) const override {
        const auto it = watching_.find(account_id);
        return it == watching_.end() ? nullptr : FindTable(it->second.table_id);
    }
    // Removes all that the lobby holds of a table. The key goes together with the joinable entry,
    // so that a Joinable report still on its way cannot list the closed table again.
    void TableClosed(const std::string& table_id) override {
        OnLobby([this, table_id] {
            if (const auto key = keys_.find(table_id); key != keys_.end()) {
                joinable_[key->second].erase(table_id);
                keys_.erase(key);
            }
            tables_.erase(table_id);
            ForgetPrivateTable(table_id);
            // The accounts are collected first and synced afterwards, because SyncAccount looks
            // into seated_, which must not be read while erase_if is changing it.
            std::vector<std::int64_t> released;
            std::erase_if(seated_, [&](const auto& entry) {
                if (entry.second != table_id) return false;
                released.push_back(entry.first);
                return true;
            });
            for (const std::int64_t account : released) SyncAccount(account);
        });
    }

    // ---- Transport calls (transport threads) ----
    void Open(ConnectionId id, const std::string& remote) {
        // The route is made at once on the transport's thread, so that a request following closely
        // finds it even if the lobby has not yet handled the opening.
        std::shared_ptr<Route> route = routes_.Add(id);
        OnLobby([this, id, route = std::move(route), address = AddressOf(remote)] {
            Connection& c = connections_[id];
            c.route = route;
            c.address = address;
        });
    }

    void Close(ConnectionId id) {
        // Taken away before the lobby hears of the close, so a request handled after this finds no
        // route and cannot use the direct way.
        routes_.Remove(id);
        OnLobby([this, id] {
            // Wrong private codes are counted for each connection, and that count has no use once
            // the connection is closed. The account's own count stays.
            codes_by_connection_.Forget(static_cast<std::int64_t>(id));
            const auto it = connections_.find(id);
            if (it == connections_.end()) return;
            // Copied first, because Unbind sets the field to 0 and the lease can be given up only
            // after online_ has lost the account.
            const std::int64_t account_id = it->second.account_id;
            Unbind(id, it->second);
            connections_.erase(it);
            ReleaseIfGone(account_id);
        });
    }

    // `frame_bytes`: the length of the frame that carried the envelope when the transport tells it.
    void Request(ConnectionId id, json envelope, std::optional<std::size_t> frame_bytes) {
        // Checks form and size first, then tries the direct way to the table, and posts what is
        // left to the lobby. A request without a usable name is dropped with a log line only,
        // since an error answer has to carry the request's name.
        if (!envelope.is_object()) {
            spdlog::warn("connection {}: dropped a request that is not an object", id);
            return;
        }
        const auto en_it = envelope.find("en");
        if (en_it == envelope.end() || !en_it->is_string() || en_it->get_ref<const std::string&>().size() > 64) {
            spdlog::warn("connection {}: dropped a request without a readable name", id);
            return;
        }
        std::string en = en_it->get<std::string>();
        // An "hb" request ends here without an answer, before any measuring, hashing or lobby
        // work.
        if (en == "hb") return;
        // The envelope's text lies within its frame, so a frame within the bound needs no measuring.
        std::size_t size = frame_bytes.value_or(SIZE_MAX);
        // Without a frame length the size starts as SIZE_MAX and the envelope is measured. A frame
        // above the bound is measured too, because whitespace in the frame may have made it longer
        // than the text it carries.
        if (size > settings_.max_request_bytes) {
            try {
                size = envelope.dump().size();
            } catch (const std::exception&) {
                // dump() throws on text that is not valid UTF-8. Such an envelope keeps the
                // largest size and is dropped below.
                size = SIZE_MAX;
            }
        }
        if (size > settings_.max_request_bytes) {
            spdlog::warn("connection {}: dropped an oversized \"{}\" request ({} bytes)", id, en, size);
            return;
        }
        const std::string token = wire::ReadText(envelope, "token", 256).value_or("");
        // A request without data is handled as if it carried an empty object, so the handlers can
        // look up fields without checking for null first.
        json data = json::object();
        if (const auto d = envelope.find("data"); d != envelope.end()) {
            if (!d->is_object()) {
                Send(id, wire::Error(en, "The request is malformed."));
                return;
            }
            // Moved rather than copied: the envelope's own data must not be read after this. The
            // "did" field, read further down, is not affected.
            data = std::move(*d);
        }
        std::shared_ptr<Route> route = routes_.Find(id);
        // Hashed here, on the transport's thread, rather than on the lobby strand that every
        // connection shares.
        std::string presented = en == "GAME_LOGIN" ? std::string() : PresentedHash(route.get(), token);
        // The watcher list names no state of the lobby's: a seated player's table answers it, and a
        // player who neither sits nor watches gets the empty list here, on the connection's own thread.
        if (route && en == "WatchingModeUserList") {
            std::shared_ptr<Table> table;
            // True only for a logged-in player with neither a seat nor a watched table. A watcher
            // falls through to the lobby, because the route says that it watches but not which
            // table.
            bool empty = false;
            {
                // The lock covers only the reading of the route. Sending and posting happen after
                // it is released.
                std::lock_guard lock(route->mutex);
                if (route->in_lobby == 0 && route->account_id != 0 && SameHash(presented, route->token_hash)) {
                    table = route->table.lock();
                    empty = !table && !route->watching;
                }
            }
            if (empty) return Send(id, wire::Success(en, Message::array()));
            if (table) {
                // The table runs this on its own strand, so the list is taken between its other
                // steps and not in the middle of one.
                table->Post([id](Table& t) { t.SendWatcherList(id); });
                return;
            }
        }
        // A bid or a card from a seated player skips the lobby. If a condition fails, the request
        // takes the normal way, where Handle finds the reason and answers with it.
        if (route && (en == "selectedBid" || en == "throwCard")) {
            std::shared_ptr<Table> table;
            std::int64_t account_id = 0;
            {
                std::lock_guard lock(route->mutex);
                // Earlier requests still in the lobby may be on their way to the table: keep the order.
                if (route->in_lobby == 0 && route->account_id != 0 && SameHash(presented, route->token_hash)) {
                    table = route->table.lock();
                    account_id = route->account_id;
                }
            }
            // The name and the data are moved only inside this branch, which returns, so both are
            // still intact for the lobby below.
            if (table) {
                table->Post([account_id, id, en = std::move(en), data = std::move(data)](Table& t) {
                    t.Request(account_id, id, en, data);
                });
                return;
            }
        }
        if (route) {
            std::lock_guard lock(route->mutex);
            // Counted before the work is posted, so that the connection's next request already
            // sees it. With a join waiting, the count is 1 and a bid sent right behind it goes
            // through the lobby as well.
            ++route->in_lobby;
        }
        std::string did = wire::CleanText(wire::ReadText(envelope, "did", kMaxIdBytes).value_or(""), kMaxIdBytes);
        OnLobby([this, id, route = std::move(route), en = std::move(en), presented = std::move(presented),
                 did = std::move(did), data = std::move(data)] {
            // The destructor lowers the count, so that happens even when the handler throws. A
            // count left too high would close the direct way for the rest of the connection.
            struct Done {
                Route* route;
                ~Done() {
                    if (!route) return;
                    std::lock_guard lock(route->mutex);
                    --route->in_lobby;
                }
            } done{route.get()};
            Handle(id, en, presented, did, data);
        });
    }

private:
    // The lobby's own record of a connection. SyncRoute copies the parts that transport threads
    // need into the route.
    struct Connection {
        std::int64_t account_id = 0;   // 0 until a login on this connection
        std::string token_hash;
        std::shared_ptr<Route> route;  // null for a connection the transport never opened
        std::string address;           // the peer's address, without the port
        int accounts_created = 0;      // new accounts made on this connection, those in flight included
    };

    // New accounts per source address in the last window: creation times, and logins in flight.
    struct Creations {
        // Oldest first, as each time is added at the back; expiry can therefore stop at the first
        // time that is still inside the window.
        std::deque<double> times;
        // Raised by ReserveCreation and lowered by ReleaseCreation. Without it, several logins
        // sent together would all pass before the first new account was recorded.
        int pending = 0;
    };

    static std::string AddressOf(const std::string& remote) {
        // "address:port" from the transport (IPv6 too: the port follows the last colon).
        const auto colon = remote.rfind(':');
        // "host:5000" becomes "host", and text without a colon is kept whole. Without the cut,
        // each new port would count as an address of its own.
        return colon == std::string::npos ? remote : remote.substr(0, colon);
    }

    // Whether this login may create an account, reserving the place when it may.
    bool ReserveCreation(Connection& c) {
        // A limit of 0 or less switches this check off, and the address limit below works the same
        // way. Nothing has been reserved yet, so a refusal needs no undoing.
        if (settings_.accounts_per_connection > 0 && c.accounts_created >= settings_.accounts_per_connection) return false;
        const double now = timers_->Now();
        // Drops the times that have left the window and tells whether the entry can go altogether.
        // With a window of 60 seconds, at time 100 a creation at 40 is dropped and one at 41
        // stays. An entry with logins in flight is kept, because their ReleaseCreation still has
        // to find the count.
        const auto expired = [&](Creations& entry) {
            while (!entry.times.empty() && entry.times.front() <= now - settings_.account_window_seconds) entry.times.pop_front();
            return entry.times.empty() && entry.pending == 0;
        };
        // Now and then, forget the addresses whose window has passed.
        if (++reservations_ % 1024 == 0) {
            // Runs on every 1024th call. Without it, an address that never comes back would keep
            // its entry for as long as the server runs.
            for (auto it = creations_.begin(); it != creations_.end();) it = expired(it->second) ? creations_.erase(it) : std::next(it);
        }
        Creations& at = creations_[c.address];
        expired(at);
        // Finished and pending creations count together. With a limit of 3, two accounts made and
        // one login in flight already refuse the next.
        if (settings_.accounts_per_address > 0 &&
            static_cast<int>(at.times.size()) + at.pending >= settings_.accounts_per_address) {
            return false;
        }
        // The place is now taken, and each true result must be followed by one ReleaseCreation, or
        // the address and the connection lose it for good.
        ++at.pending;
        ++c.accounts_created;
        return true;
    }

    // Settles a reservation. A new account turns the pending place into a dated one; a login that
    // created nothing gives back both the address's and the connection's place. The address is
    // passed in because the connection may have closed by now.
    void ReleaseCreation(ConnectionId id, const std::string& address, bool created) {
        Creations& at = creations_[address];
        if (at.pending > 0) --at.pending;
        if (created) {
            at.times.push_back(timers_->Now());
        } else if (const auto c = connections_.find(id); c != connections_.end() && c->second.accounts_created > 0) {
            --c->second.accounts_created;
        }
        if (at.times.empty() && at.pending == 0) creations_.erase(address);
    }

    static bool SameHash(const std::string& a, const std::string& b) {
        // CRYPTO_memcmp takes the same time wherever the first difference lies, so the timing does
        // not show how much of a hash matched. It needs equal lengths, which the size check
        // ensures.
        return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
    }

    // Copies what the lobby knows of a connection to its route.
    void SyncRoute(const Connection& c) {
        // A connection made by Handle for an id that was not opened has no route, so there is
        // nothing to update.
        if (!c.route) return;
        // The lobby's maps are searched before the lock is taken, which keeps it short for the
        // transport threads. All four fields are then replaced together, so a reader never sees a
        // new account with the old token.
        std::weak_ptr<Table> table;
        if (c.account_id != 0) {
            if (const auto seat = seated_.find(c.account_id); seat != seated_.end()) {
                if (const auto it = tables_.find(seat->second); it != tables_.end()) table = it->second;
            }
        }
        const bool watching = c.account_id != 0 && watching_.contains(c.account_id);
        std::lock_guard lock(c.route->mutex);
        c.route->account_id = c.account_id;
        c.route->token_hash = c.token_hash;
        c.route->table = std::move(table);
        c.route->watching = watching;
    }

    // After the account's seat changed: the route of the connection it is logged in on.
    void SyncAccount(std::int64_t account_id) {
        // An account that is not logged in has no route to correct. FinishLogin syncs the route
        // when it comes back.
        const auto online = online_.find(account_id);
        if (online == online_.end()) return;
        if (const auto c = connections_.find(online->second); c != connections_.end()) SyncRoute(c->second);
    }

    // post() does not run the work on the spot, even when called on the lobby strand, so fn starts
    // after the current handler has ended. It is skipped after Stop, and an exception is logged
    // instead of leaving through the io_context.
    void OnLobby(std::function<void()> fn) {
        boost::asio::post(lobby_, [self = shared_from_this(), fn = std::move(fn)] {
            if (!*self->alive_) return;
            try {
                fn();
            } catch (const std::exception& e) {
                spdlog::error("lobby: {}", e.what());
            }
        });
    }

    // The account leaves this connection: logged in elsewhere, or the connection closed.
    void Unbind(ConnectionId id, Connection& c) {
        // Calling this for a connection without a login does nothing, so callers need not check
        // first.
        if (c.account_id == 0) return;
        // The modules are told first, while the lobby still shows the account as online, seated or
        // watching.
        for (const auto& module : modules_) module->OnLogout(c.account_id, id);
        StopWatching(c.account_id, false);
        const auto online = online_.find(c.account_id);
        // Only the entry of this very connection is removed; an entry for another connection of
        // the account stays.
        if (online != online_.end() && online->second == id) online_.erase(online);
        if (const auto seat = seated_.find(c.account_id); seat != seated_.end()) {
            if (const auto table = tables_.find(seat->second); table != tables_.end()) {
                // The seat is kept on purpose: the table is only told that this connection is
                // gone. A later login gets the table's id in "tbid" and can return with "RJT".
                table->second->Post([account = c.account_id, id](Table& t) { t.Detach(account, id); });
            }
        }
        c.account_id = 0;
        c.token_hash.clear();
        // Comes last, after the fields are cleared, so that the route no longer lets this
        // connection reach the table with its old token.
        SyncRoute(c);
    }

    // `presented`: the hash of the request's token.
    void Handle(ConnectionId id, const std::string& en, const std::string& presented, const std::string& did,
                const json& data) {
        // The index creates an empty record for an unknown id. Such a connection has account 0 and
        // can do nothing but log in.
        Connection& c = connections_[id];
        // Login is tested before the session checks, since it is the request that creates a
        // session.
        if (en == "GAME_LOGIN") return Login(id, c, did, data);
        if (c.account_id == 0) return Send(id, wire::Error(en, "Please log in first."));
        if (!SameHash(presented, c.token_hash)) {
            return Send(id, wire::Error(en, "Your session is no longer valid. Please log in again."));
        }
        if (en == "selectTableAndJoin") return Join(id, c.account_id, data);
        if (en == "RJT") return Rejoin(id, c.account_id, data);
        if (en == "selectedBid" || en == "throwCard" || en == "leaveTable") return ToTable(id, c.account_id, en, data);
        if (en == "createPrivateTable") return CreatePrivate(id, c.account_id, data);
        if (en == "joinPrivateTable") return JoinPrivate(id, c.account_id, data);
        if (en == "watchingModeJoin") return WatchJoin(id, c.account_id, data);
        if (en == "leaveRoom") return LeaveRoom(id, c.account_id);
        if (en == "WatchingModeUserList") return WatcherList(id, c.account_id);
        // The modules' names are looked up after the built-in ones, so a module cannot replace a
        // request handled above.
        if (const Router::Row* row = router_.Find(en)) return (*row)(RequestContext{id, c.account_id, en, data});
        Send(id, wire::Error(en, "This request is not available on this server."));
    }

    // Checks the request here, does the account work on the store's thread, and finishes on the
    // lobby. In a cluster it also waits for the session lease before the answer goes out.
    void Login(ConnectionId id, Connection& c, const std::string& did, const json& data) {
        const std::string ult = wire::ReadText(data, "ult", 16).value_or("guest");
        LoginKind kind;
        std::string external;
        Profile profile;
        // Reads with a generous bound first and cuts to the field's own limit while cleaning.
        auto text = [&](const char* key, std::size_t max) {
            return wire::CleanText(wire::ReadText(data, key, 4096).value_or(""), max);
        };
        if (ult == "guest") {
            kind = LoginKind::guest;
            // The envelope's "did" is preferred; "DeviceId" in the data is used only when the
            // first is empty.
            external = !did.empty() ? did : text("DeviceId", kMaxIdBytes);
            profile.picture = std::to_string(RandomBelow(kAvatarCount));
        } else if (ult == "fb") {
            kind = LoginKind::fb;
            external = text("fid", kMaxIdBytes);
            profile.name = text("un", 32);
            profile.email = text("ue", 128);
        } else if (ult == "gmail") {
            kind = LoginKind::gmail;
            external = text("gid", kMaxIdBytes);
            profile.name = text("un", 32);
            profile.email = text("email", 128);
            profile.picture = text("pp", 512);
        } else {
            return Send(id, wire::Error("GAME_LOGIN", "This kind of login is not known."));
        }
        // This id is what an account is found by, so a login without one stops before it reaches
        // the store.
        if (external.empty()) return Send(id, wire::Error("GAME_LOGIN", "The login does not name an account."));
        if (kind == LoginKind::fb) {
            if (const auto refusal = CheckSocialLogin(settings_, external, data)) return Send(id, wire::Error("GAME_LOGIN", *refusal));
        }
        if (const char* why = NameProblem(profile.name)) return Send(id, wire::Error("GAME_LOGIN", why));
        if (const char* why = PictureProblem(profile.picture)) return Send(id, wire::Error("GAME_LOGIN", why));
        // A device id too short to be random makes no new guest; an account made before the rule still
        // logs in with it.
        const char* weak_id = kind == LoginKind::guest ? DeviceIdProblem(external) : nullptr;
        // The weak-id test stands first, so a refused device id takes no place from the address's
        // limit. When this is false the login still goes on: an existing account may log in, and
        // only the making of a new one is refused.
        const bool may_create = !weak_id && ReserveCreation(c);
        const bool reserved = may_create;
        // Carries the result from the store's thread to the lobby. creation_refused separates a
        // login refused by the rules on new accounts from one that failed in the store.
        struct Outcome {
            std::optional<LoginResult> result;
            std::string error;
            bool creation_refused = false;
            Message data;   // the answer's data as far as the store and the modules know it
        };
        const std::int64_t starting_chips = settings_.starting_chips;
        // Runs on the store's thread and therefore works on copies; the Connection belongs to the
        // lobby strand. The modules' ExtendLogin runs there too and must not touch lobby state.
        auto work = [this, kind, external, profile, starting_chips, may_create](Store& store) {
            Outcome o;
            o.result = store.LogIn(kind, external, profile, starting_chips, &o.error, may_create, &o.creation_refused);
            if (!o.result) return o;
            const Account& account = o.result->account;
            Message& d = o.data;
            d["_id"] = account.public_id;
            d["userName"] = account.name;
            d["email"] = account.email;
            d["chips"] = account.chips;
            d["pp"] = account.picture;
            // The store keeps only the id's hash: the answer names the id this login presented.
            d["fid"] = account.kind == LoginKind::fb ? external : std::string();
            d["referralCode"] = "";
            d["ult"] = LoginKindName(account.kind);
            // Holds the field's position in the ordered answer. The seat is known only to the
            // lobby, so FinishLogin fills in the value.
            d["tbid"] = std::string();
            for (const auto& module : modules_) module->ExtendLogin(store, account, d);
            return o;
        };
        WithStore(std::move(work), [this, id, ult, reserved, weak_id, address = c.address](Outcome o) {
            // Done before the connection is looked up, so that a client that left during the login
            // does not keep its place reserved.
            if (reserved) ReleaseCreation(id, address, o.result && o.result->created);
            // Looked up again by id. The reference that Login had may be gone if the connection
            // closed in the meantime.
            const auto conn = connections_.find(id);
            if (conn == connections_.end()) return;   // closed while the store worked
            if (!o.result) {
                // Both cases are refusals to create; the text about the device id goes first,
                // because waiting would not help that player.
                if (o.creation_refused && weak_id) return Send(id, wire::Error("GAME_LOGIN", weak_id));
                if (o.creation_refused) {
                    return Send(id, wire::Error("GAME_LOGIN",
                                                "Too many new accounts from this connection or address. Please try again later."));
                }
                spdlog::error("login of a {} account failed: {}", ult, o.error);
                return Send(id, wire::Error("GAME_LOGIN", "The login failed. Please try again."));
            }
            ClusterLink* link = cluster_.link();
            if (!link) return FinishLogin(id, conn->second, *o.result, std::move(o.data));
            // One live session across the nodes: the answer waits until this node holds the account's lease.
            const std::int64_t account_id = o.result->account.id;
            // Marks the lease as needed. Otherwise a connection of the same account closing now
            // would make ReleaseIfGone give the lease away under the waiting login.
            ++claiming_[account_id];
            // The link calls back on its own thread, so the work goes to the lobby by OnLobby, and
            // the weak pointer keeps a waiting claim from holding the server alive.
            link->Claim(account_id, [weak = weak_from_this(), id, account_id, result = *o.result, data = std::move(o.data)] {
                const auto self = weak.lock();
                if (!self) return;
                self->OnLobby([self, id, account_id, result, data] {
                    // The count is needed because the same account may have two logins waiting: it
                    // goes from 2 to 1 after the first, and the entry is erased after the second.
                    if (const auto it = self->claiming_.find(account_id); it != self->claiming_.end() && --it->second <= 0) {
                        self->claiming_.erase(it);
                    }
                    const auto conn = self->connections_.find(id);
                    // The client left while the claim was waiting. The lease is given back unless
                    // another connection or login here still needs it.
                    if (conn == self->connections_.end()) return self->ReleaseIfGone(account_id);
                    self->FinishLogin(id, conn->second, result, data);
                });
            });
        });
    }

    // Lets the other nodes have the account's session lease once no connection or login here needs it.
    void ReleaseIfGone(std::int64_t account_id) {
        ClusterLink* link = cluster_.link();
        // The lease is kept while the account is online here or a login is waiting for it. Callers
        // must remove their own entry from online_ or claiming_ first.
        if (!link || account_id == 0 || online_.count(account_id) || claiming_.count(account_id)) return;
        link->Release(account_id);
    }

    // A login on another node took the account: its session here ends as a second login here would end it.
    void EndSession(std::int64_t account_id) {
        if (const auto online = online_.find(account_id); online != online_.end()) {
            const ConnectionId old = online->second;
            // The notice goes out before the unbinding, while the old connection is still on
            // record for this account.
            SendMultiLogin(old);
            if (const auto c = connections_.find(old); c != connections_.end()) Unbind(old, c->second);
        }
        // Runs even when the account is not online here, because the other node is waiting for the
        // lease and would otherwise not hear from this one.
        ReleaseIfGone(account_id);
    }

    void SendMultiLogin(ConnectionId id) {
        Message notice;
        notice["en"] = "multiLogin";
        notice["status"] = "success";
        notice["message"] = "You have logged in on another device.";
        notice["data"] = Message::object();
        Send(id, notice);
    }

    void FinishLogin(ConnectionId id, Connection& c, const LoginResult& login, Message d) {
        const Account& account = login.account;
        // A connection may log in again as someone else, and the first account is then logged out
        // properly. A repeated login of the same account skips this, so its table sees no
        // interruption.
        if (c.account_id != 0 && c.account_id != account.id) {
            const std::int64_t before = c.account_id;
            Unbind(id, c);
            ReleaseIfGone(before);
        }
        // An account has one live connection on this node: the older one is told and unbound
        // before the new one is entered in online_.
        if (const auto previous = online_.find(account.id); previous != online_.end() && previous->second != id) {
            const ConnectionId old = previous->second;
            SendMultiLogin(old);
            if (const auto old_conn = connections_.find(old); old_conn != connections_.end()) Unbind(old, old_conn->second);
        }
        c.account_id = account.id;
        // Only the hash of the token is kept in the lobby; the token itself goes out in the
        // answer.
        c.token_hash = Sha256(login.token);
        online_[account.id] = id;
        // Must come before the answer is sent. The client may use its new token at once, and the
        // route has to know its hash by then.
        SyncRoute(c);

        const auto seat = seated_.find(account.id);
        Message answer;
        answer["en"] = "GAME_LOGIN";
        answer["status"] = "success";
        answer["message"] = "";
        // Names the table that still holds the account's seat, or is empty. The client can send it
        // back with "RJT".
        d["tbid"] = seat != seated_.end() ? seat->second : std::string();
        answer["data"] = std::move(d);
        answer["token"] = login.token;
        Send(id, answer);
        // Called after the login answer, so that anything a module sends from here reaches the
        // client behind it.
        for (const auto& module : modules_) module->OnLogin(account.id, id);

        Message list = Message::array();
        for (const TableEntry& entry : settings_.tables) {
            // Unlisted entries are left out of the list only; Join goes through all entries and
            // does not look at this flag.
            if (!entry.listed) continue;
            Message row;
            row["bv"] = entry.stake;
            row["round"] = entry.rounds;
            row["name"] = entry.name;
            row["gameType"] = rules::VariantName(entry.variant);
            row["joker_deuces"] = entry.joker_deuces;
            row["bagPoint"] = entry.bag_point;
            list.push_back(std::move(row));
        }
        Send(id, wire::Success("tableList", std::move(list)));
    }

    void Join(ConnectionId id, std::int64_t account_id, const json& data) {
        const char* en = "selectTableAndJoin";
        // joining_ covers the time between the request and the store's answer, when the account
        // has no seat yet. Without it, two quick requests could both get a seat.
        if (seated_.count(account_id) || joining_.count(account_id)) {
            return Send(id, wire::Error(en, "You are already seated at a table."));
        }
        const auto stake = wire::ReadInt(data, "bv");
        const auto rounds = wire::ReadInt(data, "totalRound");
        if (!stake || !rounds) return Send(id, wire::Error(en, "The request must name a stake and a number of rounds."));
        const bool joker = wire::ReadBool(data, "joker_deuces").value_or(false);
        // The second rule counts only with joker_deuces and is then on by default. Without jokers
        // it is forced to false, so that equal games get equal keys and their players meet.
        const bool spades_deuce = joker && wire::ReadBool(data, "spades_deuce").value_or(true);
        // The first entry with the right stake, rounds and joker rule wins. If none has the joker
        // rule, the first with the right stake and rounds serves, and the key still carries the
        // rule the player asked for.
        std::optional<std::size_t> match;
        for (std::size_t i = 0; i < settings_.tables.size(); ++i) {
            const TableEntry& e = settings_.tables[i];
            if (e.stake != *stake || e.rounds != *rounds) continue;
            if (e.joker_deuces == joker) {
                match = i;
                break;
            }
            if (!match) match = i;
        }
        if (!match) return Send(id, wire::Error(en, "There is no table with that stake and number of rounds."));
        if (!joining_.insert(account_id).second) return Send(id, wire::Error(en, "You are already joining a table."));
        const TableKey key{*match, joker, spades_deuce};
        WithStore([account_id](Store& store) { return store.FindAccount(account_id); },
                  [this, id, account_id, key](std::optional<Account> account) {
                      // Cleared before any of the checks, so that no early return leaves the
                      // account marked as joining, which would refuse its later requests.
                      joining_.erase(account_id);
                      const auto online = online_.find(account_id);
                      if (online == online_.end() || online->second != id) return;   // logged out meanwhile
                      if (seated_.count(account_id)) return Send(id, wire::Error(en_join, "You are already seated at a table."));
                      if (!account) return Send(id, wire::Error(en_join, "Your account could not be read. Please try again."));
                      // The chips come from the read just made, not from the login, since games
                      // may have changed them since.
                      if (account->chips < settings_.tables[std::get<0>(key)].stake) {
                          return Send(id, wire::Error(en_join, "You do not have enough chips for this table."));
                      }
                      TablePlayer player{account->id, account->public_id, account->name, account->picture, account->chips, id};
                      StopWatching(account_id, false);
                      SeatPlayer(player, key, {});
                  });
    }
    static constexpr const char* en_join = "selectTableAndJoin";

    // Seats the player at an open table with the same key, or at a new one. The table decides on
    // its own strand; when it refuses, this runs again with that table added to tried.
    void SeatPlayer(const TablePlayer& player, const TableKey& key, std::set<std::string> tried) {
        std::shared_ptr<Table> table;
        if (tried.size() < static_cast<std::size_t>(kJoinAttempts)) {
            // The list is built from the tables' own reports, which arrive with a delay, so a
            // table found here may already be full. That is why the result of Join has to be
            // checked.
            for (const std::string& candidate : joinable_[key]) {
                if (tried.count(candidate)) continue;
                if (const auto it = tables_.find(candidate); it != tables_.end()) {
                    table = it->second;
                    break;
                }
            }
        }
        if (!table) table = NewTable(key);
        const std::string table_id = table->id();
        // Booked before the join is handled. From here on other joins of this account are refused,
        // and the booking is taken back below if the table says no.
        seated_[player.account_id] = table_id;
        // The route learns of the table only below, once the join is queued ahead of anything it sends.
        table->Post([self = shared_from_this(), player, key, tried, table_id](Table& t) mutable {
            if (t.Join(player)) return;
            tried.insert(table_id);
            self->OnLobby([self, player, key, tried, table_id] {
                // Taken off the list so that the next player does not run into the same refusal.
                // The table can list itself again through Joinable.
                self->joinable_[key].erase(table_id);
                if (const auto it = self->seated_.find(player.account_id); it != self->seated_.end() && it->second == table_id) {
                    self->seated_.erase(it);
                    self->SyncAccount(player.account_id);
                }
                // Still connected as the same account: try the next table.
                const auto online = self->online_.find(player.account_id);
                // A player who has logged out or moved to another connection is not seated again,
                // as nobody would be there to play.
                if (online == self->online_.end() || online->second != player.connection) return;
                if (self->seated_.count(player.account_id)) return;
                self->SeatPlayer(player, key, tried);
            });
        });
        SyncAccount(player.account_id);
    }

    std::shared_ptr<Table> NewTable(const TableKey& key) {
        const auto& [index, joker, spades_deuce] = key;
        // The last two values, an empty code and account 0, are where CreatePrivate puts the
        // private code and the maker's account.
        TableRules rules{settings_.tables[index], joker, spades_deuce, {}, 0};
        std::string table_id = RandomHex(12);
        auto table = std::make_shared<Table>(*this, TableExecutor(), alive_, table_id, rules);
        tables_[table_id] = table;
        keys_[table_id] = key;
        // Listed at once, without waiting for the table's first report, so that the next player
        // with the same key joins here instead of opening a second table.
        joinable_[key].insert(table_id);
        return table;
    }

    void Rejoin(ConnectionId id, std::int64_t account_id, const json& data) {
        const auto seat = seated_.find(account_id);
        const auto tbid = wire::ReadText(data, "tbid", 64);
        // The table id is optional in the request. If the client names one, it must be the table
        // holding the seat, otherwise the client is asking for a game that is over.
        if (seat == seated_.end() || (tbid && *tbid != seat->second)) {
            return Send(id, wire::Error("RJT", "That table has finished."));
        }
        const auto table = tables_.find(seat->second);
        if (table == tables_.end()) return Send(id, wire::Error("RJT", "That table has finished."));
        table->second->Post([account_id, id](Table& t) { t.Rejoin(account_id, id); });
    }

    void ToTable(ConnectionId id, std::int64_t account_id, const std::string& en, const json& data) {
        const auto seat = seated_.find(account_id);
        // The end iterator stands for both cases, no seat and a seat whose table is gone, so one
        // check below covers them.
        const auto table = seat == seated_.end() ? tables_.end() : tables_.find(seat->second);
        if (table == tables_.end()) {
            if (en != "leaveTable") return Send(id, wire::Error(en, "You are not seated at a table."));
            // Leaving when already gone still takes the client back to the lobby (a watcher's search popup
            // leaves this way too, so it ends the watching).
            StopWatching(account_id, false);
            return WithStore([account_id](Store& store) { return store.FindAccount(account_id); },
                             [this, id](std::optional<Account> account) {
                                 Message own;
                                 // If the account cannot be read, the answer is still a success,
                                 // with an empty id and 0 chips, so the client can return to the
                                 // lobby.
                                 own["uid"] = account ? account->public_id : std::string();
                                 own["chips"] = account ? account->chips : 0;
                                 Send(id, wire::Success("leaveTable", std::move(own)));
                             });
        }
        table->second->Post([account_id, id, en, data](Table& t) { t.Request(account_id, id, en, data); });
    }

    // ---- Private tables and watchers ----------------------------------------------------------------

    bool LoggedInAs(ConnectionId id, std::int64_t account_id) const {
        // Used after a store read: the connection may have closed, or logged in as another
        // account, while the read was under way.
        const auto it = connections_.find(id);
        return it != connections_.end() && it->second.account_id == account_id && account_id != 0;
    }

    // Checks the wishes, reads the account, then makes the table and seats its maker. The table
    // exists only once the account has been found able to pay the stake.
    void CreatePrivate(ConnectionId id, std::int64_t account_id, const json& data) {
        const std::string en = "createPrivateTable";
        if (seated_.count(account_id)) return Send(id, wire::Error(en, "You are already seated at a table."));
        const auto stake = wire::ReadInt(data, "bv");
        const auto& wagers = settings_.private_wagers;
        if (!stake || std::find(wagers.begin(), wagers.end(), *stake) == wagers.end()) {
            return Send(id, wire::Error(en, "Choose one of the stakes offered for private tables."));
        }
        const auto rounds = wire::ReadInt(data, "totalRound");
        if (!rounds || (*rounds != 1 && *rounds != 3 && *rounds != 4 && *rounds != 5)) {
            return Send(id, wire::Error(en, "A private table plays 1, 3, 4 or 5 rounds."));
        }
        // Checked here because value() below throws when a field is present with another type; the
        // player would then get no answer. contains() must stand first, since indexing a constant
        // object needs an existing key.
        for (const char* key : {"joker_deuces", "spades_deuce"}) {
            if (data.contains(key) && !data[key].is_boolean()) {
                return Send(id, wire::Error(en, "The table's rules must be true or false."));
            }
        }
        const bool joker = data.value("joker_deuces", false);
        const bool spades_deuce = joker && data.value("spades_deuce", true);
        rules::Variant variant = rules::Variant::solo;
        // Without a game type the table plays solo. A type that is given but not understood is
        // refused rather than replaced by the default.
        if (data.contains("gameType")) {
            const auto name = wire::ReadText(data, "gameType", 16);
            const auto parsed = name ? rules::ParseVariant(*name) : std::nullopt;
            if (!parsed) return Send(id, wire::Error(en, "That game type is not known."));
            variant = *parsed;
        }
        TableEntry entry{*stake, static_cast<int>(*rounds), "Private", variant, joker, settings_.private_bag_point, false, {}};
        WithStore([account_id](Store& store) { return store.FindAccount(account_id); },
                [this, id, account_id, en, entry, joker, spades_deuce](std::optional<Account> account) {
                    if (!LoggedInAs(id, account_id)) return;
                    if (seated_.count(account_id)) return Send(id, wire::Error(en, "You are already seated at a table."));
                    if (!account) return Send(id, wire::Error(en, "Your account could not be read. Please try again."));
                    if (account->chips < entry.stake) {
                        return Send(id, wire::Error(en, "You do not have enough chips for this table."));
                    }
                    std::string code;
                    // A code another node announced is taken too: a code names one table in the whole cluster.
                    const auto taken = [this](const std::string& c) { return c.empty() || private_codes_.count(c) || cluster_.NodeOfCode(c); };
                    // An empty code counts as taken, so at least one is drawn. After eight draws
                    // without a free one the request is refused instead of looping on.
                    for (int i = 0; i < 8 && taken(code); ++i) code = NewPrivateCode();
                    if (taken(code)) {
                        spdlog::error("no private table code could be drawn");
                        return Send(id, wire::Error(en, "The private table could not be made. Please try again."));
                    }
                    TableRules rules{entry, joker, spades_deuce, code, account_id};
                    const std::string table_id = RandomHex(12);
                    auto table = std::make_shared<Table>(*this, TableExecutor(), alive_, table_id, rules);
                    // Entered in tables_ but not in keys_ or joinable_, so matchmaking does not
                    // find it. The code leads to it, and the two maps below hold both directions
                    // so that closing the table can remove the code.
                    tables_[table_id] = table;
                    private_codes_[code] = table_id;
                    private_tables_[table_id] = code;
                    cluster_.HoldCode(code, true);
                    SeatAt(*account, id, table, en);
                });
    }

    void JoinPrivate(ConnectionId id, std::int64_t account_id, const json& data) {
        const std::string en = "joinPrivateTable";
        if (seated_.count(account_id)) return Send(id, wire::Error(en, "You are already seated at a table."));
        const double now = timers_->Now();
        // Wrong guesses are counted by connection and by account. Either count can hold the player
        // back, so neither a new connection nor a change of account alone clears the way.
        const auto by_connection = codes_by_connection_.RetryAfter(static_cast<std::int64_t>(id), now);
        const auto by_account = codes_by_account_.RetryAfter(account_id, now);
        if (by_connection || by_account) {
            // The longer wait is the one that matters. It is rounded up and is at least 1: 2.2
            // seconds are shown as 3, and 0.3 as 1.
            const double wait = std::max(by_connection.value_or(0), by_account.value_or(0));
            return Send(id, wire::Error(en, "Too many wrong codes. Please wait " +
                                                std::to_string(std::max(1, static_cast<int>(std::ceil(wait)))) +
                                                " seconds and try again."));
        }
        const std::string typed = wire::ReadText(data, "code", 64).value_or("");
        // Text of nothing but blanks is refused before the lookup and does not count as a wrong
        // guess.
        if (typed.find_first_not_of(" \t\r\n") == std::string::npos) {
            return Send(id, wire::Error(en, "Type the code of the private table."));
        }
        const auto code = NormalizeCode(typed);
        // A text that cannot be a code is treated like an unknown one: it gets the same answer and
        // counts as a miss.
        const auto found = code ? private_codes_.find(*code) : private_codes_.end();
        const std::shared_ptr<Table> table = found == private_codes_.end() ? nullptr : FindTable(found->second);
        if (!table) {
            // Old entries are cleared out only when there are many accounts. The counts by
            // connection need no such step, as Close forgets them.
            if (codes_by_account_.size_hint() > 4096) codes_by_account_.Prune(now);
            codes_by_connection_.Failed(static_cast<std::int64_t>(id), now);
            codes_by_account_.Failed(account_id, now);
            // Tables live on the node that made them: the player is told where this one is. It counts as a
            // miss here all the same, so that this answer is no way around the limit on guesses.
            if (const auto node = code ? cluster_.NodeOfCode(*code) : std::nullopt) {
                return Send(id, wire::Error(en, "That private table is on server " + *node +
                                                    ". Connect to that server to join it."));
            }
            return Send(id, wire::Error(en, "That private table code is wrong or has expired."));
        }
        SeatAtTable(id, account_id, table, en);
    }

    // Reads the account, checks that it can pay the table's stake, and seats it there.
    void SeatAtTable(ConnectionId id, std::int64_t account_id, const std::shared_ptr<Table>& table, const std::string& en) {
        WithStore([account_id](Store& store) { return store.FindAccount(account_id); },
                [this, id, account_id, table, en](std::optional<Account> account) {
                    if (!LoggedInAs(id, account_id)) return;
                    if (seated_.count(account_id)) return Send(id, wire::Error(en, "You are already seated at a table."));
                    if (!account) return Send(id, wire::Error(en, "Your account could not be read. Please try again."));
                    // The table may have closed during the store read. It is still alive through
                    // the captured pointer, but the lobby no longer knows it, so nobody may be
                    // seated there.
                    if (!tables_.count(table->id())) {
                        return Send(id, wire::Error(en, "That private table code is wrong or has expired."));
                    }
                    if (account->chips < table->rules().entry.stake) {
                        return Send(id, wire::Error(en, "You do not have enough chips for this table."));
                    }
                    SeatAt(*account, id, table, en);
                });
    }

    // Books the seat and asks the table, as SeatPlayer does, but without trying another one: the
    // player wanted this table, so a refusal is the answer.
    void SeatAt(const Account& account, ConnectionId id, const std::shared_ptr<Table>& table, const std::string& en) {
        // An account either sits or watches. Watching ends before the seat is booked, also when it
        // is this same table that was watched.
        StopWatching(account.id, false);
        const TablePlayer player{account.id, account.public_id, account.name, account.picture, account.chips, id};
        const std::string table_id = table->id();
        seated_[account.id] = table_id;
        table->Post([self = shared_from_this(), player, table_id, en](Table& t) {
            if (t.Join(player)) return;
            self->OnLobby([self, player, table_id, en] {
                if (const auto it = self->seated_.find(player.account_id); it != self->seated_.end() && it->second == table_id) {
                    self->seated_.erase(it);
                    self->SyncAccount(player.account_id);
                }
                self->Send(player.connection, wire::Error(en, "That table is full or its game has already started."));
            });
        });
        // After the post, so that a bid sent directly to the table queues behind the join.
        SyncAccount(account.id);
    }

    // Runs for each table that closes, private or not. The first part withdraws the code if there
    // is one; the second ends the watching for any table.
    void ForgetPrivateTable(const std::string& table_id) {
        if (const auto it = private_tables_.find(table_id); it != private_tables_.end()) {
            cluster_.HoldCode(it->second, false);
            private_codes_.erase(it->second);
            // Erased last, because the two lines above still read the code through this iterator.
            private_tables_.erase(it);
        }
        // Collected first and synced afterwards, since SyncRoute reads watching_ while erase_if
        // would still be changing it.
        std::vector<std::int64_t> ended;
        std::erase_if(watching_, [&](const auto& entry) {
            if (entry.second.table_id != table_id) return false;
            ended.push_back(entry.first);
            return true;
        });
        for (const std::int64_t account_id : ended) SyncAccount(account_id);
    }

    // Both reads are made in one unit on the store's thread and come back to the lobby together.
    struct WatchLookup {
        std::optional<Account> self;
        std::vector<NamedAccount> named;
    };

    void WatchJoin(ConnectionId id, std::int64_t account_id, const json& data) {
        const std::string en = "watchingModeJoin";
        std::string name = wire::CleanText(wire::ReadText(data, "userName", 256).value_or(""), 64);
        const auto first = name.find_first_not_of(' ');
        // Cuts the spaces at both ends. "  ace " has its first letter at 2 and its last at 4, so
        // three characters are kept. A name of spaces only becomes empty and is refused below.
        name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(' ') - first + 1);
        if (name.empty()) return Send(id, wire::Error(en, "Type the user name of the player you want to watch."));
        if (seated_.count(account_id)) {
            return Send(id, wire::Error(en, "You are seated at a table. Leave it before watching another one."));
        }
        WithStore(
            [account_id, name](Store& store) {
                return WatchLookup{store.FindAccount(account_id), AccountsNamed(store, name, 20)};
            },
            [this, id, account_id, en, name](WatchLookup found) {
                if (!LoggedInAs(id, account_id)) return;
                if (seated_.count(account_id)) {
                    return Send(id, wire::Error(en, "You are seated at a table. Leave it before watching another one."));
                }
                if (!found.self) return Send(id, wire::Error(en, "Your account could not be read. Please try again."));
                // These record why no table was found. They are needed only for the choice of the
                // error text below.
                bool others = false, online = false, in_private = false;
                std::optional<std::string> elsewhere;   // the node of a player of that name online on another one
                std::shared_ptr<Table> table;
                // Several accounts can share a name. The search passes over the watcher, players
                // offline here, those without a table and those at private tables, and stops at
                // the first one who can be watched.
                for (const NamedAccount& a : found.named) {
                    if (a.id == account_id) continue;
                    others = true;
                    if (!online_.count(a.id)) {
                        if (!elsewhere) elsewhere = cluster_.NodeOf(a.id);
                        continue;
                    }
                    online = true;
                    const std::shared_ptr<Table> t = TableOf(a.id);
                    if (!t) continue;
                    if (t->IsPrivate()) {
                        in_private = true;
                        continue;
                    }
                    table = t;
                    break;
                }
                if (!table) {
                    // The order runs from the most exact reason to the most general. A name that
                    // belongs only to the asking player gets its own answer.
                    if (!others && !found.named.empty()) return Send(id, wire::Error(en, "You cannot watch yourself."));
                    if (!others) return Send(id, wire::Error(en, "There is no player named " + name + "."));
                    if (in_private) return Send(id, wire::Error(en, name + " is at a private table, which cannot be watched."));
                    if (online) return Send(id, wire::Error(en, name + " is not playing at a table right now."));
                    if (elsewhere) {
                        return Send(id, wire::Error(en, name + " is playing on server " + *elsewhere +
                                                            ". Players can be watched on their own server only."));
                    }
                    return Send(id, wire::Error(en, name + " is not online."));
                }
                // Ends an earlier watch first, so that an account watches one table at a time and
                // the old table stops sending to it.
                StopWatching(account_id, false);
                const std::string table_id = table->id();
                // Entered before the table has agreed, like a seat, and taken out again below when
                // Watch returns false.
                watching_[account_id] = Watching{table_id, id};
                SyncAccount(account_id);
                table->Post([self = shared_from_this(), account_id, id, table_id, en, name,
                             own = found.self->name](Table& t) {
                    if (t.Watch(account_id, id, own)) return;
                    self->OnLobby([self, account_id, id, table_id, en, name] {
                        // The player may have turned to another table before the refusal arrived,
                        // and that newer entry must stay.
                        if (const auto it = self->watching_.find(account_id); it != self->watching_.end() && it->second.table_id == table_id) {
                            self->watching_.erase(it);
                            self->SyncAccount(account_id);
                        }
                        self->Send(id, wire::Error(en, name + " is not playing at a table right now."));
                    });
                });
            });
    }

    // Ends the account's watching, if any; `tell`: the table answers its connection with "leaveRoom".
    bool StopWatching(std::int64_t account_id, bool tell) {
        const auto it = watching_.find(account_id);
        if (it == watching_.end()) return false;
        // Copied because erasing the entry ends the iterator's life, while the table id and the
        // connection are still needed.
        const Watching w = it->second;
        watching_.erase(it);
        SyncAccount(account_id);
        if (const std::shared_ptr<Table> table = FindTable(w.table_id)) {
            table->Post([account_id, w, tell](Table& t) { t.Unwatch(account_id, w.connection, tell); });
            // True means that a table was found and has been told. LeaveRoom needs this to know
            // whether the table will answer the client.
            return true;
        }
        return false;
    }

    void LeaveRoom(ConnectionId id, std::int64_t account_id) {
        const auto it = watching_.find(account_id);
        const bool here = it != watching_.end() && it->second.connection == id;
        // The table answers after the watcher's last table event; without a watched table, at once.
        if (!StopWatching(account_id, here) || !here) Send(id, wire::Success("leaveRoom", Message::object()));
    }

    void WatcherList(ConnectionId id, std::int64_t account_id) {
        // A seat comes before a watched table. An account with neither gets an empty list, not an
        // error.
        std::shared_ptr<Table> table = TableOf(account_id);
        if (!table) table = WatchedTableOf(account_id);
        if (!table) return Send(id, wire::Success("WatchingModeUserList", Message::array()));
        table->Post([id](Table& t) { t.SendWatcherList(id); });
    }

    // Asked anew for each table, so the caller can spread tables over several contexts. Without
    // such a function all tables use the lobby's own context.
    boost::asio::any_io_executor TableExecutor() { return spread_tables_ ? spread_tables_().get_executor() : io_.get_executor(); }

    boost::asio::io_context& io_;
    std::function<boost::asio::io_context&()> spread_tables_;   // set before the first connection, then only read
    Outbound& out_;
    GameSettings settings_;
    Store& store_;
    std::unique_ptr<TimerQueue> own_timers_;
    // Points to own_timers_ or to the caller's queue. It is declared after own_timers_ because its
    // initialiser reads that member.
    TimerQueue* timers_;
    // Empty unless the caller supplied one; Shuffle then uses SecureShuffle.
    Shuffler shuffle_;
    // Runs one handler at a time, which is why the lobby state below needs no lock.
    boost::asio::strand<boost::asio::io_context::executor_type> lobby_;
    // Shared with the tables, each of which gets a copy when it is made. Stop clears it once for
    // all of them.
    std::shared_ptr<std::atomic<bool>> alive_;

    // Lobby state: touched on the lobby strand only.
    std::unordered_map<ConnectionId, Connection> connections_;
    std::unordered_map<std::int64_t, ConnectionId> online_;          // account -> its logged-in connection
    std::unordered_map<std::int64_t, std::string> seated_;           // account -> table holding its seat
    std::unordered_map<std::string, std::shared_ptr<Table>> tables_;
    // Holds only tables made by matchmaking; private tables are missing here on purpose.
    std::unordered_map<std::string, TableKey> keys_;
    std::map<TableKey, std::set<std::string>> joinable_;
    std::set<std::int64_t> joining_;                                 // accounts whose join waits for the store
    std::unordered_map<std::string, Creations> creations_;           // by source address
    struct Watching {
        std::string table_id;
        // The connection the watching began on. LeaveRoom compares it with the asking one, and
        // Unwatch is told it.
        ConnectionId connection = 0;
    };
    std::unordered_map<std::int64_t, Watching> watching_;            // account -> the table it watches
    std::unordered_map<std::string, std::string> private_codes_;      // code -> private table id
    std::unordered_map<std::string, std::string> private_tables_;     // private table id -> code
    // Built from settings_, which must therefore stay declared above these two members.
    CodeAttempts codes_by_connection_{settings_.code_attempts, settings_.code_window_seconds};
    CodeAttempts codes_by_account_{settings_.code_attempts, settings_.code_window_seconds};
    // Counts the calls of ReserveCreation that got past the connection limit; it decides when the
    // old addresses are swept out.
    std::uint64_t reservations_ = 0;

    RouteMap routes_;   // any thread

    Cluster cluster_;                                   // attached before the first connection
    std::unordered_map<std::int64_t, int> claiming_;    // account -> logins waiting for its session lease

    StoreThread store_thread_;
    WorkerPool* decisions_ = nullptr;               // the hard computer player's decisions; null: on the tables' strands
    Router router_;                                 // filled before the first request, read-only after
    std::vector<std::unique_ptr<Module>> modules_;  // destroyed before the state above they may use
};

// The server for normal use: it owns a steady clock and shuffles with SecureShuffle.
GameServer::GameServer(boost::asio::io_context& io, Outbound& out, GameSettings settings, Store& store,
                       const ModuleFactory& modules)
    : impl_(std::make_shared<Impl>(io, out, std::move(settings), store, MakeSteadyTimers(), nullptr, Shuffler{})) {
    // Must come before the modules are made, so that store work they may post queues behind the
    // refund of the earlier run's pots.
    impl_->RefundPots();
    impl_->AddModules(modules);
}

// Takes the clock and the shuffle from the caller, so that time and cards can be controlled from
// outside. Only a pointer to the timers is kept, so they must outlive the server.
GameServer::GameServer(boost::asio::io_context& io, Outbound& out, GameSettings settings, Store& store,
                       TimerQueue& timers, Shuffler shuffle, const ModuleFactory& modules)
    : impl_(std::make_shared<Impl>(io, out, std::move(settings), store, nullptr, &timers, std::move(shuffle))) {
    impl_->RefundPots();
    impl_->AddModules(modules);
}

// Dropping impl_ alone would not be enough: queued callbacks hold their own references to it.
// After Stop they find alive_ cleared and return without doing anything.
GameServer::~GameServer() { impl_->Stop(); }

void GameServer::OnOpen(ConnectionId id, const std::string& remote) { impl_->Open(id, remote); }

// The frame length is not known here, so Request measures the envelope itself. Exceptions are
// logged, and one bad request does not disturb the transport's thread.
void GameServer::OnRequest(ConnectionId id, nlohmann::json envelope) {
    try {
        impl_->Request(id, std::move(envelope), std::nullopt);
    } catch (const std::exception& e) {
        spdlog::error("connection {}: request failed: {}", id, e.what());
    }
}

void GameServer::OnFramedRequest(ConnectionId id, nlohmann::json envelope, std::size_t frame_bytes) {
    try {
        impl_->Request(id, std::move(envelope), frame_bytes);
    } catch (const std::exception& e) {
        spdlog::error("connection {}: request failed: {}", id, e.what());
    }
}

void GameServer::OnClose(ConnectionId id) { impl_->Close(id); }

void GameServer::SpreadTables(std::function<boost::asio::io_context&()> next) { impl_->SpreadTables(std::move(next)); }

void GameServer::DecideOn(WorkerPool& workers) { impl_->DecideOn(workers); }
void GameServer::UseCluster(std::shared_ptr<ClusterLink> link) { impl_->UseCluster(std::move(link)); }

const GameSettings& GameServer::settings() const { return impl_->settings(); }

void GameServer::WaitForStore() { impl_->store_thread().WaitIdle(); }

// Finds the public id belonging to a session token. done is called on the store's thread, not on
// the lobby, so it must be quick and must not touch lobby state. It gets nullopt when the token or
// its account is not found.
void GameServer::FindSessionAccount(std::string token, std::function<void(std::optional<std::string>)> done) {
    impl_->store_thread().Post([token = std::move(token), done = std::move(done)](Store& store) {
        std::optional<std::string> public_id;
        if (const auto account_id = store.AccountForToken(token)) {
            if (const auto account = store.FindAccount(*account_id)) public_id = account->public_id;
        }
        done(std::move(public_id));
    });
}

}  // namespace server
