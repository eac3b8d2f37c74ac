#pragma once
// The adapter of the second ad network: interstitial and rewarded placements, shown by identifier.
//
// At creation it picks the game and placement identifiers (iOS or Android set), initialises the SDK with
// the test and per-placement flags and itself as listener, and loads both placements once the SDK is
// ready. A show that completes (COMPLETED) reloads its placement and, for the rewarded one, sets
// rewardFinish; SKIPPED and UNKNOWN load nothing and earn nothing. Once a frame, a set rewardFinish is
// cleared and the remembered completion runs.

#include <functional>
#include <memory>
#include <string>

#include "client/ads/AdNetworkAManager.h"
#include "client/ads/AdSdk.h"
#include "engine/core/Task.h"

namespace engine {
class Loop;
}

namespace client {

struct AdNetworkSettings;

class AdNetworkBManager : public NetworkBListener {
public:
    AdNetworkBManager(engine::Loop& loop, std::unique_ptr<NetworkBSdk> sdk, const AdNetworkSettings& settings,
                      AdPlatform platform = AdPlatform::Other);
    ~AdNetworkBManager() override;
    AdNetworkBManager(const AdNetworkBManager&) = delete;
    AdNetworkBManager& operator=(const AdNetworkBManager&) = delete;

    // Settings.
    bool isTesting = false;                  // the SDK runs in test mode
    bool _enablePerPlacementMode = true;     // passed to the SDK's initialisation
    std::string _androidGameId, _iOSGameId;
    std::string _androidInterstialAdUnitId, _androidRewardAdUnitId;
    std::string _iOSInterstialAdUnitId, _iOSRewardAdUnitId;
    // Chosen at creation.
    std::string _gameId, _interstialAdUnitId, _rewardAdUnitId;

    // State.
    std::function<void()> onRewardCompletCallback;
    bool rewardFinish = false;

    void LoadInterstitialAd();
    void LoadRewardAd();
    bool isNetworkB_RewardAdLoaded() const;   // the rewarded placement is ready
    bool InterstitialReady() const;
    bool ShowInterstial();
    bool ShowRewardBasedVideo(std::function<void()> onRewardCompletCallback);
    NetworkBSdk& Sdk() { return *sdk_; }

    void Update();   // once a frame

    // The SDK's events.
    void OnInitializationComplete() override;
    void OnInitializationFailed(const std::string& error) override;
    void OnAdLoaded(const std::string& placement) override;
    void OnAdFailedToLoad(const std::string& placement, const std::string& error) override;
    void OnShowStart(const std::string& placement) override;
    void OnShowFailure(const std::string& placement, const std::string& error) override;
    void OnShowComplete(const std::string& placement, ShowCompletionState state) override;

private:
    std::unique_ptr<NetworkBSdk> sdk_;
    engine::TaskScope tasks_;
};

}  // namespace client
