/*
 * Asks for a user name and sends a request to watch that player's game. OnAttached builds the
 * popup, registers it and plays the opening through OpenScreen(true); the close button leads to
 * OpenScreen(false), which animates the popup away and destroys the node. Once closing_ is set,
 * further presses do nothing. Sending a name does not close the popup from here.
 */
#include "client/lobby/SpectateUI.h"

#include "client/ads/AdsManager.h"
#include "client/core/GS.h"
#include "client/core/PreLoader.h"
#include "client/core/UIRegistry.h"
#include "client/lobby/LobbyWidgets.h"
#include "engine/core/Timer.h"
#include "engine/core/Tween.h"

namespace client {

SpectateUI* SpectateUI::Inst = nullptr;

SpectateUI& SpectateUI::Open(engine::Node& parent) { return parent.AddChild<SpectateUI>("SpectateUI"); }

SpectateUI::SpectateUI() { size = {engine::kReferenceWidth, engine::kReferenceHeight}; }

SpectateUI::~SpectateUI() {
    // OpenScreen(false) has usually cleared Inst already; this covers destruction by another
    // route, without touching a newer screen's pointer.
    if (Inst == this) Inst = nullptr;
}

void SpectateUI::OnAttached() {
    Inst = this;
    watchUI = &AddChild("watchUI");
    watchUI->size = size;
    lobby::MakeBlur(*watchUI);
    popup = &lobby::MakePanel(*watchUI, "popup", {640, 360}, "Watch a Game", 130, {560, 56}, 36);
    lobby::MakeText(*popup, "hint", "Type the user name of a player at a table", {0, 65}, {560, 44}, 24);
    spectateField = &popup->AddChild("spectateField");
    spectateField->position = {0, -10, 0};
    spectateField->size = {460, 70};
    spectateField->AddImage().tint = engine::Color::FromRgba8(240, 240, 240);
    auto& field = spectateField->AddTextField();
    field.placeholder = "User name";
    field.max_length = kNameMaxLength;
    auto& style = spectateField->AddText();
    style.size = 32;
    style.color = engine::Color::FromRgba8(30, 30, 36);
    style.align = engine::TextAlign::Center;
    style.wrap = engine::TextWrap::None;
    lobby::MakeButton(*popup, "join", "Watch", {0, -110}, {240, 64}, engine::Color::FromRgba8(40, 150, 70), [this] { onBtnClick("join"); });
    closeBtn = &lobby::MakeButton(*popup, "close", "X", {295, 155}, {56, 56}, engine::Color::FromRgba8(180, 40, 40),
                                  [this] { onBtnClick("close"); }, "icon-close");
    if (UIRegistry::Inst) {
        // isOpen follows closing_, so the popup counts as closed while its closing animation still
        // runs.
        registry_sub_ = UIRegistry::Inst->Add(UIEntry{.name = "SpectateUI",
                                                      .kind = UIKind::Popup,
                                                      .isOpen = [this] { return !closing_; },
                                                      .click = [this](const std::string& b) { onBtnClick(b); },
                                                      .state = [this] { return AutomationState(); }});
    }
    if (GS::Inst) GS::Inst->PlaySFX(5);
    // Comes last because the animation uses watchUI, popup and closeBtn, which must exist by then.
    OpenScreen(true);
}

void SpectateUI::OpenScreen(bool isEnable) {
    if (GS::Inst) GS::Inst->PlaySFX(0);
    if (isEnable) {
        scale = engine::Vec3::One();
        // Both start at zero size. The close button is a child of the popup and grows only once
        // the popup's 0.4 s tween has completed, so it appears as a second step.
        popup->scale = {0, 0, 0};
        closeBtn->scale = {0, 0, 0};
        watchUI->alpha = 0.0f;
        engine::Tween::Scale(popup->Handle(), 1.0f, 0.4).SetEase(engine::Ease::OutBack).OnComplete([this] {
            engine::Tween::Scale(closeBtn->Handle(), 1.0f, 0.5).SetEase(engine::Ease::OutBack);
        });
        engine::Tween::Fade(watchUI->Handle(), 1.0f, 0.2);
        return;
    }
    // Guards a direct second call, which would otherwise start another set of tweens and destroy
    // the node twice.
    if (closing_) return;
    closing_ = true;
    if (Inst == this) Inst = nullptr;
    engine::Tween::Fade(watchUI->Handle(), 0.0f, 0.4);
    engine::Tween::Scale(closeBtn->Handle(), 0.0f, 0.5).SetEase(engine::Ease::OutBack);
    // The popup's 0.2 s shrink decides when the screen ends: the ad request and Destroy both hang
    // on its completion.
    engine::Tween::Scale(popup->Handle(), 0.001f, 0.2).SetEase(engine::Ease::InBack).OnComplete([this] {
        // Skipped unless the "close" press set isShowAds; a direct OpenScreen(false) leaves the
        // flag as it was, false by default.
        if (isShowAds && AdsManager::Inst) AdsManager::Inst->showInterstitialAdWithChance(AdPolicy::kScreenClosedChance);
        Destroy();
    });
}

void SpectateUI::onBtnClick(const std::string& name) {
    if (closing_) return;
    if (GS::Inst) GS::Inst->PlaySFX(0);
    if (name == "join") {
        const std::string user_name = spectateField->GetTextField()->text;
        // An empty name ends here, after the press sound but before the loading overlay appears.
        if (user_name.empty() || !GS::Inst) return;
        if (PreLoader::Inst) PreLoader::Inst->EnablePreloader(10, "");
        OrderedJSON data = OrderedJSON::object();
        data["userName"] = user_name;
        GS::Inst->SocketHandler_OnSocketEmit("watchingModeJoin", std::move(data));
    } else if (name == "close") {
        // Set before the closing starts, since the completion callback reads it later.
        isShowAds = true;
        OpenScreen(false);
    }
}

// Reads the text field directly, so "userName" is what is typed now, whether or not it was sent.
JSONObject SpectateUI::AutomationState() const {
    return JSONObject{{"userName", spectateField->GetTextField()->text}, {"closing", closing_}, {"isShowAds", isShowAds}};
}

}  // namespace client
