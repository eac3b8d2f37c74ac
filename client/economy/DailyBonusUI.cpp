/*
 * Shows a bonus the server has already chosen: the wheel turns to the given sector, and collecting
 * books the amount in the client's balance and closes the screen. DailyBonusUI builds the screen
 * and handles the popup, while SpinWheel draws the sectors and runs the turn. A spin click starts
 * a frame callback that ends in StopSpinning, which goes back through DailyBonusUI::Inst to raise
 * the popup; OnDailyOptionsClick then takes the collect once. The sector is read from GS when the
 * spin starts, so it must be set there before.
 */
#include "client/economy/DailyBonusUI.h"

#include <cmath>
#include <numbers>

#include "client/ads/AdsManager.h"
#include "client/core/GS.h"
#include "client/core/UIRegistry.h"
#include "client/economy/EconomyRules.h"
#include "client/lobby/DashboardUI.h"
#include "client/lobby/LobbyWidgets.h"
#include "engine/core/Loop.h"
#include "engine/core/Random.h"
#include "engine/core/Timer.h"
#include "engine/core/Tween.h"

namespace client {

SpinWheel* SpinWheel::Inst = nullptr;
DailyBonusUI* DailyBonusUI::Inst = nullptr;

SpinWheel::SpinWheel() { size = {2 * kRadius + 40, 2 * kRadius + 40}; }

SpinWheel::~SpinWheel() {
    if (Inst == this) Inst = nullptr;
}

// The size of prize fixes the sector count here, once: its 12 default slots give 30 degrees and 12
// labels. SetPrizeText replaces prize later without adding or removing labels, so prizes_Text
// stays the count for the turn and the landing.
void SpinWheel::OnAttached() {
    Inst = this;
    anglePerItem = economy::AnglePerItem(static_cast<int>(prize.size()));
    wheel = &AddChild("wheel");
    wheel->size = {2 * kRadius, 2 * kRadius};
    wheel->AddImage().picture = "wheel";
    for (std::size_t i = 0; i < prize.size(); ++i) {
        const double theta = static_cast<double>(anglePerItem) * static_cast<double>(i);
        const double rad = theta * std::numbers::pi / 180.0;
        // Labels sit 0.66 * 200 = 132 units from the centre, counter-clockwise from the top: at 30
        // degrees, x is -66 and y about 114.
        engine::Node& label = lobby::MakeText(*wheel, "prize" + std::to_string(i), "0",
                                              {static_cast<float>(-0.66 * kRadius * std::sin(rad)),
                                               static_cast<float>(0.66 * kRadius * std::cos(rad))},
                                              {118, 30}, 22);
        // Radial labels; those on the left half turn round so that none reads upside down.
        const bool left = theta > 0.0 && theta < 180.0;
        // At 90 degrees the label lies straight left and gets rotation 0; at 270 it lies straight
        // right and gets 360, which is upright as well.
        label.rotation = {0, 0, static_cast<float>(left ? theta - 90.0 : theta + 90.0)};
        label.GetText()->bold = true;
        label.GetText()->wrap = engine::TextWrap::None;
        label.GetText()->color = engine::Color::FromRgba8(255, 250, 235);
        prizes_Text.push_back(&label);
    }
    engine::Node& pointer = AddChild("pointer");
    pointer.position = {0, kRadius + 8, 0};
    pointer.size = {44, 52};
    pointer.AddImage().picture = "wheel-pointer";
    spinBTN = &lobby::MakeButton(*this, "spinBTN", "", {0, 0}, {112, 112}, engine::Color::White(),
                                 [this] { OnSpinBtnClick(); }, "wheel-hub");
    spinCenterTxt = &lobby::MakeText(*spinBTN, "spinCenterTxt", "SPIN", {0, 0}, {100, 40}, 30);
    spinCenterTxt->GetText()->bold = true;
    spinCenterTxt->GetText()->color = engine::Color::FromRgba8(120, 40, 10);
}

void SpinWheel::SetPrizeText(bool isDaily) {
    (void)isDaily;
    if (!GS::Inst) return;
    const std::vector<long long>& amounts = GS::Inst->_config.prize;
    prize = amounts;
    // One label per amount in sector order; labels beyond the list show 0.
    for (std::size_t i = 0; i < prizes_Text.size(); ++i) {
        lobby::SetText(prizes_Text[i], GS::FormatNumber(i < amounts.size() ? amounts[i] : 0));
    }
}

void SpinWheel::OnSpinBtnClick() {
    // The wheel spins once per instance, since nothing resets spun_. Without a loop or a random
    // source no turn can be worked out, so the click is dropped before any state changes.
    if (spun_ || !GS::Inst || !GetLoop() || !random) return;
    GS& gs = *GS::Inst;
    spinCenterTxt->SetActive(false);
    spinCenterTxt->scale = engine::Vec3::One();
    gs.PlaySFX(0);
    spinBTN->GetButton()->interactable = false;
    spun_ = true;
    spinning_ = true;

    randomTime = random->Range(20, 25);
    // The sectors on screen are the labels: the landing counts them, not the prize list the server sent.
    const int n = static_cast<int>(prizes_Text.size());
    // A sector index outside the labels is pulled to the nearest end, so 15 with 12 labels lands
    // on 11.
    const int k = std::clamp(gs.bonus_index, 0, n - 1);
    // The timer advances by game time multiplied by speed, so a factor of 20 gives T = 100 and, at
    // speed 20, a turn of 5 seconds.
    const double T = 5.0 * randomTime;
    const double start = wheel->rotation.z;
    target_ = start + economy::SpinTurn(anglePerItem, n, k, randomTime);
    auto timer = std::make_shared<double>(0.0);
    // The handle is shared with its own callback so that the last frame can cancel it.
    auto frame = std::make_shared<engine::TimerHandle>();
    *frame = engine::EveryFrame(*this, [this, timer, frame, T, start] {
        *timer += GetLoop()->GameDelta() * speed;
        if (*timer < T) {
            wheel->rotation.z = static_cast<float>(start + economy::SpinCurve(*timer / T) * (target_ - start));
            return;
        }
        // The last frame puts the wheel exactly on its sector.
        wheel->rotation.z = static_cast<float>(target_);
        spinning_ = false;
        frame->Cancel();
        engine::After(*this, kStopPause, [this] { StopSpinning(); });
    });
}

void SpinWheel::StopSpinning() {
    if (DailyBonusUI::Inst) DailyBonusUI::Inst->ShowCollectPopup(true);
}

int SpinWheel::LandedSector() const {
    return economy::LandedSector(wheel->rotation.z, anglePerItem, static_cast<int>(prizes_Text.size()));
}

DailyBonusUI& DailyBonusUI::Open(engine::Node& parent, engine::Random& random) {
    if (Inst) return *Inst;
    DailyBonusUI& ui = parent.AddChild<DailyBonusUI>("DailyBonusUI");
    // OnAttached has run inside AddChild by now, as Spinner is created in Build. Until random is
    // set here, a spin click does nothing.
    ui.Spinner->random = &random;
    return ui;
}

DailyBonusUI::DailyBonusUI() { size = {engine::kReferenceWidth, engine::kReferenceHeight}; }

DailyBonusUI::~DailyBonusUI() {
    if (Inst == this) Inst = nullptr;
}

void DailyBonusUI::Build() {
    BgBlur = &lobby::MakeBlur(*this);
    BgBlur->GetImage()->tint = engine::Color{0.02f, 0.05f, 0.12f, 0.82f};
    Spinner = &AddChild<SpinWheel>("Spinner");
    Spinner->position = {0, -80, 0};
    DailyTitle = &lobby::MakePanel(*this, "DailyTitle", {420, 64}, "DAILY BONUS", 0, {400, 56}, 36);
    DailyTitle->GetImage()->picture = "button-orange";

    collectPopup = &lobby::MakePanel(*this, "collectPopup", {460, 250}, "YOU WON", 80, {420, 50}, 34);
    collectPopup->position = {0, kCollectHiddenY, 0};
    collectPopup->SetActive(false);   // shown once the wheel has stopped
    engine::Node& coin = collectPopup->AddChild("coin");
    coin.position = {-150, 5, 0};
    coin.size = {64, 64};
    coin.AddImage().picture = "coin";
    totalText = &lobby::MakeText(*collectPopup, "totalText", "", {30, 5}, {300, 56}, 40);
    totalText->GetText()->bold = true;
    totalText->GetText()->color = engine::Color::FromRgba8(255, 214, 90);
    lobby::MakeButton(*collectPopup, "collect", "COLLECT", {0, -75}, {220, 64}, engine::Color::White(),
                      [this] { OnDailyOptionsClick("collect"); }, "button-green");
    systemBlast = &AddChild("systemBlast");
    systemBlast->position = {0, -60, 0};
    systemBlast->size = {300, 120};
    systemBlast->AddParticles();
}

// Build comes before the registry entry and ShowWheel, because both work on the nodes it creates.
void DailyBonusUI::OnAttached() {
    Inst = this;
    Build();
    if (UIRegistry::Inst) {
        registry_sub_ = UIRegistry::Inst->Add(UIEntry{.name = "DailyBonusUI",
                                                      .kind = UIKind::Popup,
                                                      .isOpen = [this] { return !collected_; },
                                                      .click = [this](const std::string& b) { OnClick(b); },
                                                      .state = [this] { return AutomationState(); }});
    }
    ShowWheel(true);
}

void DailyBonusUI::OnClick(const std::string& button) {
    if (button == "spin") {
        Spinner->OnSpinBtnClick();
    } else {
        OnDailyOptionsClick(button);
    }
}

// Sets each start value before its tween: a clear background, the title at 350 and the wheel at
// scale 0. The half-second delay on title and wheel lets the background fade in first.
void DailyBonusUI::ShowWheel(bool isFromSplash) {
    (void)isFromSplash;
    if (GS::Inst) GS::Inst->CustomeEvents("DailyBonus");
    Spinner->SetPrizeText(true);
    show = 1;
    _isDailySpin = true;
    scale = engine::Vec3::One();
    Spinner->scale = {0, 0, 0};
    DailyTitle->position = {0, 350, 0};
    BGAlpha(0.0f);
    engine::Tween::Value(Handle(), 0.0, 1.0, 0.5, [this](double v) { BGAlpha(static_cast<float>(v)); });
    engine::Tween::MoveY(DailyTitle->Handle(), 180.0f, 1.0).SetDelay(0.5).SetEase(engine::Ease::OutBack);
    engine::Tween::Scale(Spinner->Handle(), 1.0f, 1.0).SetDelay(0.5).SetEase(engine::Ease::OutBack);
}

void DailyBonusUI::BGAlpha(float val) { BgBlur->alpha = val; }

// Writes the amount, then slides the popup in or out and records which in collect_shown_, the flag
// that lets a collect through. On showing, the popup is first put back at its hidden height so
// that the slide starts there.
void DailyBonusUI::ShowCollectPopup(bool isShow) {
    const long long amount = GS::Inst ? GS::Inst->total_chips : 0;
    lobby::SetText(totalText, GS::FormatNumber(amount) + " Coins");
    if (isShow) {
        collectPopup->position = {0, kCollectHiddenY, 0};
        collectPopup->SetActive(true);
    }
    collect_shown_ = isShow;
    engine::Tween::MoveY(collectPopup->Handle(), isShow ? kCollectShownY : kCollectHiddenY, 0.5).SetEase(engine::Ease::OutBack);
}

void DailyBonusUI::OnDailyOptionsClick(const std::string& str) {
    if (!GS::Inst) return;
    GS& gs = *GS::Inst;
    gs.PlaySFX(0);
    // A collect counts only while the popup is up, and only the first time. collected_ is set
    // before the amount is added, so another click during the closing 0.6 seconds adds nothing.
    if (str != "collect" || !collect_shown_ || collected_) return;
    collected_ = true;
    gs.PlaySFX(3);
    gs.isDailyBonus = false;
    // With grantInBalance set, the balance already holds the bonus, and adding total_chips again
    // would show it twice.
    if (!grantInBalance) gs._myDetail.chips += gs.total_chips;
    if (DashboardUI::Inst) DashboardUI::Inst->DashboardDataUI();
    if (auto* burst = systemBlast->GetParticles()) {
        burst->Emit(120);
        burst->Play();
    }
    ShowCollectPopup(false);
    gs.ShowToastMsg(std::to_string(gs.total_chips) + " added to your account.", 3);
    LoadDashboard();
    if (AdsManager::Inst) AdsManager::Inst->showInterstitialAd();
}

// Inst is released before the delay, so Open can build a new screen while this one is still
// finishing; the destructor's check then leaves the newer Inst alone. The 0.6 seconds cover the
// popup's slide of 0.5 seconds.
void DailyBonusUI::LoadDashboard() {
    if (Inst == this) Inst = nullptr;
    // The burst and the popup's slide finish before the screen goes.
    engine::After(*this, 0.6, [this] { Destroy(); });
}

JSONObject DailyBonusUI::AutomationState() const {
    JSONObject labels = JSONObject::array();
    for (engine::Node* label : Spinner->prizes_Text) labels.push_back(lobby::GetText(label));
    // landedSector stays an empty value until the wheel has spun and stopped, so a moving wheel is
    // not mistaken for a landing.
    return JSONObject{{"sectors", std::move(labels)},
                      {"spinning", Spinner->Spinning()},
                      {"spun", Spinner->Spun()},
                      {"rotation", Spinner->wheel->rotation.z},
                      {"landedSector", Spinner->Spun() && !Spinner->Spinning() ? JSONObject(Spinner->LandedSector()) : JSONObject()},
                      {"bonusIndex", GS::Inst ? GS::Inst->bonus_index : 0},
                      {"collectPopup", collect_shown_},
                      {"totalText", lobby::GetText(totalText)},
                      {"particles", systemBlast->GetParticles()->emitted}};
}

}  // namespace client
