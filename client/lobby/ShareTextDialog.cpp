/*
 * Shows a given text in a popup from which the player can copy it. Open creates the dialog,
 * OnAttached builds it and registers it for outside clicks, and both buttons and those clicks end
 * in onBtnClick. One dialog is current at a time, tracked by Inst; closing_ makes the close final.
 */
#include "client/lobby/ShareTextDialog.h"

#include "client/core/GS.h"
#include "client/core/UIRegistry.h"
#include "client/lobby/LobbyWidgets.h"

namespace client {

ShareTextDialog* ShareTextDialog::Inst = nullptr;

// Closes a dialog that is still open before adding the new one, so two never stand as current. The
// close goes through the normal path, sounds included.
ShareTextDialog& ShareTextDialog::Open(engine::Node& parent, const std::string& text) {
    if (Inst) Inst->onBtnClick("close");
    return parent.AddChild<ShareTextDialog>("ShareTextDialog", text);
}

ShareTextDialog::ShareTextDialog(std::string text) : text_(std::move(text)) { size = {engine::kReferenceWidth, engine::kReferenceHeight}; }

ShareTextDialog::~ShareTextDialog() {
    // By now Inst may already point to a newer dialog, which must keep it.
    if (Inst == this) Inst = nullptr;
}

void ShareTextDialog::OnAttached() {
    Inst = this;
    lobby::MakeBlur(*this);
    engine::Node& panel = lobby::MakePanel(*this, "popup", {820, 440}, "Share", 180, {600, 56}, 36);
    engine::Node& box = panel.AddChild("textBox");
    box.position = {0, 15, 0};
    box.size = {740, 230};
    box.AddImage().tint = engine::Color::FromRgba8(240, 240, 240);
    messageText = &lobby::MakeText(box, "messageText", text_, {0, 0}, {710, 210}, 20, engine::TextAlign::Left);
    messageText->GetText()->color = engine::Color::FromRgba8(30, 30, 36);
    lobby::MakeButton(panel, "copy", "Copy text", {-120, -165}, {220, 60}, engine::Color::FromRgba8(40, 150, 70),
                      [this] { onBtnClick("copy"); });
    lobby::MakeButton(panel, "close", "Close", {120, -165}, {220, 60}, engine::Color::FromRgba8(60, 60, 80),
                      [this] { onBtnClick("close"); });
    if (UIRegistry::Inst) {
        // Reports closed from the moment "close" is handled. The callbacks use this, so the
        // subscription is held as a member.
        registry_sub_ = UIRegistry::Inst->Add(UIEntry{.name = "ShareTextDialog",
                                                      .kind = UIKind::Popup,
                                                      .isOpen = [this] { return !closing_; },
                                                      .click = [this](const std::string& b) { onBtnClick(b); },
                                                      .state = [this] { return JSONObject{{"text", text_}}; }});
    }
    if (GS::Inst) GS::Inst->PlaySFX(5);
}

void ShareTextDialog::onBtnClick(const std::string& name) {
    if (closing_) return;
    if (GS::Inst) GS::Inst->PlaySFX(0);
    if (name == "copy") {
        // Copies the stored text, not what the label displays.
        GS::CopyToClipboard(text_);
        if (GS::Inst) GS::Inst->ShowToastMsg("Copied", 2);
    } else if (name == "close") {
        closing_ = true;
        // Cleared before Destroy, so Open does not take a dialog on its way out for a current one.
        if (Inst == this) Inst = nullptr;
        if (GS::Inst) GS::Inst->PlaySFX(6);
        Destroy();
    }
}

}  // namespace client
