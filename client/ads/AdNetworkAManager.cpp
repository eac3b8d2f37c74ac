/*
 * Keeps one interstitial, one rewarded video and at most one banner of an ad network, and asks for
 * a successor when a full-screen ad closes. Replaced ads go through Retire and are freed by the
 * next Update. SDK events for a rewarded video only set flags; Update, run each frame, reads them
 * and calls the completion. The unit ids have to be chosen before the first request, as the
 * constructor does.
 */
#include "client/ads/AdNetworkAManager.h"

#include <spdlog/spdlog.h>

#include "client/core/Settings.h"
#include "engine/core/Loop.h"

namespace client {

AdNetworkAManager::AdNetworkAManager(engine::Loop& loop, std::unique_ptr<NetworkASdk> sdk,
                                     const AdNetworkSettings& settings, AdPlatform platform)
    : isTesting(settings.isTesting),
      AN_bannerid(settings.bannerId),
      AN_interstialid(settings.interstitialId),
      AN_rewadid(settings.rewardId),
      IOS_bannerid(settings.bannerId),   // the build carries one set per network; iOS would take its own
      IOS_interstialid(settings.interstitialId),
      IOS_rewadid(settings.rewardId),
      sdk_(std::move(sdk)),
      tasks_(loop) {
    const bool ios = platform == AdPlatform::iOS;
    bannerUnitId = ios ? IOS_bannerid : AN_bannerid;
    interstialUnitId = ios ? IOS_interstialid : AN_interstialid;
    rewardUnitId = ios ? IOS_rewadid : AN_rewadid;
    // Test mode overrides the ids of either platform with the SDK's sample units.
    if (isTesting) {
        bannerUnitId = NetworkASdk::kSampleBannerId;
        interstialUnitId = NetworkASdk::kSampleInterstitialId;
        rewardUnitId = NetworkASdk::kSampleRewardedId;
    }
    // The completion callback is empty: the two requests below follow at once without waiting for
    // it.
    sdk_->Initialize([] {});
    RequestNetworkAInterstitial();
    RequestNetworkARewardVideo();
    tasks_.EveryFrame([this] { Update(); });
}

AdNetworkAManager::~AdNetworkAManager() {
    // Ads in retired_ need no call here, since Retire has already destroyed them.
    for (auto* ad : {&_bannerView, &_interstitial, &_rewardedAd})
        if (*ad) (*ad)->Destroy();
}

AdRequest AdNetworkAManager::CreateAdRequest() const {
    AdRequest request;
    if (isTesting) {
        request.keywords.push_back("game");
        request.extras.emplace_back("color_bg", "9B30FF");
    }
    return request;
}

// Ends the ad now but delays freeing the object. A closed event requests the next ad, which
// retires the very ad whose callback is still running; deleting it there would pull the callback's
// owner out from under it.
void AdNetworkAManager::Retire(std::unique_ptr<NetworkAAd>& ad) {
    if (!ad) return;
    ad->Destroy();
    retired_.push_back(std::move(ad));
}

// A failed load is only logged. The next attempt comes from a call to ShowInterstial that finds
// nothing loaded.
void AdNetworkAManager::RequestNetworkAInterstitial() {
    Retire(_interstitial);
    AdEvents events;
    events.loaded = [] { spdlog::info("[ads A] interstitial loaded"); };
    events.failed_to_load = [](const std::string& why) { spdlog::info("[ads A] interstitial failed to load: {}", why); };
    events.opening = [] { spdlog::info("[ads A] interstitial opening"); };
    events.closed = [this] {
        spdlog::info("[ads A] interstitial closed");
        RequestNetworkAInterstitial();
    };
    _interstitial = sdk_->MakeInterstitial(interstialUnitId, std::move(events));
    _interstitial->Load(CreateAdRequest());
}

void AdNetworkAManager::RequestNetworkARewardVideo() {
    Retire(_rewardedAd);
    AdEvents events;
    events.loaded = [] { spdlog::info("[ads A] rewarded video loaded"); };
    events.failed_to_load = [](const std::string& why) { spdlog::info("[ads A] rewarded video failed to load: {}", why); };
    events.opening = [] { spdlog::info("[ads A] rewarded video opening"); };
    events.failed_to_show = [](const std::string& why) { spdlog::info("[ads A] rewarded video failed to show: {}", why); };
    // Earning the reward and closing the video arrive as separate events, so each sets its own
    // flag and the completion waits for both.
    events.earned_reward = [this] { rewardFinish = true; };
    events.closed = [this] {
        rewardClose = true;
        RequestNetworkARewardVideo();
    };
    _rewardedAd = sdk_->MakeRewarded(rewardUnitId, std::move(events));
    _rewardedAd->Load(CreateAdRequest());
}

bool AdNetworkAManager::ShowInterstial() {
    if (InterstitialLoaded()) {
        _interstitial->Show();
        return true;
    }
    RequestNetworkAInterstitial();
    return false;
}

// On false nothing is shown, the completion is dropped and a new load begins, so the caller has to
// pass it again next time.
bool AdNetworkAManager::ShowRewardBasedVideo(std::function<void()> completion) {
    if (!RewardedLoaded()) {
        RequestNetworkARewardVideo();
        return false;
    }
    // Stored before Show, so it is in place for whatever events the video raises.
    onRewardCompletCallback = std::move(completion);
    _rewardedAd->Show();
    return true;
}

void AdNetworkAManager::RequestBanner(AdPosition position) {
    // The old banner goes first, so a new position replaces it and two banners never exist side by
    // side as current.
    Retire(_bannerView);
    AdEvents events;
    events.loaded = [] { spdlog::info("[ads A] banner loaded"); };
    events.failed_to_load = [](const std::string& why) { spdlog::info("[ads A] banner failed to load: {}", why); };
    events.opening = [] { spdlog::info("[ads A] banner opening"); };
    events.closed = [] { spdlog::info("[ads A] banner closed"); };
    _bannerView = sdk_->MakeBanner(bannerUnitId, position, std::move(events));
    _bannerView->Load(CreateAdRequest());
}

void AdNetworkAManager::BannerVisibility(bool isVisible) {
    if (!_bannerView) return;
    if (isVisible) _bannerView->Show();
    else _bannerView->Hide();
}

void AdNetworkAManager::DestroyBanner() { Retire(_bannerView); }

// rewardFinish persists until a close is seen, while rewardClose lasts for a single Update. A
// reward earned in frame 10 with a close in frame 400 runs the completion in that frame's Update;
// a close without a reward runs nothing.
void AdNetworkAManager::Update() {
    retired_.clear();
    if (rewardFinish && rewardClose) {
        // Cleared before the completion runs, so one reward is paid once and a video started from
        // the completion begins with a fresh flag.
        rewardFinish = false;
        // A copy: the completion may show the next video, which replaces onRewardCompletCallback.
        if (auto completion = onRewardCompletCallback) completion();
    }
    rewardClose = false;
}

}  // namespace client
