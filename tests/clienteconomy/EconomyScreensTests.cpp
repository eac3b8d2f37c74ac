// The economy's screens and their server messages on a client with a fake connection and the manual
// clock: the collect timer and button, the winner ticker, the daily wheel, the prize shop, more games.
#include <gtest/gtest.h>

#include <memory>

#include "client/core/ClientApp.h"
#include "client/core/FakeConnection.h"
#include "client/core/GS.h"
#include "client/economy/CollectButton.h"
#include "client/economy/DailyBonusUI.h"
#include "client/economy/FreeChips.h"
#include "client/economy/InstallEconomy.h"
#include "client/economy/MoreGameUI.h"
#include "client/economy/ShopUI.h"
#include "client/economy/TimerController.h"
#include "client/economy/WinnerTicker.h"
#include "client/events/SessionEvents.h"
#include "client/lobby/DashboardUI.h"
#include "client/lobby/LobbyWidgets.h"
#include "engine/core/Device.h"
#include "tests/support/TempDir.h"

namespace {

using client::GS;
using client::JSONObject;

// Builds a whole client around a fake device and a fake connection. A test feeds server messages
// in through Send or Login, moves time with Advance, and reads the effects from the widgets, the
// toasts and the messages recorded by the connection. Nothing happens by itself: time passes only
// when a test advances the loop.
class EconomyTest : public ::testing::Test {
protected:
    void SetUp() override {
        client::ClientAppOptions options;
        options.engine.data_dir = dir_.Path();
        auto device = std::make_unique<engine::FakeDevice>();
        device->cache_dir = dir_.Path();
        // The address is taken before ownership moves into the options. Moving the pointer does
        // not move the device, so device_ stays usable while the app holds it.
        device_ = device.get();
        options.engine.device = std::move(device);
        app_ = std::make_unique<client::ClientApp>(std::move(options));
        // The app gets the address of a member of the fixture, so connection_ must outlive app_.
        app_->SetConnection(&connection_);
        connection_.connected = true;
        app_->Add<client::SessionEvents>(gs());
        dashboard_ = &app_->Add<client::DashboardUI>(app_->ScreensLayer(), gs());
        economy_ = &client::InstallEconomy(*app_);
        toasts_ = device_->OnToast().Subscribe([this](const engine::Toast& t) { toasts.push_back(t.text); });
        // The configuration is set directly instead of through a message. The two times make a
        // cycle of two steps, 300 seconds and then 3600, and the twelve prizes fill the twelve
        // sectors of the wheel.
        gs()._config.MAGIC_TIME = {300, 3600};
        gs()._config.prize = {100, 200, 300, 500, 750, 1000, 1500, 2000, 2500, 3000, 4000, 5000};
        Advance(1.0);
    }
    // Takes the app down while the connection and the directory it was given still exist.
    void TearDown() override { app_.reset(); }

    GS& gs() { return app_->GetGS(); }
    void Advance(double seconds) { app_->GetLoop().Advance(seconds); }
    // Wraps the data in the server's envelope and hands it straight to the receiver. An error
    // status also gets a message text; a success has an empty one.
    void Send(const std::string& en, JSONObject data, const std::string& status = "success") {
        gs().OnReceiveData({{"en", en}, {"status", status}, {"message", status == "error" ? "no" : ""}, {"data", std::move(data)}});
    }
    // Logs in with a fixed player holding 5000 chips. Keys in extra are applied last, so they add
    // to the data or replace it, as a later balance does. The token lies beside data, not inside
    // it.
    void Login(JSONObject extra = JSONObject::object()) {
        JSONObject d{{"_id", "me"}, {"userName", "riley"}, {"chips", 5000}, {"pp", "3"}, {"ult", "guest"}};
        for (auto& [k, v] : extra.items()) d[k] = v;
        gs().OnReceiveData({{"en", "GAME_LOGIN"}, {"status", "success"}, {"message", ""}, {"token", "t"}, {"data", d}});
        Advance(0.1);
    }
    // Returns the messages with this name in the order they were sent. The pointers lead into the
    // connection's own list and are not copies, so ask again after anything more is sent.
    std::vector<const client::OrderedJSON*> Sent(const std::string& en) const {
        std::vector<const client::OrderedJSON*> out;
        for (const auto& e : connection_.sent)
            if (e.value("en", "") == en) out.push_back(&e);
        return out;
    }
    std::string BonusText() const { return client::lobby::GetText(dashboard_->bonus_txt); }
    client::TimerController& timer() { return economy_->Timer(); }

    testsupport::TempDir dir_{"client-economy"};
    // Borrowed from the app, so it must not be used once app_ is reset.
    engine::FakeDevice* device_ = nullptr;
    client::FakeConnection connection_;
    std::unique_ptr<client::ClientApp> app_;
    client::DashboardUI* dashboard_ = nullptr;
    client::EconomyArea* economy_ = nullptr;
    // Holds the subscription that copies each toast's text into toasts; its handler captures the
    // fixture.
    engine::Subscription toasts_;
    std::vector<std::string> toasts;
};

// Follows one full cycle: 300 seconds, a collect, 3600 seconds, a second collect, and back to the
// first step. The amounts of time are chosen around the one-second ticks, so changing one shifts
// the checks after it.
TEST_F(EconomyTest, TheCollectTimerCountsDownCollectsOnceAndRunsItsCycle) {
    Login();
    GS::OpenScreenUI("Dashboard");
    EXPECT_EQ(timer()._time, 300);
    EXPECT_EQ(BonusText(), "05:00");
    Advance(1.0);
    EXPECT_EQ(BonusText(), "04:59");
    dashboard_->OnDashboardBtnClick("collect");   // too early: nothing goes out
    EXPECT_TRUE(Sent("collectBonus").empty());

    // Paused, the remainder is kept and time away does not count.
    device_->SetPaused(true);
    // One of the 300 seconds has passed. The 50 seconds advanced during the pause must not come
    // off this remainder.
    EXPECT_EQ(timer().tmpTimeSpan, 299);
    Advance(50.0);
    device_->SetPaused(false);
    EXPECT_EQ(BonusText(), "04:59");

    // 299 - 298 leaves one second on the display.
    Advance(298.0);
    EXPECT_EQ(BonusText(), "00:01");
    Advance(1.0);
    EXPECT_EQ(timer()._time, 0);
    EXPECT_NE(BonusText(), "00:00");   // formatted, never shown
    // Reaching zero and opening the button are two ticks: the first brings _time to 0, the next
    // shows the collect text. That is why later waits are one second longer than the countdown.
    Advance(1.0);
    EXPECT_EQ(BonusText(), "COLLECT COINS");
    EXPECT_TRUE(economy_->Collect()->isopen);
    EXPECT_TRUE(dashboard_->timerparticle->Active());

    Login();   // a second login the same run does not restart the countdown
    EXPECT_EQ(BonusText(), "COLLECT COINS");

    // Two clicks with no time between them must send one message, or the player would ask for the
    // same bonus twice.
    dashboard_->OnDashboardBtnClick("collect");
    dashboard_->OnDashboardBtnClick("collect");
    ASSERT_EQ(Sent("collectBonus").size(), 1u);
    EXPECT_EQ((*Sent("collectBonus")[0])["data"]["bonus"], 100);
    // The collect moves _time off 0 at once, while the index waits for the next step.
    EXPECT_EQ(timer()._time, 1);
    // The step comes about three seconds after the collect: not yet at 2.9, done at 3.1. Index 1
    // then starts the second time, 3600 seconds.
    Advance(2.9);
    EXPECT_EQ(timer()._index, 0);
    Advance(0.2);
    EXPECT_EQ(timer()._index, 1);
    EXPECT_EQ(BonusText(), "01:00:00");
    EXPECT_FALSE(economy_->Collect()->isopen);
    // 3600 seconds and the extra tick that opens the button.
    Advance(3601.0);
    dashboard_->OnDashboardBtnClick("collect");
    Advance(3.1);
    EXPECT_EQ(timer()._index, 0);   // the cycle starts again
    EXPECT_EQ(BonusText(), "05:00");
}

// The server's index and seconds replace the local cycle: the login starts at step 1 with 42
// seconds, although the configured time for that step is 3600.
TEST_F(EconomyTest, TheServersCycleWinsAtLoginAndAfterACollect) {
    Login({{"collectTimer", {{"index", 1}, {"seconds", 42}}}});
    EXPECT_EQ(timer()._index, 1);
    EXPECT_EQ(BonusText(), "00:42");
    // 42 seconds and the tick that opens the button.
    Advance(43.0);
    dashboard_->OnDashboardBtnClick("collect");
    // The answer arrives between the collect and the next step. Its cycle names index 0 with 300
    // seconds, which must be in place after the usual three-second wait.
    Send("collectBonus", {{"bonus", 1000}, {"collectTimer", {{"index", 0}, {"seconds", 300}}}});
    EXPECT_EQ(toasts.back(), "1000 added to your account.");
    EXPECT_EQ(dashboard_->chipsBlast->GetParticles()->emitted, 100);
    Advance(3.1);
    EXPECT_EQ(timer()._index, 0);
    EXPECT_EQ(BonusText(), "05:00");
    // A refusal carries the server's cycle too.
    Send("collectBonus", {{"collectTimer", {{"index", 0}, {"seconds", 120}}}}, "error");
    // No time is advanced after the refusal, so its 120 seconds apply at once.
    EXPECT_EQ(BonusText(), "02:00");
}

// Bonus data in the login opens the wheel. The sector comes from bonus_index, the spin only
// displays it, and the chips are added when the player collects.
TEST_F(EconomyTest, TheWheelLandsOnTheServersSectorAndTheCollectAddsTheGrant) {
    Login({{"bonus", {{"total_chips", 1500}, {"bonus_index", 6}, {"day_bonus", 1500}}}});
    ASSERT_NE(client::DailyBonusUI::Inst, nullptr);
    client::DailyBonusUI& ui = *client::DailyBonusUI::Inst;
    // The sector labels come from the configured prizes by position: entry 6 is 1500 and entry 11
    // is 5000, printed with a thousands separator.
    EXPECT_EQ(client::lobby::GetText(ui.Spinner->prizes_Text[6]), "1,500");
    EXPECT_EQ(client::lobby::GetText(ui.Spinner->prizes_Text[11]), "5,000");
    Advance(1.6);
    ui.OnClick("collect");   // nothing to collect before the spin
    EXPECT_EQ(gs()._myDetail.chips, 5000);
    ui.OnClick("spin");
    EXPECT_TRUE(ui.Spinner->Spinning());
    const double target = ui.Spinner->TargetRotation();
    // The number of full turns is left open above 20, which is 7200 degrees. The landed sector
    // below is what ties the spin to the server's choice.
    EXPECT_GE(target, 360.0 * 20);
    Advance(6.2);
    EXPECT_FALSE(ui.Spinner->Spinning());
    // The wheel must stop exactly on the target; the target is narrowed to float before it is
    // compared with the rotation.
    EXPECT_DOUBLE_EQ(ui.Spinner->wheel->rotation.z, static_cast<float>(target));
    EXPECT_EQ(ui.Spinner->LandedSector(), 6);
    ui.OnClick("spin");   // one spin per screen
    // The refused spin must also leave the target alone, or the wheel would no longer match the
    // sector it shows.
    EXPECT_DOUBLE_EQ(ui.Spinner->TargetRotation(), target);
    Advance(0.6);
    EXPECT_TRUE(ui.CollectShown());
    EXPECT_EQ(client::lobby::GetText(ui.totalText), "1,500 Coins");
    ui.OnClick("collect");
    // 5000 + 1500: the login balance did not hold the grant, so the collect adds it locally.
    EXPECT_EQ(gs()._myDetail.chips, 6500);
    EXPECT_FALSE(gs().isDailyBonus);
    EXPECT_FALSE(ui.grantInBalance);
    EXPECT_EQ(toasts.back(), "1500 added to your account.");
    EXPECT_EQ(ui.systemBlast->GetParticles()->emitted, 120);
    // The screen closes within this second and Inst becomes null, so ui must not be used after it.
    Advance(1.0);
    EXPECT_EQ(client::DailyBonusUI::Inst, nullptr);
}

// The first login opens the wheel with 5000 chips and a grant of 1500. The second brings a balance
// of 6500 and no bonus data, and the wheel that is already up has to notice that the grant is now
// included.
TEST_F(EconomyTest, AReconnectionWhileTheWheelIsUpDoesNotCountTheGrantTwice) {
    Login({{"bonus", {{"total_chips", 1500}, {"bonus_index", 2}}}});
    ASSERT_NE(client::DailyBonusUI::Inst, nullptr);
    client::DailyBonusUI& ui = *client::DailyBonusUI::Inst;
    Login({{"chips", 6500}});   // the server granted at the first login; this balance holds it
    // The same screen stays open: a new login neither closes nor replaces it.
    EXPECT_EQ(client::DailyBonusUI::Inst, &ui);
    Advance(1.6);
    ui.OnClick("spin");
    Advance(7.0);
    ui.OnClick("collect");
    // Still 6500 and not 8000. The toast names the amount all the same, so the player sees the
    // usual result.
    EXPECT_EQ(gs()._myDetail.chips, 6500);
    EXPECT_EQ(toasts.back(), "1500 added to your account.");
}

// Two clocks are at work: Advance moves the cards, while now supplies the time from which ages are
// worked out. Moving one leaves the other where it was.
TEST_F(EconomyTest, TheTickerCyclesItsQueueAndDropsWhatIsADayOld) {
    GS::OpenScreenUI("Dashboard");
    std::int64_t now = 1714558830;   // 2024-05-01T10:20:30Z
    // The clock captures now by reference, so a later change to it reaches the ticker. This ticker
    // is the test's own, not the one in the economy area.
    client::WinnerTicker ticker(dashboard_->GetNode(), gs(), [&now] { return now; });
    ticker.ShowNotificationArray(JSONObject::array());
    EXPECT_FALSE(ticker.isNotificationAlive);
    // At the starting time A is 0 seconds old, B one hour, and C 23 hours 50 minutes 30 seconds,
    // just short of the limit.
    ticker.ShowNotificationArray(JSONObject::array({
        {{"message", "A won"}, {"time", "2024-05-01T10:20:30.000Z"}},
        {{"message", "B won"}, {"time", "2024-05-01T09:20:30.000Z"}},
        {{"message", "C won"}, {"time", "2024-04-30T10:30:00.000Z"}},
    }));
    std::vector<std::string> shown;
    // Looks the card up on each call, because the current card changes and is null between two
    // cards. Check Current() first.
    auto current = [&] { return client::lobby::GetText(ticker.Current()->msgTxt); };
    ASSERT_NE(ticker.Current(), nullptr);
    shown.push_back(current());
    EXPECT_EQ(client::lobby::GetText(ticker.Current()->timeTxt), "0 Second Ago");
    for (int i = 0; i < 3; ++i) {
        // One step is 15.3 seconds, so each pass gains 0.1 second. After three passes that is 0.3,
        // still well inside the time a card is up.
        Advance(15.4);   // 10.3 s on screen, 5 s before the next
        ASSERT_NE(ticker.Current(), nullptr);
        shown.push_back(current());
        if (i == 0) {
            EXPECT_EQ(client::lobby::GetText(ticker.Current()->timeTxt), "1 Hour ");
        }
    }
    // After the last entry the queue starts again at A, so showing an entry does not remove it.
    EXPECT_EQ(shown, (std::vector<std::string>{"A won", "B won", "C won", "A won"}));

    // A winner arriving while a card is up is the next one; C passes a day of age and goes.
    ticker.ShowNotification({{"message", "D won"}});
    // The extra hour makes C 24 hours 50 minutes 30 seconds old. D goes in right after the A now
    // on screen, so the order becomes D, B, A.
    now += 3600;
    Advance(15.4);
    EXPECT_EQ(current(), "D won");
    Advance(15.4);
    EXPECT_EQ(current(), "B won");
    Advance(15.4);
    EXPECT_EQ(current(), "A won");   // C was dropped
    // A, D and B are left.
    EXPECT_EQ(ticker.notificationList.size(), 3u);

}

// Uses the economy's own ticker, fed by a server message. Away from the dashboard the winner is
// queued without a card, and opening the dashboard starts the display.
TEST_F(EconomyTest, AWinnerWhileAtTheTableWaitsForTheDashboard) {
    client::WinnerTicker& ticker = *economy_->Ticker();
    GS::OpenScreenUI("PlayUI");
    Send("winnerNotification", {{"pp", "4"}, {"message", "Riley won 400 chips!"}});
    Advance(1.0);
    EXPECT_EQ(ticker.Current(), nullptr);
    EXPECT_EQ(ticker.notificationList.size(), 1u);
    GS::OpenScreenUI("Dashboard");
    Advance(0.5);
    ASSERT_NE(ticker.Current(), nullptr);
    EXPECT_EQ(client::lobby::GetText(ticker.Current()->msgTxt), "Riley won 400 chips!");
    // The message has no time, and a missing stamp is shown as an age of zero.
    EXPECT_EQ(client::lobby::GetText(ticker.Current()->timeTxt), "0 Second Ago");
}

// The first product has two images, two sizes and two colours, one of which cannot be parsed. The
// second leaves these lists out, so both a full and a bare product go through the shop.
JSONObject Products() {
    return JSONObject::array({
        {{"_id", "tee"}, {"description", "A shirt"}, {"chip_price", 4000}, {"rdp_price", 12}, {"image", {"/images/a.png", "/images/b.png"}},
         {"size", {"S", "M"}}, {"colors", {"#FF0000", "nonsense"}}},
        {{"_id", "mug"}, {"description", "A mug"}, {"chip_price", 900}, {"rdp_price", 3}},
    });
}

// Walks through the shop in the order a player would: open, choose, fill the form, order, turn
// pages, withdraw, and close on the server's answer. The steps build on each other, so the form
// stays filled and the choices stay set for the orders.
TEST_F(EconomyTest, TheShopChecksItsFormAndOrdersWithThePriceOfTheButton) {
    Login();
    GS::OpenScreenUI("Dashboard");
    dashboard_->OnDashboardBtnClick("shop");
    ASSERT_EQ(Sent("shopList").size(), 1u);
    Send("shopList", {{"shopDetails", Products()}, {"withdrawals", {{{"id", 7}, {"chips", 500}, {"amount", 5}}}}});
    ASSERT_NE(client::ShopUI::Inst, nullptr);
    client::ShopUI& shop = *client::ShopUI::Inst;
    // Two products give 1, because noOfPage is the number of the last page, counted from 0.
    EXPECT_EQ(shop.noOfPage, 1);
    client::ShopCell* cell = shop.Current();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(client::lobby::GetText(cell->btnChipTxt), "$4000\nCHIPS PRICE");
    // The first size and the first colour are chosen before any click.
    EXPECT_EQ(cell->sizeText, "S");
    EXPECT_EQ(cell->hashClrStr, "#FF0000");
    shop.onUIOptionClick("size1");
    shop.onUIOptionClick("color1");
    // Turns the product's images, not the products. With two images the last is page 1, so the
    // second click changes nothing.
    shop.onUIOptionClick("pnext");
    EXPECT_EQ(cell->page, 1);
    shop.onUIOptionClick("pnext");
    EXPECT_EQ(cell->page, 1);

    shop.onUIOptionClick("chipsubmit");
    EXPECT_EQ(toasts.back(), "Please enter fullname!");
    const char* fields[][2] = {{"full_name", "Riley"}, {"country", "Ireland"}, {"address", "1 Main"}, {"city", "Cork"},
                               {"state", "Munster"},   {"postal_code", "T12"}, {"telephone", "+353 21 555"}};
    // Each pass submits first, expects the complaint about the field it is about to fill, and then
    // fills it. The table must therefore keep the form's own checking order.
    for (const auto& f : fields) {
        shop.onUIOptionClick("chipsubmit");
        // Two messages do not use the key as it is: full_name is reported as "fullname" and
        // postal_code as "postal code".
        EXPECT_EQ(toasts.back(), std::string("Please enter ") + (std::string(f[0]) == "full_name" ? "fullname" : std::string(f[0]) == "postal_code" ? "postal code" : f[0]) + "!");
        cell->Fill(f[0], f[1]);
    }
    // None of the refused submits may have sent an order.
    EXPECT_TRUE(Sent("buyShopItem").empty());
    // The same filled form is ordered through both buttons, and the button decides price and type:
    // 12 as rdp, then 4000 as chips. The first order does not close the shop or clear the form.
    shop.onUIOptionClick("rdpsubmit");
    shop.onUIOptionClick("chipsubmit");
    const auto orders = Sent("buyShopItem");
    ASSERT_EQ(orders.size(), 2u);
    const auto& rdp = (*orders[0])["data"];
    EXPECT_EQ(rdp["price"], 12);
    EXPECT_EQ(rdp["price_type"], "rdp");
    const auto& chips = (*orders[1])["data"];
    EXPECT_EQ(chips["price"], 4000);
    EXPECT_EQ(chips["price_type"], "chips");
    EXPECT_EQ(chips["shop_id"], "tee");
    EXPECT_EQ(chips["product_size"], "M");
    EXPECT_EQ(chips["product_color"], "nonsense");   // a colour that does not parse is still sent
    EXPECT_EQ(chips["telephone"], "+353 21 555");

    shop.onUIOptionClick("next");
    EXPECT_EQ(shop.Current()->detail._id, "mug");
    // Already on the last product, so the page stays at 1.
    shop.onUIOptionClick("next");
    EXPECT_EQ(shop.page, 1);
    shop.OnSwipe(150);   // springs back
    EXPECT_EQ(shop.page, 1);
    shop.OnSwipe(250);
    EXPECT_EQ(shop.page, 0);

    shop.onUIOptionClick("tabWithdraw");
    ASSERT_EQ(shop.withdrawCells.size(), 1u);
    // The dollar text comes from amount and the coin text from chips, so swapping the two keys
    // would show here.
    EXPECT_EQ(client::lobby::GetText(shop.withdrawCells[0]->coinTxt), "$5");
    EXPECT_EQ(client::lobby::GetText(shop.withdrawCells[0]->priceTxt), "500 Coins");
    // The number in the click name is the position in the list, while the message carries the
    // entry's id, 7.
    shop.onUIOptionClick("withdraw0");
    ASSERT_EQ(Sent("withdrawChips").size(), 1u);
    EXPECT_EQ((*Sent("withdrawChips")[0])["data"]["id"], 7);

    // The order's answer has no data, and its success alone brings the toast and closes the shop.
    // The shop reference must not be used afterwards.
    Send("buyShopItem", JSONObject::object());
    EXPECT_EQ(toasts.back(), "Successfully !");
    Advance(0.5);
    EXPECT_EQ(client::ShopUI::Inst, nullptr);
}

TEST_F(EconomyTest, MoreGamesOpensTheStoreForFewerThanTwoGamesAndOtherwiseItsCells) {
    GS::OpenScreenUI("Dashboard");
    client::MoreGamesList& list = economy_->MoreGames();
    // The C++ literal puts a backslash before each slash, as in doubly escaped JSON. The list has
    // to remove them or the addresses would not open.
    list.MoreGameDataSplit({{"error", false}, {"data", {{{"name", "Hearts"}, {"icon", "https:\\/\\/img.invalid\\/h.png"}, {"link", "https:\\/\\/store.invalid\\/h"}}}}});
    ASSERT_EQ(list._moreGames.size(), 1u);
    EXPECT_EQ(list._moreGames[0].AppIconUrl, "https://img.invalid/h.png");
    economy_->OpenMoreGames();
    EXPECT_EQ(client::MoreGameUI::Inst, nullptr);
    ASSERT_FALSE(device_->opened_urls.empty());
    // With one game the store link from the settings is opened, not the game's own link, and no
    // screen appears.
    EXPECT_EQ(device_->opened_urls.back(), gs().GetSettings().storeLink);

    // A reply marked as an error and an empty JSON value are both ignored, so the earlier list
    // survives a failed refresh.
    list.MoreGameDataSplit({{"error", true}, {"data", JSONObject::array()}});
    list.MoreGameDataSplit(JSONObject());
    EXPECT_EQ(list._moreGames.size(), 1u);   // kept

    JSONObject games = JSONObject::array();
    for (int i = 0; i < 4; ++i) games.push_back({{"name", "Game " + std::to_string(i)}, {"icon", "3"}, {"link", "https://store.invalid/" + std::to_string(i)}});
    list.MoreGameDataSplit({{"error", false}, {"data", games}});
    economy_->OpenMoreGames();
    ASSERT_NE(client::MoreGameUI::Inst, nullptr);
    Advance(0.1);
    // The cells arrive over time: one after 0.1 second and all four by 0.75. Code that reads cells
    // right after opening sees a partial list.
    EXPECT_EQ(client::MoreGameUI::Inst->cells.size(), 1u);
    Advance(0.65);
    EXPECT_EQ(client::MoreGameUI::Inst->cells.size(), 4u);
    // The click name ends in the position counted from 0, so game2 opens the third link, which
    // ends in 2.
    client::MoreGameUI::Inst->OnUIClick("game2");
    EXPECT_EQ(device_->opened_urls.back(), "https://store.invalid/2");
}

TEST_F(EconomyTest, FreeChipsWithoutAVideoSaysSoAndSendsNothing) {
    GS::OpenScreenUI("Dashboard");
    dashboard_->OnDashboardBtnClick("freechips");
    ASSERT_NE(client::FreeChips::Inst, nullptr);
    Advance(0.5);
    // No video is set up in the fixture, so the click ends in a toast. The check that nothing was
    // sent also makes sure the message counted below comes from the direct call.
    client::FreeChips::Inst->OnBtnClick("freechip");
    EXPECT_EQ(toasts.back(), "Reward based video not available! Please try again later.");
    EXPECT_TRUE(Sent("collectBonus").empty());
    client::FreeChips::Inst->earnRewardedCoins();   // what a completed video calls
    ASSERT_EQ(Sent("collectBonus").size(), 1u);
    // A video's reward uses the same message name as the timed collect, and the source field marks
    // where it came from.
    EXPECT_EQ((*Sent("collectBonus")[0])["data"]["source"], "video");
    client::FreeChips::Inst->OnBtnClick("close");
    Advance(1.0);
    EXPECT_EQ(client::FreeChips::Inst, nullptr);
}

}  // namespace
