// The ad duties of the private table and watching screens, through AdsManager over the scripted SDK.

#include "AdsFixture.h"

#include "client/lobby/PlayerInvitation.h"
#include "client/lobby/SpectateUI.h"

namespace adstest {
namespace {

class ScreenAdsTest : public AdsTest {
protected:
    void SetUp() override {
        Make(Sdk::Fake, Sdk::Absent);
        Advance(0.5);
    }
    // Opens the watch popup and closes it, by the player's "close" or as the table record does; true when
    // an interstitial was shown.
    bool CloseWatchPopup(bool by_player) {
        FakeNetworkA::Ad* ad = fakeA->Latest(Format::Interstitial);
        if (!ad) return false;
        ad->loaded = true;
        const int before = ad->shows;
        client::SpectateUI& popup = client::SpectateUI::Open(app->ScreensLayer());
        Advance(1.0);
        if (by_player) popup.onBtnClick("close");
        else popup.OpenScreen(false);
        Advance(0.5);
        return fakeA->Latest(Format::Interstitial)->shows > before;
    }
};

TEST_F(ScreenAdsTest, TheWatchPopupClosedByThePlayerShowsAnInterstitialAtTheClosedScreenChanceOnly) {
    ASSERT_NE(fakeA->Latest(Format::Interstitial), nullptr);
    int by_player = 0, by_table = 0;
    for (int i = 0; i < 200; ++i) by_player += CloseWatchPopup(true);
    for (int i = 0; i < 100; ++i) by_table += CloseWatchPopup(false);
    EXPECT_EQ(by_table, 0);
    // R <= 25 out of 0..99: 26 in 100, so about 52 of 200; the bounds leave room for the seeded draws.
    EXPECT_GT(by_player, 25);
    EXPECT_LT(by_player, 85);
}

TEST_F(ScreenAdsTest, TheHostPopupHidesTheBannerWhileItIsOpen) {
    manager().NETWORKA_ShowBanner(client::AdPolicy::kTableBanner);
    FakeNetworkA::Ad* banner = fakeA->Latest(Format::Banner);
    ASSERT_NE(banner, nullptr);
    banner->visible = true;
    client::PlayerInvitation& popup = client::PlayerInvitation::Open(app->ScreensLayer(), "ABC234", [] {});
    Advance(0.6);
    EXPECT_FALSE(banner->visible);
    popup.closeScreen();
    Advance(0.3);
    EXPECT_FALSE(banner->visible);   // shown again once the popup has gone, 0.5 s after the close
    Advance(0.3);
    EXPECT_TRUE(banner->visible);
    EXPECT_FALSE(banner->destroyed);
}

}  // namespace
}  // namespace adstest
