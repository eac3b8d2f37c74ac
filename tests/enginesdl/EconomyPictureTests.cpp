// The chips economy's screens drawn offscreen with the drawn art: the daily wheel before and after its
// spin, the dashboard with a winner card and the collect countdown, the prize shop with its form, the
// withdrawals, more games. Checked mechanically (frame size, not blank, no missing picture, the wheel's
// labels where its sectors are); with SPADES_SNAPSHOT_DIR set the frames are written there as PNG files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "client/core/ClientApp.h"
#include "client/core/FakeConnection.h"
#include "client/core/GS.h"
#include "client/economy/DailyBonusUI.h"
#include "client/economy/InstallEconomy.h"
#include "client/economy/MoreGameUI.h"
#include "client/economy/ShopUI.h"
#include "client/events/SessionEvents.h"
#include "client/lobby/DashboardUI.h"
#include "client/lobby/LobbyWidgets.h"
#include "engine/core/Device.h"
#include "tests/support/AppPictureTest.h"

namespace {

using client::JSONObject;
using engine::Bitmap;

// Fixture that brings the app to a logged-in dashboard with the economy installed. SetUp leaves
// the clock one second past the login message, so countdowns checked in a test body have to
// include that second.
class EconomyPictureTest : public testsupport::AppPictureTest {
protected:
    void SetUp() override {
        MakeApp();
        app_->Add<client::SessionEvents>(gs());
        dashboard_ = &app_->Add<client::DashboardUI>(app_->ScreensLayer(), gs());
        economy_ = &client::InstallEconomy(*app_);
        // The config is filled in before the login message and before any screen opens, so the
        // tests run on these fixed numbers. The prize list has twelve entries; counted from 0,
        // entry 8 is 2500, which the wheel test relies on.
        gs()._config.MAGIC_TIME = {300, 3600};
        gs()._config.prize = {100, 200, 300, 500, 750, 1000, 1500, 2000, 2500, 3000, 4000, 5000};
        Advance(1.5);
        gs().OnReceiveData({{"en", "GAME_LOGIN"}, {"status", "success"}, {"message", ""}, {"token", "t"},
                            {"data", {{"_id", "me"}, {"userName", "riley"}, {"chips", 125000}, {"pp", "7"}, {"ult", "guest"},
                                      {"collectTimer", {{"index", 0}, {"seconds", 245}}}}}});
        client::GS::OpenScreenUI("Dashboard");
        // This second already runs on the collect timer: the 245 sent at login is down to 244 when
        // a test body starts. The 1.5 seconds before the login message do not count.
        Advance(1.0);
    }

    // Both pointers are set in SetUp and refer to objects obtained through app_; the fixture does
    // not delete them.
    client::DashboardUI* dashboard_ = nullptr;
    client::EconomyArea* economy_ = nullptr;
};

TEST_F(EconomyPictureTest, DailyWheelBeforeAndAfterTheSpin) {
    // The total and the index have to agree: prize[8] in SetUp's config is 2500. Changing the
    // prize list means changing these two lines as well.
    gs().total_chips = 2500;
    gs().bonus_index = 8;
    auto& ui = client::DailyBonusUI::Open(*dashboard_->popupParent, app_->GetEngine().GetRandom());
    Advance(1.6);
    ExpectAFullFrame(Render("wheel-before"));
    ui.OnClick("spin");
    // Long enough for the spin to finish, since the landed sector and the label's position are
    // read straight afterwards.
    Advance(7.0);
    EXPECT_EQ(ui.Spinner->LandedSector(), 8);
    // The landed label stands straight under the pointer, at the top of the wheel.
    const engine::Vec2 label = ui.Spinner->prizes_Text[8]->WorldPosition();
    const engine::Vec2 hub = ui.Spinner->wheel->WorldPosition();
    // The sector number alone would not show a wheel drawn at the wrong angle, so the label's
    // place is measured too: within half a unit of the hub sideways and more than 100 units above
    // it.
    EXPECT_NEAR(label.x, hub.x, 0.5f);
    EXPECT_GT(label.y, hub.y + 100.0f);
    ExpectAFullFrame(Render("wheel-after"));
}

TEST_F(EconomyPictureTest, DashboardWithTheTickerAndTheCollectCountdown) {
    Send("winnerNotification", {{"pp", "4"}, {"message", "Morgan won 12000 chips!"}});
    // Together with SetUp's last second this makes two: 245 - 2 = 243 seconds, which is 4 * 60 +
    // 3, shown as 04:03.
    Advance(1.0);
    EXPECT_EQ(client::lobby::GetText(dashboard_->bonus_txt), "04:03");   // 245 s at login, two seconds on
    ExpectAFullFrame(Render("dashboard-ticker"));
}

// A shop message with one full item and one without image, sizes or colours, so both shapes go
// through the shop. Against the 125000 chips from login, the first two withdrawals (50000 and
// 100000) are within the balance and the third (1000000) is above it.
JSONObject ShopData() {
    return {{"shopDetails",
             JSONObject::array({{{"_id", "tee"},
                                 {"description", "Spades T-shirt, soft cotton, printed front and back"},
                                 {"chip_price", 40000},
                                 {"rdp_price", 12},
                                 {"image", {"5", "6"}},
                                 {"size", {"S", "M", "L", "XL"}},
                                 {"colors", {"#C62E3A", "#1F6FB8", "#FFFFFF"}}},
                                {{"_id", "mug"}, {"description", "Mug"}, {"chip_price", 9000}, {"rdp_price", 3}}})},
            {"withdrawals", JSONObject::array({{{"id", 1}, {"chips", 50000}, {"amount", 5}},
                                               {{"id", 2}, {"chips", 100000}, {"amount", 10}},
                                               {{"id", 3}, {"chips", 1000000}, {"amount", 100}}})}};
}

TEST_F(EconomyPictureTest, ShopWithItsFormAndTheWithdrawals) {
    Send("shopList", ShopData());
    Advance(0.5);
    // ASSERT rather than EXPECT, because the next line dereferences the pointer.
    ASSERT_NE(client::ShopUI::Inst, nullptr);
    client::ShopUI& shop = *client::ShopUI::Inst;
    ExpectAFullFrame(Render("shop-empty-form"));
    for (const auto& [field, text] : std::vector<std::pair<std::string, std::string>>{
             {"full_name", "Riley Stone"}, {"address", "1 Main Street, Apartment 4"}, {"city", "Cork"},
             {"state", "Munster"}, {"postal_code", "T12 AB34"}, {"country", "Ireland"}, {"telephone", "+353 21 555 0100"}}) {
        shop.Current()->Fill(field, text);
    }
    shop.onUIOptionClick("size2");
    shop.onUIOptionClick("color1");
    ExpectAFullFrame(Render("shop-filled-form"));
    // Switching tabs comes last, after both frames of the form have been rendered.
    shop.onUIOptionClick("tabWithdraw");
    ExpectAFullFrame(Render("shop-withdrawals"));
}

TEST_F(EconomyPictureTest, MoreGames) {
    JSONObject games = JSONObject::array();
    const char* names[] = {"Hearts Royale", "Rummy Nights", "Gin Club", "Solitaire"};
    for (int i = 0; i < 4; ++i) games.push_back({{"name", names[i]}, {"icon", std::to_string(i + 10)}, {"link", "https://store.invalid/g"}});
    // The list is handed over directly, with no server message, and before the screen opens, so
    // that the cells can be counted afterwards: four games, four cells.
    economy_->MoreGames().MoreGameDataSplit({{"error", false}, {"data", games}});
    economy_->OpenMoreGames();
    Advance(1.5);
    ASSERT_NE(client::MoreGameUI::Inst, nullptr);
    EXPECT_EQ(client::MoreGameUI::Inst->cells.size(), 4u);
    ExpectAFullFrame(Render("more-games"));
}

}  // namespace
