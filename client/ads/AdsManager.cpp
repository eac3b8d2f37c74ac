/*
 * Chooses between the two ad networks for a screen's request and passes an earned reward back to
 * that screen. The configuration sets one priority for interstitials and one for rewarded videos;
 * a show call asks the preferred adapter and turns to the other when the first returns false. A
 * reward travels from the adapter's frame update through OnReward_CompleteCallback to the
 * onRewardCompletCallback stored beforehand.
 */
#include "client/ads/AdsManager.h"

#include <spdlog/spdlog.h>

#include "client/core/Automation.h"
#include "client/core/Config.h"
#include "client/core/GS.h"
#include "engine/core/Device.h"
#include "engine/core/Random.h"

namespace client {

AdsManager* AdsManager::Inst = nullptr;

const char* PriorityName(AdsPriority priority) { return priority == AdsPriority::NetworkB ? "NetworkB" : "NetworkA"; }

AdsManager::AdsManager(GS& gs, engine::Random& random, std::unique_ptr<AdNetworkAManager> networkA,
                       std::unique_ptr<AdNetworkBManager> networkB)
    : _networkA_manager(std::move(networkA)), _networkB_manager(std::move(networkB)), gs_(gs), random_(random) {
    Inst = this;
    config_sub_ = gs_.OnConfigApplied.Subscribe([this](const Config& config) { ApplyConfig(config); });
}

AdsManager::~AdsManager() {
    // The comparison keeps a newer manager registered when an older one is destroyed after it.
    if (Inst == this) Inst = nullptr;
}

void AdsManager::ApplyConfig(const Config& config) {
    _interstitialPriority = config.IA != 0 ? AdsPriority::NetworkB : AdsPriority::NetworkA;
    _rewardPriority = config.RA != 0 ? AdsPriority::NetworkB : AdsPriority::NetworkA;
}

bool AdsManager::IsReachable() const { return gs_.GetDevice().InternetReachability() != engine::Reachability::None; }

void AdsManager::showInterstitialAd() {
    if (!IsReachable()) return;
    AdNetworkAManager* a = _networkA_manager.get();
    AdNetworkBManager* b = _networkB_manager.get();
    if (_interstitialPriority == AdsPriority::NetworkA) {
        // An absent adapter counts as not shown, so the other is tried. Asking has a side effect:
        // an adapter with nothing ready starts a load, which prepares a later show.
        const bool shown = a && a->ShowInterstial();
        if (!shown && b) b->ShowInterstial();
    } else {
        const bool shown = b && b->ShowInterstial();
        if (!shown && a) a->ShowInterstial();
    }
}

bool AdsManager::isRewardAdAvailable() const {
    // Both networks count whatever the priority, because showRewardAd falls back to the second
    // one.
    if (_networkA_manager && _networkA_manager->RewardedLoaded()) return true;
    return _networkB_manager && _networkB_manager->isNetworkB_RewardAdLoaded();
}

void AdsManager::showRewardAd() {
    auto completion = [this] { OnReward_CompleteCallback(); };
    AdNetworkAManager* a = _networkA_manager.get();
    AdNetworkBManager* b = _networkB_manager.get();
    if (_rewardPriority == AdsPriority::NetworkA) {
        const bool shown = a && a->ShowRewardBasedVideo(completion);
        if (!shown && b) b->ShowRewardBasedVideo(completion);
    } else {
        const bool shown = b && b->ShowRewardBasedVideo(completion);
        if (!shown && a) a->ShowRewardBasedVideo(completion);
    }
}

void AdsManager::OnReward_CompleteCallback() {
    if (Automation::Inst) Automation::Inst->Emit({{"event", "adReward"}});
    // Runs a copy, so the screen's callback may assign onRewardCompletCallback without destroying
    // the function being executed. The stored callback is not cleared and serves later rewards
    // until it is replaced.
    if (auto completion = onRewardCompletCallback) completion();
}

void AdsManager::NETWORKA_ShowBanner(AdPosition position) {
    if (!IsReachable() || !_networkA_manager) return;
    _networkA_manager->RequestBanner(position);
}

void AdsManager::NETWORKA_BannerVisibility(bool isVisible, bool destroy) {
    // Reachability is not tested here, unlike in NETWORKA_ShowBanner, so a banner can still be
    // hidden or destroyed after the connection is lost.
    if (!_networkA_manager) return;
    _networkA_manager->BannerVisibility(isVisible);
    if (destroy) _networkA_manager->DestroyBanner();
}

// The comparison includes n itself: with draws from 0 to 99, n = 25 passes on 0 to 25, which is 26
// of the 100 values, and n = 0 still passes on a draw of 0.
bool AdsManager::Chance(int n) { return random_.Range(0, 100) <= n; }

bool AdsManager::showInterstitialAdWithChance(int n) {
    if (!Chance(n)) return false;
    showInterstitialAd();
    return true;
}

JSONObject AdsManager::AutomationState() const {
    JSONObject state = {{"interstitialPriority", PriorityName(_interstitialPriority)},
                        {"rewardPriority", PriorityName(_rewardPriority)},
                        {"reachable", IsReachable()},
                        {"rewardAvailable", isRewardAdAvailable()}};
    state["networks"] = JSONObject::object();
    if (_networkA_manager)
        state["networks"]["A"] = {{"interstitial", _networkA_manager->InterstitialLoaded()},
                                  {"rewarded", _networkA_manager->RewardedLoaded()},
                                  {"banner", static_cast<bool>(_networkA_manager->_bannerView)}};
    if (_networkB_manager)
        state["networks"]["B"] = {{"interstitial", _networkB_manager->InterstitialReady()},
                                  {"rewarded", _networkB_manager->isNetworkB_RewardAdLoaded()}};
    return state;
}

}  // namespace client
