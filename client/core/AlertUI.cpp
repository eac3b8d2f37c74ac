/*
 * Builds a full-screen modal box once and then shows or hides it through its node's scale. The
 * Init calls pick one of two panels, write its text and go on to OpenAlert, which fades the
 * background in and announces the text. Button presses and registry clicks meet in
 * OnAlertBtnClick, which quits, sends a leave request or fades the box out into CloseAlert.
 * Opening and closing share one fade on the background group, so each kills the running one first.
 */
#include "client/core/AlertUI.h"

#include "client/core/GS.h"
#include "client/core/PreLoader.h"
#include "client/core/UIRegistry.h"
#include "engine/core/Device.h"
#include "engine/core/Node.h"
#include "engine/core/Tween.h"

namespace client {
namespace {

constexpr int kButtonSound = 0;
constexpr int kOpenSound = 5;

engine::Node& MakeText(engine::Node& parent, const char* name, engine::Text*& text) {
    engine::Node& node = parent.AddChild(name);
    node.size = {560, 160};
    node.position = {0, 40, 0};
    text = &node.AddText();
    text->size = 28;
    text->color = engine::Color::White();   // the alert panel is dark, like every other panel
    return node;
}

}  // namespace

AlertUI* AlertUI::Inst = nullptr;

AlertUI::AlertUI(engine::Node& parent, GS& gs)
    : gs_(gs),
      node_(&parent.AddChild("AlertUI")),
      bgGroup_(nullptr),
      bgAlert_(nullptr),
      exitAlert_(nullptr),
      msg_(nullptr),
      exitTxt_(nullptr),
      tasks_(gs.GetLoop()) {
    Inst = this;
    node_->size = {engine::kReferenceWidth, engine::kReferenceHeight};
    node_->scale = {0, 0, 0};

    // The background group dims the screen, catches every touch and carries both panels.
    bgGroup_ = &node_->AddChild("bg");
    bgGroup_->size = node_->size;
    bgGroup_->AddImage().tint = {0, 0, 0, 0.7f};
    bgGroup_->alpha = 0;

    // The click handler captures `name` as a bare pointer, which holds because the callers pass
    // string literals. The same string serves as picture suffix, label and action: "leave" gives
    // "button-leave" and OnAlertBtnClick("leave").
    auto button = [this](engine::Node& panel, const char* name, float x) {
        engine::Node& b = panel.AddChild(name);
        b.size = {200, 64};
        b.position = {x, -100, 0};
        b.AddImage().picture = std::string("button-") + name;
        b.AddButton().on_click = [this, name] { OnAlertBtnClick(name); };
        engine::Node& label = b.AddChild("label");
        label.size = b.size;
        label.AddText().text = name;
    };

    bgAlert_ = &bgGroup_->AddChild("bgAlert");
    bgAlert_->size = {640, 360};
    bgAlert_->AddImage().picture = "panel";
    MakeText(*bgAlert_, "Msg", msg_);
    button(*bgAlert_, "close", 0);
    bgAlert_->SetActive(false);

    exitAlert_ = &bgGroup_->AddChild("exitAlert");
    exitAlert_->size = {640, 360};
    exitAlert_->AddImage().picture = "panel";
    MakeText(*exitAlert_, "ExitTxt", exitTxt_);
    button(*exitAlert_, "leave", -130);
    button(*exitAlert_, "close", 130);
    exitAlert_->SetActive(false);

    if (UIRegistry::Inst) {
        registry_sub_ = UIRegistry::Inst->Add(UIEntry{.name = "AlertUI",
                                                      .kind = UIKind::Overlay,
                                                      .isOpen = [this] { return IsShown(); },
                                                      .click = [this](const std::string& b) { OnAlertBtnClick(b); },
                                                      .state = {}});
    }
}

AlertUI::~AlertUI() {
    // A newer alert may already have taken over Inst, and its pointer must survive this
    // destructor.
    if (Inst == this) Inst = nullptr;
}

// Sets both panels on every call, so a message arriving over an open confirmation replaces it. The
// text goes in before OpenAlert, which reads it back for its subscribers.
void AlertUI::ShowPanel(bool confirmation, const std::string& text) {
    bgAlert_->SetActive(!confirmation);
    exitAlert_->SetActive(confirmation);
    (confirmation ? exitTxt_ : msg_)->text = text;
    OpenAlert();
}

void AlertUI::InitAlert(const std::string& msg) { ShowPanel(false, msg); }

void AlertUI::InitExitAlert() { ShowPanel(true, kExitText); }

void AlertUI::InitTableExitAlert() { ShowPanel(true, kTableExitText); }

void AlertUI::OpenAlert() {
    gs_.PlaySFX(kOpenSound);
    // A closing fade may still be running, and its completion would call CloseAlert and hide the
    // box being opened.
    engine::KillTweens(*bgGroup_);
    // Has to come before the Raise below, because ShownText returns an empty string while the
    // scale is 0.
    node_->scale = engine::Vec3::One();
    bgGroup_->alpha = 0;
    engine::Tween::Fade(bgGroup_->Handle(), 1.0f, kFadeSeconds).SetTime(engine::TimeBase::Real);
    OnOpened.Raise(ShownText());
}

void AlertUI::OnAlertBtnClick(const std::string& str) {
    gs_.PlaySFX(kButtonSound);
    if (str == "leave") {
        // Both confirmations share this button and are told apart by wording alone: kExitText
        // contains "quit" and kTableExitText doesn't, so a reworded text must keep that
        // difference.
        if (exitTxt_->text.find("quit") != std::string::npos) {
            gs_.GetDevice().Quit();   // the engine ends the loop; ClientApp then runs the quit steps
            return;
        }
        if (isTap) return;
        isTap = true;
        tasks_.AfterReal(kTapGuardSeconds, [this] { isTap = false; });
        if (PreLoader::Inst) PreLoader::Inst->EnablePreloader(kLeaveLoadingSeconds, "");
        // The callback is tested first because calling an empty std::function throws.
        const bool seated = isLocalPlayerSeated && isLocalPlayerSeated();
        gs_.SocketHandler_OnSocketEmit(seated ? "leaveTable" : "leaveRoom");
    } else if (str == "close") {
        gs_.PlaySFX(kOpenSound);
        engine::KillTweens(*bgGroup_);
        bgGroup_->alpha = 1;
        engine::Tween::Fade(bgGroup_->Handle(), 0.0f, kFadeSeconds).SetTime(engine::TimeBase::Real).OnComplete([this] { CloseAlert(); });
    }
}

void AlertUI::CloseAlert() {
    engine::KillTweens(*bgGroup_);
    bgGroup_->alpha = 0;
    bgAlert_->SetActive(false);
    exitAlert_->SetActive(false);
    node_->scale = {0, 0, 0};
}

// Still true during the closing fade, since the scale drops to 0 only in CloseAlert.
bool AlertUI::IsShown() const { return node_->scale.x != 0.0f; }
bool AlertUI::MessageShown() const { return bgAlert_->Active(); }
bool AlertUI::ConfirmationShown() const { return exitAlert_->Active(); }
std::string AlertUI::Msg() const { return msg_->text; }
std::string AlertUI::ExitTxt() const { return exitTxt_->text; }

std::string AlertUI::ShownText() const {
    if (!IsShown()) return "";
    if (exitAlert_->Active()) return exitTxt_->text;
    if (bgAlert_->Active()) return msg_->text;
    return "";
}

}  // namespace client
