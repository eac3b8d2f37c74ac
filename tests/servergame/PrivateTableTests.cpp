// Private tables (made with a code, joined by it) and watchers (a player watching another's table).

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "GameHarness.h"
#include "server/game/PrivateTables.h"
#include "server/game/Table.h"
#include "server/game/Wire.h"
#include "tests/servergame/StoreBackends.h"

namespace server::test {
namespace {

// Builds a well-formed request, so a test changes only the field it is about. Requests with a
// missing field, a wrong type or another game type are written out by hand instead.
Json Create(std::int64_t stake, int rounds = 1, bool joker = false, bool spades_deuce = true) {
    return Json{{"bv", stake}, {"gameType", "solo"}, {"totalRound", rounds}, {"joker_deuces", joker}, {"spades_deuce", spades_deuce}};
}

// Uses EXPECT because the ASSERT macros return without a value and cannot be used in a function
// that returns a reference. A failed login is therefore reported under the device id while the
// test goes on.
ScriptedClient& LoggedIn(Harness& h, const std::string& did, unsigned seed = 1) {
    ScriptedClient& c = h.AddClient(did, seed);
    c.Login();
    h.Drain();
    EXPECT_FALSE(c.token.empty()) << did;
    return c;
}

// Reads the name out of the last login reply, so the client must have logged in first; without a
// reply there is nothing to dereference.
std::string NameOf(const ScriptedClient& c) { return (*c.Last("GAME_LOGIN"))["data"]["userName"].get<std::string>(); }

// Gives an empty string when no error has come. Errors pile up in the client, so an old message
// can still be the last one; clear the list first where that could hide a missing refusal.
std::string LastError(const ScriptedClient& c) {
    return c.errors.empty() ? std::string() : c.errors.back()["message"].get<std::string>();
}

// The cast to unsigned char matters: std::tolower is undefined for negative values, which plain
// char can hold for bytes above 127.
std::string Lower(std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

// Moves the manual clock on by `seconds` (a timer that does nothing marks the moment).
void Wait(Harness& h, double seconds) {
    // The ASSERT below ends only this helper, not the test that called it, so a wait that never
    // finishes is reported and the caller carries on.
    bool fired = false;
    h.timers.After(h.io.get_executor(), seconds, [&fired] { fired = true; });
    ASSERT_TRUE(h.RunUntil([&] { return fired; }));
}

// Faults a seatless watcher's checks report for itself only, not for what the server sent.
void ExpectWatcherSawNoFault(const ScriptedClient& c) {
    for (const std::string& fault : c.faults) {
        if (fault.find("own seat missing") == std::string::npos) ADD_FAILURE() << c.did << ": " << fault;
    }
}

TEST(PrivateCodes, AreShortUnambiguousAndReadInAnyCase) {
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        const std::string code = NewPrivateCode();
        ASSERT_EQ(code.size(), kCodeLength);
        for (char ch : code) EXPECT_NE(kCodeAlphabet.find(ch), std::string_view::npos) << code;
        seen.insert(code);
    }
    // Worked out: 2000 codes form about 2 million pairs, and 32^6 is about 1.07 billion, so
    // roughly 0.002 repeats are expected. The slack of nine repeats is far more than chance needs.
    EXPECT_GT(seen.size(), 1990u);   // 32^6 codes: a repeat among 2000 is rare, many would mean a weak source
    for (const char* c : {"O", "0", "I", "1"}) EXPECT_EQ(kCodeAlphabet.find(c), std::string_view::npos) << c;

    // A null second value means the text must be refused. Whitespace is dropped only at the ends:
    // "AB C23" has six characters, but the space inside makes it invalid. "ABC10O" has the right
    // length and fails on its characters alone.
    const std::pair<const char*, const char*> cases[] = {
        {"ABC234", "ABC234"}, {"abc234", "ABC234"}, {"  aBc234\n", "ABC234"}, {"ABC23", nullptr},
        {"ABC2345", nullptr}, {"ABC10O", nullptr},  {"AB C23", nullptr},       {"", nullptr}};
    for (auto [typed, want] : cases) {
        const auto got = NormalizeCode(typed);
        if (want) {
            EXPECT_EQ(got.value_or("<none>"), want) << typed;
        } else {
            EXPECT_FALSE(got.has_value()) << typed;
        }
    }
}

TEST(PrivateCodes, WrongAttemptsWaitForTheWindow) {
    CodeAttempts attempts(3, 60);
    // Failures are recorded at 0, 1 and 2 seconds. An attempt is still allowed before each of
    // them, since the limit of three is reached only by the last one.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(attempts.RetryAfter(7, i).has_value());
        attempts.Failed(7, i);
    }
    ASSERT_TRUE(attempts.RetryAfter(7, 10).has_value());
    EXPECT_DOUBLE_EQ(*attempts.RetryAfter(7, 10), 50);   // the first failure, at 0, leaves the window at 60
    EXPECT_FALSE(attempts.RetryAfter(8, 10).has_value());   // another key is not touched
    // At 60 the failure made at 0 no longer counts. Those at 1 and 2 remain, which is one below
    // the limit, so the key may try again at once.
    EXPECT_FALSE(attempts.RetryAfter(7, 60).has_value());
}

TEST(PrivateTables, CreateChecksEveryFieldAgainstTheServersRules) {
    GameSettings settings = GameSettings::Fast();
    // With 100 chips the stake of 150 is one the server offers but this player cannot pay, so that
    // row reaches the balance check instead of stopping at the stake check.
    settings.starting_chips = 100;
    Harness h(settings);
    ScriptedClient& c = LoggedIn(h, "creator");
    // A missing stake gets the same answer as one not offered. The rules must be real booleans:
    // neither the text "yes" nor the number 1 is converted.
    const std::pair<Json, const char*> refused[] = {
        {Create(7), "Choose one of the stakes offered for private tables."},
        {Json{{"totalRound", 1}}, "Choose one of the stakes offered for private tables."},
        {Create(150), "You do not have enough chips for this table."},
        {Create(5, 2), "A private table plays 1, 3, 4 or 5 rounds."},
        {Json{{"bv", 5}, {"totalRound", 1}, {"joker_deuces", "yes"}}, "The table's rules must be true or false."},
        {Json{{"bv", 5}, {"totalRound", 1}, {"spades_deuce", 1}}, "The table's rules must be true or false."},
        {Json{{"bv", 5}, {"totalRound", 1}, {"gameType", "poker"}}, "That game type is not known."},
    };
    for (const auto& [data, message] : refused) {
        // Without this, the message of the row before could satisfy the check, since two
        // neighbouring rows expect the same text.
        c.errors.clear();
        c.Send("createPrivateTable", data);
        h.Drain();
        EXPECT_EQ(LastError(c), message) << data.dump();
        EXPECT_EQ(c.Count("GT"), 0) << data.dump();
    }

    c.errors.clear();
    // Every rule here differs from the defaults of Create, so the fields checked below can match
    // only if the request's own values reached the table.
    c.Send("createPrivateTable", Create(50, 3, true, false));
    h.Drain();
    ASSERT_NE(c.Last("GT"), nullptr) << LastError(c);
    const Message& gt = (*c.Last("GT"))["data"];
    EXPECT_EQ(gt["ip"], 1);
    EXPECT_TRUE(NormalizeCode(gt["privateTableCode"].get<std::string>()).has_value()) << gt["privateTableCode"];
    EXPECT_EQ(gt["tblBootedAmount"], 50);
    EXPECT_EQ(gt["totalRound"], 3);
    EXPECT_EQ(gt["gameType"], "solo");
    EXPECT_EQ(gt["joker_deuces"], true);
    EXPECT_EQ(gt["spades_deuce"], false);
    EXPECT_EQ(gt["pi"].size(), 1u);

    c.Send("createPrivateTable", Create(5));
    h.Drain();
    EXPECT_EQ(LastError(c), "You are already seated at a table.");
}

TEST(PrivateTables, TheCodeOpensTheTableInAnyCaseAndComputersWaitForASecondPlayer) {
    Harness h(GameSettings::Fast());
    ScriptedClient& host = LoggedIn(h, "host", 3);
    ScriptedClient& guest = LoggedIn(h, "guest", 4);
    const std::int64_t start = h.Chips(host);
    host.Send("createPrivateTable", Create(25));
    h.Drain();
    ASSERT_NE(host.Last("GT"), nullptr);
    const std::string code = (*host.Last("GT"))["data"]["privateTableCode"].get<std::string>();

    // Alone, the host waits: no computer player sits down however long it takes.
    Wait(h, 10 * h.settings.private_bot_wait_seconds + 5);
    // Neither a new player nor a round start may have been announced, although ten times the
    // computer players' waiting time has gone by on the manual clock.
    EXPECT_EQ(host.Count("JT"), 0);
    EXPECT_EQ(host.Count("RTS"), 0);

    // The spaces and lower case take the code through its clean-up on the way to the table, not
    // just in the unit test above.
    guest.Send("joinPrivateTable", Json{{"code", " " + Lower(code) + " "}});
    ASSERT_TRUE(h.RunUntil([&] { return !host.winners.empty() && !guest.winners.empty(); }));
    for (ScriptedClient* c : {&host, &guest}) {
        EXPECT_TRUE(c->faults.empty()) << c->did << ": " << c->faults.front();
        EXPECT_TRUE(c->errors.empty()) << c->did << ": " << c->errors.front().dump();
    }
    const Message& joined = (*guest.Last("GT"))["data"];
    EXPECT_EQ(joined["privateTableCode"], code);
    EXPECT_EQ(joined["ip"], 1);
    EXPECT_EQ(joined["_id"], host.table_id);
    EXPECT_EQ(host.Count("JT"), 3);   // the guest, then two computer players
    EXPECT_EQ(host.rounds_checked, 1);
    // Two sums over the same list: what the whole table was paid, and the part that went to the
    // two people. Computer players' winnings belong only in the first.
    std::int64_t paid = 0, to_people = 0;
    for (const auto& entry : host.winners.front()["user"]) {
        paid += entry["userWinnerChips"].get<std::int64_t>();
        if (entry["si"] == host.seat || entry["si"] == guest.seat) to_people += entry["userWinnerChips"].get<std::int64_t>();
    }
    // Four seats at 25 make a pot of 100, and all of it must be paid out, whichever side wins.
    EXPECT_EQ(paid, 4 * 25);
    // Both accounts began with the same chips and paid 25 each. If the people's seats won 50
    // together, the total is back at twice the start; if they won nothing, it is 50 lower.
    EXPECT_EQ(h.Chips(host) + h.Chips(guest), 2 * start - 2 * 25 + to_people);
    h.ExpectLedgerBalanced();
}

TEST(PrivateTables, WrongCodesAreRefusedThenSlowedAndAClosedTablesCodeExpires) {
    GameSettings settings = GameSettings::Fast();
    settings.code_attempts = 3;
    settings.code_window_seconds = 60;
    Harness h(settings);
    ScriptedClient& host = LoggedIn(h, "host", 3);
    ScriptedClient& guesser = LoggedIn(h, "guesser", 4);
    host.Send("createPrivateTable", Create(5));
    h.Drain();
    const std::string code = (*host.Last("GT"))["data"]["privateTableCode"].get<std::string>();
    // Codes are random, so a fixed guess could by chance be the right one. Picking the other when
    // that happens keeps the guess wrong; both are well formed, so they fail on lookup rather than
    // on shape.
    const std::string wrong = code == "AAAAAA" ? "BBBBBB" : "AAAAAA";

    guesser.Send("joinPrivateTable", Json{{"code", "   "}});
    h.Drain();
    EXPECT_EQ(LastError(guesser), "Type the code of the private table.");   // nothing typed: not a guess
    // An unknown code, one with characters outside the alphabet and one too long get the same
    // answer, and all three use up an attempt. Had the blank text above counted too, the third
    // guess would already meet the waiting message.
    for (const std::string& guess : {wrong, std::string("O0I1xx"), std::string("toolongcode")}) {
        guesser.Send("joinPrivateTable", Json{{"code", guess}});
        h.Drain();
        EXPECT_EQ(LastError(guesser), "That private table code is wrong or has expired.") << guess;
    }
    // Even the right code is refused now, which shows that the limit is checked before the table
    // is opened. The clock has not moved since the first failure, so the full 60 seconds are left.
    guesser.Send("joinPrivateTable", Json{{"code", code}});
    h.Drain();
    EXPECT_EQ(LastError(guesser), "Too many wrong codes. Please wait 60 seconds and try again.");
    EXPECT_EQ(guesser.Count("GT"), 0);
    // A new connection of the same account is held back as well.
    h.Reconnect(guesser);
    // The new connection has to log in again before it can join. The refusal that follows shows
    // that the failures are held against the account and not the connection.
    guesser.Login();
    h.Drain();
    guesser.Send("joinPrivateTable", Json{{"code", code}});
    h.Drain();
    EXPECT_EQ(guesser.Count("GT"), 0);
    EXPECT_NE(LastError(guesser).find("Too many wrong codes."), std::string::npos);

    // One second beyond the window, so all three failures have left it and the right code works
    // again.
    Wait(h, 61);
    guesser.Send("joinPrivateTable", Json{{"code", code}});
    h.Drain();
    ASSERT_NE(guesser.Last("GT"), nullptr) << LastError(guesser);

    // Everyone leaves before the game: the table closes and its code no longer opens anything.
    guesser.Send("leaveTable", Json::object());
    host.Send("leaveTable", Json::object());
    h.Drain();
    // A fresh account has no failures behind it, so the refusal below is about the code itself. It
    // reads the same as for a wrong code, giving no hint that the table once existed.
    ScriptedClient& late = LoggedIn(h, "late", 5);
    late.Send("joinPrivateTable", Json{{"code", code}});
    h.Drain();
    EXPECT_EQ(LastError(late), "That private table code is wrong or has expired.");
    EXPECT_EQ(late.Count("GT"), 0);
}

// Follows the boot through its stages: taken once the game has started, kept while one person
// still plays, and returned to both when the last one goes.
TEST(PrivateTables, AGameEveryoneLeavesIsClosedAndEveryBootRefunded) {
    Harness h(GameSettings::Fast());
    ScriptedClient& host = LoggedIn(h, "host", 3);
    ScriptedClient& guest = LoggedIn(h, "guest", 4);
    const std::int64_t start = h.Chips(host);
    host.paused = guest.paused = true;   // turns wait, so the game is still on when they leave
    host.Send("createPrivateTable", Create(150, 5));
    h.Drain();
    const std::string code = (*host.Last("GT"))["data"]["privateTableCode"].get<std::string>();
    guest.Send("joinPrivateTable", Json{{"code", code}});
    ASSERT_TRUE(h.RunUntil([&] { return host.Count("SDC") > 0; }));
    EXPECT_EQ(h.Chips(host), start - 150);
    host.Send("leaveTable", Json::object());   // the computer plays the host's seat; the guest plays on
    h.Drain();
    // Leaving alone brings no refund: the host's boot stays in the pot while the guest is still at
    // the table.
    EXPECT_EQ(h.Chips(host), start - 150);
    guest.Send("leaveTable", Json::object());   // nobody is left: the pot goes back
    h.Drain();
    EXPECT_EQ(h.Chips(host), start);
    EXPECT_EQ(h.Chips(guest), start);
    const auto summary = h.store->Summary();
    ASSERT_TRUE(summary.has_value());
    // The refund must also close the pot in the store. Balances alone would look right even if a
    // pot were left open.
    EXPECT_EQ(summary->open_pots, 0);
    h.ExpectLedgerBalanced();
    ScriptedClient& late = LoggedIn(h, "late", 5);
    late.Send("joinPrivateTable", Json{{"code", code}});
    h.Drain();
    EXPECT_EQ(LastError(late), "That private table code is wrong or has expired.");
}

// Players to watch are found by name without regard to case, on either engine.
class WatchLookup : public testing_backends::StoreBackendTest {};

TEST_P(WatchLookup, NamesAreFoundInAnyCaseAndOnlyWhole) {
    auto store = OpenStore();
    ASSERT_TRUE(store);
    // Ids go into sets because the order in which matching accounts come back is not part of what
    // is tested.
    std::set<std::int64_t> lees;
    for (const auto& [device, name] : {std::pair{"fb-1", "Ann Lee"}, std::pair{"fb-2", "ann LEE"}, std::pair{"fb-3", "Bob"}}) {
        const auto login = store->LogIn(LoginKind::fb, device, Profile{name, "", ""}, 0, nullptr);
        ASSERT_TRUE(login);
        if (std::string(name) != "Bob") lees.insert(login->account.id);
    }
    std::set<std::int64_t> found;
    for (const NamedAccount& a : AccountsNamed(*store, "ANN lee", 20)) found.insert(a.id);
    EXPECT_EQ(found, lees);
    // Two accounts match this name, so a single result shows that the limit is applied.
    EXPECT_EQ(AccountsNamed(*store, "ANN lee", 1).size(), 1u);
    EXPECT_TRUE(AccountsNamed(*store, "Ann", 20).empty());
    EXPECT_TRUE(AccountsNamed(*store, "%", 20).empty()) << "a name is compared, not matched as a pattern";
}

// A parameterized suite runs nothing until it is instantiated, so the lookup test depends on this
// line.
INSTANTIATE_STORE_BACKENDS(WatchLookup);

TEST(Watching, AWatcherSeesEveryPlayButNoHandAndLeavesWithLeaveRoom) {
    Harness h(GameSettings::Fast());
    ScriptedClient& player = LoggedIn(h, "player", 3);
    ScriptedClient& watcher = LoggedIn(h, "watcher", 4);
    ScriptedClient& late = LoggedIn(h, "late", 5);
    // Kept to show at the end that watching a whole game neither costs nor earns chips.
    const std::int64_t watcher_chips = h.Chips(watcher);
    player.Join(100, 5);
    h.Drain();
    // The watcher comes before the game starts and checks it whole, as a seat would, except that every
    // hand it is dealt must be hidden (the scripted client's deal check for a seatless client).
    watcher.Send("watchingModeJoin", Json{{"userName", " " + Lower(NameOf(player)) + " "}});
    h.Drain();
    ASSERT_NE(watcher.Last("GT"), nullptr) << LastError(watcher);
    EXPECT_EQ((*watcher.Last("GT"))["data"]["_id"], player.table_id);
    // The second deal means the game is well under way, so the next watcher has to be given the
    // state of a running table.
    ASSERT_TRUE(h.RunUntil([&] { return player.Count("SDC") >= 2; }));

    // One who comes in the middle of a round gets the table with every hand hidden.
    late.Send("watchingModeJoin", Json{{"userName", NameOf(player)}});
    h.Drain();
    ASSERT_NE(late.Last("GT"), nullptr) << LastError(late);
    const Message& gt = (*late.Last("GT"))["data"];
    ASSERT_EQ(gt["pi"].size(), 4u);
    // Counting the cards guards against an empty pass: if the seats came without cards, the loop
    // would check nothing and still succeed.
    int hidden = 0;
    for (const auto& seat : gt["pi"]) {
        for (const auto& card : seat["cards"]) {
            EXPECT_EQ(card, "U");
            ++hidden;
        }
    }
    EXPECT_GT(hidden, 0);
    player.Send("WatchingModeUserList", Json::object());
    h.Drain();
    // Watchers are listed in the order they came.
    EXPECT_EQ((*player.Last("WatchingModeUserList"))["data"],
              Message::array({Message{{"userName", NameOf(watcher)}}, Message{{"userName", NameOf(late)}}}));
    // A watcher gets the list of the table it watches, not the empty list of one without a seat.
    watcher.Send("WatchingModeUserList", Json::object());
    h.Drain();
    EXPECT_EQ((*watcher.Last("WatchingModeUserList"))["data"], (*player.Last("WatchingModeUserList"))["data"]);

    late.Send("leaveRoom", Json::object());
    h.Drain();
    EXPECT_EQ(late.Count("leaveRoom"), 1);
    // Nothing more from the table once it left. The winner ticker of the dashboard it is back on may
    // announce the game's payout, depending on when the payout's commit returns.
    const auto from_table = [&] {
        // Messages without an "en" field get the empty default and are counted as coming from the
        // table, so an unexpected message cannot slip through the filter.
        return std::count_if(late.inbox.begin(), late.inbox.end(),
                             [](const Message& m) { return m.value("en", "") != "winnerNotification"; });
    };
    // The count is taken before the game runs on to its end. Anything the table still sent to the
    // one who left would raise it.
    const auto seen = from_table();
    ASSERT_TRUE(h.RunUntil([&] { return !player.winners.empty(); }));
    EXPECT_EQ(from_table(), seen);
    late.Send("WatchingModeUserList", Json::object());
    h.Drain();
    EXPECT_EQ((*late.Last("WatchingModeUserList"))["data"], Message::array());

    // The counts can be equal only because this watcher came before the first deal; one who joined
    // later would have missed some.
    EXPECT_EQ(watcher.Count("SDC"), player.Count("SDC"));
    EXPECT_EQ(watcher.Count("throwCard"), player.Count("throwCard"));
    // Five rounds of 13 tricks make 65, so no trick may be missing or sent twice.
    EXPECT_EQ(watcher.Count("handWon"), 5 * 13);
    EXPECT_EQ(watcher.rounds_checked, 5);
    EXPECT_EQ(watcher.winners.size(), 1u);
    ExpectWatcherSawNoFault(watcher);
    EXPECT_EQ(watcher.Count("UC"), 0);
    EXPECT_EQ(h.Chips(watcher), watcher_chips);
    player.Send("WatchingModeUserList", Json::object());
    h.Drain();
    EXPECT_EQ((*player.Last("WatchingModeUserList"))["data"], Message::array({Message{{"userName", NameOf(watcher)}}}));

    // The last player leaves: the table closes and sends its watcher back to the lobby.
    player.Send("leaveTable", Json::object());
    EXPECT_TRUE(h.RunUntil([&] { return watcher.Count("leaveRoom") == 1; }));
    h.ExpectLedgerBalanced();
}

TEST(Watching, NamesThatCannotBeWatchedGetAClearError) {
    Harness h(GameSettings::Fast());
    ScriptedClient& seated = LoggedIn(h, "seated", 3);
    ScriptedClient& lobby = LoggedIn(h, "lobby", 4);
    ScriptedClient& host = LoggedIn(h, "host", 5);
    // This account is made and named by its login, then loses its connection below. Its name is
    // therefore known but offline, unlike "Nobody Here", which has no account.
    ScriptedClient& gone = LoggedIn(h, "gone", 6);
    ScriptedClient& watcher = LoggedIn(h, "watcher", 7);
    seated.Join(100, 5);
    host.Send("createPrivateTable", Create(5));
    h.Drain();
    h.server->OnClose(gone.connection);
    h.Drain();
    // Each row stops at a different check, from no name at all to the watcher's own name. The
    // refused names are repeated as the players' logins gave them.
    const std::pair<std::string, std::string> cases[] = {
        {"", "Type the user name of the player you want to watch."},
        {"Nobody Here", "There is no player named Nobody Here."},
        {NameOf(gone), NameOf(gone) + " is not online."},
        {NameOf(lobby), NameOf(lobby) + " is not playing at a table right now."},
        {NameOf(host), NameOf(host) + " is at a private table, which cannot be watched."},
        {NameOf(watcher), "You cannot watch yourself."},
    };
    for (const auto& [name, message] : cases) {
        watcher.Send("watchingModeJoin", Json{{"userName", name}});
        h.Drain();
        EXPECT_EQ(LastError(watcher), message) << name;
    }
    EXPECT_EQ(watcher.Count("GT"), 0);
    // The host named here is at a private table, which would be a reason to refuse as well. The
    // message shows that the asker's own seat is checked first.
    seated.Send("watchingModeJoin", Json{{"userName", NameOf(host)}});
    h.Drain();
    EXPECT_EQ(LastError(seated), "You are seated at a table. Leave it before watching another one.");
    // Leaving a room one is not in still takes the client back to the lobby.
    watcher.Send("leaveRoom", Json::object());
    h.Drain();
    EXPECT_EQ(watcher.Count("leaveRoom"), 1);

    // A watcher's "leaveTable" (the search popup's way out) ends the watching too.
    watcher.Send("watchingModeJoin", Json{{"userName", NameOf(seated)}});
    h.Drain();
    ASSERT_EQ(watcher.Count("GT"), 1) << LastError(watcher);
    watcher.Send("leaveTable", Json::object());
    h.Drain();
    EXPECT_EQ(watcher.Count("leaveTable"), 1);
    // The reply alone would not prove that the watching ended, so the seated player's list is
    // asked for as well and must be empty.
    seated.Send("WatchingModeUserList", Json::object());
    h.Drain();
    EXPECT_EQ((*seated.Last("WatchingModeUserList"))["data"], Message::array());
}

// Holds one entry per report, with the table's id and the accounts then watching it. The lobby
// pointer is filled in by the module's constructor, so the test can call the lobby directly; it is
// null until then.
struct SeatFreedRecorder {
    std::vector<std::pair<std::string, std::vector<std::int64_t>>> freed;
    Lobby* lobby = nullptr;
};

class SeatFreedModule : public Module {
public:
    // Keeps a reference to the recorder and hands it the lobby's address. The recorder must
    // outlive the module, and the pointer may be used only while the lobby exists.
    SeatFreedModule(Lobby& lobby, SeatFreedRecorder& recorder) : recorder_(recorder) { recorder_.lobby = &lobby; }
    void Register(Router&) override {}
    void OnSeatFreed(const std::shared_ptr<Table>& table, const std::vector<std::int64_t>& watchers) override {
        recorder_.freed.emplace_back(table->id(), watchers);
    }

private:
    SeatFreedRecorder& recorder_;
};

TEST(Watching, AFreedSeatIsReportedToModulesAndAWatcherCanTakeIt) {
    // Declared before the harness so that it is destroyed after it; the module inside the harness
    // refers to it until the end.
    SeatFreedRecorder recorder;
    GameSettings settings = GameSettings::Fast();
    settings.bot_wait_seconds = 1000;   // the seats stay free while the test runs
    Harness h(settings, ":memory:", {}, Harness::Clock::manual, [&recorder](Lobby& lobby) {
        std::vector<std::unique_ptr<Module>> modules;
        modules.push_back(std::make_unique<SeatFreedModule>(lobby, recorder));
        return modules;
    });
    ScriptedClient& a = LoggedIn(h, "a", 3);
    ScriptedClient& b = LoggedIn(h, "b", 4);
    ScriptedClient& watcher = LoggedIn(h, "watcher", 5);
    a.Join(100, 5);
    b.Join(100, 5);
    h.Drain();
    watcher.Send("watchingModeJoin", Json{{"userName", NameOf(a)}});
    h.Drain();
    ASSERT_NE(watcher.Last("GT"), nullptr) << LastError(watcher);
    // Sitting down and starting to watch must not be reported as a freed seat, so the single entry
    // checked below can only come from b leaving.
    EXPECT_TRUE(recorder.freed.empty());

    b.Send("leaveTable", Json::object());
    h.Drain();
    ASSERT_EQ(recorder.freed.size(), 1u);
    EXPECT_EQ(recorder.freed[0].first, a.table_id);
    ASSERT_EQ(recorder.freed[0].second.size(), 1u);
    // The watcher's account id is taken from the report itself, which also shows that the reported
    // id is one the lobby accepts for seating.
    const std::int64_t watcher_account = recorder.freed[0].second[0];
    // Success is an empty string, so the start value must be something else; otherwise a callback
    // that never ran would pass as success.
    std::string seat_error = "not answered";

    // Posted so that the call runs in the lobby's own turn and not straight from the test. The
    // captured locals are still alive when it runs, because Drain works the post off within this
    // scope.
    recorder.lobby->Post([&] {
        recorder.lobby->SeatAt(watcher_account, watcher.connection, a.table_id, [&](std::string error) { seat_error = error; });
    });
    h.Drain();
    EXPECT_EQ(seat_error, "");
    // The first table message came when the watching began; the second comes with the seat.
    ASSERT_GE(watcher.Count("GT"), 2) << LastError(watcher);
    EXPECT_GE(watcher.seat, 0);
    EXPECT_EQ(a.Count("JT"), 2);   // b, then the watcher taking a seat
    // Seated now, it is no longer a watcher.
    a.Send("WatchingModeUserList", Json::object());
    h.Drain();
    EXPECT_EQ((*a.Last("WatchingModeUserList"))["data"], Message::array());
    // The same call again, now from someone who holds a seat: it must be answered with an error
    // through the callback, replacing the empty string left by the first.
    recorder.lobby->Post([&] {
        recorder.lobby->SeatAt(watcher_account, watcher.connection, a.table_id, [&](std::string error) { seat_error = error; });
    });
    h.Drain();
    EXPECT_EQ(seat_error, "You are already seated at a table.");
}

}  // namespace
}  // namespace server::test
