/*
 * Plays games against the server inside the test process: scripted clients send requests, and each
 * test judges what comes back in their inboxes, the chip balances and the ledger. Each test builds
 * its own Harness and logs its clients in with LoggedIn. Requests take effect when Drain is
 * called, so it stands between a request and the check of its answer, while RunUntil carries the
 * game forward until a condition holds. Clients answer their own turns unless paused is set; then
 * the test must call Act for them. The Expect helpers hold the checks shared by the full-game
 * tests: no faults, a complete deck and correct payment.
 */
#include <algorithm>
#include <filesystem>
#include <set>

#include <unistd.h>

#include <gtest/gtest.h>

#include "GameHarness.h"
#include "server/game/SocialToken.h"

#include <ctime>

namespace server::test {
namespace {

using rules::Variant;

// Drains before it returns, so the token and the table list are already with the client. The check
// is an EXPECT because googletest's ASSERT macros need a function that returns void. Callers keep
// this reference, or a pointer from it, while they add more clients, so the harness must not move
// a client once it is made.
ScriptedClient& LoggedIn(Harness& h, const std::string& did, unsigned seed = 1) {
    ScriptedClient& c = h.AddClient(did, seed);
    c.Login();
    h.Drain();
    EXPECT_FALSE(c.token.empty()) << did;
    return c;
}

// Faults are what the client itself found wrong in the play, errors are refusals sent by the
// server. A test that provokes refusals on purpose cannot end with this helper; it has to compare
// error counts instead.
void ExpectNoFaults(const ScriptedClient& c) {
    for (const std::string& fault : c.faults) ADD_FAILURE() << c.did << ": " << fault;
    for (const Message& error : c.errors) ADD_FAILURE() << c.did << " was refused: " << error.dump();
}

// Every deal hands out the whole deck of the table: each seat sees its own thirteen cards only.
void ExpectDealsCoverTheDeck(const Harness& h, bool joker) {
    // Holds one set of cards for each deal, merged over all connections. Each connection numbers
    // its own SDC messages from zero, so the second one that any connection receives adds its
    // cards to rounds[1], however the messages are interleaved in the log.
    std::vector<std::set<rules::Card>> rounds;
    std::map<ConnectionId, int> deals_seen;
    for (const auto& [connection, message] : h.out.log) {
        if (message["en"] != "SDC") continue;
        const int index = deals_seen[connection]++;
        if (static_cast<int>(rounds.size()) <= index) rounds.resize(index + 1);
        for (const auto& entry : message["data"]["s"]) {
            for (const auto& name : entry["cards"]) {
                // A name that does not parse as a card adds nothing, so hidden cards do not
                // disturb the count.
                if (const auto card = rules::ParseCard(name.get<std::string>())) rounds[index].insert(*card);
            }
        }
    }
    // Without this a log that holds no deal at all would pass, since the loop below would have
    // nothing to check.
    ASSERT_FALSE(rounds.empty());
    for (const auto& cards : rounds) {
        // Four connections with thirteen different cards each give 52. The set drops duplicates,
        // so a card dealt twice shows up as a smaller count. With fewer connections the computer
        // players' hands stay unseen, and just the membership in the deck can be checked.
        if (deals_seen.size() == 4) {
            EXPECT_EQ(cards.size(), 52u);
        }
        for (const rules::Card& card : cards) EXPECT_TRUE(rules::InDeck(card, joker)) << rules::CardName(card);
    }
}

// The winners named by the server are the highest totals, paid by the split rule out of the pot.
void ExpectWinnersPaid(Harness& h, const std::vector<ScriptedClient*>& seated, std::int64_t stake, std::int64_t start) {
    // One client's view is enough for the totals and the winners message. Where ASSERT_FALSE fails
    // it leaves this helper, not the calling test.
    const ScriptedClient& any = *seated.front();
    ASSERT_FALSE(any.winners.empty());
    std::array<int, 4> totals{};
    for (int s = 0; s < 4; ++s) totals[s] = any.totals[s].points;
    const auto winners = rules::GameWinners(totals);
    // The expected shares are worked out again from the final points, apart from what the server
    // reported. For a stake of 100 the pot is 400, and a seat whose share is 0 must end at start -
    // 100.
    const auto shares = rules::SplitPot(4 * stake, winners);
    std::vector<int> named;
    for (const auto& entry : any.winners.front()["user"]) {
        const int si = entry["si"].get<int>();
        named.push_back(si);
        EXPECT_EQ(entry["userWinnerChips"].get<std::int64_t>(), shares[si]) << "seat " << si;
    }
    // Comparing vectors checks the order too: the server has to list the winning seats in the
    // order GameWinners gives them.
    EXPECT_EQ(named, winners);
    // Losers are checked as well as winners. The share is looked up by the client's seat, which
    // need not be its position in the vector.
    for (const ScriptedClient* c : seated) {
        EXPECT_EQ(h.Chips(*c), start - stake + shares[c->seat]) << c->did;
    }
}

// Ten games, five variants with and without joker rules, each on a fresh harness so that balances
// and pots start clean.
TEST(GameServer, FourPlayersFinishAFiveRoundGameInEveryVariant) {
    for (Variant variant : {Variant::normal, Variant::solo, Variant::mirror, Variant::whiz, Variant::suicide}) {
        for (bool joker : {false, true}) {
            SCOPED_TRACE(std::string(rules::VariantName(variant)) + (joker ? " joker" : ""));
            Harness h(VariantSettings());
            // The stake selects the variant: the tables of VariantSettings run normal 100, solo
            // 200, mirror 300 and so on to suicide 500, in the order of the enum. Reordering
            // either one makes the variant check below fail.
            const std::int64_t stake = 100 * (static_cast<int>(variant) + 1);
            std::vector<ScriptedClient*> players;
            for (int i = 0; i < 4; ++i) {
                // Each client of a game gets its own seed, and the joker game gets other seeds
                // than the classic one. For a variant of value 1, player 2 has seed 102 without
                // the joker and 109 with it.
                ScriptedClient& c = LoggedIn(h, "device-" + std::to_string(i), 100 * static_cast<unsigned>(variant) + i + (joker ? 7 : 0));
                c.Join(stake, 5, joker);
                // Draining after each join seats the players one at a time. The JT count below
                // relies on this: seat 0 hears of three later arrivals, seat 3 of none.
                h.Drain();
                players.push_back(&c);
            }
            ASSERT_TRUE(h.RunUntil([&] {
                return std::all_of(players.begin(), players.end(), [](auto* c) { return !c->winners.empty(); });
            }));
            std::set<int> seats;
            for (ScriptedClient* c : players) {
                ExpectNoFaults(*c);
                EXPECT_EQ(c->rounds_checked, 5);
                EXPECT_EQ(c->variant, variant);
                EXPECT_EQ(c->Count("JT"), 3 - c->seat);   // each later arrival is announced to those seated
                // Thirteen tricks in each of five rounds make 65. The BTS count is one for each of
                // four seats in five rounds, 20 in all, except in mirror, where no seat is asked.
                EXPECT_EQ(c->Count("handWon"), 5 * 13);
                EXPECT_EQ(c->Count("BTS"), variant == Variant::mirror ? 0 : 5 * 4);
                seats.insert(c->seat);
            }
            // A set of four proves that no two clients were given the same seat.
            EXPECT_EQ(seats.size(), 4u);
            ExpectDealsCoverTheDeck(h, joker);
            ExpectWinnersPaid(h, players, stake, h.settings.starting_chips);
            h.ExpectLedgerBalanced();
            // Once the winners are paid no chips may be left in an open pot.
            EXPECT_EQ(h.store->Summary()->open_pots, 0);
        }
    }
}

// One scripted client sits down alone, and RunUntil carries the table through the wait for
// computer players and the five rounds that follow.
TEST(GameServer, ComputerPlayersFillEmptySeatsAndPlayLegally) {
    for (bool joker : {false, true}) {
        SCOPED_TRACE(joker ? "joker" : "classic");
        Harness h(VariantSettings());
        ScriptedClient& c = LoggedIn(h, "lonely", 3);
        c.Join(100, 5, joker);
        h.Drain();
        // The pointer is checked first because the next line reads through it. At this moment the
        // table lists one player, so the computer players come later and are not part of the join.
        ASSERT_NE(c.Last("GT"), nullptr);
        EXPECT_EQ((*c.Last("GT"))["data"]["pi"].size(), 1u);
        ASSERT_TRUE(h.RunUntil([&] { return !c.winners.empty(); }));
        int robots = 0;
        for (const Message& m : c.inbox) {
            if (m["en"] == "JT" && m["data"]["isRobot"] == true) ++robots;
        }
        EXPECT_EQ(robots, 3);
        ExpectNoFaults(c);   // the checks include the computer players' follow-suit and spade-lead rules
        EXPECT_EQ(c.rounds_checked, 5);
        const auto& user = c.winners.front()["user"];
        // Stays 0 when this client is not among the named winners, and the balance must then be
        // the starting chips less 100. ExpectWinnersPaid is no use here, since it needs four
        // scripted clients.
        std::int64_t share = 0;
        for (const auto& entry : user) {
            if (entry["si"] == c.seat) share = entry["userWinnerChips"].get<std::int64_t>();
        }
        EXPECT_EQ(h.Chips(c), h.settings.starting_chips - 100 + share);
        h.ExpectLedgerBalanced();
    }
}

TEST(GameServer, FastProfilePlaysAWholeGameInAFewSeconds) {
    GameSettings fast = GameSettings::Fast();
    // The fast profile supplies the pauses, but its tables are replaced so that the join for stake
    // 100 and five rounds finds the same table as in the other tests.
    fast.tables = VariantSettings().tables;
    Harness h(fast);
    ScriptedClient& c = LoggedIn(h, "quick", 5);
    c.Join(100, 5);
    h.Drain();
    ASSERT_TRUE(h.RunUntil([&] { return !c.winners.empty(); }));
    ExpectNoFaults(c);
    // The limit is on the harness's timers, so a slow machine does not fail it.
    EXPECT_LT(h.timers.Now(), 5.0) << "seconds on the game clock";
}

TEST(GameServer, NextGameStartsAtTheSameTable) {
    Harness h(VariantSettings());
    ScriptedClient& c = LoggedIn(h, "stayer", 9);
    // Stake 0 with one round picks the free table, which keeps each game down to a single round.
    c.Join(0, 1);
    h.Drain();
    // A second winners message means that another complete game followed without a new join.
    ASSERT_TRUE(h.RunUntil([&] { return c.winners.size() >= 2; }));
    ExpectNoFaults(c);
    // Two one-round games give two RTS messages, yet GT came once, when the client sat down. The
    // suffix -2 on the table id in qid marks the second game at that table.
    EXPECT_EQ(c.Count("RTS"), 2);
    EXPECT_EQ(c.Count("GT"), 1);
    EXPECT_EQ((*c.Last("CBV"))["data"]["qid"], c.table_id + "-2");
    EXPECT_EQ(h.Chips(c), h.settings.starting_chips);   // a free table moves no chips
}

// A table of four scripted players with seat `victim`'s client paused at its first playing turn.
struct PausedTurn {
    // All four clients are paused, and this happens once the last one is seated, before RunUntil
    // lets the game reach a turn. The first turn is a bid on the normal table used here. From then
    // on nothing is answered until the test calls Act or clears paused. EXPECT is used because a
    // constructor cannot hold an ASSERT.
    explicit PausedTurn(Harness& h) {
        for (int i = 0; i < 4; ++i) {
            ScriptedClient& c = LoggedIn(h, "p" + std::to_string(i), 20 + i);
            c.Join(100, 5);
            h.Drain();
            players.push_back(&c);
        }
        for (ScriptedClient* c : players) c->paused = true;
        EXPECT_TRUE(h.RunUntil([&] { return Active() != nullptr; }));
    }
    // Returns the client whose turn is waiting for an answer, or null while no seat is asked, as
    // during the deal. The answer changes with each Act and Drain, so callers fetch it again after
    // every move.
    ScriptedClient* Active() const {
        for (ScriptedClient* c : players) {
            if (c->turn != ScriptedClient::Turn::none) return c;
        }
        return nullptr;
    }
    std::vector<ScriptedClient*> players;
};

// Runs in three stages: wrong requests while a lead is pending, then a wrong discard by the next
// player, then the rest of the game with all clients playing freely. The last stage shows that the
// refusals left no trace in the game.
TEST(GameServer, CheatingIsRefusedAndTheGameCarriesOn) {
    Harness h(VariantSettings());
    PausedTurn table(h);
    // Bid through the paused table until the first playing turn.
    ScriptedClient* active = table.Active();
    // Act sends the bid, and Drain delivers it together with the next seat's turn. The loop ends
    // at the first playing turn, or with null if nobody was asked, which the assertion below
    // reports.
    while (active && active->turn == ScriptedClient::Turn::bid) {
        active->Act();
        h.Drain();
        active = table.Active();
    }
    ASSERT_NE(active, nullptr);
    ASSERT_EQ(active->turn, ScriptedClient::Turn::play);
    ScriptedClient* other = nullptr;
    for (ScriptedClient* c : table.players) {
        if (c != active) other = c;
    }
    // A hand of thirteen cannot cover a deck of 52, so the search always finds a card that the
    // active player lacks.
    rules::Card absent{};
    for (rules::Card card : rules::Deck(false)) {
        if (!rules::Holds(active->hand, card)) absent = card;
    }
    // The hand is examined before any attempt is sent, because these facts decide whether leading
    // a spade would be a wrong move at all.
    const bool has_spades = rules::CountSuit(active->hand, rules::kSpades) > 0;
    const bool only_spades = rules::IsOnlySpades(active->hand);
    // The find_if result is read just when a spade exists, since it would be the end iterator
    // otherwise. The blank card of the other branch is not sent, as the attempt that uses it needs
    // has_spades.
    const rules::Card a_spade =
        has_spades ? *std::find_if(active->hand.begin(), active->hand.end(), [](rules::Card c) { return c.suit == rules::kSpades; })
                   : rules::Card{};
    // A card the player really holds. With it, the attempts with a wrong token differ from a real
    // play in the token, and the expected sentence shows that the session is checked before the
    // card.
    const rules::Card own = active->hand.front();

    // A token that is set replaces the client's own; nullopt leaves the usual one in place. The
    // field message is the exact sentence the server must answer.
    struct Attempt {
        ScriptedClient* who;
        std::string en;
        Json data;
        std::optional<std::string> token;
        std::string message;
    };
    // The second attempt names the active player's seat in si and must still be refused: the
    // server goes by who sent the request, not by the seat it claims. The later card cases cover a
    // card not held, an unknown name, a number in place of text and no card at all.
    std::vector<Attempt> attempts = {
        {other, "throwCard", Json{{"card", rules::CardName(other->hand.front())}}, std::nullopt, "It is not your turn to play."},
        {other, "throwCard", Json{{"card", rules::CardName(other->hand.front())}, {"si", active->seat}}, std::nullopt,
         "It is not your turn to play."},
        {active, "throwCard", Json{{"card", rules::CardName(absent)}}, std::nullopt, "That card is not in your hand."},
        {active, "throwCard", Json{{"card", "k-99"}}, std::nullopt, "That is not a card."},
        {active, "throwCard", Json{{"card", 14}}, std::nullopt, "That is not a card."},
        {active, "throwCard", Json::object(), std::nullopt, "That is not a card."},
        {active, "selectedBid", Json{{"bid", 3}}, std::nullopt, "It is not your turn to bid."},
        {active, "throwCard", Json{{"card", rules::CardName(own)}}, std::string("forged-token"),
         "Your session is no longer valid. Please log in again."},
        {active, "throwCard", Json{{"card", rules::CardName(own)}}, std::string(""),
         "Your session is no longer valid. Please log in again."},
    };
    // Nothing has been played in this round, so spades are not broken yet. A hand of spades alone
    // is left out because it has nothing else to lead.
    if (has_spades && !only_spades) {
        attempts.push_back({active, "throwCard", Json{{"card", rules::CardName(a_spade)}}, std::nullopt,
                            "Spades cannot be led until they are broken."});
    }
    // Exactly one new error is required for each attempt. The assertion stops the test if none
    // came, because back() would then show the error of an earlier attempt.
    for (const Attempt& a : attempts) {
        const std::size_t before = a.who->errors.size();
        a.who->Send(a.en, a.data, a.token);
        h.Drain();
        ASSERT_EQ(a.who->errors.size(), before + 1) << a.en << " " << a.data.dump();
        const Message& error = a.who->errors.back();
        EXPECT_EQ(error["en"], a.en);
        EXPECT_EQ(error["message"], a.message) << a.data.dump();
        // An accepted card would have come back to its sender as a throwCard message, so a count
        // of zero shows that the table did not move.
        EXPECT_EQ(a.who->Count("throwCard"), 0) << "nothing was played";
    }
    // A malformed envelope is refused too, and the connection keeps working.
    {
        // The envelope goes straight to OnRequest, so the test controls its whole shape. The
        // account and token are genuine and the data is text instead of an object, which leaves
        // the shape as the ground for refusal.
        Json envelope{{"en", "throwCard"}, {"did", active->did}, {"token", active->token}, {"data", "k-2"}};
        h.server->OnRequest(active->connection, envelope);
        h.Drain();
        EXPECT_EQ(active->errors.back()["message"], "The request is malformed.");
    }
    // The lead is made legally; then a second player who holds the led suit may not discard.
    active->Act();
    h.Drain();
    // After the lead the turn has passed on, so this is the seat that must follow suit.
    ScriptedClient* next = table.Active();
    ASSERT_NE(next, nullptr);
    const rules::Suit led = active->trick.front().card.suit;
    const auto off_suit = std::find_if(next->hand.begin(), next->hand.end(), [led](rules::Card c) { return c.suit != led; });
    // The rule can be tested just with a hand that holds the led suit and some other suit. With
    // any other hand each card is either of the led suit or a legal discard, and the check is
    // skipped.
    if (rules::CountSuit(next->hand, led) > 0 && off_suit != next->hand.end()) {
        next->Send("throwCard", Json{{"card", rules::CardName(*off_suit)}});
        h.Drain();
        EXPECT_EQ(next->errors.back()["message"], "You must follow the suit that was led.");
    }
    // The refusals so far were provoked, so each client's count is noted here and must be the same
    // at the end. ExpectNoFaults would report the old ones.
    std::vector<std::size_t> error_counts;
    for (ScriptedClient* c : table.players) {
        c->paused = false;
        error_counts.push_back(c->errors.size());
    }
    // This turn was announced while the client was paused, so clearing paused is not relied on to
    // answer it; the test makes the move itself.
    next->Act();
    ASSERT_TRUE(h.RunUntil([&] {
        return std::all_of(table.players.begin(), table.players.end(), [](auto* c) { return !c->winners.empty(); });
    }));
    for (std::size_t i = 0; i < table.players.size(); ++i) {
        // The text after << is built just on failure, so front() is not called on an empty list.
        EXPECT_TRUE(table.players[i]->faults.empty()) << table.players[i]->faults.front();
        EXPECT_EQ(table.players[i]->errors.size(), error_counts[i]);
        EXPECT_EQ(table.players[i]->rounds_checked, 5);
    }
    h.ExpectLedgerBalanced();
}

// Five bids are refused in a row at one turn, then a legal one is accepted. That shows a refused
// bid does not use up the turn.
TEST(GameServer, BidsOutsideTheVariantAreRefused) {
    Harness h(VariantSettings());
    PausedTurn table(h);
    ScriptedClient* bidder = table.Active();
    ASSERT_NE(bidder, nullptr);
    ASSERT_EQ(bidder->turn, ScriptedClient::Turn::bid);
    const auto options = rules::AllowedBids(Variant::normal, bidder->hand, std::nullopt);
    int refused_bid = options.Allows(0) ? 13 : 0;   // the ace of spades decides which end is closed
    // Besides the closed end of the range these are the first values outside it, 14 above thirteen
    // tricks and -2 below the -1 of nil, then text and a fraction.
    for (const Json& bid : {Json(refused_bid), Json(14), Json(-2), Json("three"), Json(2.5)}) {
        bidder->Send("selectedBid", Json{{"bid", bid}});
        h.Drain();
        ASSERT_FALSE(bidder->errors.empty());
        EXPECT_EQ(bidder->errors.back()["en"], "selectedBid");
        EXPECT_NE(bidder->errors.back()["message"], "") << bid.dump();
    }
    // No bid came back to the bidder, so none of the five was taken as a bid, not even rounded or
    // cut to the range.
    EXPECT_EQ(bidder->Count("selectedBid"), 0);
    bidder->Send("selectedBid", Json{{"bid", -1}});   // nil is always open on normal tables
    h.Drain();
    EXPECT_EQ(bidder->Count("selectedBid"), 1);
}

// Two kinds of bad input are kept apart: envelopes that get no answer at all, and requests that
// are understood far enough to be refused with a sentence. The client is added without a login, so
// it has no session for either group.
TEST(GameServer, MalformedRequestsNeverStopTheConnection) {
    Harness h(VariantSettings());
    ScriptedClient& c = h.AddClient("odd", 1);
    // The text alone is as long as the limit, so the envelope around it takes the request over.
    const std::string big(h.settings.max_request_bytes, 'x');
    // The first four lack a usable request name: an array, plain text, an object without en, and
    // an en that is a number. With no name there is nothing an error could answer to.
    const Json dropped[] = {
        Json::array({1, 2}), Json("text"), Json{{"did", "odd"}}, Json{{"en", 5}},
        Json{{"en", "GAME_LOGIN"}, {"data", {{"un", big}}}},
    };
    for (const Json& envelope : dropped) h.server->OnRequest(c.connection, envelope);
    h.Drain();
    EXPECT_TRUE(c.inbox.empty()) << c.inbox.front().dump();

    // The first case shows that a join before login is refused for the missing login, although its
    // empty data would be wrong too. The last two name a known kind of login but give no usable
    // account: one has no id, the other a number where text is needed.
    const std::pair<Json, std::string> refused[] = {
        {Json{{"en", "selectTableAndJoin"}, {"data", Json::object()}}, "Please log in first."},
        {Json{{"en", "GAME_LOGIN"}, {"data", Json::array()}}, "The request is malformed."},
        {Json{{"en", "GAME_LOGIN"}, {"data", {{"ult", "telepathy"}}}}, "This kind of login is not known."},
        {Json{{"en", "GAME_LOGIN"}, {"data", {{"ult", "fb"}}}}, "The login does not name an account."},
        {Json{{"en", "GAME_LOGIN"}, {"data", {{"ult", "guest"}, {"DeviceId", 7}}}}, "The login does not name an account."},
    };
    for (const auto& [envelope, message] : refused) {
        h.server->OnRequest(c.connection, envelope);
        h.Drain();
        ASSERT_FALSE(c.errors.empty()) << envelope.dump();
        EXPECT_EQ(c.errors.back()["message"], message) << envelope.dump();
    }
    // The same connection then logs in normally, which shows that none of the input above closed
    // it or left it in a bad state.
    c.Login();
    h.Drain();
    ASSERT_FALSE(c.token.empty());
    EXPECT_NE(c.Last("tableList"), nullptr);
    // A well-formed request with an unknown name is answered, unlike an envelope without a name,
    // which is dropped.
    c.Send("noSuchRequest", Json::object());
    h.Drain();
    EXPECT_EQ(c.errors.back()["message"], "This request is not available on this server.");
    c.Send("WatchingModeUserList", Json::object());
    h.Drain();
    EXPECT_EQ((*c.Last("WatchingModeUserList"))["data"], Message::array());
}

TEST(GameServer, LoginAnswerAndTableList) {
    Harness h(VariantSettings());
    ScriptedClient& c = LoggedIn(h, "device-x");
    // This refers into the inbox of c, so it is read before the second login below, which can add
    // a message there and move the others.
    const Message& login = *c.Last("GAME_LOGIN");
    EXPECT_EQ(login["status"], "success");
    const auto& d = login["data"];
    EXPECT_EQ(d["_id"].get<std::string>().size(), 24u);
    EXPECT_EQ(d["chips"], h.settings.starting_chips);
    EXPECT_EQ(d["ult"], "guest");
    EXPECT_EQ(d["tbid"], "");
    EXPECT_GE(login["token"].get<std::string>().size(), 32u);
    // The keys are compared in the order they are sent. This needs a Message type that keeps
    // insertion order, since a plain nlohmann::json object would list them alphabetically.
    std::vector<std::string> keys;
    for (auto it = login.begin(); it != login.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"en", "status", "message", "data", "token"}));
    const Message& list = (*c.Last("tableList"))["data"];
    ASSERT_EQ(list.size(), 5u);   // the unlisted free table is not shown
    // The listed tables keep the order of the settings, so index 2 is the mirror table with stake
    // 300.
    EXPECT_EQ(list[2]["bv"], 300);
    EXPECT_EQ(list[2]["round"], 5);
    EXPECT_EQ(list[2]["gameType"], "mirror");

    // The same device gets the same account back, with a new token.
    ScriptedClient& again = LoggedIn(h, "device-x");
    EXPECT_EQ(again.id, c.id);
    EXPECT_NE(again.token, c.token);
    ScriptedClient& social = h.AddClient("phone", 1);
    // Signed with the key of this server's settings for the same account id that the login sends
    // as fid. The time is taken from the real clock, 600 seconds ahead, and not from the harness's
    // timers.
    const std::string social_token = SignSocialToken(h.settings.social_token_key, "fb-123", std::time(nullptr) + 600);
    // The name carries a control character, which the server must strip, leaving "Ann Lee". The
    // space after \x01 matters in the source too: a hex digit there would become part of the
    // escape.
    social.Send("GAME_LOGIN", Json{{"un", "Ann\x01 Lee"}, {"ue", "ann@example.org"}, {"fid", "fb-123"}, {"ult", "fb"},
                                   {"fbToken", social_token}});
    h.Drain();
    const auto& sd = (*social.Last("GAME_LOGIN"))["data"];
    EXPECT_EQ(sd["userName"], "Ann Lee");
    EXPECT_EQ(sd["fid"], "fb-123");
    EXPECT_EQ(sd["ult"], "fb");
}

TEST(GameServer, SecondLoginSendsMultiLoginToTheFirstConnection) {
    Harness h(VariantSettings());
    // Two clients with one device id have separate connections but share an account, so the second
    // login takes the session over from the first.
    ScriptedClient& first = LoggedIn(h, "shared-device");
    ScriptedClient& second = LoggedIn(h, "shared-device");
    const Message* notice = first.Last("multiLogin");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ((*notice)["status"], "success");
    EXPECT_FALSE((*notice)["message"].get<std::string>().empty());
    EXPECT_EQ(second.Last("multiLogin"), nullptr);
    // The first connection has lost its session, so even a correct join is answered as if it had
    // not logged in. The second one joins the same table without trouble.
    first.Join(100, 5);
    h.Drain();
    EXPECT_EQ(first.errors.back()["message"], "Please log in first.");
    second.Join(100, 5);
    h.Drain();
    EXPECT_TRUE(second.joined);
}

TEST(GameServer, JoinRefusalsAreClearSentences) {
    GameSettings s = VariantSettings();
    // 250 chips cover the tables for 100 and 200 but not the one for 300, so one balance serves
    // both the refusal for lack of chips and the successful join. It must be set before the
    // harness is built from these settings.
    s.starting_chips = 250;
    Harness h(s);
    ScriptedClient& c = LoggedIn(h, "poor");
    // Stake and rounds must both match a table: 100 exists, but not with three rounds. A missing
    // or non-numeric stake gets its own sentence and is not treated as an unknown table.
    const struct { Json data; std::string message; } cases[] = {
        {Json{{"bv", 123}, {"totalRound", 5}}, "There is no table with that stake and number of rounds."},
        {Json{{"bv", 100}, {"totalRound", 3}}, "There is no table with that stake and number of rounds."},
        {Json{{"bv", 300}, {"totalRound", 5}}, "You do not have enough chips for this table."},
        {Json{{"totalRound", 5}}, "The request must name a stake and a number of rounds."},
        {Json{{"bv", "lots"}, {"totalRound", 5}}, "The request must name a stake and a number of rounds."},
    };
    for (const auto& k : cases) {
        c.Send("selectTableAndJoin", k.data);
        h.Drain();
        ASSERT_FALSE(c.errors.empty());
        EXPECT_EQ(c.errors.back()["en"], "selectTableAndJoin");
        EXPECT_EQ(c.errors.back()["message"], k.message) << k.data.dump();
    }
    EXPECT_FALSE(c.joined);
    c.Join(200, 5);   // the stake arrives as 200.0, as the client writes it
    h.Drain();
    EXPECT_TRUE(c.joined);
    EXPECT_EQ(c.variant, Variant::solo);
    // An account sits at one table at a time, so asking for another table while seated is refused.
    c.Join(100, 5);
    h.Drain();
    EXPECT_EQ(c.errors.back()["message"], "You are already seated at a table.");
}

TEST(GameServer, PlayersAskingForTheSameTableSitTogether) {
    Harness h(VariantSettings());
    ScriptedClient& a = LoggedIn(h, "a");
    ScriptedClient& b = LoggedIn(h, "b");
    ScriptedClient& c = LoggedIn(h, "c");
    // All three joins are queued before one Drain, so requests that arrive together must still
    // share a table. The joker flag counts as part of the table asked for, just like stake and
    // rounds.
    a.Join(100, 5);
    b.Join(100, 5);
    c.Join(100, 5, true);   // joker rules: another table
    h.Drain();
    EXPECT_EQ(a.table_id, b.table_id);
    EXPECT_NE(a.table_id, c.table_id);
    // One JT for b and none for c, which sits elsewhere. The table sent to b already holds both
    // players.
    EXPECT_EQ(a.Count("JT"), 1);
    ASSERT_NE(b.Last("GT"), nullptr);
    EXPECT_EQ((*b.Last("GT"))["data"]["pi"].size(), 2u);
}

TEST(GameServer, LeavingBeforeTheGameFreesTheSeat) {
    Harness h(VariantSettings());
    ScriptedClient& a = LoggedIn(h, "a");
    ScriptedClient& b = LoggedIn(h, "b");
    a.Join(100, 5);
    b.Join(100, 5);
    h.Drain();
    b.Send("leaveTable", Json::object());
    h.Drain();
    // The leaver's own copy tells the account and its chips; nothing is lost, because the game had
    // not begun.
    const Message* own = b.Last("leaveTable");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ((*own)["data"]["uid"], b.id);
    EXPECT_EQ((*own)["data"]["chips"], h.settings.starting_chips);
    // Those who stay learn which seat is free. b joined second and had seat 1, and isComputer 0
    // says that the seat is empty, not taken over.
    const Message* seen = a.Last("leaveTable");
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ((*seen)["data"]["si"], 1);
    EXPECT_EQ((*seen)["data"]["isComputer"], 0);
    // A fresh login reports the table an account still belongs to; an empty tbid confirms that the
    // server has let go of the seat.
    b.Login();
    h.Drain();
    EXPECT_EQ(b.tbid, "");
    b.Send("leaveTable", Json::object());   // leaving again still answers, so the client gets to the lobby
    h.Drain();
    EXPECT_EQ(b.Count("leaveTable"), 2);
}

TEST(GameServer, LeavingMidGameHandsTheSeatToTheComputerAndForfeitsTheBoot) {
    Harness h(VariantSettings());
    std::vector<ScriptedClient*> players;
    for (int i = 0; i < 4; ++i) {
        ScriptedClient& c = LoggedIn(h, "m" + std::to_string(i), 40 + i);
        c.Join(100, 5);
        h.Drain();
        players.push_back(&c);
    }
    ScriptedClient& leaver = *players[1];
    const int seat = leaver.seat;
    // Five tricks in, the game is well under way and the stakes are in the pot, so leaving now
    // costs the 100 chips.
    ASSERT_TRUE(h.RunUntil([&] { return leaver.Count("handWon") >= 5; }));
    leaver.Send("leaveTable", Json::object());
    h.Drain();
    EXPECT_EQ((*leaver.Last("leaveTable"))["data"]["chips"], h.settings.starting_chips - 100);
    const Message* seen = players[0]->Last("leaveTable");
    ASSERT_NE(seen, nullptr);
    // Unlike a departure before the game, isComputer is 1: the seat number stays in play and a
    // computer player finishes the hand.
    EXPECT_EQ((*seen)["data"]["isComputer"], 1);
    EXPECT_EQ((*seen)["data"]["si"], seat);
    ASSERT_TRUE(h.RunUntil([&] { return !players[0]->winners.empty(); }));
    // The leaver is skipped because its part ended before the game did; the other three must see a
    // game without faults to the end.
    for (ScriptedClient* c : players) {
        if (c != &leaver) ExpectNoFaults(*c);
    }
    EXPECT_EQ(h.Chips(leaver), h.settings.starting_chips - 100) << "whatever the seat won went to the house";
    h.ExpectLedgerBalanced();
    leaver.Login();
    h.Drain();
    EXPECT_EQ(leaver.tbid, "");
}

TEST(GameServer, ADroppedPlayerKeepsTheSeatAndRejoinRestoresIt) {
    Harness h(VariantSettings());
    std::vector<ScriptedClient*> players;
    for (int i = 0; i < 4; ++i) {
        ScriptedClient& c = LoggedIn(h, "r" + std::to_string(i), 60 + i);
        c.Join(100, 5);
        h.Drain();
        players.push_back(&c);
    }
    ScriptedClient& dropped = *players[2];
    ScriptedClient& watcher = *players[0];
    // Catch the dropped player at its own turn in the fourth trick, then cut the connection.
    dropped.paused = true;
    // The condition also plays: while fewer than three tricks are done it answers the paused
    // client's turns by hand. From the third trick on it leaves the next playing turn open, which
    // is the state wanted for the cut.
    ASSERT_TRUE(h.RunUntil([&] {
        while (dropped.turn != ScriptedClient::Turn::none && watcher.Count("handWon") < 3) {
            dropped.Act();
            h.Drain();
        }
        return dropped.turn == ScriptedClient::Turn::play && watcher.Count("handWon") >= 3;
    }));
    h.server->OnClose(dropped.connection);
    h.out.closed.insert(dropped.connection);
    // The game goes on: the server plays the absent seat's turns when they time out.
    ASSERT_TRUE(h.RunUntil([&] {
        for (const Message& m : watcher.inbox) {
            if (m["en"] == "throwCard" && m["data"]["si"] == dropped.seat && m["data"]["auto"] == 1) return true;
        }
        return false;
    }));
    // The watcher's view of the table is what the dropped player should see restored.
    std::vector<rules::Card> expected_hand = dropped.hand;
    for (const Message& m : watcher.inbox) {
        // Cards that the client threw itself have already left its hand. Those the server played
        // for the absent seat, marked auto 1, are taken out here, however many there were.
        if (m["en"] != "throwCard" || m["data"]["si"] != dropped.seat || m["data"]["auto"] != 1) continue;
        const auto card = rules::ParseCard(m["data"]["card"].get<std::string>());
        expected_hand.erase(std::remove(expected_hand.begin(), expected_hand.end(), *card), expected_hand.end());
    }
    // The order matters: a new connection, then a login, which reports the table still held in
    // tbid, then RJT naming that table.
    h.Reconnect(dropped);
    dropped.Login();
    h.Drain();
    EXPECT_EQ(dropped.tbid, dropped.table_id);
    dropped.Send("RJT", Json{{"_id", dropped.id}, {"tbid", dropped.tbid}});
    h.Drain();
    ASSERT_GE(dropped.inbox.size(), 2u);
    // Counted from the end because the inbox still holds what came before the cut. The RJT answer
    // must come first and the table state directly after it.
    const std::size_t n = dropped.inbox.size();
    EXPECT_EQ(dropped.inbox[n - 2]["en"], "RJT");
    EXPECT_EQ(dropped.inbox[n - 2]["status"], "success");
    ASSERT_EQ(dropped.inbox[n - 1]["en"], "GT");
    // This refers into the inbox, so it is not read again once the game runs on and further
    // messages arrive.
    const auto& gt = dropped.inbox[n - 1]["data"];
    EXPECT_EQ(gt["tst"], "RoundStarted");
    EXPECT_EQ(gt["_id"], dropped.table_id);
    // Four stakes of 100.
    EXPECT_EQ(gt["pv"], 400);
    EXPECT_EQ(gt["userPoint"].size(), 4u);
    EXPECT_EQ(gt["spadeBreak"], watcher.spades_broken ? 1 : 0);
    EXPECT_EQ(gt["cd"], watcher.dealer);
    EXPECT_EQ(gt["ap"], 4);
    for (const auto& entry : gt["pi"]) {
        const int si = entry["si"].get<int>();
        // Counts and bids are public, so the watcher's record serves for each seat. In the playing
        // stage every seat has bid, which is why the optional bid can be read directly.
        EXPECT_EQ(entry["handWon"], watcher.tricks[si]);
        EXPECT_EQ(entry["bid"], *watcher.bids[si]);
        if (si == dropped.seat) {
            std::vector<rules::Card> restored;
            for (const auto& name : entry["cards"]) restored.push_back(*rules::ParseCard(name.get<std::string>()));
            // The order of the cards must match as well as the cards themselves. The other seats'
            // cards come as U, so rejoining reveals no one else's hand.
            EXPECT_EQ(restored, expected_hand);
        } else {
            for (const auto& name : entry["cards"]) EXPECT_EQ(name, "U");
        }
    }
    // One entry for each seat, not in order of play. If seats 2 and 3 have played to the trick,
    // entries 0 and 1 stay U; an empty trick gives four U and a lead of -1.
    std::array<std::string, 4> ath{"U", "U", "U", "U"};
    for (const auto& p : watcher.trick) ath[p.seat] = rules::CardName(p.card);
    for (int si = 0; si < 4; ++si) EXPECT_EQ(gt["ath"][si], ath[si]) << si;
    EXPECT_EQ(gt["lead"], watcher.trick.empty() ? -1 : watcher.trick.front().seat);
    // A negative tos means that no seat is to move just now, and there is no turn or timer to
    // compare. Otherwise the timer may show less than a full turn, since part of it can have
    // passed.
    if (gt["tos"].get<int>() >= 0) {
        EXPECT_EQ(gt["tos"], watcher.expected_turn);
        EXPECT_LE(gt["userTurnTimer"].get<double>(), h.settings.turn_seconds);
    }
    EXPECT_TRUE(dropped.joined);
    // The restored client plays on from its restored hand.
    dropped.hand = expected_hand;
    // The client missed messages while it was away, so its record of the table is brought level
    // with the watcher's. Its checks would otherwise judge the coming plays against an old state
    // and report faults. The hand is the one private part, so it comes from expected_hand.
    dropped.trick = watcher.trick;
    dropped.spades_broken = watcher.spades_broken;
    dropped.bids = watcher.bids;
    dropped.tricks = watcher.tricks;
    dropped.totals = watcher.totals;
    dropped.expected_turn = watcher.expected_turn;
    dropped.first_dealer = watcher.first_dealer;
    dropped.dealer = watcher.dealer;
    dropped.round = watcher.round;
    dropped.voids = watcher.voids;
    dropped.only_spades = watcher.only_spades;
    dropped.rounds_checked = watcher.rounds_checked;
    // If the restored table waits for this very seat, the turn is set by hand, since it was
    // announced while the client was away.
    if (gt["tos"] == dropped.seat) {
        dropped.turn = ScriptedClient::Turn::play;
        dropped.Act();
    }
    ASSERT_TRUE(h.RunUntil([&] { return !dropped.winners.empty(); }));
    ExpectNoFaults(dropped);
    EXPECT_EQ(dropped.rounds_checked, 5);
    h.ExpectLedgerBalanced();
}

// The counterpart to the rejoin test: here the client stays away until the server gives the seat
// up.
TEST(GameServer, ASeatLeftAwayPastTheGraceGoesToTheComputer) {
    Harness h(VariantSettings());
    std::vector<ScriptedClient*> players;
    for (int i = 0; i < 4; ++i) {
        ScriptedClient& c = LoggedIn(h, "g" + std::to_string(i), 80 + i);
        c.Join(100, 5);
        h.Drain();
        players.push_back(&c);
    }
    ScriptedClient& gone = *players[3];
    ASSERT_TRUE(h.RunUntil([&] { return players[0]->Count("handWon") >= 1; }));
    h.server->OnClose(gone.connection);
    h.out.closed.insert(gone.connection);
    // Last gives null until such a message exists, so the pointer is tested before it is read.
    // isComputer 1 is the sign that the grace has run out and the seat has changed hands.
    ASSERT_TRUE(h.RunUntil([&] {
        const Message* seen = players[0]->Last("leaveTable");
        return seen && (*seen)["data"]["isComputer"] == 1;
    }));
    EXPECT_EQ((*players[0]->Last("leaveTable"))["data"]["si"], gone.seat);
    h.Reconnect(gone);
    gone.Login();
    h.Drain();
    EXPECT_EQ(gone.tbid, "");
    // The login gave an empty tbid, so the request uses the table id remembered from before.
    // Knowing the id is not enough to get the seat back.
    gone.Send("RJT", Json{{"_id", gone.id}, {"tbid", gone.table_id}});
    h.Drain();
    EXPECT_EQ(gone.errors.back()["en"], "RJT");
    ASSERT_TRUE(h.RunUntil([&] { return !players[0]->winners.empty(); }));
    h.ExpectLedgerBalanced();
}

TEST(GameServer, RejoinDuringBiddingRestoresTheBidStage) {
    Harness h(VariantSettings());
    PausedTurn table(h);
    ScriptedClient* bidder = table.Active();
    ASSERT_NE(bidder, nullptr);
    bidder->Act();   // one bid placed, the next seat is asked
    h.Drain();
    ScriptedClient* waiting = table.Active();
    ASSERT_NE(waiting, nullptr);
    // The client drops while it is being asked for its bid and is back before RunUntil is called
    // again, so the same turn is still open and tos names its seat.
    h.server->OnClose(waiting->connection);
    h.Reconnect(*waiting);
    waiting->Login();
    h.Drain();
    waiting->Send("RJT", Json{{"_id", waiting->id}, {"tbid", waiting->tbid}});
    h.Drain();
    const auto& gt = (*waiting->Last("GT"))["data"];
    EXPECT_EQ(gt["tst"], "MakeCallBid");
    EXPECT_EQ(gt["tos"], waiting->seat);
    for (const auto& entry : gt["pi"]) {
        // One seat has bid so far. For the others isBid is 0 and the key bid is missing
        // altogether, so a client can tell an open bid from a bid of 0.
        EXPECT_EQ(entry["isBid"], entry["si"] == bidder->seat ? 1 : 0);
        EXPECT_EQ(entry.contains("bid"), entry["si"] == bidder->seat);
        if (entry["si"] == waiting->seat) {
            // Nothing has been played during the bidding, so the hand is complete, and it is shown
            // openly to its owner.
            EXPECT_EQ(entry["cards"].size(), 13u);
            EXPECT_NE(entry["cards"][0], "U");
        }
    }
}

// This test needs a database file, because the pot has to outlast the server that opened it. The
// process id in the name keeps parallel test runs apart.
TEST(GameServer, AServerStopMidGameRefundsTheBootsAtTheNextStart) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("servergame-refund-" + std::to_string(::getpid()) + ".db")).string();
    // A file left by an earlier run would bring old accounts and balances; removing one that does
    // not exist is no error.
    std::filesystem::remove(path);
    {
        // The inner block ends the harness's life, and with it its use of the database, before the
        // files are deleted.
        Harness h(VariantSettings(), path);
        std::vector<ScriptedClient*> players;
        for (int i = 0; i < 4; ++i) {
            ScriptedClient& c = LoggedIn(h, "s" + std::to_string(i), 90 + i);
            c.Join(500, 5);   // suicide, stake 500
            h.Drain();
            players.push_back(&c);
        }
        ASSERT_TRUE(h.RunUntil([&] { return players[0]->Count("handWon") >= 2; }));
        EXPECT_EQ(h.Chips(*players[0]), h.settings.starting_chips - 500);
        // Four stakes of 500 are held while the game is unfinished, each already taken from its
        // player's balance.
        EXPECT_EQ(h.store->Summary()->open_pots, 2000);
        h.ExpectLedgerBalanced();
        // No winner was found, so the new start closes the pot by giving each player the 500 back,
        // which returns all four to the starting chips.
        h.Restart();
        for (ScriptedClient* c : players) EXPECT_EQ(h.Chips(*c), h.settings.starting_chips) << c->did;
        EXPECT_EQ(h.store->Summary()->open_pots, 0);
        h.ExpectLedgerBalanced();
    }
    std::filesystem::remove(path);
    // SQLite keeps these two companion files next to the database in write-ahead mode; they may
    // already be gone.
    std::filesystem::remove(path + "-wal");
    std::filesystem::remove(path + "-shm");
}

}  // namespace
}  // namespace server::test
