/*
 * Offers a choice between two rule sets and turns the answer into a request to join a table.
 * Attaching the node builds the widgets, registers the popup and starts the opening animation;
 * presses from the buttons and from the registry meet in onBtnClick. A choice sends the request
 * and then closes through closeScreen, which gives up Inst at once but keeps the node alive until
 * the fade has run.
 */
#include "client/lobby/ModeSelectPopup.h"

#include "client/core/GS.h"
#include "client/core/PreLoader.h"
#include "client/core/UIRegistry.h"
#include "client/lobby/LobbyWidgets.h"
#include "engine/core/Timer.h"
#include "engine/core/Tween.h"

namespace client {

ModeSelectPopup* ModeSelectPopup::Inst = nullptr;

ModeSelectPopup& ModeSelectPopup::Open(engine::Node& parent) { return parent.AddChild<ModeSelectPopup>("ModeSelectPopup"); }

ModeSelectPopup::ModeSelectPopup() { size = {engine::kReferenceWidth, engine::kReferenceHeight}; }

ModeSelectPopup::~ModeSelectPopup() {
    // A closing popup lives on for 0.5 s after giving up Inst, and another may have opened by
    // then; without this test the old one would null the new one's pointer.
    if (Inst == this) Inst = nullptr;
}

void ModeSelectPopup::Build() {
    _blurBG = &lobby::MakeBlur(*this);
    popup = &lobby::MakePanel(*this, "popup", {640, 380}, "Choose Mode", 140, {600, 60}, 40);
    lobby::MakeButton(*popup, "classic", "Classic", {-150, 0}, {240, 160}, engine::Color::FromRgba8(28, 110, 170),
                      [this] { onBtnClick("classic"); }, "card-classic");
    lobby::MakeButton(*popup, "joker", "Jokers & Deuces", {150, 0}, {240, 160}, engine::Color::FromRgba8(150, 40, 120),
                      [this] { onBtnClick("joker"); }, "card-joker");
    lobby::MakeButton(*popup, "close", "X", {290, 160}, {56, 56}, engine::Color::FromRgba8(180, 40, 40),
                      [this] { onBtnClick("close"); }, "icon-close");
}

void ModeSelectPopup::OnAttached() {
    Inst = this;
    Build();
    if (UIRegistry::Inst) {
        registry_sub_ = UIRegistry::Inst->Add(UIEntry{.name = "ModeSelectPopup",
                                                      .kind = UIKind::Popup,
                                                      .isOpen = [this] { return !closing_; },
                                                      .click = [this](const std::string& b) { onBtnClick(b); },
                                                      .state = {}});
    }
    if (GS::Inst) GS::Inst->PlaySFX(5);
    isAnim = true;
    // The start values are set before the tweens, so both run from 0 to 1; isAnim holds back
    // button presses until the scaling is complete.
    popup->scale = {0, 0, 0};
    _blurBG->alpha = 0.0f;
    engine::Tween::Scale(popup->Handle(), 1.0f, kAnimSeconds).OnComplete([this] { isAnim = false; });
    engine::Tween::Fade(_blurBG->Handle(), 1.0f, kAnimSeconds);
}

void ModeSelectPopup::onBtnClick(const std::string& name) {
    if (isAnim || closing_ || !GS::Inst) return;
    GS& gs = *GS::Inst;
    gs.PlaySFX(0);
    gs._tableInfo._varient = Varient::solo;
    bool jokers = false;
    if (name == "classic") {
        jokers = false;
    } else if (name == "joker") {
        jokers = true;
    } else {
        if (name == "close") closeScreen();
        return;
    }
    if (PreLoader::Inst) PreLoader::Inst->EnablePreloader(10, "");
    OrderedJSON data = OrderedJSON::object();
    // The cast rounds to what a float can hold: above 16777216 not every whole number survives, so
    // 16777217 is sent as 16777216.
    data["bv"] = static_cast<float>(gs._tableInfo.boot_amount);
    data["gameType"] = std::string(VarientName(gs._tableInfo._varient));
    data["joker_deuces"] = jokers;
    data["spades_deuce"] = jokers;
    data["totalRound"] = gs._tableInfo.isQuick ? 1 : 5;
    gs.SocketHandler_OnSocketEmit("selectTableAndJoin", std::move(data));
    closeScreen();
}

void ModeSelectPopup::closeScreen() {
    if (closing_) return;
    closing_ = true;
    if (Inst == this) Inst = nullptr;
    if (GS::Inst) GS::Inst->PlaySFX(6);
    isAnim = true;
    engine::Tween::Scale(popup->Handle(), 0.0f, kAnimSeconds);
    engine::Tween::Fade(_blurBG->Handle(), 0.0f, kAnimSeconds);
    // Destruction has to wait: closeScreen is usually reached from the on_click of a button that
    // is a child of this popup, so the node must outlive the call. The delay matches the length of
    // both tweens.
    engine::After(*this, kAnimSeconds, [this] { Destroy(); });
}

}  // namespace client
