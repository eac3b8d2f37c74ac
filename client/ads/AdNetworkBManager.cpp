/*
 * Turns the second network's calls and events into simple show requests and a reward completion.
 * Requests go out by placement identifier, and the SDK answers through the listener methods, where
 * OnShowComplete compares that identifier to tell the two placements apart. A completed rewarded
 * show only raises rewardFinish; the frame task then runs the completion from Update, outside the
 * SDK's own callback.
 */
#include "client/ads/AdNetworkBManager.h"

#include <spdlog/spdlog.h>

#include "client/core/Settings.h"
#include "engine/core/Loop.h"

namespace client {

AdNetworkBManager::AdNetworkBManager(engine::Loop& loop, std::unique_ptr<NetworkBSdk> sdk,
                                     const AdNetworkSettings& settings, AdPlatform platform)
    : isTesting(settings.isTesting),
      _androidGameId(settings.appId),
      _iOSGameId(settings.appId),   // the build carries one set per network; iOS would take its own
      _androidInterstialAdUnitId(settings.interstitialId),
      _androidRewardAdUnitId(settings.rewardId),
      _iOSInterstialAdUnitId(settings.interstitialId),
      _iOSRewardAdUnitId(settings.rewardId),
      sdk_(std::move(sdk)),
      tasks_(loop) {
    // The identifiers have to be chosen before Initialize: it takes the game id, and the events
    // that follow load and compare the two placements.
    const bool ios = platform == AdPlatform::iOS;
    _gameId = ios ? _iOSGameId : _androidGameId;
    _interstialAdUnitId = ios ? _iOSInterstialAdUnitId : _androidInterstialAdUnitId;
    _rewardAdUnitId = ios ? _iOSRewardAdUnitId : _androidRewardAdUnitId;
    sdk_->Initialize(_gameId, isTesting, _enablePerPlacementMode, *this);
    tasks_.EveryFrame([this] { Update(); });
}

AdNetworkBManager::~AdNetworkBManager() = default;

void AdNetworkBManager::LoadInterstitialAd() { sdk_->Load(_interstialAdUnitId); }
void AdNetworkBManager::LoadRewardAd() { sdk_->Load(_rewardAdUnitId); }
bool AdNetworkBManager::isNetworkB_RewardAdLoaded() const { return sdk_->IsReady(_rewardAdUnitId); }
bool AdNetworkBManager::InterstitialReady() const { return sdk_->IsReady(_interstialAdUnitId); }

bool AdNetworkBManager::ShowInterstial() {
    if (InterstitialReady()) {
        sdk_->Show(_interstialAdUnitId);
        return true;
    }
    LoadInterstitialAd();
    return false;
}

// True means the show was handed to the SDK; a failure after that arrives in OnShowFailure. When
// the placement is not ready, the completion is dropped and a load is requested, so the caller can
// turn to the other network and a later attempt may succeed.
bool AdNetworkBManager::ShowRewardBasedVideo(std::function<void()> completion) {
    if (!isNetworkB_RewardAdLoaded()) {
        LoadRewardAd();
        return false;
    }
    onRewardCompletCallback = std::move(completion);
    sdk_->Show(_rewardAdUnitId);
    return true;
}

void AdNetworkBManager::Update() {
    if (!rewardFinish) return;
    // Cleared before the completion runs, so a reward earned meanwhile is kept for the next frame
    // instead of being wiped.
    rewardFinish = false;
    if (auto completion = onRewardCompletCallback) completion();   // a copy: it may show the next video
}

void AdNetworkBManager::OnInitializationComplete() {
    spdlog::info("[ads B] initialised");
    LoadInterstitialAd();
    LoadRewardAd();
}

void AdNetworkBManager::OnInitializationFailed(const std::string& error) {
    spdlog::warn("[ads B] initialisation failed: {}", error);
}

void AdNetworkBManager::OnAdLoaded(const std::string& placement) { spdlog::info("[ads B] {} loaded", placement); }

void AdNetworkBManager::OnAdFailedToLoad(const std::string& placement, const std::string& error) {
    spdlog::info("[ads B] {} failed to load: {}", placement, error);
}

void AdNetworkBManager::OnShowStart(const std::string& placement) { spdlog::info("[ads B] {} showing", placement); }

void AdNetworkBManager::OnShowFailure(const std::string& placement, const std::string& error) {
    spdlog::info("[ads B] {} failed to show: {}", placement, error);
}

void AdNetworkBManager::OnShowComplete(const std::string& placement, ShowCompletionState state) {
    // After a skipped video no load starts here; the next ShowRewardBasedVideo that finds the
    // placement not ready requests it.
    if (state != ShowCompletionState::COMPLETED) return;
    if (placement == _rewardAdUnitId) {
        rewardFinish = true;
        LoadRewardAd();
    } else if (placement == _interstialAdUnitId) {
        LoadInterstitialAd();
    }
}

}  // namespace client
