/*
 * Offers chips for a watched video in a popup that opens and closes with tweens. A click on the
 * video button stores a callback in the ads manager and starts the ad; when that callback runs,
 * earnRewardedCoins asks the server for the bonus. Closing goes through OpenScreen(false), whose
 * shrinking popup ends in CloseScreen and the node's destruction. In between, closing_ shuts out
 * clicks and reports the screen as closed to the registry.
 */
#include "client/economy/FreeChips.h"

#include "client/ads/AdsManager.h"
#include "client/core/GS.h"
#include "client/core/UIRegistry.h"
#include "client/lobby/LobbyWidgets.h"
#include "engine/core/Timer.h"
#include "engine/core/Tween.h"

namespace client {

FreeChips* FreeChips::Inst = nullptr;

// An open popup is returned as it is, so a second one is not stacked on it; a new node sets Inst
// itself in OnAttached.
FreeChips& FreeChips::Open(engine::Node& parent) {
    if (Inst) return *Inst;
    return parent.AddChild<FreeChips>("FreeChips");
}

FreeChips::FreeChips() { size = {engine::kReferenceWidth, engine::kReferenceHeight}; }

FreeChips::~FreeChips() {
    if (Inst == this) Inst = nullptr;
}

void FreeChips::OnAttached() {
    Inst = this;
    freeCoinsUI = &lobby::MakeBlur(*this);
    popup = &lobby::MakePanel(*this, "popup", {560, 360}, "FREE CHIPS", 130, {500, 56}, 38);
    engine::Node& coins = popup->AddChild("coins");
    coins.position = {0, 40, 0};
    coins.size = {96, 96};
    coins.AddImage().picture = "icon-chips";
    particles = &coins.AddChild("particles");
    particles->size = coins.size;
    particles->AddParticles().Play();
    lobby::MakeText(*popup, "info", "Watch a video to the end and get free chips!", {0, -45}, {480, 60}, 24);
    lobby::MakeButton(*popup, "freechip", "WATCH VIDEO", {0, -120}, {260, 64}, engine::Color::White(),
                      [this] { OnBtnClick("freechip"); }, "button-green");
    closeBtn = &lobby::MakeButton(*popup, "close", "X", {250, 150}, {56, 56}, engine::Color::FromRgba8(180, 40, 40),
                                  [this] { OnBtnClick("close"); }, "icon-close");
    if (UIRegistry::Inst) {
        registry_sub_ = UIRegistry::Inst->Add(UIEntry{.name = "FreeChips",
                                                      .kind = UIKind::Popup,
                                                      .isOpen = [this] { return !closing_; },
                                                      .click = [this](const std::string& b) { OnBtnClick(b); },
                                                      .state = [this] { return JSONObject{{"rewardsSent", rewardsSent}}; }});
    }
    if (GS::Inst) {
        GS::Inst->PlaySFX(5);
        GS::Inst->CustomeEvents("FreeChips");
    }
    OpenScreen(true);
}

void FreeChips::OpenScreen(bool isEnable) {
    if (GS::Inst) GS::Inst->PlaySFX(0);
    if (isEnable) {
        scale = engine::Vec3::One();
        popup->scale = {0, 0, 0};
        closeBtn->scale = {0, 0, 0};
        freeCoinsUI->alpha = 0.0f;
        // The close button stays at scale 0 until the popup has finished growing; onAnimCompleted
        // then brings it in.
        engine::Tween::Scale(popup->Handle(), 1.0f, 0.4).SetEase(engine::Ease::OutBack).OnComplete([this] { onAnimCompleted(); });
        engine::Tween::Fade(freeCoinsUI->Handle(), 1.0f, 0.2);
        return;
    }
    closing_ = true;
    // Inst is given up at once, so Open can make a new popup while this one still shrinks; the
    // destructor then leaves the newer Inst untouched.
    if (Inst == this) Inst = nullptr;
    engine::Tween::Fade(freeCoinsUI->Handle(), 0.0f, 0.4);
    engine::Tween::Scale(popup->Handle(), 0.001f, 0.2).SetEase(engine::Ease::InBack).OnComplete([this] { CloseScreen(); });
    engine::Tween::Scale(closeBtn->Handle(), 0.0f, 0.5).SetEase(engine::Ease::OutBack);
}

void FreeChips::onAnimCompleted() { engine::Tween::Scale(closeBtn->Handle(), 1.0f, 0.5).SetEase(engine::Ease::OutBack); }

void FreeChips::CloseScreen() {
    if (GS::Inst) GS::Inst->PlaySFX(6);
    if (auto* p = particles->GetParticles()) p->Stop();
    Destroy();
}

void FreeChips::OnBtnClick(const std::string& str) {
    if (closing_ || !GS::Inst) return;
    GS& gs = *GS::Inst;
    gs.PlaySFX(0);
    if (str == "freechip") {
        if (!AdsManager::Inst || !AdsManager::Inst->isRewardAdAvailable()) {
            gs.ShowToastMsg("Reward based video not available! Please try again later.", 3);
            return;
        }
        // The callback holds a handle instead of this, because the popup may be gone when the
        // video ends; As then yields null and no bonus is requested.
        engine::NodeHandle self = Handle();
        AdsManager::Inst->onRewardCompletCallback = [self] {
            if (auto* popup = self.As<FreeChips>()) popup->earnRewardedCoins();
        };
        AdsManager::Inst->showRewardAd();
    } else if (str == "close") {
        OpenScreen(false);
    }
}

// Only asks for the bonus and changes no balance here. It does not look at closing_, so a video
// that ends during the closing tween still counts while the node lives. rewardsSent counts
// requests, not payments.
void FreeChips::earnRewardedCoins() {
    if (!GS::Inst) return;
    OrderedJSON data = OrderedJSON::object();
    data["bonus"] = 100;          // the server pays its own amount
    data["source"] = "video";     // tells the server's video limit from the timed collect
    GS::Inst->SocketHandler_OnSocketEmit("collectBonus", std::move(data));
    ++rewardsSent;
}

}  // namespace client
