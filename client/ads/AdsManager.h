#pragma once
// The one advertising front. Screens ask it for an interstitial or a rewarded video; it tries the network
// the server configuration puts first and falls back to the other when the first has nothing ready.
// Banners go through the first network only. Either adapter may be absent.
//
//   AdsManager::Inst->onRewardCompletCallback = [this] { GiveFreeChips(); };
//   AdsManager::Inst->showRewardAd();
//   AdsManager::Inst->showInterstitialAdWithChance(AdPolicy::kScreenClosedChance);
//
// Priorities: NetworkA until the configuration arrives, then NetworkB for interstitials when its "IA" is
// non-zero and for rewarded videos when its "RA" is (GS::OnConfigApplied). Interstitials and banners are
// requested only while the device reports some internet reachability; rewarded videos are tried always.

#include <cstdint>
#include <functional>
#include <memory>

#include "client/ads/AdNetworkAManager.h"
#include "client/ads/AdNetworkBManager.h"
#include "client/ads/AdSdk.h"
#include "client/core/JSONObject.h"
#include "engine/core/Broadcast.h"

namespace engine {
class Random;
}

namespace client {

class GS;
struct Config;

enum class AdsPriority : std::int32_t { NetworkA = 0, NetworkB = 1 };

// Where screens ask for ads; each screen makes its own call with these values.
namespace AdPolicy {
inline constexpr AdPosition kTableBanner = AdPosition::TopRight;   // while the game table is open
inline constexpr int kScreenClosedChance = 25;    // help, profile, more games, settings, leaderboard, spectating closed
inline constexpr int kAvatarClosedChance = 30;    // the avatar screen closed
inline constexpr int kSoloScoreChance = 30;       // the solo score card shown with score data
inline constexpr int kWinnerExitChance = 40;      // the winner screen left with "exit"
}  // namespace AdPolicy

class AdsManager {
public:
    using OnRewardedVideoCOMPLETE = std::function<void()>;
    static AdsManager* Inst;   // set by the constructor, cleared by the destructor

    AdsManager(GS& gs, engine::Random& random, std::unique_ptr<AdNetworkAManager> networkA,
               std::unique_ptr<AdNetworkBManager> networkB);
    ~AdsManager();
    AdsManager(const AdsManager&) = delete;
    AdsManager& operator=(const AdsManager&) = delete;

    OnRewardedVideoCOMPLETE onRewardCompletCallback;   // set by the asking screen before showRewardAd
    std::unique_ptr<AdNetworkAManager> _networkA_manager;   // may be absent
    std::unique_ptr<AdNetworkBManager> _networkB_manager;   // may be absent
    AdsPriority _interstitialPriority = AdsPriority::NetworkA;
    AdsPriority _rewardPriority = AdsPriority::NetworkA;

    void showInterstitialAd();
    bool isRewardAdAvailable() const;
    void showRewardAd();
    void OnReward_CompleteCallback();
    void NETWORKA_ShowBanner(AdPosition position);
    void NETWORKA_BannerVisibility(bool isVisible, bool destroy);

    void ApplyConfig(const Config& config);   // the two priorities from "IA" and "RA"
    bool IsReachable() const;                 // the device reports mobile data or a local network

    // The ad policy's chances: R drawn from 0..99 at the call, R <= n.
    bool Chance(int n);
    bool showInterstitialAdWithChance(int n);   // true when the roll asked for one

    JSONObject AutomationState() const;       // priorities, reachability, what each network has ready

private:
    GS& gs_;
    engine::Random& random_;
    engine::Subscription config_sub_;
};

const char* PriorityName(AdsPriority priority);   // "NetworkA", "NetworkB"

}  // namespace client
