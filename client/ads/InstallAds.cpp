#include "client/ads/InstallAds.h"

#include <string>

#include "client/ads/AdsManager.h"
#include "client/core/Automation.h"
#include "client/core/ClientApp.h"
#include "client/core/GS.h"
#include "client/core/Settings.h"
#include "engine/core/Device.h"

namespace client {

namespace {

// Keeps the automation hooks for as long as the ads live.
class AdsAutomation {
public:
    AdsAutomation(AdsManager& manager, AdStage& stage, StandInNetworkA* a, StandInNetworkB* b)
        : manager_(manager), stage_(stage), a_(a), b_(b) {
        // The hooks are registered once, here, so Automation has to exist before the ads are
        // installed; without it the object stays idle.
        if (!Automation::Inst) return;
        Automation& automation = *Automation::Inst;
        subs_ += automation.AddState("ads", [this] {
            JSONObject state = manager_.AutomationState();
            JSONObject stage_state = stage_.State();
            state["shown"] = stage_state["shown"];
            state["banners"] = stage_state["banners"];
            return state;
        });
        subs_ += automation.AddCommand("ad", [this](const JSONObject& request, Automation::Reply reply) {
            const std::string action = GS::checkSTRINGParseAndGetValue(request, "action", "");
            // Starts as the answer for an unknown action. A known action that the stage refuses
            // overwrites it with the stage's own reason, for example "no ad is shown".
            std::string why = "unknown action \"" + action + "\": close, skip or watch";
            bool done = false;
            if (action == "close") done = stage_.Close(&why);
            else if (action == "skip") done = stage_.Skip(&why);
            else if (action == "watch") done = stage_.WatchToEnd(&why);
            if (!done) return reply({{"event", "error"}, {"text", why}});
            reply({{"event", "ad"}, {"action", action}});
        });
        subs_ += automation.AddCommand("adRequest", [this](const JSONObject& request, Automation::Reply reply) {
            const std::string kind = GS::checkSTRINGParseAndGetValue(request, "kind", "");
            if (kind == "interstitial") manager_.showInterstitialAd();
            else if (kind == "rewarded") manager_.showRewardAd();
            else if (kind == "banner") {
                const int position = GS::checkINTParseAndGetValue(request, "position", static_cast<int>(AdPolicy::kTableBanner));
                // Checked before the cast, so a number outside the enumeration does not reach
                // BannerCentre.
                if (position < 0 || position > static_cast<int>(AdPosition::Center))
                    return reply({{"event", "error"}, {"text", "a banner position is 0 to 6"}});
                manager_.NETWORKA_ShowBanner(static_cast<AdPosition>(position));
            } else {
                return reply({{"event", "error"}, {"text", "adRequest needs \"kind\": interstitial, rewarded or banner"}});
            }
            // "shown" is read from the stage after the request, so it is also true when an earlier
            // full-screen ad is still open, and a banner request does not change it.
            reply({{"event", "adRequest"}, {"kind", kind}, {"shown", stage_.Showing()}});
        });
        subs_ += automation.AddCommand("adFill", [this](const JSONObject& request, Automation::Reply reply) {
            const std::string network = GS::checkSTRINGParseAndGetValue(request, "network", "");
            const auto rate = request.find("rate");
            if (rate == request.end() || !rate->is_number() || *rate < 0.0 || *rate > 1.0)
                return reply({{"event", "error"}, {"text", "adFill needs a \"rate\" from 0 to 1"}});
            StandInOptions* options = network == "A" && a_ ? &a_->options : network == "B" && b_ ? &b_->options : nullptr;
            if (!options) return reply({{"event", "error"}, {"text", "no stand-in network \"" + network + "\""}});
            options->fill_rate = rate->get<double>();
            reply({{"event", "adFill"}, {"network", network}, {"rate", options->fill_rate}});
        });
    }

private:
    AdsManager& manager_;
    AdStage& stage_;
    StandInNetworkA* a_;
    StandInNetworkB* b_;
    engine::SubscriptionSet subs_;
};

}  // namespace

AdsParts InstallAds(ClientApp& app, AdsOptions options) {
    GS& gs = app.GetGS();
    const Settings& settings = app.GetSettings();
    engine::Engine& engine = app.GetEngine();
    engine::Device& device = engine.GetDevice();
    if (!options.standIn.online)
        options.standIn.online = [&device] { return device.InternetReachability() != engine::Reachability::None; };

    auto& stage = app.Add<AdStage>(engine.GetLoop());
    StandInNetworkA* stand_in_a = nullptr;
    StandInNetworkB* stand_in_b = nullptr;
    std::unique_ptr<AdNetworkAManager> a;
    std::unique_ptr<AdNetworkBManager> b;
    if (!options.withoutNetworkA) {
        std::unique_ptr<NetworkASdk> sdk = std::move(options.networkA);
        if (!sdk) {
            auto made = std::make_unique<StandInNetworkA>(stage, engine.GetRandom(), options.standIn);
            // Taken before the move, after which `made` is null. The pointer stays valid for as
            // long as the adapter holds its SDK.
            stand_in_a = made.get();
            sdk = std::move(made);
        }
        a = std::make_unique<AdNetworkAManager>(engine.GetLoop(), std::move(sdk), settings.networkA);
    }
    if (!options.withoutNetworkB) {
        std::unique_ptr<NetworkBSdk> sdk = std::move(options.networkB);
        if (!sdk) {
            auto made = std::make_unique<StandInNetworkB>(stage, engine.GetRandom(),
                                                          std::set<std::string>{settings.networkB.rewardId}, options.standIn);
            stand_in_b = made.get();
            sdk = std::move(made);
        }
        b = std::make_unique<AdNetworkBManager>(engine.GetLoop(), std::move(sdk), settings.networkB);
    }
    auto& manager = app.Add<AdsManager>(gs, engine.GetRandom(), std::move(a), std::move(b));
    app.Add<AdsAutomation>(manager, stage, stand_in_a, stand_in_b);
    return AdsParts{manager, stage, stand_in_a, stand_in_b};
}

}  // namespace client
