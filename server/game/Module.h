// How the server's subsystems (social, profile, economy, ...) plug into the lobby.
//
// Each subsystem is a Module in a folder of its own under server/. It registers the requests it answers
// on the Router; every row runs on the lobby strand after the session check, so `account_id` is the
// caller's own account. A module reaches the rest of the server only through Lobby, and the disk only
// through the store's thread (Lobby::store_thread()), with completions coming back on the lobby strand.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <nlohmann/json.hpp>

#include "server/game/Cluster.h"
#include "server/game/GameSettings.h"
#include "server/net/Hub.h"

namespace server {

class StoreThread;
class Store;
class Table;
struct Account;

struct RequestContext {
    ConnectionId connection = 0;
    std::int64_t account_id = 0;   // the caller, logged in and with a valid token
    const std::string& en;         // the request's event name
    const nlohmann::json& data;    // the request's data: always an object
};

class Router {
public:
    using Row = std::function<void(const RequestContext&)>;
    void On(std::string en, Row row) { rows_[std::move(en)] = std::move(row); }
    const Row* Find(const std::string& en) const {
        const auto it = rows_.find(en);
        return it == rows_.end() ? nullptr : &it->second;
    }

private:
    std::unordered_map<std::string, Row> rows_;
};

// One seat's part in a finished game.
struct GameSeatResult {
    std::int64_t account_id = 0;   // 0: a computer player
    std::string public_id;
    std::string name;
    int points = 0;                // the game's total points
    bool won = false;
    std::int64_t payout = 0;       // chips paid to the seat from the pot
};

struct GameResult {
    std::string table_id;
    std::string variant;           // "normal", "solo", ...
    bool partners = true;          // false for solo play
    std::int64_t stake = 0;        // the boot of each seat; 0 at a free table
    std::int64_t pot = 0;
    bool paid = false;             // the pot was paid out (false: it stays open for a refund)
    bool outcomes_recorded = false;   // the human seats' outcomes went to the store with the payout (SettlePot)
    std::vector<GameSeatResult> seats;   // by seat number
};

// What a module may use of the lobby. Calls run on the lobby strand unless marked otherwise.
class Lobby {
public:
    virtual ~Lobby() = default;
    virtual void Send(ConnectionId id, const nlohmann::ordered_json& message) = 0;   // any thread
    virtual std::optional<ConnectionId> ConnectionOf(std::int64_t account_id) const = 0;   // online players only
    virtual std::shared_ptr<Table> TableOf(std::int64_t account_id) const = 0;   // the table holding the seat
    virtual std::shared_ptr<Table> FindTable(const std::string& table_id) const = 0;
    virtual void Post(std::function<void()> fn) = 0;                 // runs fn on the lobby strand; any thread
    virtual boost::asio::any_io_executor Executor() = 0;             // the lobby strand, for completions
    virtual StoreThread& store_thread() = 0;                          // any thread
    virtual const GameSettings& settings() const = 0;                 // any thread
    virtual std::shared_ptr<Table> WatchedTableOf(std::int64_t account_id) const = 0;   // the table it watches, or null
    // Seats the logged-in account at that table through the lobby's own join path (chips checked against
    // the table's stake, one seat per account); a watcher stops watching. `done(error)` runs on the lobby
    // strand: an empty error when the player is seated (the table has sent "GT"), otherwise the reason.
    virtual void SeatAt(std::int64_t account_id, ConnectionId connection, const std::string& table_id,
                        std::function<void(std::string error)> done) = 0;
    // The other nodes of a cluster (server/game/Cluster.h); on a single server it is there but disabled.
    virtual Cluster& cluster() = 0;
};

class Module {
public:
    virtual ~Module() = default;
    virtual void Register(Router& router) = 0;
    // Runs on the store's thread inside the login's own unit of work, before the answer is sent: a
    // module may add fields to the login answer's data.
    virtual void ExtendLogin(Store& store, const Account& account, nlohmann::ordered_json& data) {
        (void)store, (void)account, (void)data;
    }
    virtual void OnLogin(std::int64_t account_id, ConnectionId id) { (void)account_id, (void)id; }    // after the answer
    virtual void OnLogout(std::int64_t account_id, ConnectionId id) { (void)account_id, (void)id; }   // left or replaced
    virtual void OnGameFinished(const GameResult& result) { (void)result; }
    // A seat came free at `table` (a player left before a game, or between games) while `watchers`
    // (account ids, in the order they came) watch it: where a seat offer to a watcher starts (the
    // "playingReqForWatchUser" popup; the answer comes back through Lobby::SeatAt). Private tables
    // have no watchers, so this is never called for them.
    virtual void OnSeatFreed(const std::shared_ptr<Table>& table, const std::vector<std::int64_t>& watchers) {
        (void)table, (void)watchers;
    }
};

// Builds the server's modules; the lobby outlives them.
using ModuleFactory = std::function<std::vector<std::unique_ptr<Module>>(Lobby& lobby)>;

}  // namespace server
