// An in-process game server with a manual clock, and scripted clients that play by the rules and check
// everything the server tells them against rules/.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <chrono>
#include <condition_variable>

#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "rules/Bidding.h"
#include "rules/Card.h"
#include "rules/Play.h"
#include "rules/Scoring.h"
#include "server/game/GameServer.h"
#include "server/modules/Modules.h"
#include "server/game/Timers.h"
#include "server/game/WorkerPool.h"
#include "server/store/Store.h"

namespace server::test {

using Message = nlohmann::ordered_json;
using Json = nlohmann::json;

class Harness;

// One player's client. It answers its turns with a random allowed bid and a random legal card, unless
// paused, and records every fault it can see in what the server sends.
class ScriptedClient {
public:
    ScriptedClient(Harness& harness, ConnectionId connection, std::string did, unsigned seed);

    void Receive(const Message& message);
    void Send(const std::string& en, Json data, std::optional<std::string> token = std::nullopt);
    void Login();
    void Join(std::int64_t stake, int rounds, bool joker = false);
    void Act();   // does what the last turn asked for, if it is this seat's

    ConnectionId connection;
    std::string did;
    std::string token;
    std::string id;          // the server's `_id` for this account
    std::string table_id;
    std::string tbid;        // from the last login answer
    int seat = -1;
    bool paused = false;     // received turns wait for Act()
    bool joined = false;
    std::optional<std::pair<std::int64_t, int>> join_after_login;   // stake and rounds to ask for once logged in

    rules::Variant variant = rules::Variant::normal;
    bool joker = false;
    int bag_point = 10;
    std::vector<rules::Card> hand;
    std::array<std::optional<int>, 4> bids{};
    std::array<int, 4> tricks{};
    std::vector<rules::PlayedCard> trick;
    bool spades_broken = false;
    int dealer = 0;
    int first_dealer = 0;
    int round = 0;
    int expected_turn = -1;
    std::array<rules::Totals, 4> totals{};
    std::array<std::set<rules::Suit>, 4> voids{};
    std::array<bool, 4> only_spades{};

    enum class Turn { none, bid, play };
    Turn turn = Turn::none;

    std::vector<Message> inbox;           // every message, in order
    std::vector<Message> errors;          // the error messages among them
    std::vector<std::string> faults;      // what the checks found wrong
    std::vector<Message> round_results;   // "soloroundResult" data
    std::vector<Message> winners;         // "userWinner" data
    int rounds_checked = 0;

    const Message* Last(const std::string& en) const;   // the newest success message of that name, or null
    int Count(const std::string& en) const;             // success messages of that name

private:
    void Fault(std::string what);
    void OnTable(const Message& data);
    void OnDeal(const Message& data);
    void OnThrow(const Message& data);
    void OnRoundResult(const Message& data);

    Harness& harness_;
    std::mt19937 rng_;
};

class FakeOutbound : public Outbound {
public:
    void Send(ConnectionId id, const nlohmann::ordered_json& message) override;
    void Close(ConnectionId id) override;

    // Held while a message is delivered; threaded tests read the clients under it.
    std::recursive_mutex mutex;
    std::condition_variable_any delivered;
    std::map<ConnectionId, ScriptedClient*> clients;
    std::vector<std::pair<ConnectionId, Message>> log;
    std::set<ConnectionId> closed;
};

class Harness {
public:
    enum class Clock { manual, steady };   // steady: the production constructor, timers on the real clock
    explicit Harness(GameSettings settings, const std::string& db_path = ":memory:", GameServer::Shuffler shuffle = {},
                     Clock clock = Clock::manual, ModuleFactory modules = MakeModules);
    ~Harness();

    ScriptedClient& AddClient(const std::string& did, unsigned seed = 1);
    void Reconnect(ScriptedClient& client);   // a new connection for the same client (the old one is gone)

    void Drain();                               // run everything that is ready now
    bool RunUntil(const std::function<bool()>& done, int max_timer_steps = 200000);
    std::int64_t Chips(const std::string& public_id);
    std::int64_t Chips(const ScriptedClient& c) { return Chips(c.id); }
    void ExpectLedgerBalanced();
    void Restart();   // a new server process on the same database
    // Steady clock only: runs the io_context on `threads` threads until `done` (checked under the
    // outbound's lock after every message) or the deadline.
    bool RunThreads(int threads, const std::function<bool()>& done, std::chrono::seconds deadline);

    GameSettings settings;
    std::string db_path;
    boost::asio::io_context io;
    ManualTimers timers;
    FakeOutbound out;
    std::unique_ptr<Store> store;
    std::unique_ptr<GameServer> server;
    std::vector<std::unique_ptr<ScriptedClient>> clients;
    GameServer::Shuffler shuffle;
    Clock clock;
    ModuleFactory modules;
    ConnectionId next_connection = 1;
    // Gives the server workers for the hard computer player (GameServer::DecideOn). Drain() then waits
    // for them to finish what they hold, unless `wait_for_workers` is false (a test holding a worker).
    WorkerPool& Workers(int threads, std::size_t max_queued);
    std::unique_ptr<WorkerPool> workers;
    bool wait_for_workers = true;
    // The source address of new connections; empty: a different address for every connection.
    std::string address;
    std::string AddressFor(ConnectionId id) const;
};

// Settings with one five-round table of stake 100 * (variant + 1) per variant.
GameSettings VariantSettings();

}  // namespace server::test
