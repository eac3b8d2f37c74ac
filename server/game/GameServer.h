// The game server's logic: logins, matchmaking, tables, computer players and chips.
//
// The transport hands in decoded request envelopes {en, did, token, data}; every answer and event leaves
// through Outbound. Accounts, sessions and matchmaking live on one lobby strand; each table lives on its
// own strand. docs/server-protocol.md lists every message and field.
//
// On construction the server returns the boots of every pot left open by a previous run (a game cut off
// by a server stop) to the players who paid them and still held their seat; this is the first unit on
// the store's thread, ahead of any game. The lobby and the tables reach the database only through that
// thread (server/store/StoreThread.h).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rules/Card.h"
#include "server/game/GameSettings.h"
#include "server/game/Module.h"
#include "server/net/Hub.h"

namespace boost::asio {
class io_context;
}

namespace server {

class Store;
class TimerQueue;
class WorkerPool;

class GameServer : public RequestHandler {
public:
    using Shuffler = std::function<void(std::vector<rules::Card>& deck)>;

    // `modules`: the subsystems that answer requests beyond the lobby's and the table's own.
    GameServer(boost::asio::io_context& io, Outbound& out, GameSettings settings, Store& store,
               const ModuleFactory& modules = {});
    // For tests and the fuzzer: timers on a clock that moves only when told to, and optionally a chosen
    // shuffle instead of the cryptographically random one.
    GameServer(boost::asio::io_context& io, Outbound& out, GameSettings settings, Store& store, TimerQueue& timers,
               Shuffler shuffle = {}, const ModuleFactory& modules = {});
    // Destroy after the io_context has stopped running; handlers still queued then do nothing.
    ~GameServer() override;
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    void OnOpen(ConnectionId id, const std::string& remote) override;
    void OnRequest(ConnectionId id, nlohmann::json envelope) override;
    void OnFramedRequest(ConnectionId id, nlohmann::json envelope, std::size_t frame_bytes) override;
    void OnClose(ConnectionId id) override;

    // Before the first connection: new tables run on the io_context `next` gives (one reactor of a
    // pool per table, in turn) instead of the one given above. Any thread may call `next`.
    void SpreadTables(std::function<boost::asio::io_context&()> next);
    // Before the first connection: the hard computer player decides on `workers`, and its move comes
    // back to the table's strand (a table that has moved on by then drops it). Without this, or when the
    // workers' queue is full, it decides on the table's strand. Stop the workers before the io_contexts
    // are destroyed: a finished decision is posted to its table.
    void DecideOn(WorkerPool& workers);
    // Before the first connection: this server is one node of a cluster. Logins then take the account's
    // session across the nodes, and the modules reach the other nodes through Lobby::cluster().
    void UseCluster(std::shared_ptr<ClusterLink> link);

    const GameSettings& settings() const;
    // Any thread: looks up the account holding a session token on the store's thread and calls `done`
    // there with its public id (nullopt: no such session). For the HTTP routes, which have no store.
    void FindSessionAccount(std::string token, std::function<void(std::optional<std::string>)> done);
    // Blocks until the store's thread has run everything posted to it so far (tests).
    void WaitForStore();

private:
    class Impl;
    std::shared_ptr<Impl> impl_;
};

// A uniformly random permutation drawn from the operating system's cryptographic generator.
void SecureShuffle(std::vector<rules::Card>& deck);

}  // namespace server
