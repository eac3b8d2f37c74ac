#pragma once
// Puts advertising into a ClientApp: the stand-ins' stage, the two adapters over their SDKs, the
// AdsManager, and its automation. The app destroys them in the reverse order.
//
//   client::AdsParts ads = client::InstallAds(app);                 // both desktop stand-ins
//   // tests: scripted SDKs, or one network left out
//   client::AdsOptions options;
//   options.networkB = std::make_unique<MyFakeB>();
//   options.withoutNetworkA = true;
//   client::InstallAds(app, std::move(options));
//
// Automation:
//   state "ads": AdsManager's priorities and readiness, the stage's "shown" ad and "banners"
//   {"cmd":"ad","action":"close"|"skip"|"watch"}   the shown ad's buttons; "watch" plays a video to its end
//   {"cmd":"adRequest","kind":"interstitial"|"rewarded"|"banner"[,"position":0..6]}   asks AdsManager as a
//                                                  screen would ("shown": whether a full-screen ad is up)
//   {"cmd":"adFill","network":"A"|"B","rate":0..1} a stand-in's fill rate for the loads that follow
//   events "adShown", "adClosed" (the stage) and "adReward" (a reward reached the asking screen)

#include <memory>

#include "client/ads/AdSdk.h"
#include "client/ads/StandInAds.h"
#include "engine/core/Broadcast.h"

namespace client {

class AdsManager;
class ClientApp;

struct AdsOptions {
    std::unique_ptr<NetworkASdk> networkA;   // null: StandInNetworkA
    std::unique_ptr<NetworkBSdk> networkB;   // null: StandInNetworkB
    bool withoutNetworkA = false;            // no first adapter at all
    bool withoutNetworkB = false;
    StandInOptions standIn;                  // for the stand-ins made here; `online` follows the device
};

struct AdsParts {
    AdsManager& manager;
    AdStage& stage;
    StandInNetworkA* standInA = nullptr;     // null when the first network is scripted or absent
    StandInNetworkB* standInB = nullptr;
};

AdsParts InstallAds(ClientApp& app, AdsOptions options = {});

}  // namespace client
