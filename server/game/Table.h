// One table: four seats, the game running on them, and every message about it.
//
// A table's state is touched only on its own strand. The lobby reaches it through Post(); timers come
// back to it through the host's TimerQueue on the same strand. Every scheduled step carries the step
// number it was scheduled for and is ignored when the table has moved on.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/strand.hpp>
#include <nlohmann/json.hpp>

#include "rules/Card.h"
#include "rules/Play.h"
#include "rules/Scoring.h"
#include "server/game/GameSettings.h"
#include "server/game/Timers.h"
#include "server/net/Hub.h"

namespace server {

class Store;
class StoreThread;
class WorkerPool;
struct GameResult;
struct PotCell;
struct BootOutcome;

// The names the computer players take at the tables.
std::span<const char* const> ComputerPlayerNames();

// What a table needs from the server around it. Every call is thread-safe.
class TableHost {
public:
    virtual ~TableHost() = default;
    virtual void Send(ConnectionId id, const nlohmann::ordered_json& message) = 0;
    // The same message to several connections; the transport may encode it once for all of them.
    virtual void SendToEach(std::span<const ConnectionId> ids, const nlohmann::ordered_json& message) {
        for (const ConnectionId id : ids) Send(id, message);
    }
    // The store, reached only through its own thread (server/store/StoreThread.h): a table never waits
    // for the disk.
    virtual StoreThread& store_thread() = 0;
    virtual TimerQueue& timers() = 0;
    // Where the searching computer player decides, off the reactor the table shares with connections;
    // null: on the table's own strand.
    virtual WorkerPool* decision_workers() { return nullptr; }
    virtual const GameSettings& settings() const = 0;
    virtual void Shuffle(std::vector<rules::Card>& deck) = 0;
    // The account no longer holds a seat here (left, replaced by the computer, or the table closed).
    virtual void SeatReleased(std::int64_t account_id, const std::string& table_id) = 0;
    virtual void Joinable(const std::string& table_id, bool joinable) = 0;   // matchmaking may send players
    virtual void TableClosed(const std::string& table_id) = 0;
    virtual void GameFinished(GameResult result) = 0;   // after the payout of every game played to its end
    // A seat came free at a table that has watchers: the lobby may offer it to them (the accounts listed).
    virtual void SeatFreed(const std::string& table_id, std::vector<std::int64_t> watchers) { (void)table_id, (void)watchers; }
    // The account no longer watches the table: it left, was seated, or the table closed.
    virtual void WatchEnded(std::int64_t account_id, const std::string& table_id) { (void)account_id, (void)table_id; }
};

struct TablePlayer {
    std::int64_t account_id = 0;
    std::string public_id;
    std::string name;
    std::string picture;
    std::int64_t chips = 0;
    ConnectionId connection = 0;
};

struct TableRules {
    TableEntry entry;
    bool joker_deuces = false;
    bool spades_deuce = false;
    std::string private_code;            // "" for a table of the matchmaking; else the code that opens it
    std::int64_t host_account_id = 0;    // the account that made the private table
};

class Table : public std::enable_shared_from_this<Table> {
public:
    enum class Stage { waiting, countdown, boot, dealing, bidding, playing, trick_done, collecting, round_over, game_over, closed };

    Table(TableHost& host, boost::asio::any_io_executor executor, std::shared_ptr<const std::atomic<bool>> alive,
          std::string id, TableRules rules);

    const std::string& id() const { return id_; }
    const TableRules& rules() const { return rules_; }   // fixed at construction: any thread
    // Runs `fn` on this table's strand, unless the server has stopped by then.
    void Post(std::function<void(Table&)> fn);

    // The calls below run on the strand only.
    bool Join(const TablePlayer& player);                        // false: no free seat, or a game is on
    void Rejoin(std::int64_t account_id, ConnectionId connection);   // answers "RJT" and sends "GT"
    void Detach(std::int64_t account_id, ConnectionId connection);   // the connection is gone or replaced
    void Request(std::int64_t account_id, ConnectionId connection, const std::string& en, const nlohmann::json& data);

    Stage stage() const { return stage_; }
    // Everyone who hears the table's events: the seated players who are connected (and, where the
    // table has them, its watchers).
    std::vector<ConnectionId> Audience() const;
    bool IsSeated(std::int64_t account_id) const { return SeatOf(account_id) >= 0; }
    bool IsWatching(std::int64_t account_id) const;   // the account watches this table without a seat
    int SeatNumberOf(std::int64_t account_id) const { return SeatOf(account_id); }   // -1: not seated here
    bool SeatTaken(int seat) const { return seat >= 0 && seat < rules::kSeats && seats_[seat].taken; }
    // A message for the whole audience, from outside the game (chat, gifts).
    void SendToAudience(const nlohmann::ordered_json& message);

    // Private tables and watchers (TableWatchers.cpp).
    bool IsPrivate() const { return !rules_.private_code.empty(); }
    // The account watches the table from `connection`: it gets "GT" with every hand hidden, then every
    // event the seats get, with other hands as "U". False when the table has closed.
    bool Watch(std::int64_t account_id, ConnectionId connection, const std::string& name);
    // Takes the watcher out; `answer`: tells its connection with "leaveRoom" after its last table event.
    void Unwatch(std::int64_t account_id, ConnectionId connection, bool answer);
    void SendWatcherList(ConnectionId to) const;        // "WatchingModeUserList" with the watchers' names
    std::vector<std::int64_t> WatcherAccounts() const;
    std::size_t WatcherCount() const { return watchers_.size(); }

private:
    struct Seat {
        bool taken = false;
        bool computer = false;              // played by the server: a computer player, or a human who left
        std::int64_t account_id = 0;        // 0 for the computer; the seat's payout goes to this account
        std::string public_id;
        std::string name;
        std::string picture;
        std::int64_t chips = 0;             // as shown to the table
        ConnectionId connection = 0;        // 0 while the player is away
        std::uint64_t away_mark = 0;        // invalidates an older reconnect-grace timer
        std::vector<rules::Card> hand;
        std::optional<int> bid;
        bool bid_auto = false;
        int tricks = 0;
        rules::Totals totals;
        std::vector<int> changes;           // what each round added to the total points
        std::optional<rules::ScoreLine> line;   // the last round's score line
    };

    void Broadcast(const nlohmann::ordered_json& message, int except_seat = -1);
    void SendTo(int seat, const nlohmann::ordered_json& message);
    void After(double seconds, std::function<void(Table&)> fn);   // runs on the strand with the current step
    // The calls of the step left behind would be ignored: they are dropped at once.
    void NextStep() {
        ++step_;
        step_timers_.Cancel();
    }

    int SeatOf(std::int64_t account_id) const;
    int TakenSeats() const;
    int HumanSeats() const;
    void FillWithComputers();
    void ScheduleComputers();
    void StartCountdown();
    void BackToWaiting();
    void StartGame();
    void StartRound();
    void StartBidding();
    void BidTurn();
    void PlaceBid(int seat, int bid, bool automatic);
    void StartPlay();
    void PlayTurn();
    void PlayCard(int seat, rules::Card card, bool automatic);
    void FinishTrick();
    void EndRound();
    void EndGame();
    void NextGame();
    void ActFor(int seat, bool automatic);   // the computer bids or plays for the seat whose turn it is
    struct Decision {
        std::uint64_t step = 0;     // the step it was asked for: a table that has moved on drops it
        int seat = 0;
        bool automatic = false;
        bool bidding = false;
        int bid = 0;
        rules::Card card{};
    };
    void Decided(const Decision& decision);   // a decision made on a worker, back on the strand
    void Leave(int seat, bool tell_leaver);
    void HandToComputer(int seat);
    void FreeSeat(int seat);
    void Close();
    void SettleForHouse();

    struct Watcher {
        std::int64_t account_id = 0;
        ConnectionId connection = 0;
        std::string name;
    };
    void SendToWatchers(const nlohmann::ordered_json& message);
    void SendDealToWatchers();              // this round's "SDC" with every hand hidden
    void DismissWatchers();                 // the table closes: "leaveRoom" to each watcher
    void DropWatcher(std::int64_t account_id);   // seated now: watching ends without an answer
    void SchedulePrivateComputers();
    bool TwoPeoplePresent() const;          // two seated humans are connected
    void RefundAbandoned();                 // a private table's open pot goes back to who paid it

    nlohmann::ordered_json SeatEntry(int seat, int viewer) const;
    nlohmann::ordered_json ScoreEntries() const;
    nlohmann::ordered_json TableRecord(int viewer) const;   // "GT" data for a viewer seat
    std::string StageName() const;
    bool GameRunning() const;
    // Runs `work(Store&)` on the store's thread and `done(Table&, result)` back on this strand.
    template <class Work, class Done>
    void WithStore(Work work, Done done);
    void TellOwnChips(ConnectionId connection, std::int64_t account_id, std::string public_id, std::int64_t fallback);
    void BootsCollected(std::uint64_t step, const BootOutcome& outcome);
    void PayOut(std::uint64_t step, std::shared_ptr<PotCell> pot, std::vector<int> winners,
                std::vector<std::int64_t> shares, int attempt);
    void ContinueAfterGame(const std::map<std::int64_t, std::int64_t>& balances);
    void OnBidRequest(int seat, ConnectionId connection, const nlohmann::json& data);
    void OnThrowRequest(int seat, ConnectionId connection, const nlohmann::json& data);
    void Refuse(ConnectionId connection, const std::string& en, const std::string& message);

    TableHost& host_;
    boost::asio::strand<boost::asio::any_io_executor> strand_;
    std::shared_ptr<const std::atomic<bool>> alive_;
    std::string id_;
    TableRules rules_;

    Stage stage_ = Stage::waiting;
    std::uint64_t step_ = 0;
    TimerGroup step_timers_;        // the calls After() scheduled in this step
    std::array<Seat, rules::kSeats> seats_;
    int game_ = 0;                  // games started at this table
    int round_ = 0;                 // the current round, 1-based; 0 before the first deal
    int dealer_ = 0;
    int turn_ = 0;
    double turn_deadline_ = 0;      // on the timer clock
    double countdown_end_ = 0;
    bool computers_scheduled_ = false;
    std::uint64_t deciding_step_ = 0;   // a worker decides for the turn of this step (0: none)
    std::vector<rules::PlayedCard> trick_;
    std::vector<rules::Card> played_;   // this round's cards played, the open trick's included
    int tricks_played_ = 0;
    bool spades_broken_ = false;
    std::minstd_rand jitter_rng_{std::random_device{}()};   // the small random part of each pause
    std::shared_ptr<PotCell> pot_id_;   // the running game's pot; its id is read on the store's thread only
    std::int64_t pot_ = 0;
    int computer_names_ = 0;
    std::vector<Watcher> watchers_;
};

}  // namespace server
