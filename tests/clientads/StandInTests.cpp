// The desktop stand-ins behind the real adapters and AdsManager, driven as a player or a script would.

#include <gtest/gtest.h>

#include "AdsFixture.h"
#include "client/core/UIRegistry.h"

namespace adstest {
namespace {

// Runs the ad manager over two simulated networks, A and B, on a clock that moves only when a test
// advances it. Each test starts with both networks preloaded, asks for ads through manager(), then
// plays the user by clicking the overlay or sending JSON commands. Results are read back from the
// AdsState() snapshot, the recorded events and the rewards counter. A load takes kLoad seconds and
// a video kVideo, so the waits are written as these constants plus a small margin. Tests step at
// least one frame after an ad closes before they count rewards.
constexpr double kLoad = 1.0;
constexpr double kVideo = 5.0;

// Initialisation is kept at 0.1 s so that it and a full load, 1.1 s together, fit in the 1.5 s
// that SetUp waits.
client::StandInOptions Quick() {
    client::StandInOptions options;
    options.init_seconds = 0.1;
    options.load_seconds = kLoad;
    options.video_seconds = kVideo;
    return options;
}

class StandIns : public AdsTest {
protected:
    void SetUp() override {
        Make(Sdk::StandIn, Sdk::StandIn, Quick());
        Advance(kLoad + 0.5);   // both networks initialised and preloaded
    }
    // Null while no ad is on screen, an object otherwise. Each call takes a new snapshot, so call
    // it again after every action.
    client::JSONObject Shown() { return AdsState()["shown"]; }
};

TEST_F(StandIns, LoadsTakeAMomentAndBothNetworksPreload) {
    // The app from SetUp has already preloaded its ads, so it is dropped and built again to
    // observe the time before the first load finishes.
    parts.reset();
    app.reset();
    Make(Sdk::StandIn, Sdk::StandIn, Quick());
    EXPECT_FALSE(manager().isRewardAdAvailable());
    Advance(kLoad / 2);
    // Only 0.5 s have passed, less than the 1.0 s a load takes. The next wait brings the total to
    // 1.5 s.
    EXPECT_FALSE(AdsState()["networks"]["A"]["interstitial"].get<bool>());
    Advance(kLoad);
    const client::JSONObject networks = AdsState()["networks"];
    for (const char* n : {"A", "B"})
        for (const char* f : {"interstitial", "rewarded"}) EXPECT_TRUE(networks[n][f].get<bool>()) << n << " " << f;
}

TEST_F(StandIns, AnInterstitialIsAnOverlayThatClosesOnItsButtonAndIsReplaced) {
    manager().showInterstitialAd();
    ASSERT_TRUE(Shown().is_object());
    EXPECT_EQ(Shown()["kind"], "interstitial");
    EXPECT_EQ(Shown()["network"], "A");
    EXPECT_EQ(Events("adShown").size(), 1u);
    manager().showInterstitialAd();   // one full-screen ad at a time
    EXPECT_EQ(Events("adShown").size(), 1u);

    // Presses the overlay's button by name, as automation does. The click must succeed, or the
    // checks on the closed state below would mean nothing.
    ASSERT_TRUE(client::UIRegistry::Inst->Click("AdOverlay", "close"));
    EXPECT_TRUE(Shown().is_null());
    ASSERT_EQ(Events("adClosed").size(), 1u);
    EXPECT_FALSE(Events("adClosed")[0]["rewardEarned"].get<bool>());
    Advance(kLoad + 0.1);
    EXPECT_TRUE(AdsState()["networks"]["A"]["interstitial"].get<bool>()) << "a fresh one loaded after the close";
}

TEST_F(StandIns, ARewardedVideoPaysOnlyWhenWatchedToItsEnd) {
    manager().showRewardAd();
    ASSERT_EQ(Shown()["kind"], "rewarded");
    EXPECT_EQ(Command({{"cmd", "ad"}, {"action", "close"}})["event"], "error") << "no closing while it plays";
    // Unlike close, skip is accepted in mid-video. It ends the ad without earning the reward.
    EXPECT_EQ(Command({{"cmd", "ad"}, {"action", "skip"}})["event"], "ad");
    Frames(2);
    EXPECT_EQ(rewards, 0);

    // The skipped video is used up, so the reload gets its full second before the next request.
    Advance(kLoad + 0.1);
    manager().showRewardAd();
    ASSERT_EQ(Shown()["kind"], "rewarded");
    Advance(kVideo / 2);
    EXPECT_NEAR(Shown()["secondsLeft"].get<double>(), kVideo / 2, 0.05);
    // With the first half this makes 5.1 s, just past the 5.0 s length, so the reward is earned
    // while the ad stays open.
    Advance(kVideo / 2 + 0.1);
    EXPECT_TRUE(Shown()["rewardEarned"].get<bool>());
    EXPECT_EQ(rewards, 0) << "earned, but not closed yet";
    EXPECT_EQ(Command({{"cmd", "ad"}, {"action", "close"}})["event"], "ad");
    Frames(1);
    EXPECT_EQ(rewards, 1);
    EXPECT_EQ(Events("adReward").size(), 1u);
    // Further frames must not pay the same video a second time.
    Frames(5);
    EXPECT_EQ(rewards, 1);
}

TEST_F(StandIns, WithNoFillOnTheFirstNetworkTheSecondShowsAndPaysOnCompletion) {
    // A rate of 0 affects loads from now on. The video that A already holds stays playable, so it
    // has to be used up first.
    EXPECT_EQ(Command({{"cmd", "adFill"}, {"network", "A"}, {"rate", 0.0}})["event"], "adFill");
    manager().showRewardAd();          // A's preloaded video goes first
    Command({{"cmd", "ad"}, {"action", "skip"}});
    Advance(kLoad + 0.1);               // A's reload comes back empty
    EXPECT_FALSE(AdsState()["networks"]["A"]["rewarded"].get<bool>());
    manager().showRewardAd();
    ASSERT_EQ(Shown()["network"], "B");
    // Completes the video without advancing the clock. The ad still has to be closed before the
    // reward is counted.
    EXPECT_EQ(Command({{"cmd", "ad"}, {"action", "watch"}})["event"], "ad");
    Command({{"cmd", "ad"}, {"action", "close"}});
    Frames(1);
    EXPECT_EQ(rewards, 1);
    EXPECT_FALSE(AdsState()["networks"]["B"]["rewarded"].get<bool>());
    Advance(kLoad + 0.1);
    EXPECT_TRUE(AdsState()["networks"]["B"]["rewarded"].get<bool>()) << "a completed video reloads its placement";
}

TEST_F(StandIns, ASkippedVideoOnTheSecondNetworkPaysNothing) {
    // Puts B first although A also has a video ready, so this test needs no empty network.
    manager()._rewardPriority = client::AdsPriority::NetworkB;
    manager().showRewardAd();
    ASSERT_EQ(Shown()["network"], "B");
    // Stops at 4.0 of the 5.0 s: nearly the whole video still earns nothing.
    Advance(kVideo - 1.0);
    Command({{"cmd", "ad"}, {"action", "skip"}});
    Frames(3);
    EXPECT_EQ(rewards, 0);
    EXPECT_TRUE(Shown().is_null());
}

TEST_F(StandIns, TheBannerIsAStripAtItsPositionShownOnceLoaded) {
    manager().NETWORKA_ShowBanner(client::AdPolicy::kTableBanner);
    // The banner is listed as soon as it is requested, but stays invisible until its load
    // finishes.
    ASSERT_EQ(AdsState()["banners"].size(), 1u);
    EXPECT_FALSE(AdsState()["banners"][0]["visible"].get<bool>()) << "not before it has loaded";
    Advance(kLoad + 0.1);
    const client::JSONObject banner = AdsState()["banners"][0];
    EXPECT_TRUE(banner["visible"].get<bool>());
    const engine::Vec2 top_right = client::AdStage::BannerCentre(client::AdPosition::TopRight);
    EXPECT_EQ(banner["x"].get<float>(), top_right.x);
    EXPECT_EQ(banner["y"].get<float>(), top_right.y);
    // Both coordinates are positive, so the position lies towards the right and the top of the
    // stage's origin.
    EXPECT_GT(top_right.x, 0.0f);
    EXPECT_GT(top_right.y, 0.0f);

    // With the second argument false the banner is hidden but stays in the list. With true it is
    // removed, which is checked a frame later.
    manager().NETWORKA_BannerVisibility(false, false);
    EXPECT_FALSE(AdsState()["banners"][0]["visible"].get<bool>());
    manager().NETWORKA_BannerVisibility(false, true);
    Frames(1);
    EXPECT_TRUE(AdsState()["banners"].empty());
}

TEST_F(StandIns, OfflineLoadsFailAndInterstitialsAreNotRequested) {
    device->reachability = engine::Reachability::None;
    manager().showInterstitialAd();
    manager().NETWORKA_ShowBanner(client::AdPosition::Top);
    EXPECT_TRUE(Shown().is_null());
    EXPECT_TRUE(AdsState()["banners"].empty());
    manager().showRewardAd();            // tried regardless; A's preloaded video still plays
    ASSERT_EQ(Shown()["kind"], "rewarded");
    Command({{"cmd", "ad"}, {"action", "skip"}});
    Advance(kLoad + 0.1);
    EXPECT_FALSE(AdsState()["networks"]["A"]["rewarded"].get<bool>()) << "an offline reload does not fill";
}

TEST_F(StandIns, AutomationRefusesWhatDoesNotApply) {
    // Each case pairs a command with a fragment of the expected error text. The last sends a rate
    // of 2, outside the accepted range.
    const std::pair<client::JSONObject, const char*> cases[] = {
        {{{"cmd", "ad"}, {"action", "close"}}, "no ad is shown"},
        {{{"cmd", "ad"}, {"action", "dance"}}, "unknown action"},
        {{{"cmd", "adFill"}, {"network", "C"}, {"rate", 0.5}}, "no stand-in network"},
        {{{"cmd", "adFill"}, {"network", "A"}, {"rate", 2}}, "from 0 to 1"},
    };
    for (const auto& [request, text] : cases) {
        const client::JSONObject answer = Command(request);
        EXPECT_EQ(answer["event"], "error") << request.dump();
        EXPECT_NE(answer.value("text", "").find(text), std::string::npos) << answer.dump();
    }
}

}  // namespace
}  // namespace adstest
