// The table's advertising duties through the stand-in networks: the banner while the table is open and
// out of the way while something covers it, and the interstitials at the score card and the winner's exit.

#include "TableFixture.h"

#include "client/ads/AdsManager.h"
#include "client/ads/InstallAds.h"
#include "client/core/Automation.h"
#include "client/table/BidSelectionUI.h"
#include "client/table/SoloScoreUI.h"
#include "client/table/WinUI.h"

namespace tabletest {
namespace {

class TableAdsTest : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        client::InstallAds(*app);
        Advance(3.0);   // the stand-ins load their first ads
    }
    JSONObject Ads() { return app->GetAutomation().State()["ads"]; }
    // The one banner's visibility, or "none".
    std::string Banner() {
        const JSONObject banners = Ads()["banners"];
        if (banners.empty()) return "none";
        return banners.back()["visible"].get<bool>() ? "shown" : "hidden";
    }
    bool FullScreenAdShown() { return !Ads()["shown"].is_null(); }
    void CloseFullScreenAd() {
        app->GetAutomation().Handle({{"cmd", "ad"}, {"action", "close"}});
        Advance(0.5);
    }
};

TEST_F(TableAdsTest, TheBannerShowsAtTheTableAndGivesWayToWhatCoversIt) {
    EXPECT_EQ(Banner(), "none");
    SeatFour(0);
    Advance(2.0);
    EXPECT_EQ(Banner(), "shown");
    Send("SDC", Deal(0, kHand13));
    Advance(10.0);
    Send("BTS", {{"nt", 0}, {"timer", 15}});
    Advance(0.5);
    ASSERT_NE(client::BidSelectionUI::Inst, nullptr);
    EXPECT_EQ(Banner(), "hidden");
    client::BidSelectionUI::Inst->OnUIClick("see");
    Advance(0.5);
    client::BidSelectionUI::Inst->OnUIClick("3");
    Advance(1.0);
    EXPECT_EQ(client::BidSelectionUI::Inst, nullptr);
    EXPECT_EQ(Banner(), "shown");

    play->OnUIClick("score");
    EXPECT_EQ(Banner(), "hidden");
    play->soloScore->OnUIClick("continue");
    EXPECT_EQ(Banner(), "shown");

    client::GS::OpenScreenUI("Dashboard");
    Advance(0.5);
    EXPECT_EQ(Banner(), "none");   // leaving the table destroys it
}

TEST_F(TableAdsTest, ScoreCardsAndWinnerExitsShowInterstitialsAtTheirChances) {
    SeatFour(0);
    Advance(2.0);
    JSONObject points = JSONObject::array();
    for (int si = 0; si < 4; ++si) points.push_back({{"si", si}, {"points", 10}, {"bags", 0}, {"total", {10}}});
    int score_ads = 0;
    constexpr int kCards = 60;
    for (int i = 0; i < kCards; ++i) {
        Send("soloroundResult", {{"userPoint", points}, {"winner", false}, {"SCORECARD_TIMER", 1}});
        if (FullScreenAdShown()) {
            ++score_ads;
            CloseFullScreenAd();
        }
        Advance(2.5);
    }
    // R <= 30 of 0..99: about 31 in 100.
    EXPECT_GT(score_ads, kCards / 8);
    EXPECT_LT(score_ads, kCards * 2 / 3);

    int exit_ads = 0;
    constexpr int kExits = 40;
    for (int i = 0; i < kExits; ++i) {
        Send("userWinner", {{"user", JSONObject::array({JSONObject{{"si", 0}, {"userWinnerChips", 150}, {"chips", 5150}}})},
                            {"pv", 400}});
        Advance(0.5);
        EXPECT_EQ(Banner(), "hidden");
        ASSERT_NE(client::WinUI::Inst, nullptr);
        client::WinUI::Inst->OnUIClick(i % 2 == 0 ? "exit" : "continue");
        if (i % 2 == 0 && FullScreenAdShown()) {
            ++exit_ads;
            CloseFullScreenAd();
        }
        if (i % 2 == 1) {
            EXPECT_FALSE(FullScreenAdShown());   // "continue" shows none and brings the banner back
            EXPECT_EQ(Banner(), "shown");
        }
        Advance(0.5);
    }
    EXPECT_GT(exit_ads, 0);
    EXPECT_LT(exit_ads, kExits / 2);
}

}  // namespace
}  // namespace tabletest
