/*
 * Drives AdsManager against the scripted networks to check which one serves a request, when a
 * reward is paid and when a new ad is fetched. The first network is watched through its ad
 * objects, where a fresh load appears as a new object; the second through its lists of placement
 * names. Rewards are handed out on a frame, so tests fire an event and then run frames before they
 * count. Tests that loop over cases build a new client for some tables and must reset the
 * fixture's state between rounds.
 */
#include <gtest/gtest.h>

#include "AdsFixture.h"
#include "client/core/Config.h"

namespace adstest {
namespace {

using client::AdsPriority;

// Which network a request reached: what showed, and which networks started a fresh load instead.
struct Outcome {
    const char* shown;   // "A", "B" or "none"
    bool loadA;
    bool loadB;
};

struct PriorityCase {
    AdsPriority priority;
    // A ready flag is ignored when its network is Absent.
    AdsTest::Sdk a;
    bool aReady;
    AdsTest::Sdk b;
    bool bReady;
    Outcome expected;
};

using S = AdsTest::Sdk;
// A network is asked in order of priority and the search stops at the first ready one. In the
// second row A has nothing, so it starts a load and B shows; in the first row A shows and B is
// left alone. An absent network neither shows nor loads, so the last row must pass without any
// effect.
constexpr PriorityCase kPriorityCases[] = {
    {AdsPriority::NetworkA, S::Fake, true, S::Fake, true, {"A", false, false}},
    {AdsPriority::NetworkA, S::Fake, false, S::Fake, true, {"B", true, false}},
    {AdsPriority::NetworkA, S::Fake, false, S::Fake, false, {"none", true, true}},
    {AdsPriority::NetworkA, S::Absent, false, S::Fake, true, {"B", false, false}},
    {AdsPriority::NetworkA, S::Fake, false, S::Absent, false, {"none", true, false}},
    {AdsPriority::NetworkB, S::Fake, true, S::Fake, true, {"B", false, false}},
    {AdsPriority::NetworkB, S::Fake, true, S::Fake, false, {"A", false, true}},
    {AdsPriority::NetworkB, S::Fake, false, S::Fake, false, {"none", true, true}},
    {AdsPriority::NetworkB, S::Fake, true, S::Absent, false, {"A", false, false}},
    {AdsPriority::NetworkB, S::Absent, false, S::Fake, false, {"none", false, true}},
    {AdsPriority::NetworkB, S::Absent, false, S::Absent, false, {"none", false, false}},
};

class Priorities : public AdsTest, public ::testing::WithParamInterface<bool> {};

// For interstitials (false) and rewarded videos (true): the preferred network, the fallback, and a load
// started on every network that had nothing ready.
TEST_P(Priorities, ThePreferredNetworkShowsAndTheOtherIsTheFallback) {
    const bool rewarded = GetParam();
    for (const PriorityCase& c : kPriorityCases) {
        Make(c.a, c.b);
        const std::string placement = rewarded ? kPlacementB_Reward : kPlacementB_Interstitial;
        (rewarded ? manager()._rewardPriority : manager()._interstitialPriority) = c.priority;
        const Format format = rewarded ? Format::Rewarded : Format::Interstitial;
        // Start-up already made one ad of each full-screen format, so a load caused by the request
        // can only be told by growth over this count.
        const int madeA = fakeA ? fakeA->Made(format) : 0;
        if (fakeA) fakeA->Latest(format)->loaded = c.aReady;
        if (fakeB && c.bReady) fakeB->ready.insert(placement);
        // Taken before the request for the same reason as the first network's count.
        const std::size_t loadsB = fakeB ? fakeB->loads.size() : 0;

        if (rewarded) manager().showRewardAd();
        else manager().showInterstitialAd();

        // The label marks each network "+" for ready, "-" for not ready and "x" for absent, so a
        // failure names its row.
        const std::string label = std::string(client::PriorityName(c.priority)) + " A" + (fakeA ? (c.aReady ? "+" : "-") : "x") +
                                  " B" + (fakeB ? (c.bReady ? "+" : "-") : "x") + (rewarded ? " rewarded" : " interstitial");
        // The newest ad is the right one to look at: a shown ad is not replaced until it closes,
        // and no close is fired here. After a fresh load the newest ad has no shows.
        const bool shownA = fakeA && fakeA->Latest(format)->shows > 0;
        const bool shownB = fakeB && !fakeB->shows.empty();
        EXPECT_EQ(shownA ? "A" : shownB ? "B" : "none", std::string(c.expected.shown)) << label;
        if (shownB) {
            // Comparing the full list catches both a second show and a show of the other
            // placement.
            EXPECT_EQ(fakeB->shows, std::vector<std::string>{placement}) << label;
        }
        EXPECT_EQ(fakeA && fakeA->Made(format) > madeA, c.expected.loadA) << label;
        EXPECT_EQ(fakeB && fakeB->loads.size() > loadsB, c.expected.loadB) << label;
        if (c.expected.loadB) {
            // A load of the wrong placement would also raise the count, so the name is checked as
            // well.
            EXPECT_EQ(fakeB->loads.back(), placement) << label;
        }
        // The parts go before the app they refer to. The pointers must be cleared by hand because
        // Make leaves them untouched for an Absent network, and the next row would then read a
        // deleted fake.
        parts.reset();
        app.reset();
        fakeA = nullptr;
        fakeB = nullptr;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Priorities, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Rewarded" : "Interstitial"; });

TEST_F(AdsTest, PrioritiesFollowTheConfiguration) {
    Make(S::Fake, S::Fake);
    EXPECT_EQ(manager()._interstitialPriority, AdsPriority::NetworkA);
    EXPECT_EQ(manager()._rewardPriority, AdsPriority::NetworkA);
    struct Case {
        const char* config;
        AdsPriority interstitial;
        AdsPriority reward;
    };
    // Zero selects the first network and any other value tried here, 7 and -1 included, the
    // second. The order matters: the third case leaves both priorities at NetworkB, so the empty
    // configuration shows that a missing key goes back to NetworkA instead of keeping the old
    // value.
    const Case cases[] = {
        {R"({"IA":1,"RA":0})", AdsPriority::NetworkB, AdsPriority::NetworkA},
        {R"({"IA":0,"RA":7})", AdsPriority::NetworkA, AdsPriority::NetworkB},
        {R"({"IA":-1,"RA":1})", AdsPriority::NetworkB, AdsPriority::NetworkB},
        {R"({})", AdsPriority::NetworkA, AdsPriority::NetworkA},
    };
    for (const Case& c : cases) {
        auto config = client::Config::FromJson(client::JSONObject::parse(c.config));
        ASSERT_TRUE(config) << c.config;
        app->GetGS().ApplyConfig(*config);
        EXPECT_EQ(manager()._interstitialPriority, c.interstitial) << c.config;
        EXPECT_EQ(manager()._rewardPriority, c.reward) << c.config;
    }
}

TEST_F(AdsTest, WithoutReachabilityNoInterstitialOrBannerIsRequestedButRewardsAreTried) {
    Make(S::Fake, S::Fake);
    // Both ads are loaded up front, so a missing show can only come from the lost connection.
    fakeA->Latest(Format::Interstitial)->loaded = true;
    fakeA->Latest(Format::Rewarded)->loaded = true;
    device->reachability = engine::Reachability::None;
    const std::size_t made = fakeA->ads.size();
    manager().showInterstitialAd();
    manager().NETWORKA_ShowBanner(client::AdPolicy::kTableBanner);
    EXPECT_EQ(fakeA->Latest(Format::Interstitial)->shows, 0);
    EXPECT_EQ(fakeA->ads.size(), made) << "no load either";
    EXPECT_TRUE(fakeB->shows.empty());
    EXPECT_TRUE(fakeB->loads.empty());
    manager().showRewardAd();
    EXPECT_EQ(fakeA->Latest(Format::Rewarded)->shows, 1);

    device->reachability = engine::Reachability::Carrier;   // mobile data counts
    // The same interstitial serves here: it was refused earlier, never shown, and so is still
    // loaded.
    manager().showInterstitialAd();
    EXPECT_EQ(fakeA->Latest(Format::Interstitial)->shows, 1);
}

// Events of the first network's rewarded video, frame by frame: the reward comes only when it was
// earned by the frame after the close, and a close does not wait for an earned event in a later frame.
TEST_F(AdsTest, TheFirstNetworkDeliversARewardOnlyWhenEarnedAndClosed) {
    struct Case {
        const char* name;
        std::vector<std::vector<const char*>> frames;   // events fired before each frame runs
        int rewards;
    };
    // The reward needs both events by the time a frame runs. In the fourth case the close is
    // settled by the first frame with nothing earned, so the event that follows pays nothing. The
    // trailing empty frames give a late reward the chance to appear and fail the case.
    const Case cases[] = {
        {"earned then closed in one frame", {{"earned", "closed"}, {}}, 1},
        {"earned, a frame, then closed", {{"earned"}, {}, {"closed"}, {}}, 1},
        {"closed without the reward", {{"closed"}, {}, {}}, 0},
        {"closed, then earned a frame later", {{"closed"}, {"earned"}, {}, {}}, 0},
        {"earned without closing", {{"earned"}, {}, {}}, 0},
    };
    for (const Case& c : cases) {
        // With the second network absent, no fallback can show in place of this video.
        Make(S::Fake, S::Absent);
        FakeNetworkA::Ad* video = fakeA->Latest(Format::Rewarded);
        video->loaded = true;
        manager().showRewardAd();
        ASSERT_EQ(video->shows, 1) << c.name;
        // The adapter replaces the ad once it closes; its handlers are what the SDK would still call.
        const client::AdEvents handlers = video->events;
        for (const auto& events : c.frames) {
            for (const char* e : events) {
                if (std::string(e) == "earned") handlers.earned_reward();
                else handlers.closed();
            }
            // An empty list still runs its frame, which is how a case puts time between two
            // events.
            Frames(1);
        }
        EXPECT_EQ(rewards, c.rewards) << c.name;
        // The close mark must be gone even where no reward was paid, or it would carry over to the
        // next video.
        EXPECT_FALSE(manager()._networkA_manager->rewardClose) << c.name;
        parts.reset();
        app.reset();
        // The counter belongs to the fixture, not to the client, so it survives the teardown
        // above.
        rewards = 0;
    }
}

TEST_F(AdsTest, TheFirstNetworkReplacesClosedAdsAndPreloadsAtStart) {
    Make(S::Fake, S::Absent);
    EXPECT_EQ(fakeA->initializations, 1);
    // Just the two full-screen ads are made at start; a banner waits until it is requested.
    ASSERT_EQ(fakeA->ads.size(), 2u);
    EXPECT_EQ(fakeA->ads[0]->unit, "a-interstitial");
    EXPECT_EQ(fakeA->ads[1]->unit, "a-reward");
    EXPECT_EQ(fakeA->ads[0]->loads, 1);
    EXPECT_EQ(fakeA->ads[1]->loads, 1);
    EXPECT_TRUE(fakeA->ads[0]->requests[0].keywords.empty()) << "a plain request outside testing";

    FakeNetworkA::Ad* first = fakeA->Latest(Format::Interstitial);
    first->loaded = true;
    manager().showInterstitialAd();
    first->events.closed();
    // Read before any frame runs, while the replaced object still exists.
    EXPECT_TRUE(first->destroyed);
    FakeNetworkA::Ad* next = fakeA->Latest(Format::Interstitial);
    EXPECT_NE(next, first);
    EXPECT_EQ(next->loads, 1);
    Frames(1);   // the replaced ad goes after the frame; its events can no longer reach anything
}

TEST_F(AdsTest, TestingUsesTheSampleUnitsAndATestRequest) {
    Make(S::Fake, S::Fake);
    // A second adapter over a fresh fake, with the testing switch on.
    client::AdNetworkSettings settings{true, "a-app", "a-banner", "a-interstitial", "a-reward"};
    auto sdk = std::make_unique<FakeNetworkA>();
    // The reference is taken before the adapter becomes the owner and stays valid as long as the
    // adapter lives.
    FakeNetworkA& fake = *sdk;
    client::AdNetworkAManager adapter(app->GetLoop(), std::move(sdk), settings);
    EXPECT_EQ(adapter.interstialUnitId, client::NetworkASdk::kSampleInterstitialId);
    EXPECT_EQ(adapter.rewardUnitId, client::NetworkASdk::kSampleRewardedId);
    // Start-up makes no banner, so one is requested to see which unit it uses.
    adapter.RequestBanner(client::AdPosition::Bottom);
    EXPECT_EQ(fake.Latest(Format::Banner)->unit, client::NetworkASdk::kSampleBannerId);
    const client::AdRequest& request = fake.ads[0]->requests.at(0);
    EXPECT_EQ(request.keywords, std::vector<std::string>{"game"});
    EXPECT_EQ(request.extras, (std::vector<std::pair<std::string, std::string>>{{"color_bg", "9B30FF"}}));
}

TEST_F(AdsTest, TheSecondNetworkRewardsOnlyACompletedVideo) {
    Make(S::Absent, S::Fake);
    EXPECT_EQ(fakeB->game_id, "b-game");
    EXPECT_TRUE(fakeB->per_placement);
    EXPECT_TRUE(fakeB->loads.empty()) << "nothing loads before the SDK is ready";
    // The test reports readiness itself; both loads follow at once, the interstitial first.
    fakeB->listener->OnInitializationComplete();
    EXPECT_EQ(fakeB->loads, (std::vector<std::string>{kPlacementB_Interstitial, kPlacementB_Reward}));

    struct Case {
        client::ShowCompletionState state;
        int rewards;
        int reloads;
    };
    // The completed case has to stay last: the closing check of this test expects the one reward
    // it leaves behind.
    const Case cases[] = {{client::ShowCompletionState::SKIPPED, 0, 0},
                          {client::ShowCompletionState::UNKNOWN, 0, 0},
                          {client::ShowCompletionState::COMPLETED, 1, 1}};
    for (const Case& c : cases) {
        rewards = 0;
        // The previous show removed the placement, so each case makes it ready again.
        fakeB->ready.insert(kPlacementB_Reward);
        ASSERT_TRUE(manager().isRewardAdAvailable());
        manager().showRewardAd();
        // Counted after the show, so the difference below covers just what the completion event
        // caused.
        const int loads = fakeB->LoadsOf(kPlacementB_Reward);
        fakeB->listener->OnShowComplete(kPlacementB_Reward, c.state);
        // No frame has run since the event, so even a completed video has paid nothing yet.
        EXPECT_EQ(rewards, 0) << "the reward waits for the frame";
        Frames(2);
        EXPECT_EQ(rewards, c.rewards) << static_cast<int>(c.state);
        EXPECT_EQ(fakeB->LoadsOf(kPlacementB_Reward) - loads, c.reloads) << static_cast<int>(c.state);
    }
    const int interstitial_loads = fakeB->LoadsOf(kPlacementB_Interstitial);
    fakeB->listener->OnShowComplete(kPlacementB_Interstitial, client::ShowCompletionState::COMPLETED);
    // The reload is made inside the event handler, before any frame runs.
    EXPECT_EQ(fakeB->LoadsOf(kPlacementB_Interstitial), interstitial_loads + 1);
    Frames(2);
    EXPECT_EQ(rewards, 1) << "an interstitial earns nothing";
}

TEST_F(AdsTest, BannersGoThroughTheFirstNetworkOnly) {
    Make(S::Fake, S::Fake);
    manager().NETWORKA_ShowBanner(client::AdPolicy::kTableBanner);
    FakeNetworkA::Ad* banner = fakeA->Latest(Format::Banner);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->position, client::AdPosition::TopRight);
    EXPECT_EQ(banner->loads, 1);
    manager().NETWORKA_ShowBanner(client::AdPosition::Bottom);   // a new request replaces the banner
    EXPECT_TRUE(banner->destroyed);
    banner = fakeA->Latest(Format::Banner);
    // The first argument sets visibility and the second asks for removal; with the second false
    // the banner is kept and can be shown again.
    manager().NETWORKA_BannerVisibility(false, false);
    EXPECT_FALSE(banner->visible);
    manager().NETWORKA_BannerVisibility(true, false);
    EXPECT_TRUE(banner->visible);
    manager().NETWORKA_BannerVisibility(false, true);
    EXPECT_TRUE(banner->destroyed);
    // The adapter must let go of the removed banner as well, not just destroy it.
    EXPECT_EQ(manager()._networkA_manager->_bannerView, nullptr);
    EXPECT_TRUE(fakeB->loads.empty() && fakeB->shows.empty());
}

TEST_F(AdsTest, ChancesAreAWholeNumberFrom0To99AtMostN) {
    Make(S::Absent, S::Absent);
    int zero = 0, quarter = 0, never = 0, always = 0;
    constexpr int kRolls = 4000;
    for (int i = 0; i < kRolls; ++i) {
        // Chance returns a truth value, so adding it counts the hits.
        zero += manager().Chance(0);
        quarter += manager().Chance(client::AdPolicy::kScreenClosedChance);
        never += manager().Chance(-1);
        always += manager().Chance(99);
    }
    EXPECT_GT(zero, 0) << "R = 0 counts for n = 0";
    // One value in a hundred should hit, about 40 of 4000 rolls; the limit of 200 leaves wide room
    // for luck.
    EXPECT_LT(zero, kRolls / 20);
    // The 26 values from 0 to 25 count, so about 1040 hits are expected, give or take 200.
    EXPECT_NEAR(quarter, kRolls * 26 / 100, kRolls / 20);
    // No roll is below 0, so -1 can never hit, and none is above 99, so 99 must hit each time.
    EXPECT_EQ(never, 0);
    EXPECT_EQ(always, kRolls);
}

}  // namespace
}  // namespace adstest
