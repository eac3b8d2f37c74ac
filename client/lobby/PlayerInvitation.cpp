/*
 * Shows a table code with a button that runs a caller-supplied share action. The code and the
 * action arrive through the constructor, and attaching the node builds the panel from them,
 * registers it, hides the ad banner and starts the opening tweens. Button and registry presses
 * both go through onBtnClick. closeScreen runs once per popup, releases Inst immediately, and
 * leaves the banner and the destruction to a timer that fires when the fade is over.
 */
#include "client/lobby/PlayerInvitation.h"

#include "client/ads/AdsManager.h"
#include "client/core/GS.h"
#include "client/core/UIRegistry.h"
#include "client/lobby/LobbyWidgets.h"
#include "engine/core/Timer.h"
#include "engine/core/Tween.h"

namespace client {

PlayerInvitation* PlayerInvitation::Inst = nullptr;

// The code and the action are constructor arguments because OnAttached already needs code_ for the
// label; setting them on the returned popup would be too late.
PlayerInvitation& PlayerInvitation::Open(engine::Node& parent, const std::string& code, std::function<void()> share) {
    return parent.AddChild<PlayerInvitation>("PlayerInvitationUI", code, std::move(share));
}

PlayerInvitation::PlayerInvitation(std::string code, std::function<void()> share) : code_(std::move(code)), share_(std::move(share)) {
    size = {engine::kReferenceWidth, engine::kReferenceHeight};
}

PlayerInvitation::~PlayerInvitation() {
    if (Inst == this) Inst = nullptr;
}

void PlayerInvitation::OnAttached() {
    // At most one popup holds Inst. The previous one is closed before Inst is overwritten, since
    // afterwards it could no longer be reached here; it fades out while this one opens.
    if (Inst && Inst != this) Inst->closeScreen();
    Inst = this;
    _blurBG = &lobby::MakeBlur(*this);
    popup = &lobby::MakePanel(*this, "popup", {640, 400}, "Your Private Table", 150, {560, 56}, 36);
    lobby::MakeText(*popup, "hint", "Friends join your table with this code.", {0, 85}, {560, 60}, 22);
    engine::Node& box = popup->AddChild("codeBox");
    box.position = {0, 0, 0};
    box.size = {360, 96};
    box.AddImage().tint = engine::Color::FromRgba8(240, 240, 240);
    codeText = &lobby::MakeText(box, "codeText", code_, {0, 0}, {340, 90}, 56);
    codeText->GetText()->bold = true;
    codeText->GetText()->color = engine::Color::FromRgba8(30, 30, 36);
    codeText->GetText()->wrap = engine::TextWrap::None;
    lobby::MakeButton(*popup, "copy", "Copy & Share", {0, -120}, {300, 64}, engine::Color::FromRgba8(40, 150, 70),
                      [this] { onBtnClick("copy"); });
    lobby::MakeButton(*popup, "close", "X", {295, 175}, {56, 56}, engine::Color::FromRgba8(180, 40, 40), [this] { onBtnClick("close"); },
                      "icon-close");
    if (UIRegistry::Inst) {
        registry_sub_ = UIRegistry::Inst->Add(UIEntry{.name = "PlayerInvitationUI",
                                                      .kind = UIKind::Popup,
                                                      .isOpen = [this] { return !closing_; },
                                                      .click = [this](const std::string& b) { onBtnClick(b); },
                                                      .state = [this] { return AutomationState(); }});
    }
    if (GS::Inst) GS::Inst->PlaySFX(5);
    if (AdsManager::Inst) AdsManager::Inst->NETWORKA_BannerVisibility(false, false);
    popup->scale = {0, 0, 0};
    _blurBG->alpha = 0.0f;
    engine::Tween::Scale(popup->Handle(), 1.0f, kAnimSeconds);
    engine::Tween::Fade(_blurBG->Handle(), 1.0f, kAnimSeconds);
}

void PlayerInvitation::onBtnClick(const std::string& name) {
    // Only closing blocks the buttons, so a press during the opening animation still counts.
    if (closing_) return;
    if (GS::Inst) GS::Inst->PlaySFX(0);
    if (name == "copy") {
        // An empty share action is allowed and makes "copy" do nothing but play its sound; calling
        // an empty std::function would throw. The popup stays open either way.
        if (share_) share_();
    } else if (name == "close") {
        closeScreen();
    }
}

void PlayerInvitation::closeScreen() {
    if (closing_) return;
    closing_ = true;
    // Released now rather than in the destructor, so code that looks at Inst during the fade no
    // longer finds this popup.
    if (Inst == this) Inst = nullptr;
    if (GS::Inst) GS::Inst->PlaySFX(6);
    engine::Tween::Scale(popup->Handle(), 0.0f, kAnimSeconds);
    engine::Tween::Fade(_blurBG->Handle(), 0.0f, kAnimSeconds);
    engine::After(*this, kAnimSeconds, [this] {
        if (AdsManager::Inst) AdsManager::Inst->NETWORKA_BannerVisibility(true, false);
        Destroy();
    });
}

// The code is read back from the label, not from code_, so the report gives the text actually set
// on screen.
JSONObject PlayerInvitation::AutomationState() const { return JSONObject{{"code", lobby::GetText(codeText)}, {"closing", closing_}}; }

}  // namespace client
