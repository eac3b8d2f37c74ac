/*
 * Runs one four-seat table from the first arrival to its closing, as a state machine on the
 * table's own strand. A game passes through countdown, boots, deal, bids, tricks, scoring and
 * payout; a stage typically starts a new step with NextStep, tells the players, and arms the next
 * move with After. Store work, worker decisions and timers come back to the strand, and step_
 * tells them whether the table is still where it was when they were started. Players' chips come
 * from the store, while the chips of computer seats exist only here. Leaving, losing a connection
 * and closing can cut in at many stages, so the code after such a call has to check what is left.
 */
#include "server/game/Table.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <boost/asio/post.hpp>
#include <spdlog/spdlog.h>

#include "bots/Player.h"
#include "server/game/Module.h"
#include "rules/Bidding.h"
#include "server/game/Timers.h"
#include "server/game/Wire.h"
#include "server/game/WorkerPool.h"
#include "server/store/Store.h"
#include "server/store/StoreThread.h"
#include "server/store/TableLedger.h"

namespace server {

namespace {

using Message = nlohmann::ordered_json;
using rules::kSeats;

constexpr const char* const kComputerNames[] = {"Ava", "Leo", "Mia", "Noah", "Zoe", "Ivan", "Lena", "Omar", "Ruth", "Theo", "Ines", "Kai"};
constexpr int kComputerPictures = 8;   // "robot1" .. "robot8"
constexpr const char* kHiddenCard = "U";

// A hidden hand keeps its length: each card goes out as kHiddenCard, so other viewers learn how
// many cards are left but not which.
Message HandNames(const std::vector<rules::Card>& hand, bool visible) {
    Message cards = Message::array();
    for (const rules::Card& card : hand) cards.push_back(visible ? rules::CardName(card) : std::string(kHiddenCard));
    return cards;
}

int CeilSeconds(double seconds) { return std::max(0, static_cast<int>(std::ceil(seconds - 1e-9))); }

}  // namespace

std::span<const char* const> ComputerPlayerNames() { return kComputerNames; }

// host_ is a plain reference, while alive_ is shared. Callbacks that return to the strand read
// *alive_ before they use the table or its host, and do nothing once it is false.
Table::Table(TableHost& host, boost::asio::any_io_executor executor, std::shared_ptr<const std::atomic<bool>> alive,
             std::string id, TableRules rules)
    : host_(host), strand_(boost::asio::make_strand(executor)), alive_(std::move(alive)), id_(std::move(id)),
      rules_(std::move(rules)) {}

// Brings a call from another thread, such as a decision worker, onto the strand. The captured
// shared pointer keeps the table in existence until fn has run, so the table must be owned by a
// shared_ptr. An exception is logged here and does not reach the executor.
void Table::Post(std::function<void(Table&)> fn) {
    boost::asio::post(strand_, [self = shared_from_this(), fn = std::move(fn)] {
        if (!*self->alive_) return;
        try {
            fn(*self);
        } catch (const std::exception& e) {
            spdlog::error("table {}: {}", self->id_, e.what());
        }
    });
}

// Arms fn for the current step only. A bid or card that comes in time starts a new step, and the
// old time-out then finds another number and does nothing. The number is read on entry, so a stage
// calls NextStep first and After second; the other way round its own timer would be dropped.
void Table::After(double seconds, std::function<void(Table&)> fn) {
    const std::uint64_t step = step_;
    // A pause a little longer by chance keeps tables that started together from firing in step.
    if (const double jitter = host_.settings().timer_jitter_seconds; jitter > 0 && seconds > 0) {
        // The pause can only grow: with a jitter of 0.5, ten seconds become 10 to 10.5. A turn's
        // time-out therefore does not come before the deadline the players were told. A pause of
        // zero stays zero.
        seconds += std::uniform_real_distribution<double>(0.0, jitter)(jitter_rng_);
    }
    host_.timers().AfterInGroup(strand_, seconds, [self = shared_from_this(), step, fn = std::move(fn)] {
        if (!*self->alive_ || self->step_ != step) return;
        try {
            fn(*self);
        } catch (const std::exception& e) {
            spdlog::error("table {}: {}", self->id_, e.what());
        }
    }, step_timers_);
}

// Empty seats, computers and players without a connection are passed over silently, so callers can
// address a seat without checking who holds it.
void Table::SendTo(int seat, const Message& message) {
    if (seat < 0 || seat >= kSeats) return;
    const Seat& s = seats_[seat];
    if (s.taken && !s.computer && s.connection != 0) host_.Send(s.connection, message);
}

// `except_seat` leaves out the seat that gets a message of its own or has just been vacated; with
// a number that matches no seat, everybody hears it. Without watchers the receivers fit in a fixed
// array, which spares the common case an allocation.
void Table::Broadcast(const Message& message, int except_seat) {
    std::array<ConnectionId, kSeats> to{};
    std::size_t count = 0;
    for (int seat = 0; seat < kSeats; ++seat) {
        const Seat& s = seats_[seat];
        if (seat != except_seat && s.taken && !s.computer && s.connection != 0) to[count++] = s.connection;
    }
    // Watchers hold no seat, so they receive the message whatever `except_seat` is.
    if (!watchers_.empty()) {
        std::vector<ConnectionId> all(to.begin(), to.begin() + static_cast<std::ptrdiff_t>(count));
        for (const Watcher& w : watchers_) all.push_back(w.connection);
        return host_.SendToEach(all, message);
    }
    if (count == 1) return host_.Send(to[0], message);
    if (count > 1) host_.SendToEach(std::span<const ConnectionId>(to.data(), count), message);
}

std::vector<ConnectionId> Table::Audience() const {
    std::vector<ConnectionId> to;
    for (const Seat& s : seats_) {
        if (s.taken && !s.computer && s.connection != 0) to.push_back(s.connection);
    }
    for (const Watcher& w : watchers_) to.push_back(w.connection);
    return to;
}

void Table::SendToAudience(const Message& message) {
    const std::vector<ConnectionId> to = Audience();
    if (!to.empty()) host_.SendToEach(to, message);
}

void Table::Refuse(ConnectionId connection, const std::string& en, const std::string& message) {
    host_.Send(connection, wire::Error(en, message));
}

int Table::SeatOf(std::int64_t account_id) const {
    // Computer seats carry account 0, so 0 must not count as a player to search for.
    if (account_id <= 0) return -1;
    for (int seat = 0; seat < kSeats; ++seat) {
        if (seats_[seat].taken && !seats_[seat].computer && seats_[seat].account_id == account_id) return seat;
    }
    return -1;
}

int Table::TakenSeats() const {
    return static_cast<int>(std::count_if(seats_.begin(), seats_.end(), [](const Seat& s) { return s.taken; }));
}

int Table::HumanSeats() const {
    return static_cast<int>(
        std::count_if(seats_.begin(), seats_.end(), [](const Seat& s) { return s.taken && !s.computer; }));
}

// True from the boots to the last scorecard, the span in which a leaver's seat must be played on
// by the computer. game_over is not part of it: the hands are finished and the pot has been handed
// to the payout, so a leaver's seat is simply freed.
bool Table::GameRunning() const {
    switch (stage_) {
        case Stage::boot:
        case Stage::dealing:
        case Stage::bidding:
        case Stage::playing:
        case Stage::trick_done:
        case Stage::collecting:
        case Stage::round_over:
            return true;
        default:
            return false;
    }
}

// `work` runs on the store's thread and must carry what it needs by value; `done` gets its result
// on the strand. The table goes on in the meantime, and unlike After this does not compare the
// step, so a `done` that depends on the stage has to capture step_ and check it.
template <class Work, class Done>
void Table::WithStore(Work work, Done done) {
    host_.store_thread().Post(std::move(work), strand_, [self = shared_from_this(), done = std::move(done)](auto... result) mutable {
        if (!*self->alive_) return;
        try {
            done(*self, std::move(result)...);
        } catch (const std::exception& e) {
            spdlog::error("table {}: {}", self->id_, e.what());
        }
    });
}

// The "leaveTable" answer to the leaver, with the balance as the store holds it.
void Table::TellOwnChips(ConnectionId connection, std::int64_t account_id, std::string public_id, std::int64_t fallback) {
    if (connection == 0) return;
    // The seat may be empty or belong to somebody else when the answer arrives, so the connection,
    // id and fallback balance travel with the request. The fallback values are used only when the
    // store finds no account.
    WithStore([account_id](Store& store) { return store.FindAccount(account_id); },
              [connection, public_id = std::move(public_id), fallback](Table& t, std::optional<Account> account) {
                  Message own;
                  own["uid"] = account ? account->public_id : public_id;
                  own["chips"] = account ? account->chips : fallback;
                  t.host_.Send(connection, wire::Success("leaveTable", std::move(own)));
              });
}

// ---- Seating ----------------------------------------------------------------------------------------

bool Table::Join(const TablePlayer& player) {
    // Seats are filled only while waiting. From the countdown on, the seat list is fixed for the
    // coming game, and an account that already has a seat here does not get a second one.
    if (stage_ != Stage::waiting || SeatOf(player.account_id) >= 0) return false;
    int seat = -1;
    for (int s = 0; s < kSeats && seat < 0; ++s) {
        if (!seats_[s].taken) seat = s;
    }
    if (seat < 0) return false;
    // Done before the seat is filled, because an account that was both watcher and player would
    // get each broadcast twice.
    DropWatcher(player.account_id);
    Seat& s = seats_[seat];
    s = Seat{};
    s.taken = true;
    s.account_id = player.account_id;
    s.public_id = player.public_id;
    s.name = player.name;
    s.picture = player.picture;
    s.chips = player.chips;
    s.connection = player.connection;
    // The newcomer gets the whole table with this seat as the viewer; the others already have the
    // table and need only the new seat's entry.
    SendTo(seat, wire::Success("GT", TableRecord(seat)));
    Broadcast(wire::Success("JT", SeatEntry(seat, -1)), seat);
    if (TakenSeats() == kSeats) {
        StartCountdown();
    } else {
        ScheduleComputers();
    }
    return true;
}

void Table::ScheduleComputers() {
    if (IsPrivate()) return SchedulePrivateComputers();
    // The wait counts from the first arrival: a second player finds the flag set and does not
    // start it again. Join leaves the step alone while seats are open, so the timer stays valid
    // through further arrivals. StartCountdown and BackToWaiting clear the flag because their new
    // step makes the old timer void.
    if (computers_scheduled_ || HumanSeats() == 0) return;
    computers_scheduled_ = true;
    After(host_.settings().bot_wait_seconds, [](Table& t) {
        t.computers_scheduled_ = false;
        t.FillWithComputers();
    });
}

void Table::FillWithComputers() {
    if (stage_ != Stage::waiting) return;
    if (HumanSeats() == 0) return Close();
    if (IsPrivate() && !TwoPeoplePresent()) return;   // a private table is for people: never one alone with computers
    const GameSettings& settings = host_.settings();
    for (int seat = 0; seat < kSeats; ++seat) {
        Seat& s = seats_[seat];
        if (s.taken) continue;
        // The counter runs on for the table's whole life, so a computer that replaces an earlier
        // one gets a new public id. Names and pictures wrap round: n = 13 gives "Leo" (13 % 12 =
        // 1) and "robot6" (1 + 13 % 8).
        const int n = computer_names_++;
        s = Seat{};
        s.taken = true;
        s.computer = true;
        s.public_id = "robot-" + id_ + "-" + std::to_string(n);
        s.name = kComputerNames[n % std::size(kComputerNames)];
        s.picture = "robot" + std::to_string(1 + n % kComputerPictures);
        // At least twenty boots, so that a high stake does not show a computer that could not pay
        // it: with a stake of 5000 it has 100000 or more.
        s.chips = std::max(settings.robot_chips, rules_.entry.stake * 20);
        Broadcast(wire::Success("JT", SeatEntry(seat, -1)), seat);
    }
    StartCountdown();
}

void Table::StartCountdown() {
    NextStep();
    computers_scheduled_ = false;
    stage_ = Stage::countdown;
    // Join refuses outside the waiting stage, so the host must stop offering this table as soon as
    // the countdown begins.
    host_.Joinable(id_, false);
    const double seconds = host_.settings().round_timer_seconds;
    countdown_end_ = host_.timers().Now() + seconds;
    Message data;
    data["rts"] = CeilSeconds(seconds);
    // game_ is raised only in StartGame, so the countdown adds one to announce the id that the
    // coming game will have.
    data["qid"] = id_ + "-" + std::to_string(game_ + 1);
    Broadcast(wire::Success("RTS", std::move(data)));
    After(seconds, [](Table& t) { t.StartGame(); });
}

void Table::BackToWaiting() {
    NextStep();
    stage_ = Stage::waiting;
    round_ = 0;
    computers_scheduled_ = false;
    // Close comes before anything is offered again: a table without people is not kept open for
    // computers. If all four seats are still taken, the countdown starts at once and takes back
    // the Joinable call in between.
    if (HumanSeats() == 0) return Close();
    host_.Joinable(id_, TakenSeats() < kSeats);
    if (TakenSeats() == kSeats) return StartCountdown();
    ScheduleComputers();
}

// ---- A game -----------------------------------------------------------------------------------------

void Table::StartGame() {
    NextStep();
    stage_ = Stage::boot;
    ++game_;
    round_ = 0;
    // The first game starts with seat 0 as dealer, later ones with the seat after the last dealer.
    // StartRound moves the deal on from the second round, so the first round keeps the dealer
    // chosen here.
    dealer_ = game_ == 1 ? 0 : rules::NextSeat(dealer_);
    for (Seat& s : seats_) {
        s.totals = {};
        s.changes.clear();
        s.line.reset();
        s.hand.clear();
        s.bid.reset();
        s.tricks = 0;
    }
    pot_id_.reset();
    pot_ = 0;
    const std::int64_t stake = rules_.entry.stake;
    const std::string qid = id_ + "-" + std::to_string(game_);
    if (stake <= 0) {
        // A free table goes through BootsCollected too, at once and with an empty outcome, so that
        // both kinds of table announce the boots and reach the deal by one path.
        BootOutcome none;
        return BootsCollected(step_, none);
    }
    // The boots are taken on the store's thread; the deal waits for them, the rest of the server does not.
    std::array<std::int64_t, kTableSeats> accounts{};
    for (int seat = 0; seat < kSeats; ++seat) accounts[seat] = seats_[seat].computer ? 0 : seats_[seat].account_id;
    // The cell is shared by the table and its store jobs. The pot's id is not known yet when the
    // job is queued; the jobs that later record a forfeit, settle or pay out are given the same
    // cell and look into it on the store's thread. Here the pointer only shows whether the table
    // still has a pot to settle.
    auto cell = std::make_shared<PotCell>();
    pot_id_ = cell;
    const std::uint64_t step = step_;
    WithStore([cell, table_id = id_, qid, stake, accounts](Store& store) {
                  return CollectBoots(store, *cell, table_id, qid, stake, accounts);
              },
              [step](Table& t, BootOutcome outcome) { t.BootsCollected(step, outcome); });
}

void Table::BootsCollected(std::uint64_t step, const BootOutcome& outcome) {
    if (step_ != step || stage_ != Stage::boot) return;   // closed meanwhile: the pot went to the house
    const std::int64_t stake = rules_.entry.stake;
    // The game is still played when no pot could be opened. With pot_id_ empty and pot_ at 0, the
    // payout later pays nothing and just reads the balances.
    if (stake > 0 && !outcome.pot_opened) {
        spdlog::error("table {}: no pot for game {}, playing it without chips: {}", id_, game_, outcome.error);
        pot_id_.reset();
    }
    if (outcome.pot_opened) {
        for (int seat = 0; seat < kSeats; ++seat) {
            Seat& s = seats_[seat];
            if (s.computer) {
                // A computer's chips are a number for display, not an account, so its boot is
                // taken off here and stops at zero.
                s.chips = std::max<std::int64_t>(0, s.chips - stake);
                continue;
            }
            if (outcome.results[seat] == BootResult::collected) {
                // The store's figure replaces the seat's own: the player may have won or spent
                // chips elsewhere since sitting down.
                s.chips = outcome.balances[seat];
                Message uc;
                uc["chips"] = s.chips;
                SendTo(seat, wire::Success("UC", std::move(uc)));
                continue;
            }
            if (outcome.results[seat] == BootResult::failed) spdlog::error("table {}: boot of seat {} failed", id_, seat);
            // A player who cannot pay leaves before the deal; the computer plays the seat on the house.
            Message own;
            // Sent before HandToComputer, which clears the seat's connection and replaces its
            // public id; afterwards the leaver could no longer be reached through the seat.
            own["uid"] = s.public_id;
            own["chips"] = outcome.balances[seat];
            SendTo(seat, wire::Success("leaveTable", std::move(own)));
            HandToComputer(seat);
            // If that was the last person, HandToComputer has closed the table and emptied the
            // seats, and neither the pot nor the deal may go on.
            if (stage_ == Stage::closed) return;
            seats_[seat].chips = 0;
        }
        pot_ = outcome.pot;
    }
    Message data;
    data["qid"] = id_ + "-" + std::to_string(game_);
    data["cd"] = dealer_;
    data["bv"] = stake;
    data["s"] = Message::array({0, 1, 2, 3});
    data["pv"] = pot_;
    Broadcast(wire::Success("CBV", std::move(data)));
    After(host_.settings().boot_seconds, [](Table& t) { t.StartRound(); });
}

void Table::StartRound() {
    NextStep();
    ++round_;
    if (round_ > 1) dealer_ = rules::NextSeat(dealer_);
    std::vector<rules::Card> deck = rules::Deck(rules_.joker_deuces);
    host_.Shuffle(deck);
    for (int seat = 0; seat < kSeats; ++seat) {
        Seat& s = seats_[seat];
        // Each seat takes one unbroken slice of the shuffled deck. With hands of 13 cards, seat 2
        // gets positions 26 to 38. The deck must hold at least four full hands.
        s.hand.assign(deck.begin() + seat * rules::kHandSize, deck.begin() + (seat + 1) * rules::kHandSize);
        rules::SortHand(s.hand);
        s.bid.reset();
        s.bid_auto = false;
        s.tricks = 0;
    }
    trick_.clear();
    played_.clear();
    tricks_played_ = 0;
    spades_broken_ = false;
    stage_ = Stage::dealing;
    // One message per seat instead of a broadcast, because each player may see only their own
    // cards; the other three hands go out hidden.
    for (int viewer = 0; viewer < kSeats; ++viewer) {
        Message hands = Message::array();
        for (int seat = 0; seat < kSeats; ++seat) {
            Message entry;
            entry["si"] = seat;
            entry["cards"] = HandNames(seats_[seat].hand, seat == viewer);
            hands.push_back(std::move(entry));
        }
        Message data;
        data["round"] = round_;
        data["s"] = std::move(hands);
        SendTo(viewer, wire::Success("SDC", std::move(data)));
    }
    SendDealToWatchers();
    After(host_.settings().deal_seconds, [](Table& t) { t.StartBidding(); });
}

void Table::StartBidding() {
    // A mirror table has no bidding turns: the bids follow from the hands, go out together in one
    // message, and play starts straight away. OnBidRequest refuses bids at such a table for the
    // same reason.
    if (rules_.entry.variant == rules::Variant::mirror) {
        Message bids = Message::array();
        for (int seat = 0; seat < kSeats; ++seat) {
            seats_[seat].bid = rules::MirrorBid(seats_[seat].hand);
            Message entry;
            entry["si"] = seat;
            entry["bid"] = *seats_[seat].bid;
            bids.push_back(std::move(entry));
        }
        Message data;
        data["mirrorBid"] = std::move(bids);
        Broadcast(wire::Success("mirrorBid", std::move(data)));
        return StartPlay();
    }
    turn_ = rules::NextSeat(dealer_);
    BidTurn();
}

// Opens one seat's turn to bid. A computer seat gets two timers in the same step, the thinking
// pause and the time-out that every seat has. Whichever acts first starts a new step and so voids
// the other.
void Table::BidTurn() {
    NextStep();
    stage_ = Stage::bidding;
    const double seconds = host_.settings().bid_seconds;
    turn_deadline_ = host_.timers().Now() + seconds;
    Message data;
    data["nt"] = turn_;
    data["timer"] = seconds;
    Broadcast(wire::Success("BTS", std::move(data)));
    const int seat = turn_;
    if (seats_[seat].computer) After(host_.settings().bot_think_seconds, [seat](Table& t) { t.ActFor(seat, false); });
    After(seconds, [seat](Table& t) { t.ActFor(seat, true); });
}

// Takes a bid from a player's request, a computer or the time-out. It does not check the bid:
// requests are checked in OnBidRequest, and the others come from ChooseBid.
void Table::PlaceBid(int seat, int bid, bool automatic) {
    Seat& s = seats_[seat];
    s.bid = bid;
    s.bid_auto = automatic;
    Message data;
    data["si"] = seat;
    data["bid"] = bid;
    if (automatic) data["auto"] = 1;
    Broadcast(wire::Success("selectedBid", std::move(data)));
    // StartRound cleared all four bids, so four values mean that the bidding has gone once round
    // the table.
    const bool all = std::all_of(seats_.begin(), seats_.end(), [](const Seat& x) { return x.bid.has_value(); });
    if (all) return StartPlay();
    turn_ = rules::NextSeat(turn_);
    BidTurn();
}

void Table::StartPlay() {
    // The seat after the dealer leads the first trick, the same seat that opened the bidding.
    // ActFor relies on this when it rebuilds who played which card.
    turn_ = rules::NextSeat(dealer_);
    PlayTurn();
}

// Opens a turn to play, for the first lead, for the next seat within a trick and for the winner of
// the last one. turn_ must be set beforehand. The timers work as in BidTurn.
void Table::PlayTurn() {
    NextStep();
    stage_ = Stage::playing;
    const double seconds = host_.settings().turn_seconds;
    turn_deadline_ = host_.timers().Now() + seconds;
    Message data;
    data["nt"] = turn_;
    data["turnTime"] = seconds;
    Broadcast(wire::Success("UTS", std::move(data)));
    const int seat = turn_;
    if (seats_[seat].computer) After(host_.settings().bot_think_seconds, [seat](Table& t) { t.ActFor(seat, false); });
    After(seconds, [seat](Table& t) { t.ActFor(seat, true); });
}

// Bids or plays for a seat, either as its computer player or, with `automatic` set, because the
// time ran out. The same call serves both stages; which one applies is read from stage_ and from
// whether the seat has bid.
void Table::ActFor(int seat, bool automatic) {
    if (seat != turn_) return;
    // A worker is deciding this turn already (the thinking pause asked, and now the turn's time is up):
    // its answer is the one the table takes, as if it had come at once.
    if (deciding_step_ != 0 && deciding_step_ == step_) return;
    Seat& s = seats_[seat];
    const bool bidding = stage_ == Stage::bidding && !s.bid;
    if (!bidding && !(stage_ == Stage::playing && !s.hand.empty())) return;
    // The seat's own hand and what the table has shown everybody; the level's budget bounds the time spent
    // deciding.
    auto shared_view = std::make_shared<bots::SeatView>();
    bots::SeatView& view = *shared_view;
    view.variant = rules_.entry.variant;
    view.joker_deuces = rules_.joker_deuces;
    view.bag_point = rules_.entry.bag_point;
    view.round = round_;
    view.rounds = rules_.entry.rounds;
    view.seat = seat;
    view.hand = s.hand;
    for (int i = 0; i < kSeats; ++i) {
        view.bids[i] = seats_[i].bid;
        view.tricks[i] = seats_[i].tricks;
        view.totals[i] = seats_[i].totals;
    }
    // played_ keeps the cards without their seats, so WithSeats works them out from the round's
    // first leader.
    view.history = bots::WithSeats(rules::NextSeat(dealer_), played_);
    // The open trick is passed on separately, so its cards are cut from the end of the history.
    // After 9 cards with 1 on the table, the history keeps 8 and the trick 1. The min keeps the
    // unsigned subtraction from going below zero.
    view.history.resize(view.history.size() - std::min(view.history.size(), trick_.size()));
    view.trick = trick_;
    view.spades_broken = spades_broken_;
    const bots::Level level = host_.settings().BotLevel(rules_.entry);
    // The random choices depend on the table, the step and the seat alone, so the same position at
    // the same step draws the same numbers, whether a worker or the strand decides.
    const std::uint64_t seed =
        std::hash<std::string>{}(id_) ^ (step_ * 0x9E3779B97F4A7C15ULL) ^ static_cast<std::uint64_t>(seat);
    // The searching level takes milliseconds (up to its time cap): a worker decides, and the strand, with
    // the connections that share its reactor, goes on. The rules of thumb decide here, in microseconds.
    WorkerPool* workers = level.policy == bots::Policy::hard ? host_.decision_workers() : nullptr;
    if (workers) {
        Decision asked;
        asked.step = step_;
        asked.seat = seat;
        asked.automatic = automatic;
        asked.bidding = bidding;
        // A weak pointer, so that a decision waiting in the queue does not keep a finished table
        // in existence. The worker decides from the view and the values captured with it, and
        // returns to the strand through Post.
        std::weak_ptr<Table> weak = weak_from_this();
        const bool queued = workers->TryPost([weak, shared_view, level, seed, asked]() mutable {
            if (weak.expired()) return;   // the table is gone: nobody waits for the answer
            bots::Rng rng(seed);
            if (asked.bidding) {
                asked.bid = bots::ChooseBid(*shared_view, level, rng);
            } else {
                asked.card = bots::ChooseCard(*shared_view, level, rng);
            }
            if (const std::shared_ptr<Table> table = weak.lock()) {
                table->Post([asked](Table& t) { t.Decided(asked); });
            }
        });
        if (queued) {
            // Marks this step as asked, so that the time-out, or a seat handed over in mid-turn,
            // does not start a second decision. No reset is needed when the turn ends another way:
            // the next step has another number.
            deciding_step_ = step_;
            return;
        }
        // Every worker is busy and the queue is full: this one is decided here rather than late.
    }
    bots::Rng rng(seed);
    if (bidding) return PlaceBid(seat, bots::ChooseBid(view, level, rng), automatic);
    return PlayCard(seat, bots::ChooseCard(view, level, rng), automatic);
}

// Takes a worker's answer back on the strand. Time has passed since the question, so step, seat,
// stage and hand are all checked again before the bid or card counts.
void Table::Decided(const Decision& decision) {
    // The table has moved on (the turn was played, the hand ended, the table closed): the answer is late.
    if (decision.step != step_ || decision.step != deciding_step_) return;
    deciding_step_ = 0;
    const int seat = decision.seat;
    if (seat != turn_ || seat < 0 || seat >= kSeats || !seats_[seat].taken) return;
    Seat& s = seats_[seat];
    // A human holds the seat now: only the turn's time-out acts for a human.
    if (!decision.automatic && !s.computer) return;
    if (decision.bidding) {
        if (stage_ != Stage::bidding || s.bid) return;
        return PlaceBid(seat, decision.bid, decision.automatic);
    }
    if (stage_ != Stage::playing || std::find(s.hand.begin(), s.hand.end(), decision.card) == s.hand.end()) return;
    PlayCard(seat, decision.card, decision.automatic);
}

// Lays a card that has already been judged: OnThrowRequest checks a player's choice, and ActFor
// and Decided pass on what ChooseCard picked. The card goes into both trick_, which is emptied
// after four cards, and played_, which lasts the round.
void Table::PlayCard(int seat, rules::Card card, bool automatic) {
    Seat& s = seats_[seat];
    s.hand.erase(std::remove(s.hand.begin(), s.hand.end(), card), s.hand.end());
    trick_.push_back({seat, card});
    played_.push_back(card);
    // Any spade breaks the suit, whether it was led or thrown on another suit, and it stays broken
    // until StartRound.
    if (card.suit == rules::kSpades) spades_broken_ = true;
    Message data;
    data["si"] = seat;
    data["card"] = rules::CardName(card);
    data["auto"] = automatic ? 1 : 0;
    Broadcast(wire::Success("throwCard", std::move(data)));
    // The fourth card ends the turn without naming a next player. The new step voids the last
    // turn's time-out, and trick_ stays filled through the pause so that everybody can see the
    // whole trick.
    if (static_cast<int>(trick_.size()) == kSeats) {
        NextStep();
        stage_ = Stage::trick_done;
        After(host_.settings().trick_pause_seconds, [](Table& t) { t.FinishTrick(); });
        return;
    }
    turn_ = rules::NextSeat(turn_);
    PlayTurn();
}

void Table::FinishTrick() {
    NextStep();
    const int winner = rules::TrickWinner(trick_);
    ++seats_[winner].tricks;
    ++tricks_played_;
    Message data;
    data["si"] = winner;
    data["handWon"] = seats_[winner].tricks;
    Broadcast(wire::Success("handWon", std::move(data)));
    // Cleared only after TrickWinner has read it. An empty trick_ is also what tells the next play
    // that it is a lead.
    trick_.clear();
    turn_ = winner;
    stage_ = Stage::collecting;
    // The collecting pause is the same either way; after the last card of the hand it leads to the
    // scoring and not to another turn.
    if (tricks_played_ == rules::kHandSize) {
        After(host_.settings().trick_collect_seconds, [](Table& t) { t.EndRound(); });
    } else {
        After(host_.settings().trick_collect_seconds, [](Table& t) { t.PlayTurn(); });
    }
}

void Table::EndRound() {
    NextStep();
    stage_ = Stage::round_over;
    rules::RoundInput input;
    input.variant = rules_.entry.variant;
    input.bag_point = rules_.entry.bag_point;
    for (int seat = 0; seat < kSeats; ++seat) {
        input.bids[seat] = seats_[seat].bid.value_or(0);
        input.tricks[seat] = seats_[seat].tricks;
        // Points and bags from earlier rounds go in as well, because the score line holds running
        // totals, which replace the seat's totals below.
        input.before[seat] = seats_[seat].totals;
    }
    const auto lines = rules::ScoreRound(input);
    for (int seat = 0; seat < kSeats; ++seat) {
        Seat& s = seats_[seat];
        // The line stays with the seat until the next round or game overwrites or clears it, so
        // that a player who rejoins can still be shown the last round's details.
        s.line = lines[seat];
        s.totals = {lines[seat].total_points, lines[seat].total_bags};
        s.changes.push_back(lines[seat].Change());
    }
    const bool last = round_ >= rules_.entry.rounds;
    Message data;
    data["userPoint"] = ScoreEntries();
    data["winner"] = last;
    data["SCORECARD_TIMER"] = host_.settings().scorecard_seconds;
    data["round"] = round_;
    Broadcast(wire::Success("soloroundResult", std::move(data)));
    After(host_.settings().scorecard_seconds, [last](Table& t) {
        if (last) {
            t.EndGame();
        } else {
            t.StartRound();
        }
    });
}

void Table::EndGame() {
    NextStep();
    stage_ = Stage::game_over;
    std::array<int, kSeats> totals{};
    for (int seat = 0; seat < kSeats; ++seat) totals[seat] = seats_[seat].totals.points;
    const std::vector<int> winners = rules::GameWinners(totals);
    // The shares are indexed by seat, as PayOut expects. At a free table, or when no pot was
    // opened, pot_ is 0 and there is nothing to share.
    const auto shares = rules::SplitPot(pot_, winners);
    // The pot now belongs to the payout: a table closing meanwhile does not settle it for the house.
    std::shared_ptr<PotCell> pot = std::move(pot_id_);
    pot_id_.reset();
    PayOut(step_, std::move(pot), winners, std::vector<std::int64_t>(shares.begin(), shares.end()), 0);
}

// The winners hear of their chips only once the payout has committed. A database that fails is tried
// again (the table waits; a busy one is retried by the store's thread itself) until the server stops,
// which leaves the pot open for the refund at the next start.
void Table::PayOut(std::uint64_t step, std::shared_ptr<PotCell> pot, std::vector<int> winners,
                   std::vector<std::int64_t> shares, int attempt) {
    std::vector<PotShare> payouts;
    std::vector<std::int64_t> accounts;
    for (int seat = 0; seat < kSeats; ++seat) {
        const Seat& s = seats_[seat];
        // Account 0 stands for the house: a computer's share, including that of a seat whose
        // player left in mid-game, goes to no player.
        if (shares[seat] > 0) payouts.push_back({s.computer ? 0 : s.account_id, shares[seat]});
        if (s.taken && !s.computer) accounts.push_back(s.account_id);
    }
    // The players' statistics are written in the payout's own transaction.
    std::vector<SeatOutcome> outcomes;
    // Human seats are counted even when the player is offline at this moment, as long as the seat
    // has not been handed to the computer.
    for (int seat = 0; seat < kSeats; ++seat) {
        const Seat& s = seats_[seat];
        if (s.computer || s.account_id == 0) continue;
        const bool won = std::find(winners.begin(), winners.end(), seat) != winners.end();
        outcomes.push_back({s.account_id, rules::IsPartnership(rules_.entry.variant), won});
    }
    const std::string reason = "payout " + id_ + "-" + std::to_string(game_);
    // The job copies all its data: it runs on another thread while the table may change, and the
    // same winners and shares are needed again if it has to be repeated.
    auto work = [pot, payouts, reason, accounts, outcomes](Store& store) {
        // Without a pot nothing is paid, but the balances are still read, so that the winners'
        // message shows current chips.
        if (!pot) {
            PayoutOutcome none;
            none.balances = Balances(store, accounts);
            return none;
        }
        return server::PayOut(store, *pot, payouts, reason, accounts, outcomes);
    };
    WithStore(std::move(work), [step, pot, winners, shares, attempt](Table& t, PayoutOutcome outcome) {
        if (pot && !outcome.paid && outcome.retry) {
            // Attempts 0, 10, 20 and so on are logged, about one line for every ten seconds of
            // waiting.
            if (attempt % 10 == 0) {
                spdlog::error("table {}: payout failed ({}); trying again", t.id_, outcome.error);
            }
            // The timer service is used directly and not After: a payout belongs to the finished
            // game and must go on even if the table takes another step or closes meanwhile.
            t.host_.timers().After(t.strand_, 1.0, [self = t.shared_from_this(), step, pot, winners, shares, attempt] {
                if (*self->alive_) self->PayOut(step, pot, winners, shares, attempt + 1);
            });
            return;
        }
        const bool paid = !pot || outcome.paid;
        if (!paid) spdlog::error("table {}: payout failed, the pot stays open for a refund: {}", t.id_, outcome.error);
        // A table that has moved on may have emptied its seats or filled them with other players,
        // so the winners are announced only in the step that began the payout.
        if (t.step_ == step) {
            Message users = Message::array();
            for (int seat : winners) {
                Seat& s = t.seats_[seat];
                if (s.computer) {
                    s.chips += shares[seat];
                } else if (const auto it = outcome.balances.find(s.account_id); it != outcome.balances.end()) {
                    s.chips = it->second;
                }
                Message entry;
                entry["si"] = seat;
                // Shows what was really paid: 0 for a game without a pot or with a failed payout,
                // even if the shares say otherwise.
                entry["userWinnerChips"] = pot && paid ? shares[seat] : 0;
                entry["chips"] = s.chips;
                entry["name"] = s.name;
                users.push_back(std::move(entry));
            }
            Message data;
            data["user"] = std::move(users);
            data["pv"] = t.pot_;
            t.Broadcast(wire::Success("userWinner", std::move(data)));
            for (int seat : winners) {
                if (t.seats_[seat].computer || shares[seat] == 0) continue;
                Message uc;
                uc["chips"] = t.seats_[seat].chips;
                t.SendTo(seat, wire::Success("UC", std::move(uc)));
            }
        }
        GameResult result;
        result.table_id = t.id_;
        result.variant = std::string(rules::VariantName(t.rules_.entry.variant));
        result.partners = rules::IsPartnership(t.rules_.entry.variant);
        result.stake = t.rules_.entry.stake;
        result.pot = t.pot_;
        // At a free table `paid` above is true merely because there was nothing to pay; the result
        // reports a payout only when there was a pot. outcomes_recorded follows it, since the
        // statistics were handed over together with that payout.
        result.paid = pot && paid;
        result.outcomes_recorded = result.paid;
        for (int seat = 0; seat < kSeats; ++seat) {
            const Seat& s = t.seats_[seat];
            const bool won = std::find(winners.begin(), winners.end(), seat) != winners.end();
            result.seats.push_back({s.computer ? 0 : s.account_id, s.public_id, s.name, s.totals.points, won,
                                    result.paid ? shares[seat] : 0});
        }
        t.host_.GameFinished(std::move(result));
        // The result is reported even if the table has moved on; only clearing the pot and
        // starting the next game depend on the step.
        if (t.step_ != step) return;
        t.pot_ = 0;
        t.After(t.host_.settings().winner_seconds, [](Table& table) { table.NextGame(); });
    });
}

// Reads the balances again before the seats are sorted out, because chips may have changed while
// the winners were shown. Players without a connection are left out, as they are about to lose
// their seats.
void Table::NextGame() {
    NextStep();
    std::vector<std::int64_t> accounts;
    for (const Seat& s : seats_) {
        if (s.taken && !s.computer && s.connection != 0) accounts.push_back(s.account_id);
    }
    const std::uint64_t step = step_;
    WithStore([accounts](Store& store) { return Balances(store, accounts); },
              [step](Table& t, std::map<std::int64_t, std::int64_t> balances) {
                  if (t.step_ == step) t.ContinueAfterGame(balances);
              });
}

void Table::ContinueAfterGame(const std::map<std::int64_t, std::int64_t>& balances) {
    const std::int64_t stake = rules_.entry.stake;
    for (int seat = 0; seat < kSeats; ++seat) {
        Seat& s = seats_[seat];
        if (!s.taken) continue;
        // Computers go as well as absent players, so that people get a chance at those seats
        // before FillWithComputers runs again.
        if (s.computer || s.connection == 0) {
            FreeSeat(seat);
            continue;
        }
        if (const auto it = balances.find(s.account_id); it != balances.end()) s.chips = it->second;
        // A player who cannot pay the next boot is shown out. The stage is still game_over, so
        // Leave only frees the seat; whether the table closes, waits or counts down is decided
        // once, in BackToWaiting below.
        if (s.chips < stake) Leave(seat, true);
    }
    for (Seat& s : seats_) {
        s.hand.clear();
        s.bid.reset();
        s.tricks = 0;
    }
    BackToWaiting();
}

// ---- Leaving ----------------------------------------------------------------------------------------

void Table::Leave(int seat, bool tell_leaver) {
    Seat& s = seats_[seat];
    if (!s.taken || s.computer) return;
    // Asked first, while the seat still holds the connection and the id; the lines below wipe
    // them.
    if (tell_leaver && s.connection != 0) TellOwnChips(s.connection, s.account_id, s.public_id, s.chips);
    // A game needs four hands to go on, so during one the seat is taken over and not emptied.
    if (GameRunning()) return HandToComputer(seat);
    FreeSeat(seat);
    // The countdown promised a full table, so it is broken off and the table is open again.
    if (stage_ == Stage::countdown) return BackToWaiting();
    if (stage_ == Stage::waiting) {
        if (HumanSeats() == 0) return Close();
        host_.Joinable(id_, true);
    }
}

void Table::FreeSeat(int seat) {
    // A copy, because the seat is emptied before the others are told, and the message and the host
    // still need the old id, chips and account.
    const Seat old = seats_[seat];
    seats_[seat] = Seat{};
    Message data;
    data["uid"] = old.public_id;
    data["si"] = seat;
    data["isComputer"] = 0;
    data["chips"] = old.chips;
    Broadcast(wire::Success("leaveTable", std::move(data)), seat);
    if (!old.computer && old.account_id > 0) host_.SeatReleased(old.account_id, id_);
    // Called after the seat is empty, so an offer to a watcher finds it free.
    if (!watchers_.empty()) host_.SeatFreed(id_, WatcherAccounts());
}

void Table::HandToComputer(int seat) {
    Seat& s = seats_[seat];
    const std::string old_id = s.public_id;
    // Saved before the seat is rewritten: the host must release this account, and the forfeit must
    // be recorded under it.
    const std::int64_t account = s.account_id;
    s.computer = true;
    s.account_id = 0;   // the seat's share of the pot now goes to the house: the leaver forfeits the boot
    s.connection = 0;
    s.public_id = "computer-" + id_ + "-" + std::to_string(seat);
    s.name = "Computer";
    s.picture = "computer";
    s.chips = 0;
    Message data;
    data["uid"] = old_id;
    data["si"] = seat;
    data["isComputer"] = 1;
    Broadcast(wire::Success("leaveTable", std::move(data)), seat);
    if (account > 0) host_.SeatReleased(account, id_);
    // Applies only while the table still has a pot. The job looks at the pot's id on the store's
    // thread, and an id of 0 means that none was opened, so there is nothing to record.
    if (account > 0 && pot_id_ && GameRunning()) {
        // Recorded so that a refund after a server stop does not return the boot to the leaver.
        host_.store_thread().Post([pot = pot_id_, account](Store& store) {
            if (pot->id != 0) store.RecordForfeit(pot->id, account, nullptr);
        });
    }
    // With no people left the game is given up, however far it has got, and the pot is settled at
    // once.
    if (HumanSeats() == 0) {
        SettleForHouse();
        return Close();
    }
    // If the leaver was on turn, the computer acts after its usual pause. No new step is started,
    // so the turn's own time-out still stands behind it.
    if (seat == turn_ && (stage_ == Stage::bidding || stage_ == Stage::playing)) {
        After(host_.settings().bot_think_seconds, [seat](Table& t) { t.ActFor(seat, false); });
    }
}

void Table::SettleForHouse() {
    if (!pot_id_) return;
    // A private table that is given up takes the refund path, not the house's.
    if (IsPrivate()) return RefundAbandoned();
    // The job takes the pot's cell and a finished text along, since it may run after the table is
    // gone.
    host_.store_thread().Post([pot = pot_id_, reason = "abandoned " + id_](Store& store) {
        server::SettleForHouse(store, *pot, reason);
    });
    pot_id_.reset();
    pot_ = 0;
}

void Table::Close() {
    // Several paths can lead here for one departure, and a second call must not release the seats
    // or report the closing again.
    if (stage_ == Stage::closed) return;
    // Comes first so that timers and answers still under way find an old step and leave the
    // emptied table alone.
    NextStep();
    SettleForHouse();
    DismissWatchers();
    for (int seat = 0; seat < kSeats; ++seat) {
        // Each player is released while the seat still names the account; without this the host
        // would go on taking them as seated here.
        if (seats_[seat].taken && !seats_[seat].computer) host_.SeatReleased(seats_[seat].account_id, id_);
        seats_[seat] = Seat{};
    }
    stage_ = Stage::closed;
    host_.TableClosed(id_);
}

// ---- Connections and requests -----------------------------------------------------------------------

void Table::Detach(std::int64_t account_id, ConnectionId connection) {
    const int seat = SeatOf(account_id);
    // The end of an old connection can arrive after the player has come back on a new one; it must
    // not take the seat offline then.
    if (seat < 0 || seats_[seat].connection != connection) return;
    Seat& s = seats_[seat];
    s.connection = 0;
    // Each drop and each return changes the mark. With a grace of 60 seconds, a player who drops
    // at 0, returns at 20 and drops again at 50 is not removed at 60: that timer holds an older
    // mark, and the second one runs to 110.
    const std::uint64_t mark = ++s.away_mark;
    // Not tied to the step: the grace period runs across turns and rounds.
    host_.timers().After(strand_, host_.settings().reconnect_grace_seconds,
                         [self = shared_from_this(), seat, account_id, mark] {
                             if (!*self->alive_) return;
                             const Seat& now = self->seats_[seat];
                             if (now.taken && !now.computer && now.account_id == account_id && now.connection == 0 &&
                                 now.away_mark == mark) {
                                 self->Leave(seat, false);
                             }
                         });
}

void Table::Rejoin(std::int64_t account_id, ConnectionId connection) {
    const int seat = SeatOf(account_id);
    if (seat < 0) {
        // The host still had the player down for this table, so the stale entry is released before
        // the refusal; otherwise the player would be sent back here again.
        host_.SeatReleased(account_id, id_);
        return Refuse(connection, "RJT", "That table has finished.");
    }
    Seat& s = seats_[seat];
    s.connection = connection;
    ++s.away_mark;
    host_.Send(connection, wire::Success("RJT", Message::object()));
    host_.Send(connection, wire::Success("GT", TableRecord(seat)));
}

void Table::Request(std::int64_t account_id, ConnectionId connection, const std::string& en, const nlohmann::json& data) {
    const int seat = SeatOf(account_id);
    if (seat < 0) {
        // Leaving a table one no longer sits at is answered as a success, so that a player whose
        // seat was already given away can get out and see the balance.
        if (en == "leaveTable") {
            host_.SeatReleased(account_id, id_);
            return TellOwnChips(connection, account_id, std::string(), 0);
        }
        return Refuse(connection, en, "You are not seated at this table.");
    }
    // Stands before the connection check on purpose: a player may give up the seat from a new
    // connection without rejoining first.
    if (en == "leaveTable") return Leave(seat, true);
    if (seats_[seat].connection != connection) return Refuse(connection, en, "Rejoin the table first.");
    if (en == "selectedBid") return OnBidRequest(seat, connection, data);
    if (en == "throwCard") return OnThrowRequest(seat, connection, data);
    Refuse(connection, en, "This request is not available at the table.");
}

void Table::OnBidRequest(int seat, ConnectionId connection, const nlohmann::json& data) {
    const rules::Variant variant = rules_.entry.variant;
    if (variant == rules::Variant::mirror) return Refuse(connection, "selectedBid", "The server bids for everybody at this table.");
    if (stage_ != Stage::bidding || turn_ != seat) return Refuse(connection, "selectedBid", "It is not your turn to bid.");
    const auto bid = wire::ReadInt(data, "bid");
    if (!bid) return Refuse(connection, "selectedBid", "The bid must be a whole number.");
    // In a partnership the partner's bid can limit this one. It is empty when the partner has not
    // bid yet or when the game is played solo.
    const std::optional<int> partner_bid =
        rules::IsPartnership(variant) ? seats_[rules::PartnerSeat(seat)].bid : std::optional<int>();
    const auto options = rules::AllowedBids(variant, seats_[seat].hand, partner_bid);
    // The range is tested on the number as it was read, before the cast to int could cut a huge
    // value down to one that looks allowed.
    if (*bid < rules::kNil || *bid > rules::kMaxBid || !options.Allows(static_cast<int>(*bid))) {
        return Refuse(connection, "selectedBid", "That bid is not allowed at this table.");
    }
    PlaceBid(seat, static_cast<int>(*bid), false);
}

void Table::OnThrowRequest(int seat, ConnectionId connection, const nlohmann::json& data) {
    if (stage_ != Stage::playing || turn_ != seat) return Refuse(connection, "throwCard", "It is not your turn to play.");
    const auto name = wire::ReadText(data, "card", 8);
    const auto card = name ? rules::ParseCard(*name) : std::nullopt;
    // A well-formed name is not enough: which cards exist depends on whether the table plays with
    // joker_deuces.
    if (!card || !rules::InDeck(*card, rules_.joker_deuces)) return Refuse(connection, "throwCard", "That is not a card.");
    // PlayCard does not check the rules, so a player's card has to pass here, against the hand,
    // the led suit and whether spades are broken.
    if (const auto error = rules::CheckPlay(seats_[seat].hand, rules::LedSuit(trick_), spades_broken_, *card)) {
        return Refuse(connection, "throwCard", std::string(rules::PlayErrorMessage(*error)));
    }
    PlayCard(seat, *card, false);
}

// ---- Records ----------------------------------------------------------------------------------------

Message Table::SeatEntry(int seat, int viewer) const {
    const Seat& s = seats_[seat];
    Message e;
    e["_id"] = s.public_id;
    e["si"] = seat;
    e["name"] = s.name;
    e["pp"] = s.picture;
    e["chips"] = s.chips;
    e["isRobot"] = s.computer;
    e["isBid"] = s.bid ? 1 : 0;
    // The hand is open only to its own seat. A viewer of -1 matches no seat, which is how
    // broadcast entries keep it hidden.
    e["cards"] = HandNames(s.hand, seat == viewer);
    if (s.bid) e["bid"] = *s.bid;
    e["handWon"] = s.tricks;
    return e;
}

Message Table::ScoreEntries() const {
    Message entries = Message::array();
    for (int seat = 0; seat < kSeats; ++seat) {
        const Seat& s = seats_[seat];
        Message e;
        e["si"] = seat;
        e["points"] = s.totals.points;
        e["bags"] = s.totals.bags;
        // Despite the key this is the list of changes round by round; the running sum is in
        // "points".
        e["total"] = s.changes;
        if (s.line) {
            const rules::ScoreLine& l = *s.line;
            e["hand"] = Message{{"Bid", l.bid},
                                {"Made", l.made},
                                {"RoundBags", l.round_bags},
                                {"Bonus", l.bonus},
                                {"RoundPoints", l.round_points},
                                {"BagPenalty", l.bag_penalty},
                                {"TotalBags", l.total_bags},
                                {"TotalPoints", l.total_points}};
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

// The three stages of a trick share one name for the client. Waiting and closed tables have none
// and give an empty text.
std::string Table::StageName() const {
    switch (stage_) {
        case Stage::countdown: return "RoundTimerStarted";
        case Stage::boot: return "BootCollected";
        case Stage::dealing: return "StartDealingCard";
        case Stage::bidding: return "MakeCallBid";
        case Stage::playing:
        case Stage::trick_done:
        case Stage::collecting: return "RoundStarted";
        case Stage::round_over: return "RoundResult";
        case Stage::game_over: return "winnerDeclare";
        case Stage::waiting:
        case Stage::closed: break;
    }
    return "";
}

// Builds the full picture of the table for someone who joins or rejoins at any stage. Only
// `viewer` sees its own hand, and the timers are given as the time left from now.
Message Table::TableRecord(int viewer) const {
    const double now = host_.timers().Now();
    Message d;
    d["_id"] = id_;
    d["tblBootedAmount"] = rules_.entry.stake;
    d["joker_deuces"] = rules_.joker_deuces;
    d["spades_deuce"] = rules_.spades_deuce;
    // Before the first game round_ and game_ are 0; the client is shown round 1 and the id ending
    // in "-1", the same one the first countdown announces.
    d["round"] = std::max(1, round_);
    d["totalRound"] = rules_.entry.rounds;
    d["gameType"] = rules::VariantName(rules_.entry.variant);
    d["privateTableCode"] = rules_.private_code;
    d["ip"] = IsPrivate() ? 1 : 0;
    d["bagPoint"] = rules_.entry.bag_point;
    d["qid"] = id_ + "-" + std::to_string(std::max(1, game_));
    Message pi = Message::array();
    for (int seat = 0; seat < kSeats; ++seat) {
        if (seats_[seat].taken) pi.push_back(SeatEntry(seat, viewer));
    }
    d["pi"] = std::move(pi);
    // The seats keep the last game's scores until StartGame clears them, so between games an empty
    // list is sent instead of old results.
    d["userPoint"] = game_ > 0 && (GameRunning() || stage_ == Stage::game_over) ? ScoreEntries() : Message::array();
    d["tst"] = StageName();
    const bool turn_running = stage_ == Stage::bidding || stage_ == Stage::playing;
    const bool between_tricks = stage_ == Stage::trick_done || stage_ == Stage::collecting;
    // While a finished trick is shown or collected nobody is on turn, although turn_ still holds a
    // seat, so -1 goes out.
    d["tos"] = between_tricks ? -1 : turn_;
    const double full = stage_ == Stage::bidding ? host_.settings().bid_seconds : host_.settings().turn_seconds;
    // In a running turn this is what remains of it: with the deadline at 100 and the clock at
    // 93.5, a returning player sees 6.5 seconds. At other stages it is the full length of a turn.
    d["userTurnTimer"] = turn_running ? std::max(0.0, turn_deadline_ - now) : full;
    d["cd"] = dealer_;
    d["pv"] = pot_;
    // Ordered by seat, not by play, with a hidden card where a seat has not played yet; "lead"
    // tells which seat began.
    Message ath = Message::array({kHiddenCard, kHiddenCard, kHiddenCard, kHiddenCard});
    for (const rules::PlayedCard& p : trick_) ath[static_cast<std::size_t>(p.seat)] = rules::CardName(p.card);
    d["ath"] = std::move(ath);
    d["lead"] = trick_.empty() ? -1 : trick_.front().seat;
    d["spadeBreak"] = spades_broken_ ? 1 : 0;
    d["ap"] = TakenSeats();
    d["Timer"] = stage_ == Stage::countdown ? CeilSeconds(countdown_end_ - now) : 0;
    return d;
}

}  // namespace server
