#pragma once
// The two advertising SDKs as the adapters see them: one small interface each, shaped like the vendors'
// own. The desktop stand-ins (StandInAds.h) implement them with scene overlays; an Android build puts the
// real SDKs behind the same interfaces. Every call and every event happens on the loop's thread.
//
// First network: ad objects made per unit identifier, each with its own events.
//   auto ad = sdk.MakeRewarded(unit, {.loaded = ..., .earned_reward = ..., .closed = ...});
//   ad->Load(request);  ...  if (ad->IsLoaded()) ad->Show();
// Second network: one listener for everything, placements loaded and shown by identifier.
//   sdk.Initialize(game_id, test_mode, per_placement, listener);  sdk.Load(placement);  sdk.Show(placement);

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace client {

// Banner positions of the first network, in its own numbering.
enum class AdPosition { Top = 0, Bottom = 1, TopLeft = 2, TopRight = 3, BottomLeft = 4, BottomRight = 5, Center = 6 };

struct AdRequest {
    std::vector<std::string> keywords;
    std::vector<std::pair<std::string, std::string>> extras;   // name, value
};

// Events of one first-network ad object; any may be empty.
struct AdEvents {
    std::function<void()> loaded;
    std::function<void(const std::string&)> failed_to_load;    // the reason
    std::function<void()> opening;
    std::function<void(const std::string&)> failed_to_show;
    std::function<void()> earned_reward;                        // rewarded ads only
    std::function<void()> closed;
};

class NetworkAAd {
public:
    virtual ~NetworkAAd() = default;
    virtual void Load(const AdRequest& request) = 0;
    virtual bool IsLoaded() const = 0;
    virtual void Show() = 0;      // full-screen formats: opens the ad when loaded; banners: makes it visible
    virtual void Hide() = 0;      // banners only
    virtual void Destroy() = 0;   // removes it at once; no event follows
};

class NetworkASdk {
public:
    // The unit identifiers the network publishes for test ads: always filled, never paid.
    static constexpr const char* kSampleBannerId = "sample-banner-unit";
    static constexpr const char* kSampleInterstitialId = "sample-interstitial-unit";
    static constexpr const char* kSampleRewardedId = "sample-rewarded-unit";

    virtual ~NetworkASdk() = default;
    virtual void Initialize(std::function<void()> done) = 0;
    virtual std::unique_ptr<NetworkAAd> MakeInterstitial(const std::string& unit_id, AdEvents events) = 0;
    virtual std::unique_ptr<NetworkAAd> MakeRewarded(const std::string& unit_id, AdEvents events) = 0;
    // A banner of the network's standard size at `position`; it shows itself once loaded.
    virtual std::unique_ptr<NetworkAAd> MakeBanner(const std::string& unit_id, AdPosition position, AdEvents events) = 0;
};

enum class ShowCompletionState { COMPLETED, SKIPPED, UNKNOWN };

class NetworkBListener {
public:
    virtual ~NetworkBListener() = default;
    virtual void OnInitializationComplete() = 0;
    virtual void OnInitializationFailed(const std::string& error) = 0;
    virtual void OnAdLoaded(const std::string& placement) = 0;
    virtual void OnAdFailedToLoad(const std::string& placement, const std::string& error) = 0;
    virtual void OnShowStart(const std::string& placement) = 0;
    virtual void OnShowFailure(const std::string& placement, const std::string& error) = 0;
    virtual void OnShowComplete(const std::string& placement, ShowCompletionState state) = 0;
};

class NetworkBSdk {
public:
    virtual ~NetworkBSdk() = default;
    // `listener` must outlive the SDK's use of it; events before Initialize are not delivered.
    virtual void Initialize(const std::string& game_id, bool test_mode, bool enable_per_placement,
                            NetworkBListener& listener) = 0;
    virtual void Load(const std::string& placement) = 0;
    virtual void Show(const std::string& placement) = 0;
    virtual bool IsReady(const std::string& placement) const = 0;   // loaded and not shown since
};

}  // namespace client
