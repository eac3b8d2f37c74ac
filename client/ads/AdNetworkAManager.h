#pragma once
// The adapter of the first ad network: interstitials, rewarded videos and the banner, by unit identifier.
//
// At creation it picks its unit identifiers (the iOS set on iOS, the Android set elsewhere; the network's
// sample identifiers when testing), initialises the SDK and loads one interstitial and one rewarded video
// at once. A closed ad is replaced by a fresh load; a failed load is only logged (the next show attempt
// loads again). Rewards: the earned event sets rewardFinish and the closed event rewardClose; once a
// frame, when both are set, rewardFinish is cleared and the remembered completion runs, and rewardClose
// is cleared every frame. So the reward comes in the first frame after the video closed, provided it was
// earned by then.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/ads/AdSdk.h"
#include "engine/core/Task.h"

namespace engine {
class Loop;
}

namespace client {

struct AdNetworkSettings;

enum class AdPlatform { Other, iOS };   // which identifier set an adapter takes

class AdNetworkAManager {
public:
    AdNetworkAManager(engine::Loop& loop, std::unique_ptr<NetworkASdk> sdk, const AdNetworkSettings& settings,
                      AdPlatform platform = AdPlatform::Other);
    ~AdNetworkAManager();
    AdNetworkAManager(const AdNetworkAManager&) = delete;
    AdNetworkAManager& operator=(const AdNetworkAManager&) = delete;

    // Settings.
    bool isTesting = false;                 // sample identifiers and a test request
    std::string AN_bannerid, AN_interstialid, AN_rewadid;
    std::string IOS_bannerid, IOS_interstialid, IOS_rewadid;
    // Chosen at creation.
    std::string bannerUnitId, interstialUnitId, rewardUnitId;

    // State.
    std::unique_ptr<NetworkAAd> _bannerView;     // each may be absent
    std::unique_ptr<NetworkAAd> _interstitial;
    std::unique_ptr<NetworkAAd> _rewardedAd;
    std::function<void()> onRewardCompletCallback;   // the completion given with the last shown video
    bool rewardClose = false;                        // the rewarded video was closed (this frame)
    bool rewardFinish = false;                       // the reward was earned

    bool ShowInterstial();                                                  // true: shown
    bool ShowRewardBasedVideo(std::function<void()> onRewardCompletCallback);   // true: shown
    void RequestBanner(AdPosition position);
    void BannerVisibility(bool isVisible);
    void DestroyBanner();                                                   // destroys and forgets it
    void RequestNetworkAInterstitial();
    void RequestNetworkARewardVideo();
    AdRequest CreateAdRequest() const;

    bool InterstitialLoaded() const { return _interstitial && _interstitial->IsLoaded(); }
    bool RewardedLoaded() const { return _rewardedAd && _rewardedAd->IsLoaded(); }
    NetworkASdk& Sdk() { return *sdk_; }

    void Update();   // once a frame (the adapter's own frame timer calls it)

private:
    void Retire(std::unique_ptr<NetworkAAd>& ad);

    std::unique_ptr<NetworkASdk> sdk_;
    // Ads replaced from inside one of their own events live until the next frame.
    std::vector<std::unique_ptr<NetworkAAd>> retired_;
    engine::TaskScope tasks_;
};

}  // namespace client
