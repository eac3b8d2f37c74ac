/*
 * Drives the server's profile features through scripted clients and checks both the answers and
 * what the store holds afterwards. A test logs clients in with LoggedIn, sends requests with Ask,
 * which drains the store's work and picks the answer out of the client's inbox, and then compares
 * chips, ledger sums and account rows. Tests that need a table advance the game with RunUntil and
 * drain again before they look at the results. The ProfileServer tests run once for each store
 * backend; the one ProfileStore test works on an in-memory store directly, without clients.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "server/store/Sql.h"
#include "tests/servergame/GameHarness.h"
#include "tests/servergame/StoreBackends.h"
#include "tests/support/TempDir.h"

namespace server::test {
namespace {

// Adds up the account's "spend" rows in the ledger, which hold positive amounts. COALESCE turns
// the NULL that SUM gives for no rows into 0, so an account that bought nothing gives 0, while -1
// means that the account was not found.
std::int64_t Spent(Harness& h, const std::string& public_id) {
    const auto account = h.store->FindAccountByPublicId(public_id);
    if (!account) return -1;
    return h.store->WithDb([&](sql::Db& db) {
        sql::Statement st(db, "SELECT COALESCE(SUM(amount), 0) FROM ledger WHERE kind = 'spend' AND account_id = ?");
        st.Bind(1, account->id);
        return st.Row() ? st.Int(0) : -1;
    });
}

// Holds one server harness on the backend named by the test parameter, with a picture directory of
// its own.
class ProfileServer : public ::testing::TestWithParam<testing_backends::Backend> {
protected:
    ProfileServer() : h(Settings(), db.target) {}
    // Runs after the constructor, so h has already been built on db.target by the time a test is
    // skipped for want of a database.
    void SetUp() override { SKIP_WITHOUT_DATABASE(db); }
    // Called while h is being constructed, so it may use only members declared before h; pictures
    // is one of them.
    GameSettings Settings() {
        GameSettings s = VariantSettings();
        s.bot_wait_seconds = 1;
        s.pictures_dir = pictures.Path();
        return s;
    }
    // Tests keep the returned reference while they add more clients, so the harness must not move
    // its clients. The second argument is just the length of did: "device-a" and "device-b" both
    // pass 8.
    ScriptedClient& LoggedIn(const std::string& did) {
        ScriptedClient& c = h.AddClient(did, static_cast<unsigned>(did.size()));
        c.Login();
        h.Drain();
        return c;
    }
    // Sends and waits for the store's answer; returns the newest message of that name (success or error).
    const Message& Ask(ScriptedClient& c, const std::string& en, Json data) {
        // Remembers where the inbox ended, so that an older message of the same name cannot be
        // taken for this answer.
        const std::size_t before = c.inbox.size();
        c.Send(en, std::move(data));
        h.Drain();
        // Walks back from the newest message. The index runs one ahead of the element, so the
        // unsigned counter stops at before without wrapping below 0, even when the inbox was
        // empty.
        for (std::size_t i = c.inbox.size(); i > before; --i) {
            if (c.inbox[i - 1]["en"] == en) return c.inbox[i - 1];
        }
        // Static because a reference is returned. Its status "none" equals neither "success" nor
        // "error", so a missing answer fails either check. A real answer lives in the client's
        // inbox, so finish with it before that client is sent anything more.
        static const Message kNone = Message{{"en", "none"}, {"status", "none"}};
        return kNone;
    }

    // The order of these members matters: h is built from the directory and the database, and is
    // destroyed before both.
    testsupport::TempDir pictures{"spades-pictures"};
    testing_backends::TestDatabase db = testing_backends::NewTestDatabase(GetParam());
    Harness h;
};

TEST_P(ProfileServer, FinishedGamesAreCountedPerKindAndShownOnProfilesAndBoards) {
    ScriptedClient& a = LoggedIn("device-a");
    ScriptedClient& b = LoggedIn("device-b");
    a.Join(100, 5);   // a partner game with a pot
    ASSERT_TRUE(h.RunUntil([&] { return !a.winners.empty(); }));
    // Lets the store finish its pending work, so the profile read next includes the game that has
    // just ended.
    h.Drain();
    const Message& profile = Ask(b, "userProfile", {{"userId", a.id}});
    ASSERT_EQ(profile["status"], "success") << profile.dump();
    const Message& d = profile["data"];
    EXPECT_EQ(d["_id"], a.id);
    EXPECT_EQ(d["jokerStatus"]["gamePlayed"], 1);
    // Who wins is not fixed, so the expected count is worked out from the winners message: a won
    // if one of the listed seats is a's.
    bool a_won = false;
    for (const auto& winner : a.winners.front()["user"]) a_won = a_won || winner["si"] == a.seat;
    EXPECT_EQ(d["jokerStatus"]["gameWon"], a_won ? 1 : 0);
    EXPECT_EQ(d["classicStatus"]["gamePlayed"], 0);
    EXPECT_EQ(d["chips"], h.Chips(a));
    h.ExpectLedgerBalanced();

    const Message& earners = Ask(b, "leaderBoard", Json::object());
    ASSERT_EQ(earners["status"], "success");
    // Only the two clients are listed; the computer players who filled a's table are not.
    ASSERT_EQ(earners["data"].size(), 2u);
    EXPECT_GE(earners["data"][0]["chips"].get<std::int64_t>(), earners["data"][1]["chips"].get<std::int64_t>());
    const Message& winners = Ask(b, "leaderBoardWinRatio", Json::object());
    ASSERT_EQ(winners["status"], "success");
    ASSERT_EQ(winners["data"].size(), 1u);   // b has not played
    EXPECT_EQ(winners["data"][0]["_id"], a.id);
    // This board reports the game under classicStatus, although the profile above counted the same
    // game under jokerStatus and left classicStatus at 0.
    EXPECT_EQ(winners["data"][0]["classicStatus"]["gameWon"], a_won ? 1 : 0);
    EXPECT_EQ(winners["data"][0]["classicStatus"]["gamePlayed"], 1);
    // A whole percentage: one win in one game gives 100, none gives 0.
    EXPECT_EQ(winners["data"][0]["classicStatus"]["winratio"], a_won ? 100 : 0);

    // An id with the right form that belongs to nobody, so the refusal comes from the lookup.
    const Message& unknown = Ask(b, "userProfile", {{"userId", "ffffffffffffffffffffffff"}});
    EXPECT_EQ(unknown["status"], "error");
    EXPECT_EQ(unknown["message"], "There is no player with that id.");
}

TEST_P(ProfileServer, AGameWithoutAPotIsCountedToo) {
    ScriptedClient& a = LoggedIn("device-free");
    // With a boot of 0 there is no payout for the statistics to travel with, so they must be
    // written by another route.
    a.Join(0, 1);
    ASSERT_TRUE(h.RunUntil([&] { return !a.winners.empty(); }));
    h.Drain();
    const Message& profile = Ask(a, "userProfile", {{"userId", a.id}});
    EXPECT_EQ(profile["data"]["jokerStatus"]["gamePlayed"], 1);
}

TEST(ProfileStore, StatisticsShareThePayoutsTransaction) {
    auto store = Store::Open(":memory:", nullptr);
    ASSERT_TRUE(store);
    const auto login = store->LogIn(LoginKind::guest, "dev", {}, 1000, nullptr);
    ASSERT_TRUE(login);
    const auto pot = store->OpenPot("t1", nullptr);
    ASSERT_TRUE(pot);
    ASSERT_EQ(store->CollectBoot(*pot, login->account.id, 100, "boot", nullptr), BootResult::collected);
    // A writer that returns false stands for statistics that could not be saved. The whole
    // settlement must then fail with it.
    store->SetOutcomeWriter([](sql::Db&, const std::vector<SeatOutcome>&) { return false; });
    std::string error;
    EXPECT_FALSE(store->SettlePot(*pot, {{login->account.id, 100}}, "payout", &error, {{login->account.id, true, true}}));
    EXPECT_NE(error.find("statistics"), std::string::npos) << error;
    EXPECT_EQ(store->PotAmount(*pot), 100);   // nothing paid: the pot waits for its refund
    // 1000 at login less the boot of 100. Had the payout been kept despite the failed statistics,
    // this would be 1000.
    EXPECT_EQ(store->FindAccount(login->account.id)->chips, 900);
    int written = 0;
    store->SetOutcomeWriter([&written](sql::Db&, const std::vector<SeatOutcome>& o) {
        written += static_cast<int>(o.size());
        return true;
    });
    // The failed attempt left the pot open, so the same call goes through once the writer
    // succeeds: one outcome is written and 900 + 100 gives 1000.
    EXPECT_TRUE(store->SettlePot(*pot, {{login->account.id, 100}}, "payout", &error, {{login->account.id, true, true}}));
    EXPECT_EQ(written, 1);
    EXPECT_EQ(store->FindAccount(login->account.id)->chips, 1000);
}

TEST_P(ProfileServer, NamesAreCheckedAndUniqueRegardlessOfCase) {
    ScriptedClient& a = LoggedIn("device-a");
    ScriptedClient& b = LoggedIn("device-b");
    const Message& ok = Ask(a, "UMP", {{"un", "Marguerite"}});
    ASSERT_EQ(ok["status"], "success") << ok.dump();
    EXPECT_EQ(ok["data"]["un"], "Marguerite");
    EXPECT_EQ(h.store->FindAccountByPublicId(a.id)->name, "Marguerite");

    // Differs from a's new name only in case, which is enough to be refused.
    const Message& taken = Ask(b, "UMP", {{"un", "MARGUERITE"}});
    EXPECT_EQ(taken["status"], "error");
    EXPECT_EQ(taken["message"], "That name is already taken.");
    const Message& computer = Ask(b, "UMP", {{"un", "Theo"}});
    EXPECT_EQ(computer["message"], "That name belongs to a computer player.");
    const Message& blank = Ask(b, "UMP", {{"un", " Bob"}});
    EXPECT_EQ(blank["status"], "error");
    // A refusal must also leave the stored name alone, not just answer with an error.
    EXPECT_NE(h.store->FindAccountByPublicId(b.id)->name, "MARGUERITE");
    // A player may change the case of their own name.
    EXPECT_EQ(Ask(a, "UMP", {{"un", "marguerite"}})["status"], "success");
}

TEST_P(ProfileServer, AvatarsArePricedByTheServerOwnedOnceAndListedAtLogin) {
    ScriptedClient& a = LoggedIn("device-a");
    const std::int64_t start = h.Chips(a);   // 5000
    // A forged amount is not what is charged: avatar 23 costs 2400.
    const Message& bought = Ask(a, "buyAvatar", {{"index", 23}, {"chips", 1}});
    ASSERT_EQ(bought["status"], "success") << bought.dump();
    EXPECT_EQ(h.Chips(a), start - 2400);
    EXPECT_EQ(Spent(h, a.id), 2400);
    // Buying an avatar also selects it.
    EXPECT_EQ(h.store->FindAccountByPublicId(a.id)->picture, "23");
    // The buyer is sent two more messages besides the answer: the new balance, and the amount that
    // was taken.
    ASSERT_NE(a.Last("UC"), nullptr);
    EXPECT_EQ((*a.Last("UC"))["data"]["chips"], start - 2400);
    ASSERT_NE(a.Last("audioDepositChips"), nullptr);
    EXPECT_EQ((*a.Last("audioDepositChips"))["data"]["audioDepositChips"], 2400);
    h.ExpectLedgerBalanced();

    struct Refused {
        Json data;
        const char* message;
    };
    // A chips value of 0 asks to select and any other to buy, so avatar 23 is refused here as a
    // second purchase and avatar 3 as a selection without ownership. A missing index must not be
    // read as avatar 0.
    const Refused refused[] = {
        {{{"index", 23}, {"chips", 2400}}, "You already own this avatar."},
        {{{"index", 24}, {"chips", 2500}}, "There is no such avatar."},
        {{{"index", -1}, {"chips", 0}}, "There is no such avatar."},
        {{{"chips", 100}}, "There is no such avatar."},
        {{{"index", 3}, {"chips", 0}}, "Buy this avatar before selecting it."},
    };
    for (const Refused& r : refused) {
        const Message& answer = Ask(a, "buyAvatar", r.data);
        EXPECT_EQ(answer["status"], "error") << r.data.dump();
        EXPECT_EQ(answer["message"], r.message) << r.data.dump();
    }
    EXPECT_EQ(h.Chips(a), start - 2400);

    // The balance runs 5000 - 2400 = 2600, then 2600 - 2200 = 400. Avatar 4 at 500 is out of
    // reach, and avatar 3 at 400 brings it to exactly 0.
    ASSERT_EQ(Ask(a, "buyAvatar", {{"index", 21}, {"chips", 2200}})["status"], "success");   // 400 left
    const Message& poor = Ask(a, "buyAvatar", {{"index", 4}, {"chips", 500}});                // costs 500
    EXPECT_EQ(poor["message"], "You do not have enough chips to change profile!");
    EXPECT_EQ(h.Chips(a), 400);
    ASSERT_EQ(Ask(a, "buyAvatar", {{"index", 3}, {"chips", 400}})["status"], "success");     // exactly enough
    EXPECT_EQ(h.Chips(a), 0);
    // Selecting an owned avatar is free.
    const Message& select = Ask(a, "buyAvatar", {{"index", 23}, {"chips", 0}});
    EXPECT_EQ(select["status"], "success");
    EXPECT_EQ(h.store->FindAccountByPublicId(a.id)->picture, "23");
    h.ExpectLedgerBalanced();

    // A second client with the same device id reaches the same account, so its login shows what
    // was stored.
    ScriptedClient& again = h.AddClient("device-a", 9);
    again.Login();
    h.Drain();
    ASSERT_NE(again.Last("GAME_LOGIN"), nullptr);
    // Listed by number, not in the order of purchase (23, 21, 3). The extra parentheses keep the
    // macro from splitting the braces at their commas.
    EXPECT_EQ((*again.Last("GAME_LOGIN"))["data"]["avatars"], (Json{3, 21, 23}));
    EXPECT_EQ((*again.Last("GAME_LOGIN"))["data"]["pp"], "23");
}

TEST_P(ProfileServer, GiftsAreChargedAtTheCatalogPriceAndBroadcastToTheTable) {
    ScriptedClient& a = LoggedIn("device-a");
    ScriptedClient& b = LoggedIn("device-b");
    ScriptedClient& outsider = LoggedIn("device-c");
    EXPECT_EQ(Ask(a, "buyGift", {{"type", "one"}, {"gift_index", 0}, {"to", 1}})["message"],
              "Gifts can be sent only at a table.");
    a.Join(100, 5);
    b.Join(100, 5);
    // Both at one table, its other seats filled by computer players once the game starts.
    ASSERT_TRUE(h.RunUntil([&] { return a.Count("CBV") > 0 && b.Count("CBV") > 0; }));
    // The broadcast checks below mean something only if both clients share a table.
    ASSERT_EQ(a.table_id, b.table_id);
    h.Drain();

    // A forged price and a forged sender seat: the gift costs 500 and comes from a's own seat.
    const Message& one = Ask(a, "buyGift", {{"type", "one"}, {"chips", 1}, {"gift_index", 4}, {"from", b.seat}, {"to", b.seat}});
    ASSERT_EQ(one["status"], "success") << one.dump();
    EXPECT_EQ(one["data"]["from"], a.seat);
    EXPECT_EQ(one["data"]["to"], b.seat);
    EXPECT_EQ(one["data"]["gift"], 4);
    EXPECT_EQ(one["data"]["type"], "one");
    ASSERT_NE(b.Last("buyGift"), nullptr);
    // The other player at the table gets the same data as the sender, with the corrected seat in
    // it.
    EXPECT_EQ((*b.Last("buyGift"))["data"], one["data"]);
    EXPECT_EQ(Spent(h, a.id), 500);
    EXPECT_EQ(outsider.Count("buyGift"), 0);
    h.ExpectLedgerBalanced();

    // "all": every other seat, the price once each (the computer players' seats included).
    const Message& all = Ask(b, "buyGift", {{"type", "all"}, {"chips", 100}, {"gift_index", 0}, {"from", b.seat}, {"to", a.seat}});
    ASSERT_EQ(all["status"], "success") << all.dump();
    EXPECT_EQ(all["data"]["type"], "all");
    // Gift 0 costs 100 and the table has three other seats, so 300 in all. The "to" field plays no
    // part with "all".
    EXPECT_EQ(Spent(h, b.id), 300);
    h.ExpectLedgerBalanced();

    // In turn: a gift number outside the catalog, a gift to oneself, a seat that does not exist
    // and an unknown type.
    for (const Json& bad : {Json{{"type", "one"}, {"gift_index", 10}, {"to", b.seat}},
                            Json{{"type", "one"}, {"gift_index", 1}, {"to", a.seat}},
                            Json{{"type", "one"}, {"gift_index", 1}, {"to", 7}}, Json{{"type", "many"}, {"gift_index", 1}}}) {
        EXPECT_EQ(Ask(a, "buyGift", bad)["status"], "error") << bad.dump();
    }
    // The gift and the seat are valid; the sender is refused for not sitting at the table.
    EXPECT_EQ(Ask(outsider, "buyGift", {{"type", "one"}, {"gift_index", 0}, {"to", a.seat}})["status"], "error");
    // Still the single gift from before: the refused requests cost a nothing, and b's gifts were
    // charged to b alone.
    EXPECT_EQ(Spent(h, a.id), 500);
    EXPECT_EQ(Spent(h, outsider.id), 0);
    h.ExpectLedgerBalanced();
}

TEST_P(ProfileServer, MalformedRequestsAreRefusedAndMoveNothing) {
    ScriptedClient& a = LoggedIn("device-a");
    const std::int64_t chips = h.Chips(a);
    // Wrong types, missing fields, a name that is too long and numbers that are no valid index.
    // 2.5 must not be rounded to an avatar, and the large value is 2^53 + 1, which a double cannot
    // hold exactly.
    const std::pair<const char*, Json> requests[] = {
        {"userProfile", {{"userId", 5}}},
        {"userProfile", Json::object()},
        {"UMP", {{"un", {1, 2}}}},
        {"UMP", {{"un", std::string(300, 'x')}}},
        {"changeProfile", {{"pp", nullptr}}},
        {"buyAvatar", {{"index", "three"}, {"chips", "lots"}}},
        {"buyAvatar", {{"index", 2.5}, {"chips", 300}}},
        {"buyAvatar", {{"index", 9007199254740993.0}, {"chips", 1}}},
        {"buyGift", {{"type", 1}, {"gift_index", "x"}, {"to", {1}}}},
    };
    for (const auto& [en, data] : requests) {
        const Message& answer = Ask(a, en, data);
        EXPECT_EQ(answer["status"], "error") << en << " " << data.dump();
        // Even a badly formed request gets a text that the client can show.
        EXPECT_FALSE(answer["message"].get<std::string>().empty()) << en;
    }
    EXPECT_EQ(h.Chips(a), chips);
    EXPECT_EQ(Spent(h, a.id), 0);
    h.ExpectLedgerBalanced();
}

TEST_P(ProfileServer, OnlyTheCallersOwnUploadedPictureCanBecomeTheirPicture) {
    ScriptedClient& a = LoggedIn("device-a");
    ScriptedClient& b = LoggedIn("device-b");
    // The form of an uploaded picture's name: the owner's public id, a dash, 16 hex digits and the
    // extension.
    const std::string mine = "u/" + a.id + "-0011223344556677.png";
    std::filesystem::create_directories(pictures.Path() / "u");
    // The file has to exist, because a name of the right form without a stored file is refused
    // below.
    std::ofstream(pictures.Path() / mine) << "png";
    // The last three are a web address, a path that leads out of the picture directory, and an
    // avatar number, which has to go through buyAvatar instead.
    for (const std::string& refused : {"u/" + b.id + "-0011223344556677.png",   // b's name, not a's
                                       "u/" + a.id + "-8899aabbccddeeff.png",   // a's form, but never stored
                                       std::string("http://elsewhere.example/me.png"), std::string("../spades.db"),
                                       std::string("5")}) {
        const Message& answer = Ask(a, "changeProfile", {{"pp", refused}});
        EXPECT_EQ(answer["status"], "error") << refused;
    }
    // This file does exist, so b can be refused only because the name carries a's id.
    EXPECT_EQ(Ask(b, "changeProfile", {{"pp", mine}})["status"], "error");
    const Message& ok = Ask(a, "changeProfile", {{"pp", mine}});
    ASSERT_EQ(ok["status"], "success") << ok.dump();
    EXPECT_EQ(ok["data"]["pp"], mine);
    EXPECT_EQ(h.store->FindAccountByPublicId(a.id)->picture, mine);
}

// Without this line the TEST_P bodies above would have no backend to run on.
INSTANTIATE_STORE_BACKENDS(ProfileServer);

}  // namespace
}  // namespace server::test
