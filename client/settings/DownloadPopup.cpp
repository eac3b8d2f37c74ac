/*
 * Builds a modal prompt that asks the player to update and plays its opening and closing
 * animations. Open attaches the node, and OnAttached then creates the panel and registers the
 * prompt. Button presses and registry clicks both run through OnBtnClick, which leads to the store
 * link or to onClose. From onClose on, closing_ blocks further input until the fade ends and the
 * node destroys itself.
 */
#include "client/settings/DownloadPopup.h"

#include "client/core/Automation.h"
#include "client/core/GS.h"
#include "client/core/UIRegistry.h"
#include "client/lobby/LobbyWidgets.h"
#include "engine/core/Device.h"
#include "engine/core/Timer.h"
#include "engine/core/Tween.h"

namespace client {

using lobby::MakeButton;
using lobby::MakeText;

DownloadPopup* DownloadPopup::Inst = nullptr;

DownloadPopup& DownloadPopup::Open(engine::Node& parent, const std::string& required_version) {
    return parent.AddChild<DownloadPopup>("DownloadPopup", required_version);
}

DownloadPopup::DownloadPopup(std::string required_version) : required(std::move(required_version)) {
    size = {engine::kReferenceWidth, engine::kReferenceHeight};
}

DownloadPopup::~DownloadPopup() {
    // A replaced prompt is destroyed after its successor has taken Inst, so the pointer is cleared
    // here just when it still names this object.
    if (Inst == this) Inst = nullptr;
}

std::string DownloadPopup::MessageFor(const std::string& required_version) {
    return "We are aware of issues for players who upgraded to android " + required_version +
           ", please upgrade to new version to enjoy crash-free experiences.";
}

void DownloadPopup::OnAttached() {
    // The older prompt must close before Inst is assigned, because its onClose resets Inst to
    // null.
    if (Inst) Inst->onClose();
    Inst = this;
    _UI = this;
    lobby::MakeBlur(*this);
    panelRect = &lobby::MakePanel(*this, "panel", {720, 440}, "Update Available", 170, {640, 56}, 38);
    engine::Node& badge = panelRect->AddChild("badge");
    badge.position = {-250, 20, 0};
    badge.size = {130, 130};
    badge.AddImage().picture = "update-badge";
    msgText = &MakeText(*panelRect, "msgText", MessageFor(required), {70, 25}, {440, 190}, 24, engine::TextAlign::Left);
    MakeButton(*panelRect, "update", "Update Now", {0, -150}, {280, 64}, engine::Color::FromRgba8(46, 158, 79),
               [this] { OnBtnClick("update"); });
    MakeButton(*panelRect, "close", "X", {330, 190}, {56, 56}, engine::Color::FromRgba8(192, 57, 43), [this] { OnBtnClick("close"); },
               "icon-close");
    if (UIRegistry::Inst) {
        subs_ += UIRegistry::Inst->Add(UIEntry{.name = "DownloadPopup",
                                               .kind = UIKind::Popup,
                                               .isOpen = [this] { return !closing_; },
                                               .click = [this](const std::string& b) { OnBtnClick(b); },
                                               .state = {}});
    }
    if (GS::Inst) GS::Inst->PlaySFX(5);
    // The hidden start state is set before the tweens that bring both values up to 1.
    alpha = 0.0f;
    panelRect->scale = {0, 0, 1};
    engine::Tween::Fade(Handle(), 1.0f, kAnimSeconds);
    engine::Tween::Scale(panelRect->Handle(), 1.0f, kAnimSeconds);
}

void DownloadPopup::OnBtnClick(const std::string& name) {
    if (closing_ || !GS::Inst) return;
    if (name == "update") {
        GS::Inst->PlaySFX(0);
        // The prompt stays open after the link is requested; closing takes a separate click.
        OnUpdateApp();
    } else if (name == "close") {
        GS::Inst->PlaySFX(0);
        onClose();
    }
}

void DownloadPopup::OnUpdateApp() {
    if (GS::Inst) GS::Inst->GetDevice().OpenUrl(GS::Inst->androidAppLink);
}

void DownloadPopup::onClose() {
    if (closing_) return;
    closing_ = true;
    // Inst is released at the start of the fade, so a new prompt can open while this one is still
    // disappearing.
    if (Inst == this) Inst = nullptr;
    if (GS::Inst) GS::Inst->PlaySFX(6);
    engine::Tween::Scale(panelRect->Handle(), 0.0f, kAnimSeconds);
    engine::Tween::Fade(Handle(), 0.0f, kAnimSeconds).OnComplete([this] { Destroy(); });
}

}  // namespace client
