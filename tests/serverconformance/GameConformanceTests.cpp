// Whole games against the spades-server program: the reference Socket.IO client (play_game.js) takes a
// seat at a table of each variant, bids and plays its cards to the end of the game, and prints what it
// saw. This test replays that record against the protocol and the rules as documented: the event order,
// the own and hidden cards, every seat's bids and plays (every hand is known once a round is over), the
// trick winners, the score lines, the winners, the pot split and the chips.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "wire/Json.h"
#include "wire/LocalDefaults.h"

namespace conformance {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testsupport::ChildProcess;
using namespace std::chrono_literals;

// Starts the server with a known table list, lets the Node client play one game, and collects the
// JSON lines it prints. GameReplay is then fed those lines in order and keeps its own model of the
// table: whose turn it is, who holds the lead, tricks, points, bags and chips. Each event is
// checked against that model and then moves it on, so the order of the lines matters. Hidden hands
// can be judged only when a round ends, from the cards played, and Finish checks what the record
// as a whole must contain.
constexpr int kSeats = 4;
constexpr int kHandSize = 13;
// Outside the range of real bids, since -1 and 0 both have a meaning of their own.
constexpr int kNoBid = -100;   // a seat that has not bid yet

// ---- The server's table list for these tests ------------------------------------------------------

struct Entry {
    long long stake;
    int rounds;
    const char* name;
    const char* variant;
    bool joker_deuces;
    int bag_point;
    bool listed;
};

// One listed five-round entry per variant, small bag points so that bag penalties come up within a game,
// an unlisted entry and a shorter decoy of a variant the client must not pick.
const std::vector<Entry> kTables = {
    {0, 1, "Quick", "normal", false, 10, false},
    {250, 3, "Solo Short", "solo", false, 10, true},
    {100, 5, "Classic", "normal", false, 4, true},
    {300, 5, "Solo", "solo", false, 3, true},
    {500, 5, "Mirror", "mirror", false, 5, true},
    {1000, 5, "Whiz", "whiz", false, 3, true},
    {2500, 5, "Suicide", "suicide", false, 4, true},
};

// Unlisted entries are passed over and the round count must match: solo with 5 rounds gives the
// 300 entry, not the 3-round one. The reference points into kTables and stays valid for the whole
// run.
const Entry& EntryFor(const std::string& variant, int rounds) {
    for (const Entry& e : kTables) {
        if (e.listed && e.variant == variant && e.rounds == rounds) return e;
    }
    throw std::logic_error("no entry for " + variant);
}

// Writes every entry in the order of kTables, unlisted ones included, since OnTableList later
// expects the listed ones back in that same order.
json SettingsDocument() {
    json tables = json::array();
    for (const Entry& e : kTables) {
        tables.push_back({{"stake", e.stake}, {"rounds", e.rounds}, {"name", e.name}, {"variant", e.variant},
                          {"joker_deuces", e.joker_deuces}, {"bag_point", e.bag_point}, {"listed", e.listed}});
    }
    // On top of --fast: turns long enough that a loaded machine never lets the server play for the
    // client (it answers at once, so this costs no time), and a pause after the game so that the
    // client's "leaveTable" lands before the table's next game collects another boot.
    return {{"game", {{"turn_seconds", 5}, {"bid_seconds", 5}, {"winner_seconds", 5}, {"tables", tables}}}};
}

// ---- Cards and rules ---------------------------------------------------------------------------------

struct Card {
    char suit;
    int rank;
    // Sorts by suit in the order l, c, f, k and then by rank. OnDeal relies on this being the
    // order in which the server deals a hand, and JudgeRound relies on it to compare sorted hands
    // and decks.
    bool operator<(const Card& o) const { return SuitOrder(suit) != SuitOrder(o.suit) ? SuitOrder(suit) < SuitOrder(o.suit) : rank < o.rank; }
    bool operator==(const Card& o) const { return suit == o.suit && rank == o.rank; }
    static int SuitOrder(char s) { return s == 'l' ? 0 : s == 'c' ? 1 : s == 'f' ? 2 : 3; }
};

std::string Name(const Card& c) { return std::string(1, c.suit) + "-" + std::to_string(c.rank); }

// Both decks have 52 cards, 13 for each seat: the joker deck drops k-2 and c-2 and gains k-15 and
// k-16. The two extra cards have suit k, so they count as spades in bids, in following suit and in
// trick taking.
std::vector<Card> Deck(bool joker) {
    std::vector<Card> deck;
    for (char suit : {'l', 'c', 'f', 'k'}) {
        for (int rank = 2; rank <= 14; ++rank) {
            if (joker && rank == 2 && (suit == 'k' || suit == 'c')) continue;
            deck.push_back({suit, rank});
        }
    }
    if (joker) {
        deck.push_back({'k', 15});
        deck.push_back({'k', 16});
    }
    return deck;
}

// Looks the name up in the table's own deck, so a well-formed name can still be refused: c-2 is no
// card of a joker table, and k-15 is none of an ordinary one.
std::optional<Card> Parse(const json& name, bool joker) {
    if (!name.is_string()) return std::nullopt;
    for (const Card& c : Deck(joker)) {
        if (Name(c) == name.get<std::string>()) return c;
    }
    return std::nullopt;
}

bool Holds(const std::vector<Card>& hand, char suit) {
    return std::any_of(hand.begin(), hand.end(), [suit](const Card& c) { return c.suit == suit; });
}
int CountSuit(const std::vector<Card>& hand, char suit) {
    return static_cast<int>(std::count_if(hand.begin(), hand.end(), [suit](const Card& c) { return c.suit == suit; }));
}
bool HoldsAce(const std::vector<Card>& hand) { return std::find(hand.begin(), hand.end(), Card{'k', 14}) != hand.end(); }

bool Partnership(const std::string& variant) { return variant != "solo"; }
int Partner(int seat) { return (seat + 2) % kSeats; }

// -1 is nil in every variant, while 0 is nil only in whiz and suicide. Elsewhere a bid of 0 is an
// ordinary contract of no tricks, so it earns no bonus and its tricks count as overtricks.
bool IsNil(const std::string& variant, int bid) {
    return bid == -1 || (bid == 0 && (variant == "whiz" || variant == "suicide"));
}

// Why `bid` is not allowed for `hand` (partner's bid so far: kNoBid when none), or "" when it is.
std::string BidRefusal(const std::string& variant, const std::vector<Card>& hand, int partner, int bid) {
    const bool ace = HoldsAce(hand);
    const int spades = CountSuit(hand, 'k');
    if (bid < -1 || bid > 13) return "out of range";
    if (variant == "normal") {
        if (bid == -1) return "";
        if (bid == 0 && ace) return "0 with the ace";
        if (bid == 13 && !ace) return "13 without the ace";
        // Only a positive partner bid limits this one, so kNoBid, nil and 0 leave the full range.
        // With a partner at 5, a bid of 8 passes and 9 is refused.
        if (partner > 0 && bid > 13 - partner) return "the partnership's bids exceed 13";
        return "";
    }
    if (variant == "solo") {
        if (bid == -1) return "nil in solo";
        if (bid == 0 && ace) return "0 with the ace";
        if (bid == 13 && !ace) return "13 without the ace";
        return "";
    }
    // A hand without spades must carry -1 here, not 0; with three spades the only bid accepted is
    // 3.
    if (variant == "mirror") return bid == (spades > 0 ? spades : -1) ? "" : "not the number of spades";
    // A hand without spades bids 0 by the first condition; the second allows nil with spades in
    // hand as long as the ace is not among them.
    if (variant == "whiz") return bid == spades || (bid == 0 && !ace) ? "" : "neither the spades held nor nil";
    if (variant == "suicide") {
        // One partner ends up nil and the other at 4 or more. The second to bid has no choice of
        // kind: after a partner's 5 only 0 passes, even with the ace in hand, because the ace
        // matters only to the partner who bids first.
        if (partner != kNoBid && partner != 0) return bid == 0 ? "" : "partner bid a number: only nil";
        if (partner == 0) return bid >= 4 ? "" : "partner went nil: 4 or more";
        return bid >= 4 || (bid == 0 && !ace) ? "" : "first of the partners: 4 or more, or nil without the ace";
    }
    return "unknown variant";
}

// The best card starts as the led one, so a card of another suit wins only if it is a spade. For
// l-10, l-12, k-2, l-14 the best moves to l-12, then to k-2, and stays there, since l-14 neither
// follows k nor is a spade. The trick must not be empty.
int TrickWinner(const std::vector<std::pair<int, Card>>& trick) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < trick.size(); ++i) {
        const Card& c = trick[i].second;
        const Card& b = trick[best].second;
        const bool beats = c.suit == b.suit ? c.rank > b.rank : c.suit == 'k';
        if (beats) best = i;
    }
    return trick[best].first;
}

// The fields match the score entry the server sends: bid and bags leave nil bids out of the
// contract, round_points excludes the bag penalty, and the two totals are the standing after the
// round.
struct ScoreLine {
    int bid = 0, made = 0, round_bags = 0, bonus = 0, round_points = 0, bag_penalty = 0, total_bags = 0, total_points = 0;
};

// The score lines of a round per seat (partners carry their side's line).
std::array<ScoreLine, kSeats> ScoreRound(const std::string& variant, int bag_point, const std::array<int, kSeats>& bids,
                                         const std::array<int, kSeats>& tricks, const std::array<int, kSeats>& points,
                                         const std::array<int, kSeats>& bags) {
    std::array<ScoreLine, kSeats> lines;
    for (int first = 0; first < kSeats; ++first) {
        std::vector<int> side = {first};
        if (Partnership(variant)) {
            // Seats 0 and 1 stand for the sides 0+2 and 1+3; the line is copied to both partners
            // at the end of the loop.
            if (first >= 2) continue;
            side.push_back(Partner(first));
        }
        ScoreLine l;
        int toward = 0;
        int nil_tricks = 0;
        for (int s : side) {
            l.made += tricks[s];
            if (IsNil(variant, bids[s])) {
                // Each nil is settled by its own seat's tricks, so two nils on one side can cancel
                // out. A failed nil does not help the partner's contract: its tricks go into
                // nil_tricks and not into toward.
                l.bonus += tricks[s] == 0 ? 100 : -100;
                nil_tricks += tricks[s];
            } else {
                l.bid += bids[s];
                toward += tricks[s];
            }
        }
        int contract_points = 0;
        // A bid of 7 with 9 tricks toward it gives 70 + 2 = 72 points and 2 bags; with 6 tricks it
        // gives -70 and no bags. A side with no contract at all has 0 against 0 and lands here
        // with 0 points.
        if (toward >= l.bid) {
            contract_points = 10 * l.bid + (toward - l.bid);
            l.round_bags = toward - l.bid;
        } else {
            contract_points = -10 * l.bid;
        }
        // Tricks of a failed nil become bags without earning the extra point each. With a nil that
        // took 1 trick beside a bid of 4 made exactly, the round is 40 - 100 = -60 points and 1
        // bag.
        l.round_bags += nil_tricks;
        l.round_points = contract_points + l.bonus;
        l.total_bags = bags[first] + l.round_bags;
        // One round can cross the limit more than once. With a bag point of 3, 2 bags carried over
        // and 5 new ones make 7, which costs 200 points and leaves 1 bag.
        while (l.total_bags >= bag_point) {
            l.bag_penalty -= 100;
            l.total_bags -= bag_point;
        }
        // points and bags are the totals before this round. Partners always carry equal totals, so
        // reading those of the first seat is enough for the side.
        l.total_points = points[first] + l.round_points + l.bag_penalty;
        for (int s : side) lines[s] = l;
    }
    return lines;
}

// ---- Running the programs ---------------------------------------------------------------------------

bool NodeAvailable(std::string* why) {
    if (!fs::exists(SPADES_NODE_EXECUTABLE)) {
        *why = "node not found at " SPADES_NODE_EXECUTABLE;
        return false;
    }
    if (!fs::exists(fs::path(SPADES_NODE_MODULES) / "socket.io-client")) {
        *why = "socket.io-client not installed in " SPADES_NODE_MODULES " (run scripts/node-deps)";
        return false;
    }
    return true;
}

// One run of the test: which variant to play, whether messages are encrypted, and whether the
// client asks for the joker rules.
struct Case {
    const char* variant;
    bool encrypted;
    bool joker;   // ask for the joker-and-deuces rules on an entry that has no such flag
};

// GoogleTest finds this by name and uses it to print the parameter in its messages.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.variant << (c.joker ? " joker" : "") << (c.encrypted ? " encrypted" : " plain");
}

// GoogleTest needs a unique name for each case, built from letters, digits and underscores, such
// as normal_joker_plain.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.variant) + (info.param.joker ? "_joker" : "") + (info.param.encrypted ? "_encrypted" : "_plain");
}

struct NodeRun {
    std::optional<int> exit_code;
    std::vector<json> lines;
    std::string stderr_text;
    std::string Tail() const {
        std::string text = "node stderr:\n" + stderr_text + "\nlast lines:\n";
        // The start is chosen before subtracting because size() is unsigned: with fewer than 6
        // lines the difference would wrap round.
        for (std::size_t i = lines.size() > 6 ? lines.size() - 6 : 0; i < lines.size(); ++i) text += lines[i].dump() + "\n";
        return text;
    }
};

// ---- The record, replayed -------------------------------------------------------------------------

class GameReplay {
public:
    // The entry is held by reference and must outlive the replay. The joker flag comes separately
    // because the client can ask for those rules on an entry whose own flag is false.
    GameReplay(const Entry& entry, bool joker) : entry_(entry), variant_(entry.variant), joker_(joker) {}

    // Feeds one printed line; false after the first fault (with a gtest failure naming it).
    // Works on a copy: a missing key then reads as null instead of being undefined behaviour.
    bool Feed(json line) {
        const std::string ev = line.value("ev", "");
        json d = line.contains("data") ? line["data"] : json();
        // Set before the handler runs, so a fault is reported with the round and trick as they
        // stood when the line arrived. The line is cut at 300 characters to keep messages
        // readable.
        where_ = "round " + std::to_string(round_) + ", trick " + std::to_string(tricks_done_ + 1) + ", " + line.dump().substr(0, 300);
        if (ev == "sent") {
            OnSent(line.value("en", ""), d);
        } else if (ev == "GAME_LOGIN") {
            OnLogin(d);
        } else if (ev == "tableList") {
            OnTableList(d);
        } else if (ev == "GT") {
            OnTable(d);
        } else if (ev == "JT") {
            OnJoin(d);
        } else if (ev == "RTS") {
            Check(seated_.size() == kSeats, "countdown before four seats are taken");
            Check(d["qid"] == table_id_ + "-1", "qid of the countdown");
            countdown_ = true;
        } else if (ev == "CBV") {
            OnBoot(d);
        } else if (ev == "UC") {
            OnChips(d);
        } else if (ev == "SDC") {
            OnDeal(d);
        } else if (ev == "BTS") {
            OnBidTurn(d);
        } else if (ev == "selectedBid") {
            OnBid(d);
        } else if (ev == "mirrorBid") {
            OnMirrorBid(d);
        } else if (ev == "UTS") {
            OnPlayTurn(d);
        } else if (ev == "throwCard") {
            OnCard(d);
        } else if (ev == "hand") {
            // The client counts its cards by itself; own_left_ shrinks with each echoed card, so
            // the two counts agree only if neither side missed a play.
            Check(line["cards"] == own_left_.size(), "the client's own card count");
        } else if (ev == "handWon") {
            OnTrick(d);
        } else if (ev == "soloroundResult") {
            OnRoundResult(d);
        } else if (ev == "userWinner") {
            OnWinner(d);
        } else if (ev == "leaveTable") {
            OnLeave(d);
        } else if (ev == "result") {
            OnResult(line);
        } else if (ev == "winnerNotification") {
            // The winner ticker of the dashboard, where the client goes as its game ends: no part of the
            // game's own record.
        } else {
            Check(false, "unexpected line");
        }
        return !failed_;
    }

    // What must have happened once the record is complete (nothing more to say after a fault).
    void Finish() const {
        if (failed_) return;
        EXPECT_TRUE(booted_) << "no \"UC\" after the boot";
        EXPECT_EQ(results_, entry_.rounds) << "\"soloroundResult\" count";
        EXPECT_EQ(own_cards_played_, kHandSize * entry_.rounds) << "own cards played";
        EXPECT_EQ(winner_events_, 1) << "\"userWinner\" count";
        EXPECT_TRUE(left_) << "no answer to \"leaveTable\"";
        EXPECT_TRUE(result_) << "no result line";
        EXPECT_TRUE(sent_cards_.empty()) << "cards sent without an echo";
        EXPECT_EQ(payout_uc_, own_share_ > 0 ? 1 : 0) << "a winner with a share gets \"UC\" once, anyone else not";
    }

private:
    // Keeps the first fault only, since later ones would mostly follow from it. It does not leave
    // the calling handler, so a handler must look at failed_ before it uses a value that the check
    // was meant to secure, such as an empty optional card.
    void Check(bool ok, const std::string& what) {
        if (ok || failed_) return;
        failed_ = true;
        ADD_FAILURE() << what << "\n  at " << where_;
    }

    // Holds only after OnWinner has set own_share_, which is 0 until then and stays 0 for a loser.
    // At a stake of 100, a share of 200 leaves the player 100 above the starting balance.
    long long ExpectedFinalChips() const { return start_chips_ - entry_.stake + own_share_; }

    // Requests are recorded by the client next to the server's events. A sent bid or card stays
    // pending until its echo arrives, and a second one sent meanwhile is a fault.
    void OnSent(const std::string& en, json& d) {
        if (en == "GAME_LOGIN" || en == "leaveTable") return;
        if (en == "selectTableAndJoin") {
            Check(d["bv"] == entry_.stake && d["totalRound"] == entry_.rounds, "the client did not ask for its entry");
        } else if (en == "selectedBid") {
            Check(bidding_ && next_bidder_ == seat_ && !sent_bid_, "a bid sent out of turn");
            sent_bid_ = d["bid"].get<int>();
        } else if (en == "throwCard") {
            Check(playing_ && turn_ == seat_ && sent_cards_.empty(), "a card sent out of turn");
            sent_cards_.push_back(d["card"]);
        } else {
            Check(false, "an unexpected request");
        }
    }

    void OnLogin(json& d) {
        Check(d["_id"].is_string() && std::regex_match(d["_id"].get<std::string>(), std::regex("[0-9a-f]{24}")), "account _id");
        // The balance must cover the stake, or the boot could not be paid and the game would not
        // start as expected.
        Check(d["chips"].is_number_integer() && d["chips"].get<long long>() >= entry_.stake, "a new guest's chips");
        Check(d["ult"] == "guest" && d["tbid"] == "" && d["userName"].get<std::string>().starts_with("Guest"), "guest login answer");
        my_id_ = d["_id"].get<std::string>();
        start_chips_ = d["chips"].get<long long>();
        // The login's balance is read before the day's wheel is granted; the grant is on top of it.
        if (d.contains("bonus") && d["bonus"]["total_chips"].is_number_integer()) {
            start_chips_ += d["bonus"]["total_chips"].get<long long>();
        }
    }

    void OnTableList(json& d) {
        json expected = json::array();
        for (const Entry& e : kTables) {
            if (!e.listed) continue;
            expected.push_back({{"bv", e.stake}, {"round", e.rounds}, {"name", e.name}, {"gameType", e.variant},
                                {"joker_deuces", e.joker_deuces}, {"bagPoint", e.bag_point}});
        }
        // Compares the whole array, so a changed order, an extra key or an unlisted entry that
        // shows up is a fault as well.
        Check(d == expected, "tableList is not the listed entries in order: expected " + expected.dump());
    }

    // The first and only full table record. It gives the table id, from which later ids are
    // derived, and the client's own seat, on which all later checks of own cards and turns depend.
    void OnTable(json& d) {
        Check(!countdown_ && seated_.empty(), "a second \"GT\"");
        // The joker flags are compared with what the client asked for, not with the entry's own
        // flag.
        Check(d["tblBootedAmount"] == entry_.stake && d["totalRound"] == entry_.rounds && d["gameType"] == variant_ &&
                  d["bagPoint"] == entry_.bag_point && d["joker_deuces"] == joker_ && d["spades_deuce"] == joker_,
              "the table record does not describe the chosen entry and rules");
        Check(d["tst"] == "" && d["round"] == 1 && d["userPoint"] == json::array() && d["ap"] == d["pi"].size(),
              "a waiting table's record");
        table_id_ = d["_id"].get<std::string>();
        Check(std::regex_match(table_id_, std::regex("[0-9a-f]{24}")), "table id");
        for (const json& p : d["pi"]) {
            seated_.insert(p["si"].get<int>());
            if (p["_id"] == my_id_) seat_ = p["si"].get<int>();
        }
        Check(seat_ >= 0 && seat_ < kSeats, "own seat missing from the table record");
    }

    // Whoever joins after the client must be a computer player, so all four seats are filled by
    // the players in the table record plus these events.
    void OnJoin(json& d) {
        const int si = d["si"].get<int>();
        Check(si >= 0 && si < kSeats && !seated_.count(si), "\"JT\" for a taken seat");
        Check(d["isRobot"] == true && d["_id"].get<std::string>().starts_with("robot-" + table_id_ + "-") &&
                  std::regex_match(d["pp"].get<std::string>(), std::regex("robot[1-8]")) && d["cards"] == json::array(),
              "a computer player's seat entry");
        seated_.insert(si);
    }

    void OnBoot(json& d) {
        Check(countdown_ && round_ == 0 && !boot_seen_, "\"CBV\" out of place");
        // Four seats pay one stake each, so a stake of 100 gives a pot of 400.
        Check(d["bv"] == entry_.stake && d["pv"] == 4 * entry_.stake && d["s"] == json::array({0, 1, 2, 3}) &&
                  d["qid"] == table_id_ + "-1",
              "boot record");
        // The first dealer is the server's choice and is taken as given; OnDeal works out the
        // later ones from it.
        dealer_ = d["cd"].get<int>();
        Check(dealer_ >= 0 && dealer_ < kSeats, "dealer");
        pot_ = d["pv"].get<long long>();
        boot_seen_ = true;
    }

    void OnChips(json& d) {
        const long long chips = d["chips"].get<long long>();
        // The event itself does not say why the balance changed, so the round number decides:
        // before the first deal it is the boot, afterwards it can only be the payout. The payout
        // must come after "userWinner", because the share is known only from there.
        if (round_ == 0) {
            Check(!booted_, "a second \"UC\" at the boot");
            Check(chips == start_chips_ - entry_.stake, "balance after the boot");
            booted_ = true;
        } else {
            Check(winner_events_ == 1 && own_share_ > 0, "\"UC\" during the game, or to a seat without a share");
            Check(chips == ExpectedFinalChips(), "balance after the payout");
            ++payout_uc_;
        }
    }

    void OnDeal(json& d) {
        // The first deal needs the boot behind it; each later one needs all 13 tricks played and
        // the previous round's result received.
        Check(boot_seen_ && tricks_done_ == (round_ == 0 ? 0 : kHandSize) && results_ == round_, "a deal out of place");
        ++round_;
        // Round 1 keeps the dealer named at the boot, and each further round moves the deal one
        // seat on: dealer 3 is followed by dealer 0.
        if (round_ > 1) dealer_ = (dealer_ + 1) % kSeats;
        Check(d["round"] == round_, "round number of the deal");
        Check(d["s"].size() == kSeats, "a hand per seat");
        for (int si = 0; si < kSeats && !failed_; ++si) {
            const json& entry = d["s"][si];
            Check(entry["si"] == si && entry["cards"].size() == kHandSize, "13 cards per seat, in seat order");
            if (si != seat_) {
                // Every hidden card has to arrive as "U", 13 of them, so a single real card name
                // given away in another hand fails the comparison.
                Check(entry["cards"] == json(std::vector<std::string>(kHandSize, "U")), "another seat's cards are not hidden");
                continue;
            }
            own_dealt_.clear();
            for (const json& name : entry["cards"]) {
                const auto card = Parse(name, joker_);
                Check(card.has_value(), "not a card of this table: " + name.dump());
                if (card) own_dealt_.push_back(*card);
            }
            // In a sorted hand equal cards stand next to each other, so adjacent_find is enough to
            // rule out duplicates.
            Check(std::is_sorted(own_dealt_.begin(), own_dealt_.end()) &&
                      std::adjacent_find(own_dealt_.begin(), own_dealt_.end()) == own_dealt_.end(),
                  "own cards are not distinct and in hand order");
        }
        own_left_ = own_dealt_;
        // Everything that belongs to one round is reset here, while points_, bags_ and columns_
        // carry on through the game.
        bids_.fill(kNoBid);
        partner_bid_at_turn_.fill(kNoBid);
        tricks_.fill(0);
        played_.assign(kSeats, {});
        round_tricks_.clear();
        trick_.clear();
        tricks_done_ = 0;
        next_bidder_ = (dealer_ + 1) % kSeats;
        // A mirror table has no bidding turns; its bids arrive together in "mirrorBid", which
        // starts the play.
        bidding_ = variant_ != "mirror";
        playing_ = false;
        turn_ = -1;
        sent_bid_.reset();
    }

    void OnBidTurn(json& d) {
        Check(variant_ != "mirror", "a bidding turn on a mirror table");
        Check(bidding_ && d["nt"] == next_bidder_ && d["timer"].is_number() && d["timer"].get<double>() > 0,
              "bidding turn out of order");
    }

    void OnBid(json& d) {
        Check(variant_ != "mirror" && bidding_ && d["si"] == next_bidder_ && d["bid"].is_number_integer(), "bid out of order");
        if (failed_) return;
        const int si = next_bidder_;
        const int bid = d["bid"].get<int>();
        if (si == seat_) {
            // An empty sent_bid_ is unequal to any number, so an echo without a request fails too.
            // The "auto" key must be absent, as the client bid for itself.
            Check(sent_bid_ == bid && !d.contains("auto"), "own bid not echoed as sent");
            sent_bid_.reset();
        }
        bids_[si] = bid;
        // The partner's bid is kept as it stood at this moment, because the rules for the second
        // partner differ from those for the first. The first gets kNoBid here, and in solo
        // everyone does. JudgeRound needs it once the hands are known.
        partner_bid_at_turn_[si] = Partnership(variant_) ? bids_[Partner(si)] : kNoBid;
        next_bidder_ = (si + 1) % kSeats;
        // The fourth bid completes the round of bidding, and no event of its own announces the
        // start of play.
        if (std::none_of(bids_.begin(), bids_.end(), [](int b) { return b == kNoBid; })) StartPlay();
    }

    void OnMirrorBid(json& d) {
        Check(variant_ == "mirror" && !playing_ && tricks_done_ == 0 && d["mirrorBid"].size() == kSeats, "mirror bids out of place");
        for (int si = 0; si < kSeats && !failed_; ++si) {
            Check(d["mirrorBid"][si]["si"] == si, "mirror bids in seat order");
            bids_[si] = d["mirrorBid"][si]["bid"].get<int>();
        }
        const int spades = CountSuit(own_dealt_, 'k');
        // Only the own hand is visible at this point; the bids of the other seats are judged at
        // the end of the round.
        Check(bids_[seat_] == (spades > 0 ? spades : -1), "own mirror bid is not the number of spades held");
        StartPlay();
    }

    void StartPlay() {
        bidding_ = false;
        playing_ = true;
        // The seat after the dealer leads the first trick, the same seat that would bid first.
        leader_ = (dealer_ + 1) % kSeats;
    }

    // The leader opens an empty trick; after that the turn passes to the seat after the last card,
    // so seat 3 is followed by seat 0.
    int NextPlayer() const { return trick_.empty() ? leader_ : (trick_.back().first + 1) % kSeats; }

    void OnPlayTurn(json& d) {
        Check(playing_ && trick_.size() < kSeats && d["nt"] == NextPlayer() && d["turnTime"].is_number() &&
                  d["turnTime"].get<double>() > 0,
              "playing turn out of order");
        turn_ = d["nt"].get<int>();
    }

    void OnCard(json& d) {
        // turn_ is set by "UTS" and goes back to -1 after each card, so every card needs a turn
        // announcement of its own.
        Check(playing_ && d["si"] == turn_ && trick_.size() < kSeats, "a card from the wrong seat");
        const auto card = Parse(d["card"], joker_);
        Check(card.has_value(), "not a card of this table");
        if (failed_) return;
        // Covers all cards of the round, not just the current trick, since played_ is cleared only
        // by the next deal.
        for (const auto& seat_cards : played_) {
            Check(std::find(seat_cards.begin(), seat_cards.end(), *card) == seat_cards.end(), "a card played twice");
        }
        if (turn_ == seat_) {
            const auto it = std::find(own_left_.begin(), own_left_.end(), *card);
            Check(it != own_left_.end(), "own card not in the hand");
            // The echo must match the oldest pending card, and "auto" must be 0, meaning the
            // server did not play in the client's place.
            Check(!sent_cards_.empty() && sent_cards_.front() == d["card"] && d["auto"] == 0, "own card not echoed as sent");
            if (failed_) return;
            sent_cards_.pop_front();
            own_left_.erase(it);
            ++own_cards_played_;
        } else {
            // Another hand cannot be seen yet, but a card that was dealt to the client can never
            // come from a different seat.
            Check(std::find(own_dealt_.begin(), own_dealt_.end(), *card) == own_dealt_.end(), "another seat played an own card");
            Check(d["auto"] == 0, "the server played for a computer player's own turn as if absent");
        }
        played_[turn_].push_back(*card);
        trick_.emplace_back(turn_, *card);
        turn_ = -1;
    }

    void OnTrick(json& d) {
        Check(trick_.size() == kSeats, "a trick taken before four cards");
        if (failed_) return;
        const int winner = TrickWinner(trick_);
        ++tricks_[winner];
        ++tricks_done_;
        Check(d["si"] == winner, "trick goes to seat " + std::to_string(winner));
        Check(d["handWon"] == tricks_[winner], "the winner's trick count");
        // After 5 tricks 8 cards must be left. This also catches a trick in which the own seat
        // played no card or more than one.
        Check(own_left_.size() == static_cast<std::size_t>(kHandSize - tricks_done_), "own hand did not shrink by one card");
        round_tricks_.push_back(trick_);
        trick_.clear();
        leader_ = winner;
        // No turn or card is accepted from here until the bidding of the next round is done.
        if (tricks_done_ == kHandSize) playing_ = false;
    }

    // Once the round is over every hand is known: judge every seat's bid and every card.
    void JudgeRound() {
        std::array<std::vector<Card>, kSeats> hands;
        std::vector<Card> all;
        for (int si = 0; si < kSeats; ++si) {
            // Each seat has played all 13 cards by now, so its plays, once sorted, are the hand it
            // was dealt.
            hands[si] = played_[si];
            std::sort(hands[si].begin(), hands[si].end());
            all.insert(all.end(), hands[si].begin(), hands[si].end());
        }
        std::vector<Card> own = own_dealt_;
        // own_dealt_ was checked to be in sorted order at the deal, so the two lists can be
        // compared directly.
        Check(hands[seat_] == own, "own plays are not the dealt hand");
        std::sort(all.begin(), all.end());
        std::vector<Card> deck = Deck(joker_);
        std::sort(deck.begin(), deck.end());
        // Comparing the sorted lists finds missing, doubled and foreign cards in one step.
        Check(all == deck, "the round did not use the table's deck exactly once");
        for (int si = 0; si < kSeats && !failed_; ++si) {
            // The bid is judged against the full hand, although it was made before any card was
            // played.
            const std::string why = BidRefusal(variant_, hands[si], partner_bid_at_turn_[si], bids_[si]);
            Check(why.empty(), "seat " + std::to_string(si) + " bid " + std::to_string(bids_[si]) + ": " + why);
        }
        // Starts from the full hands and removes the cards trick by trick, so each play is judged
        // against what the seat held at that moment.
        std::array<std::vector<Card>, kSeats> left = hands;
        bool broken = false;
        for (const auto& trick : round_tricks_) {
            const char led = trick.front().second.suit;
            for (std::size_t i = 0; i < trick.size() && !failed_; ++i) {
                const auto& [si, card] = trick[i];
                auto& h = left[si];
                if (i == 0) {
                    // The card being played is still in h here and is erased only after the
                    // checks. A spade may therefore open a trick before spades are broken only if
                    // the seat has nothing else left.
                    const bool only_spades = std::all_of(h.begin(), h.end(), [](const Card& c) { return c.suit == 'k'; });
                    Check(card.suit != 'k' || broken || only_spades,
                          "seat " + std::to_string(si) + " led " + Name(card) + " before spades were broken");
                } else {
                    // Playing off the led suit is allowed only to a seat that holds none of it;
                    // any card will do then, spades included.
                    Check(card.suit == led || !Holds(h, led),
                          "seat " + std::to_string(si) + " played " + Name(card) + " holding the led suit");
                }
                h.erase(std::find(h.begin(), h.end(), card));
                // Set after the check, so a spade does not justify its own lead. A spade thrown on
                // another suit breaks them just as a led one does.
                if (card.suit == 'k') broken = true;
            }
        }
    }

    void OnRoundResult(json& d) {
        Check(tricks_done_ == kHandSize && results_ == round_ - 1, "a round result before the round's end");
        // "winner" must be true in the last round only.
        Check(d["round"] == round_ && d["winner"] == (round_ == entry_.rounds) && d["SCORECARD_TIMER"].is_number_integer(),
              "round result header");
        Check(d["userPoint"].size() == kSeats, "a score entry per seat");
        if (failed_) return;
        JudgeRound();
        // Passes in the totals of the rounds before; points_ and bags_ are replaced below only
        // after all four lines have been worked out.
        const auto lines = ScoreRound(variant_, entry_.bag_point, bids_, tricks_, points_, bags_);
        for (int si = 0; si < kSeats && !failed_; ++si) {
            const json& e = d["userPoint"][si];
            const ScoreLine& l = lines[si];
            // The column holds what each round changed, penalty included, so its sum is the total.
            // A round of 72 points with one bag penalty adds -28.
            columns_[si].push_back(l.round_points + l.bag_penalty);
            const json hand = {{"Bid", l.bid},
                               {"Made", l.made},
                               {"RoundBags", l.round_bags},
                               {"Bonus", l.bonus},
                               {"RoundPoints", l.round_points},
                               {"BagPenalty", l.bag_penalty},
                               {"TotalBags", l.total_bags},
                               {"TotalPoints", l.total_points}};
            const json expected = {{"si", si}, {"points", l.total_points}, {"bags", l.total_bags}, {"total", columns_[si]}, {"hand", hand}};
            // Compares the entire entry, so an additional or missing key is a fault as much as a
            // wrong number.
            Check(e == expected, "score entry of seat " + std::to_string(si) + ": expected " + expected.dump() + " (bids " +
                                     json(bids_).dump() + ", tricks " + json(tricks_).dump() + ")");
            points_[si] = l.total_points;
            bags_[si] = l.total_bags;
        }
        ++results_;
    }

    void OnWinner(json& d) {
        Check(results_ == entry_.rounds && winner_events_ == 0, "\"userWinner\" before the last round result");
        ++winner_events_;
        // Every seat with the highest total wins. Partners have equal totals, so a partnership
        // game has at least two winners, and a tie between the sides has four.
        const int best = *std::max_element(points_.begin(), points_.end());
        std::vector<int> winners;
        for (int si = 0; si < kSeats; ++si) {
            if (points_[si] == best) winners.push_back(si);
        }
        Check(d["pv"] == pot_ && d["user"].size() == winners.size(), "winners: expected seats " + json(winners).dump());
        if (failed_) return;
        const long long n = static_cast<long long>(winners.size());
        std::map<int, json> by_seat;
        // Indexed by seat so that the order in the event does not matter. An entry without a
        // usable seat goes under -1, and a winner missing from the event then reads as null and
        // fails the check below.
        for (json& u : d["user"]) by_seat[u["si"].is_number_integer() ? u["si"].get<int>() : -1] = u;
        long long paid = 0;
        for (std::size_t i = 0; i < winners.size() && !failed_; ++i) {
            json& u = by_seat[winners[i]];
            // Ascending seat order takes the remainder of an uneven split one chip at a time.
            const long long share = pot_ / n + (static_cast<long long>(i) < pot_ % n ? 1 : 0);
            Check(u["si"] == winners[i] && u["userWinnerChips"] == share && u["name"].is_string(),
                  "winner seat " + std::to_string(winners[i]) + ": expected share " + std::to_string(share) + " of " +
                      json(winners).dump());
            if (failed_) return;
            paid += u["userWinnerChips"].get<long long>();
            if (winners[i] == seat_) {
                // Has to be set before the next line, which works out the final balance from it.
                own_share_ = share;
                Check(u["chips"] == ExpectedFinalChips(), "own balance in \"userWinner\"");
            }
        }
        // Adds up the amounts the server reported, so no chip of the pot may be lost or created by
        // the split.
        Check(paid == pot_, "the pot is not paid out in full");
    }

    void OnLeave(json& d) {
        // The answer to the client's own request carries no seat number, which tells it apart from
        // a notice about another seat.
        Check(d["uid"] == my_id_ && !d.contains("si"), "\"leaveTable\" for another seat during the game");
        Check(winner_events_ == 1, "left before the game's end");
        Check(d["chips"] == ExpectedFinalChips(), "balance on leaving: start " + std::to_string(start_chips_) + " - boot " +
                                                      std::to_string(entry_.stake) + " + payout " + std::to_string(own_share_));
        left_ = true;
    }

    void OnResult(json& line) {
        // The client's own summary must agree with the model: one card sent per trick, so 5 rounds
        // of 13 make 65.
        Check(left_ && line["seat"] == seat_ && line["rounds"] == entry_.rounds && line["cardsSent"] == kHandSize * entry_.rounds &&
                  line["chips"] == ExpectedFinalChips(),
              "the client's result");
        result_ = true;
    }

    const Entry& entry_;
    const std::string variant_;
    const bool joker_;
    std::string where_;
    // Once set it stays set: Feed returns false, and Finish adds no further failures.
    bool failed_ = false;

    std::string my_id_;
    long long start_chips_ = 0;
    std::string table_id_;
    std::set<int> seated_;
    int seat_ = -1;
    bool countdown_ = false;
    bool boot_seen_ = false;
    bool booted_ = false;
    long long pot_ = 0;
    int dealer_ = -1;

    // 0 until the first deal, which is how OnChips recognises the boot.
    int round_ = 0;
    // Round results received; equals round_ between a result and the next deal, and is one less
    // while a round is being played.
    int results_ = 0;
    std::vector<Card> own_dealt_;
    std::vector<Card> own_left_;
    std::array<int, kSeats> bids_{};
    std::array<int, kSeats> partner_bid_at_turn_{};
    std::array<int, kSeats> tricks_{};
    // Cards of this round by seat, in the order played; JudgeRound turns them into the full hands.
    std::vector<std::vector<Card>> played_;
    // Completed tricks with the seat of each card, leader first, kept so that the order of play
    // can be judged at the end of the round.
    std::vector<std::vector<std::pair<int, Card>>> round_tricks_;
    std::vector<std::pair<int, Card>> trick_;
    int tricks_done_ = 0;
    int next_bidder_ = -1;
    int leader_ = -1;
    int turn_ = -1;
    bool bidding_ = false;
    bool playing_ = false;
    std::optional<int> sent_bid_;
    // Cards the client has sent that the server has not echoed yet; it must be empty at the end of
    // the game.
    std::deque<json> sent_cards_;
    int own_cards_played_ = 0;

    std::array<int, kSeats> points_{};
    std::array<int, kSeats> bags_{};
    // Per seat, the points each round added, as the score entry lists them under "total".
    std::array<std::vector<int>, kSeats> columns_;

    int winner_events_ = 0;
    long long own_share_ = 0;
    int payout_uc_ = 0;
    bool left_ = false;
    bool result_ = false;
};

// ---- The test ---------------------------------------------------------------------------------------

class WholeGame : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        std::string why;
        if (!NodeAvailable(&why)) GTEST_SKIP() << why;
        // Names of parameterised tests contain a slash, which would split the directory name, so
        // it is replaced. The process id keeps runs in parallel apart.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        dir_ = fs::temp_directory_path() / ("serverconformance-" + std::to_string(::getpid()) + "-" + name);
        // Process ids come round again, so a folder left by an earlier run may have the same name.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The temporary stream closes at the end of the statement, so the settings are written out
        // before the server starts.
        std::ofstream(dir_ / "settings.json") << SettingsDocument().dump(2);
    }
    void TearDown() override {
        // dir_ is still empty when SetUp skipped the test, and then there is nothing to remove.
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    fs::path dir_;
};

TEST_P(WholeGame, TheReferenceClientPlaysItsSeatToTheEndAndIsPaidAsDocumented) {
    const Case c = GetParam();
    const Entry& entry = EntryFor(c.variant, 5);

    // Port 0 lets the system pick a free port, which the test reads from the server's first line
    // of output. Logging is kept at warnings.
    ChildProcess server({SPADES_SERVER_BINARY, "--port", "0", "--fast", "--data-dir", (dir_ / "data").string(),
                         "--settings", (dir_ / "settings.json").string(), "--encrypt", c.encrypted ? "on" : "off", "--log-level", "warn"},
                        testsupport::CaptureOutput());
    ASSERT_TRUE(server.Started());
    const auto first = server.ReadLine(20s);
    ASSERT_TRUE(first) << server.Stderr();
    std::smatch match;
    ASSERT_TRUE(std::regex_match(*first, match, std::regex(R"(listening on 127\.0\.0\.1:(\d+))"))) << *first;
    const std::string port = match[1];

    // Process id and case name make this argument different for every run and every case.
    std::vector<std::string> argv = {SPADES_NODE_EXECUTABLE, SERVERCONFORMANCE_SOURCE_DIR "/play_game.js", SPADES_NODE_MODULES,
                                     port, c.variant, std::to_string(entry.rounds),
                                     "conformance-" + std::to_string(::getpid()) + "-" + CaseName(::testing::TestParamInfo<Case>(c, 0)), c.joker ? "1" : "0"};
    // The key and the initialisation vector are passed on only when the server runs with
    // encryption on.
    if (c.encrypted) {
        argv.emplace_back(wire::kDefaultKey);
        argv.emplace_back(wire::kDefaultIv);
    }
    NodeRun run;
    {
        ChildProcess node(argv, testsupport::CaptureOutput());
        ASSERT_TRUE(node.Started());
        // The 30 s apply to each line, not to the whole game, so a long game passes as long as the
        // client keeps printing.
        while (auto line = node.ReadLine(30s)) {
            server.Pump(0ms);   // keeps the server's log pipe from filling up
            auto parsed = wire::ParseJson(*line);
            ASSERT_TRUE(parsed && parsed->is_object()) << "not a JSON line: " << *line;
            run.lines.push_back(std::move(*parsed));
        }
        run.exit_code = node.Wait(10s);
        run.stderr_text = node.Stderr();
    }
    // Looked at before the exit code, so that a failure shows the refused request itself and not
    // just a non-zero exit.
    for (const json& line : run.lines) {
        ASSERT_NE(line.value("ev", ""), "error") << "the server refused a request: " << line.dump() << "\n" << run.Tail();
        ASSERT_NE(line.value("ev", ""), "fail") << line.dump() << "\n" << run.Tail();
    }
    // An exit_code without a value is unequal to 0 and fails here too.
    ASSERT_EQ(run.exit_code, 0) << run.Tail();

    // The replay starts only after the client has finished, so a fault in the record cannot
    // disturb the game. Finish runs after a fault as well, but then has nothing to add.
    GameReplay replay(entry, c.joker);
    for (const json& line : run.lines) {
        if (!replay.Feed(line)) break;
    }
    replay.Finish();

    // The server must shut down on SIGTERM by itself and return 0 within the limit.
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(20s), 0) << server.Stderr();
}

// Each variant runs plain and encrypted under its usual rules. The joker rules are added for two
// of them, one plain and one encrypted.
INSTANTIATE_TEST_SUITE_P(Variants, WholeGame,
                         ::testing::Values(Case{"normal", false, false}, Case{"normal", true, false},
                                           Case{"solo", false, false}, Case{"solo", true, false},
                                           Case{"mirror", false, false}, Case{"mirror", true, false},
                                           Case{"whiz", false, false}, Case{"whiz", true, false},
                                           Case{"suicide", false, false}, Case{"suicide", true, false},
                                           Case{"normal", false, true}, Case{"suicide", true, true}),
                         CaseName);

}  // namespace
}  // namespace conformance
