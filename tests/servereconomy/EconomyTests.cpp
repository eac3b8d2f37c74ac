// The economy through the whole server: logins, requests and finished games on the in-process harness,
// with the economy's clock in the test's hand.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "GameHarness.h"
#include "server/economy/EconomyModule.h"
#include "server/economy/OrdersCommand.h"
#include "tests/servergame/StoreBackends.h"
#include "tests/support/TempDir.h"

namespace server::test {
namespace {

constexpr std::int64_t kDay = 86400;
// Noon leaves twelve hours to either midnight, so a test can move the clock by some hours and
// still know which UTC day it is on. For example, kNoon + 12 * 3600 - 1 is the last second of day
// 20000, and one second more starts day 20001.
constexpr std::int64_t kNoon = 20000 * kDay + 12 * 3600;   // a day in 2024, 12:00 UTC

// Runs the harness with the economy module installed and keeps the two inputs a test steers, the
// time and the wheel's pick, as plain fields.
struct EconomyFixture {
    explicit EconomyFixture(Json economy = Json::object(), std::string db = ":memory:")
        : harness(Settings(std::move(economy)), db, {}, Harness::Clock::manual, [this](Lobby& lobby) {
              std::vector<std::unique_ptr<Module>> modules;
              // Both callbacks read the fixture's fields when they are called, so assigning now or
              // sector takes effect at the module's next read, also after a restart. The modulo
              // keeps the pick below n: sector 11 with twelve amounts gives 11, with five it gives
              // 1.
              modules.push_back(economy::MakeEconomyModule(
                  lobby, economy::EconomyClock{[this] { return now.load(); }, [this](int n) { return sector % n; }}));
              // A borrowed pointer, since the returned vector owns the module. It is set anew each
              // time the harness runs this factory.
              module = modules.back().get();
              return modules;
          }) {}

    // Puts a known twelve-amount wheel into the settings unless the test brings its own, so that
    // an index seen in a reply can be tied to an amount: index 3 is 500, index 11 is 5000.
    static GameSettings Settings(Json economy) {
        GameSettings s = VariantSettings();
        if (!economy.contains("daily_bonus")) {
            economy["daily_bonus"] = {100, 200, 300, 500, 750, 1000, 1500, 2000, 2500, 3000, 4000, 5000};
        }
        s.economy = std::move(economy);
        return s;
    }
    // Adds a client and drains the server before returning, so the login reply is there for
    // LoginData. A second call with the same device id reaches the same account through a new
    // client, which is how the tests log in again.
    ScriptedClient& LoggedIn(const std::string& did) {
        ScriptedClient& c = harness.AddClient(did);
        c.Login();
        harness.Drain();
        return c;
    }
    // Needs a client that has received its login reply, because the result of Last is dereferenced
    // unchecked.
    const Message& LoginData(const ScriptedClient& c) { return (*c.Last("GAME_LOGIN"))["data"]; }
    std::int64_t AccountId(const ScriptedClient& c) { return harness.store->FindAccountByPublicId(c.id)->id; }

    // Seconds since the epoch. Atomic, so the module can read it while the test assigns a new
    // time.
    std::atomic<std::int64_t> now{kNoon};
    int sector = 3;
    Module* module = nullptr;
    // Must stay the last member. Its constructor is given the factory that writes module, and an
    // initializer of module running later would reset that to null. Being last it is also
    // destroyed first, while the fields its callbacks read still exist.
    Harness harness;
};

// The economy's own tables and its ledger rows: these run on both engines.
class EconomyStore : public ::testing::TestWithParam<testing_backends::Backend> {};

// One account logs in over and over on one database. The steps build on each other: the day
// already paid is carried from step to step, so their order matters.
TEST_P(EconomyStore, DailyBonusIsGrantedOncePerDayAcrossRestartsAndAClockMovedBack) {
    // Declared before the database and the fixture so that it is destroyed after them, when the
    // server no longer uses the file in it.
    testsupport::TempDir dir("economy-daily");
    const auto db = testing_backends::NewTestDatabase(GetParam(), (dir.Path() / "spades.db").string());
    SKIP_WITHOUT_DATABASE(db);
    EconomyFixture f(Json::object(), db.target);
    Harness& h = f.harness;
    const std::int64_t start = h.settings.starting_chips;

    ScriptedClient& c = f.LoggedIn("device-daily");
    // An assertion, not an expectation, because the next lines index into the bonus and have
    // nothing to read without it.
    ASSERT_TRUE(f.LoginData(c).contains("bonus"));
    EXPECT_EQ(f.LoginData(c)["bonus"]["bonus_index"], 3);
    EXPECT_EQ(f.LoginData(c)["bonus"]["total_chips"], 500);   // the fourth of the default wheel's amounts
    EXPECT_EQ(f.LoginData(c)["chips"], start);                 // before the grant: the wheel adds it on screen
    EXPECT_EQ(h.Chips(c), start + 500);
    h.ExpectLedgerBalanced();

    struct Step {
        const char* what;
        std::int64_t at;
        bool restart;
        bool granted;
    };
    // The two middle steps land on days 19998 and 19999, which differ from the paid day 20000 but
    // are earlier. A check for merely another day would pay there; only a later day may. The step
    // after them shows that the excursion into the past does not block the real next day.
    const Step steps[] = {
        {"a second login the same day", kNoon + 3600, false, false},
        {"just before midnight UTC, after a restart", kNoon + 12 * 3600 - 1, true, false},
        {"the clock moved back two days", kNoon - 2 * kDay, false, false},
        {"the clock moved back, then a restart", kNoon - kDay, true, false},
        {"the next day", kNoon + 12 * 3600, false, true},
        {"the next day again", kNoon + 13 * 3600, true, false},
    };
    std::int64_t expected = start + 500;
    for (const Step& step : steps) {
        f.now = step.at;
        // Another sector than the first login's 3, so a fresh grant of 5000 cannot be mistaken for
        // the old one of 500.
        f.sector = 11;
        // The clock is set before the restart, so the new server already starts at the step's
        // time.
        if (step.restart) h.Restart();
        ScriptedClient& again = f.LoggedIn("device-daily");
        EXPECT_EQ(f.LoginData(again).contains("bonus"), step.granted) << step.what;
        if (step.granted) {
            EXPECT_EQ(f.LoginData(again)["bonus"]["bonus_index"], 11) << step.what;
            expected += 5000;
        }
        // Checked in every step, so chips paid without a bonus in the reply would be noticed too.
        EXPECT_EQ(h.Chips(again), expected) << step.what;
        h.ExpectLedgerBalanced();
    }
}

// Walks the default cycle: index 0 waits 300 seconds and pays 500, index 1 waits 900 and pays
// 1000, then index 2 follows. The amounts sent by the client never matter.
TEST_P(EconomyStore, CollectPaysTheServersAmountOnlyWhenItsTimeHasComeAndKeepsItsCycleAcrossARestart) {
    testsupport::TempDir dir("economy-collect");
    const auto db = testing_backends::NewTestDatabase(GetParam(), (dir.Path() / "spades.db").string());
    SKIP_WITHOUT_DATABASE(db);
    EconomyFixture f(Json::object(), db.target);
    Harness& h = f.harness;
    ScriptedClient& c = f.LoggedIn("device-collect");
    ASSERT_TRUE(f.LoginData(c).contains("collectTimer"));
    EXPECT_EQ(f.LoginData(c)["collectTimer"]["index"], 0);
    EXPECT_EQ(f.LoginData(c)["collectTimer"]["seconds"], 300);
    const std::int64_t before = h.Chips(c);

    // One second short of the 300, hence "00:01" in the message and 1 in the error's data.
    f.now += 299;
    c.Send("collectBonus", Json{{"bonus", 100}});
    h.Drain();
    ASSERT_FALSE(c.errors.empty());
    EXPECT_EQ(c.errors.back()["en"], "collectBonus");
    EXPECT_EQ(c.errors.back()["message"], "Your free chips are not ready yet: 00:01 left.");
    EXPECT_EQ(c.errors.back()["data"]["collectTimer"]["seconds"], 1);
    EXPECT_EQ(h.Chips(c), before);

    // Exactly 300 seconds have passed: the bonus is due at the boundary itself, not one second
    // after it.
    f.now += 1;
    c.Send("collectBonus", Json{{"bonus", 1000000}});   // a forged amount: the server pays its own
    h.Drain();
    ASSERT_NE(c.Last("collectBonus"), nullptr);
    EXPECT_EQ((*c.Last("collectBonus"))["data"]["bonus"], 500);
    EXPECT_EQ((*c.Last("collectBonus"))["data"]["collectTimer"]["index"], 1);
    EXPECT_EQ((*c.Last("collectBonus"))["data"]["collectTimer"]["seconds"], 900);
    EXPECT_EQ(h.Chips(c), before + 500);
    ASSERT_NE(c.Last("UC"), nullptr);
    EXPECT_EQ((*c.Last("UC"))["data"]["chips"], before + 500);

    // The payment has already started the 900-second wait, so this tap is early and the reply
    // count stays at 1.
    c.Send("collectBonus", Json{{"bonus", 100}});   // a second tap pays nothing
    h.Drain();
    EXPECT_EQ(c.Count("collectBonus"), 1);
    EXPECT_EQ(h.Chips(c), before + 500);

    // 100 of the 900 seconds pass before the restart, so 800 must remain. A timer kept only in
    // memory would start again.
    f.now += 100;
    h.Restart();
    ScriptedClient& again = f.LoggedIn("device-collect");
    EXPECT_EQ(f.LoginData(again)["collectTimer"]["index"], 1);
    EXPECT_EQ(f.LoginData(again)["collectTimer"]["seconds"], 800);

    // A clock moved back by a day does not stretch the wait beyond one interval.
    f.now -= kDay;
    // Without the cap the wait would be 800 + 86400 = 87200 seconds.
    ScriptedClient& back = f.LoggedIn("device-collect");
    EXPECT_EQ(f.LoginData(back)["collectTimer"]["seconds"], 900);
    // The clock is still almost a day behind the original due time, so a payment here proves that
    // the cap moves the real due time and not just the number shown at login.
    f.now += 900;
    back.Send("collectBonus", Json::object());
    h.Drain();
    EXPECT_EQ((*back.Last("collectBonus"))["data"]["bonus"], 1000);
    EXPECT_EQ((*back.Last("collectBonus"))["data"]["collectTimer"]["index"], 2);
    h.ExpectLedgerBalanced();
}

// The limit of 2 and the amount of 250 come from the settings. No restart is needed, so the
// default test database will do.
TEST_P(EconomyStore, RewardedVideosPayTheServersAmountUpToTheDailyLimit) {
    const auto db = testing_backends::NewTestDatabase(GetParam());
    SKIP_WITHOUT_DATABASE(db);
    EconomyFixture f(Json{{"video_bonus", 250}, {"video_daily_limit", 2}}, db.target);
    Harness& h = f.harness;
    ScriptedClient& c = f.LoggedIn("device-video");
    const std::int64_t before = h.Chips(c);
    // All three requests are sent before the server is drained, so the limit has to hold for
    // requests that arrive together: two pay 250 each and the third gets the error.
    for (int i = 0; i < 3; ++i) c.Send("collectBonus", Json{{"bonus", 100000}, {"source", "video"}});
    h.Drain();
    EXPECT_EQ(c.Count("collectBonus"), 2);
    EXPECT_EQ((*c.Last("collectBonus"))["data"]["bonus"], 250);
    EXPECT_EQ((*c.Last("collectBonus"))["data"]["videosLeft"], 0);
    ASSERT_FALSE(c.errors.empty());
    EXPECT_EQ(c.errors.back()["message"], "You have had today's free chips for videos. Come back tomorrow!");
    EXPECT_EQ(h.Chips(c), before + 500);

    f.now -= kDay;   // an earlier day does not open a new count
    c.Send("collectBonus", Json{{"source", "video"}});
    h.Drain();
    EXPECT_EQ(h.Chips(c), before + 500);
    // Two days forward after one day back is the day after the first videos. The count opens again
    // and one more 250 makes 750.
    f.now += 2 * kDay;
    c.Send("collectBonus", Json{{"source", "video"}});
    h.Drain();
    EXPECT_EQ(h.Chips(c), before + 750);
    h.ExpectLedgerBalanced();
}

// The tee is affordable and has sizes and colours to check. The car and withdrawal option 2 cost
// more than a new player owns, so they can reach the balance check and fail there.
Json ShopEconomy() {
    return Json{{"shop", Json::array({Json{{"id", "tee"},
                                           {"description", "A shirt"},
                                           {"chip_price", 4000},
                                           {"rdp_price", 12},
                                           {"images", Json::array({"/images/shop/tee.png"})},
                                           {"sizes", Json::array({"S", "M", "L"})},
                                           {"colors", Json::array({"#FF0000", "#0000FF"})}},
                                      Json{{"id", "car"}, {"chip_price", 900000}}})},
                {"withdrawals", Json::array({Json{{"id", 1}, {"chips", 500}, {"amount", 5}},
                                             Json{{"id", 2}, {"chips", 1000000}, {"amount", 100}}})}};
}

// Valid in every field against the tee of ShopEconomy. Tests copy it and spoil one field, so keep
// the two in step when either changes.
Json GoodOrder() {
    return Json{{"full_name", "Riley Stone"}, {"country", "Ireland"}, {"address", "1 Main Street"}, {"city", "Cork"},
                {"state", "Munster"}, {"postal_code", "T12 AB34"}, {"telephone", "+353 21 555 0100"}, {"shop_id", "tee"},
                {"price", 4000}, {"price_type", "chips"}, {"product_size", "M"}, {"product_color", "#0000FF"}};
}

// Refusals come first and the accepted order last, so the final listing can also show that no
// refused order was stored.
TEST_P(EconomyStore, BadOrdersAreRefusedWithNothingChargedAndAGoodOneIsStoredAndListed) {
    testsupport::TempDir dir("economy-shop");
    const auto database = testing_backends::NewTestDatabase(GetParam(), (dir.Path() / "spades.db").string());
    SKIP_WITHOUT_DATABASE(database);
    const std::string& db = database.target;
    EconomyFixture f(ShopEconomy(), db);
    Harness& h = f.harness;
    ScriptedClient& c = f.LoggedIn("device-shop");
    c.Send("shopList", Json::object());
    h.Drain();
    ASSERT_NE(c.Last("shopList"), nullptr);
    const Message& list = (*c.Last("shopList"))["data"];
    ASSERT_EQ(list["shopDetails"].size(), 2u);
    // The reply uses other keys than the settings: id becomes _id and images becomes image.
    EXPECT_EQ(list["shopDetails"][0]["_id"], "tee");
    EXPECT_EQ(list["shopDetails"][0]["image"][0], "/images/shop/tee.png");
    EXPECT_EQ(list["withdrawals"][1]["chips"], 1000000);

    const std::int64_t before = h.Chips(c);
    struct Bad {
        const char* key;
        Json value;   // null: the key is removed
        const char* message;
    };
    // Each row breaks one field, and the message tells which check stopped it. The rdp row is
    // refused although the tee has an rdp_price. The last row keeps the tee's price of 4000 for a
    // car costing 900000, and its size and colour too, so it also shows that the price is checked
    // before those.
    const Bad bad[] = {
        {"city", nullptr, "Please enter city!"},
        {"full_name", "   ", "Please enter fullname!"},
        {"telephone", "call me", "Please enter a valid telephone number."},
        {"telephone", "12345", "Please enter a valid telephone number."},
        {"postal_code", "'; DROP", "Please enter a valid postal code."},
        {"address", std::string(201, 'a'), "The address is too long."},
        {"address", "line\nbreak", "The address holds characters that are not allowed."},
        {"shop_id", "nothing", "This product is no longer in the shop."},
        {"price", 1, "The price of this product has changed. Please open the shop again."},
        {"price_type", "rdp", "RDP payments are not taken on this server. Please order with chips."},
        {"product_size", "XXL", "Please choose a size of this product."},
        {"product_color", "#00FF00", "Please choose a colour of this product."},
        {"shop_id", "car", "The price of this product has changed. Please open the shop again."},
    };
    for (const Bad& b : bad) {
        // A fresh copy for each row, so that an earlier row's bad field cannot cause the refusal.
        Json order = GoodOrder();
        if (b.value.is_null()) {
            order.erase(b.key);
        } else {
            order[b.key] = b.value;
        }
        c.Send("buyShopItem", order);
        h.Drain();
        ASSERT_FALSE(c.errors.empty());
        EXPECT_EQ(c.errors.back()["message"], b.message) << b.key;
    }
    // The price the catalogue shows, but more chips than the player has.
    Json car = GoodOrder();
    car["shop_id"] = "car";
    car["price"] = 900000;
    // The car offers no sizes or colours. Without them the order is correct in all but the
    // balance, which is then the only reason left to refuse it.
    car.erase("product_size");
    car.erase("product_color");
    const std::pair<std::pair<const char*, Json>, const char*> refusals[] = {
        {{"buyShopItem", car}, "You do not have enough chips for this product."},
        {{"withdrawChips", Json{{"id", 2}}}, "You do not have enough chips for this withdrawal."},
        {{"withdrawChips", Json{{"id", 9}}}, "This withdrawal is not offered."},
    };
    for (const auto& [request, message] : refusals) {
        c.Send(request.first, request.second);
        h.Drain();
        EXPECT_EQ(c.errors.back()["message"], message);
    }
    EXPECT_EQ(c.Count("buyShopItem"), 0);
    EXPECT_EQ(h.Chips(c), before);
    h.ExpectLedgerBalanced();

    // Both requests go through in one drain, and the last UC carries the balance after both: 4000
    // for the tee and 500 for option 1.
    c.Send("buyShopItem", GoodOrder());
    c.Send("withdrawChips", Json{{"id", 1}});
    h.Drain();
    EXPECT_EQ(c.Count("buyShopItem"), 1);
    EXPECT_EQ(c.Count("withdrawChips"), 1);
    EXPECT_EQ(h.Chips(c), before - 4000 - 500);
    EXPECT_EQ((*c.Last("UC"))["data"]["chips"], before - 4500);
    h.ExpectLedgerBalanced();

    std::ostringstream out;
    std::string error;
    // Reads the orders through the database name alone, while the server is still running, so they
    // must already be stored by now.
    ASSERT_TRUE(economy::PrintOrders(db, out, &error)) << error;
    const std::string text = out.str();
    EXPECT_NE(text.find("tee size \"M\" colour \"#0000FF\" for 4000 chips"), std::string::npos) << text;
    EXPECT_NE(text.find("deliver to Riley Stone, 1 Main Street, Cork, Munster T12 AB34, Ireland, telephone +353 21 555 0100"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("option 1, 500 chips for $5, requested"), std::string::npos) << text;
    // Searches the whole listing, so no text of the good order may contain these three letters.
    EXPECT_EQ(text.find("car"), std::string::npos) << text;
}

TEST(Economy, WinnersOfStakeGamesReachThePlayersOnTheDashboardOnly) {
    EconomyFixture f;
    Harness& h = f.harness;
    ScriptedClient& winner = f.LoggedIn("device-winner");
    ScriptedClient& watcher = f.LoggedIn("device-lobby");
    ScriptedClient& seated = f.LoggedIn("device-seated");
    seated.paused = true;
    seated.Join(100, 5);
    // The test needs this client to be at a table before any result is announced, or it would
    // count as being on the dashboard.
    ASSERT_TRUE(h.RunUntil([&] { return seated.seat >= 0; }));

    // Builds a finished game to hand straight to the module, so no game has to be played. Only the
    // stake and whether the pot was paid vary; the winner is a real account and the loser a robot
    // with account id 0.
    auto result = [&](std::int64_t stake, bool paid) {
        GameResult r;
        r.table_id = "t";
        r.stake = stake;
        r.pot = 400;
        r.paid = paid;
        r.seats.push_back(GameSeatResult{f.AccountId(winner), winner.id, "Riley", 300, true, 400});
        r.seats.push_back(GameSeatResult{0, "robot", "Robo", 100, false, 0});
        return r;
    };
    f.module->OnGameFinished(result(0, true));      // a free table
    f.module->OnGameFinished(result(100, false));   // a pot left for a refund
    h.Drain();
    EXPECT_EQ(watcher.Count("winnerNotification"), 0);

    // Whole seconds, which is why the formatted time ends in .000Z.
    f.now = 1714558830;   // 2024-05-01T10:20:30Z
    f.module->OnGameFinished(result(100, true));
    h.Drain();
    ASSERT_EQ(watcher.Count("winnerNotification"), 1);
    const Message& n = (*watcher.Last("winnerNotification"))["data"];
    EXPECT_EQ(n["message"], "Riley won 400 chips!");
    EXPECT_EQ(n["time"], "2024-05-01T10:20:30.000Z");
    EXPECT_TRUE(n.contains("pp"));
    // The winner is on the dashboard as well and so gets the notice of their own win.
    EXPECT_EQ(winner.Count("winnerNotification"), 1);
    EXPECT_EQ(seated.Count("winnerNotification"), 0);

    f.now += 60;
    f.module->OnGameFinished(result(200, true));
    h.Drain();
    watcher.Send("winnerNotificationList", Json::object());
    h.Drain();
    const Message& list = (*watcher.Last("winnerNotificationList"))["data"];
    // Two entries from four finished games: the free table and the unpaid pot are kept out of the
    // stored list too, not just out of the live notices.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["time"], "2024-05-01T10:21:30.000Z");   // newest first
    EXPECT_EQ(list[1]["time"], "2024-05-01T10:20:30.000Z");
}

}  // namespace
}  // namespace server::test

namespace server::test {
namespace {

// Values of the wrong type or size must end in an ordinary error reply. One server handles them
// all in turn, so it also has to survive each of them.
TEST(Economy, MalformedRequestsAreRefusedAndMoveNothing) {
    EconomyFixture f(ShopEconomy());
    Harness& h = f.harness;
    ScriptedClient& c = f.LoggedIn("device-malformed");
    const std::int64_t before = h.Chips(c);
    // The lambdas are called on the spot, to spoil one field of a good order inside the
    // initializer. "4000x" must not be read as 4000, which would match the price and buy the tee.
    const std::pair<const char*, Json> requests[] = {
        {"buyShopItem", Json{{"full_name", 5}, {"shop_id", Json::array()}}},
        {"buyShopItem", Json{{"full_name", Json::object()}}},
        {"buyShopItem", [] { Json o = GoodOrder(); o["price"] = "4000x"; return o; }()},
        {"buyShopItem", [] { Json o = GoodOrder(); o["shop_id"] = std::string(5000, 't'); return o; }()},
        {"withdrawChips", Json{{"id", "one"}}},
        {"withdrawChips", Json{{"id", -1}}},
        {"collectBonus", Json{{"source", 5}}},   // not a video: the timed collect, not due yet
        {"collectBonus", Json{{"source", Json::array({"video"})}}},
    };
    // The clock stays at the login time throughout. The two collectBonus rows rely on that: once
    // 300 seconds had passed, the timed collect would pay instead of failing.
    for (const auto& [en, data] : requests) {
        const std::size_t errors = c.errors.size();
        c.Send(en, data);
        h.Drain();
        // Exactly one more error for each request, so both silence and a double reply fail the
        // test.
        EXPECT_EQ(c.errors.size(), errors + 1) << en << " " << data.dump();
    }
    EXPECT_EQ(h.Chips(c), before);
    h.ExpectLedgerBalanced();
}

// Creates the runs of the EconomyStore tests, one set for each backend. The two plain Economy
// tests are not part of it and run once, on the fixture's in-memory database.
INSTANTIATE_STORE_BACKENDS(EconomyStore);

}  // namespace
}  // namespace server::test
