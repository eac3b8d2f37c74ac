#pragma once
// Desktop stand-ins for the two ad SDKs. From the client's side they behave as real ad SDKs do: a load
// takes a moment and may come back empty (a settable fill rate; nothing fills while the device is
// offline), an interstitial is a full-screen overlay that closes on its button, a rewarded "video" is an
// overlay with a countdown that the player can skip (nothing earned) or watch to its end (reward), and a
// banner is a strip at the requested position. Every wait counts real time.
//
// AdStage is the screen both share: a layer above everything with at most one full-screen ad, and the
// banners. The player's moves (close, skip) come from its buttons or from automation; WatchToEnd runs the
// rest of a video at once. Automation: the overlay is "AdOverlay" (buttons "close", "skip"), and the stage
// emits {"event":"adShown","kind","network"} and {"event":"adClosed","kind","network","rewardEarned"}.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "client/ads/AdSdk.h"
#include "client/core/JSONObject.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Math.h"
#include "engine/core/Task.h"

namespace engine {
class Loop;
class Node;
class Random;
struct Text;
}  // namespace engine

namespace client {

struct StandInOptions {
    double init_seconds = 0.2;       // until Initialize reports back
    double load_seconds = 1.0;       // a load takes this long
    double fill_rate = 1.0;          // chance that a load fills, 0..1
    double video_seconds = 15.0;     // a rewarded video's length
    std::function<bool()> online;    // a load can reach the network; empty: always
};

enum class AdKind { Interstitial, Rewarded };

const char* AdKindName(AdKind kind);   // "interstitial", "rewarded"

class AdStage {
public:
    static constexpr engine::Vec2 kBannerSize{320.0f, 50.0f};   // the standard banner, reference pixels

    struct FullScreenAd {
        AdKind kind = AdKind::Interstitial;
        std::string network;                  // "A" or "B", for the overlay and automation
        std::string unit;                     // unit or placement identifier
        bool test = false;                    // labelled as a test ad
        double video_seconds = 15.0;          // rewarded only
        std::function<void()> on_earned;      // rewarded: the video played to its end
        std::function<void(bool earned)> on_closed;
    };

    explicit AdStage(engine::Loop& loop);     // the layer "Ads", last child of the root
    ~AdStage();
    AdStage(const AdStage&) = delete;
    AdStage& operator=(const AdStage&) = delete;

    bool Open(FullScreenAd ad);               // false when a full-screen ad is already shown
    bool Showing() const { return shown_ != nullptr; }
    // The player's moves. Close: an interstitial, or a video that has played to its end. Skip: a video
    // still playing (closes it, nothing earned). Each is false, with the reason, when it does not apply.
    bool Close(std::string* why = nullptr);
    bool Skip(std::string* why = nullptr);
    bool WatchToEnd(std::string* why = nullptr);

    // A banner strip of kBannerSize at `position` under the layer, made inactive.
    engine::Node& MakeBanner(const std::string& network, AdPosition position, bool test);
    static engine::Vec2 BannerCentre(AdPosition position);   // world position of a banner's centre

    // {"shown": null or {"kind","network","unit","test","secondsLeft","rewardEarned"}, "banners": [...]}
    JSONObject State() const;
    engine::Node& Layer() const { return *layer_; }
    engine::Loop& GetLoop() const { return loop_; }

private:
    struct Shown;
    void Step();
    void Finish(bool earned);

    engine::Loop& loop_;
    engine::Node* layer_ = nullptr;
    engine::Node* banners_ = nullptr;
    std::unique_ptr<Shown> shown_;
    engine::TaskScope tasks_;
    engine::Subscription registry_;
};

class StandInNetworkA : public NetworkASdk {
public:
    StandInNetworkA(AdStage& stage, engine::Random& random, StandInOptions options = {});
    ~StandInNetworkA() override;

    void Initialize(std::function<void()> done) override;
    std::unique_ptr<NetworkAAd> MakeInterstitial(const std::string& unit_id, AdEvents events) override;
    std::unique_ptr<NetworkAAd> MakeRewarded(const std::string& unit_id, AdEvents events) override;
    std::unique_ptr<NetworkAAd> MakeBanner(const std::string& unit_id, AdPosition position, AdEvents events) override;

    StandInOptions options;   // may be changed at any time; applies to loads started afterwards
    bool Initialized() const { return initialized_; }
    const AdRequest& LastRequest() const { return last_request_; }

    class Ad;

private:
    friend class Ad;
    AdStage& stage_;
    engine::Random& random_;
    engine::TaskScope tasks_;
    bool initialized_ = false;
    AdRequest last_request_;
};

class StandInNetworkB : public NetworkBSdk {
public:
    // Placements in `rewarded_placements` show as rewarded videos, every other one as an interstitial.
    StandInNetworkB(AdStage& stage, engine::Random& random, std::set<std::string> rewarded_placements,
                    StandInOptions options = {});
    ~StandInNetworkB() override;

    void Initialize(const std::string& game_id, bool test_mode, bool enable_per_placement,
                    NetworkBListener& listener) override;
    void Load(const std::string& placement) override;
    void Show(const std::string& placement) override;
    bool IsReady(const std::string& placement) const override { return ready_.count(placement) > 0; }

    StandInOptions options;
    bool Initialized() const { return initialized_; }

private:
    AdStage& stage_;
    engine::Random& random_;
    std::set<std::string> rewarded_;
    std::set<std::string> ready_;
    std::set<std::string> loading_;
    NetworkBListener* listener_ = nullptr;
    bool initialized_ = false;
    bool initializing_ = false;
    bool test_mode_ = false;
    engine::TaskScope tasks_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace client
