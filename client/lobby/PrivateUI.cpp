/*
 * Builds the private table popup and turns its presses into lobby requests. Three faces are built
 * once under one animated node and are then shown or hidden, never rebuilt. Button presses and
 * registry clicks both go through OnUiClick, which drops them while a face swap or the closing
 * runs. The choices gather in betIndex, tabIndex, round and isSpadesDuceHigh, and
 * OnPlayOptionsClick reads them when the table is created. Build has to run before the other
 * steps, since they dereference the nodes it makes. The screen leaves either through OnClose,
 * which fades first, or straight through AlertClose once a request is sent.
 */
#include "client/lobby/PrivateUI.h"

#include <algorithm>
#include <cmath>

#include "client/core/GS.h"
#include "client/core/PreLoader.h"
#include "client/core/UIRegistry.h"
#include "client/lobby/LobbyWidgets.h"
#include "client/lobby/SliderBar.h"
#include "engine/core/Timer.h"
#include "engine/core/Tween.h"

namespace client {
namespace {

using lobby::MakeButton;
using lobby::MakeText;

// The two tab colours also tint the main face's cards. kPlain and kChosen are the two states
// onRoundClick switches the round buttons between.
const engine::Color kTabClassic = engine::Color::FromRgba8(28, 110, 170);
const engine::Color kTabJoker = engine::Color::FromRgba8(150, 40, 120);
const engine::Color kPlain = engine::Color::FromRgba8(60, 60, 80);
const engine::Color kGo = engine::Color::FromRgba8(40, 150, 70);
const engine::Color kGold = engine::Color::FromRgba8(255, 214, 90);
const engine::Color kChosen = engine::Color::FromRgba8(190, 130, 20);

// Accepts exactly the prefix plus one digit: with prefix "round", "round2" gives 2, while "round"
// and "round12" fail on length. On failure index is left untouched. The digit is not checked
// against a range here, so callers bound it themselves.
bool ParseIndex(const std::string& name, const std::string& prefix, int& index) {
    if (name.size() != prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0) return false;
    const char digit = name.back();
    if (digit < '0' || digit > '9') return false;
    index = digit - '0';
    return true;
}

}  // namespace

// Set in OnAttached, not in the constructor, and cleared by AlertClose or the destructor,
// whichever comes first.
PrivateUI* PrivateUI::Inst = nullptr;

PrivateUI& PrivateUI::Open(engine::Node& parent) { return parent.AddChild<PrivateUI>("PrivateUI"); }

PrivateUI::PrivateUI() { size = {engine::kReferenceWidth, engine::kReferenceHeight}; }

// The check keeps a late destruction from wiping the pointer of another screen that has taken Inst
// since.
PrivateUI::~PrivateUI() {
    if (Inst == this) Inst = nullptr;
}

// ---- Building -----------------------------------------------------------------------------------------

void PrivateUI::Build() {
    // The blur and the panel both hang under _BG, so fading its alpha alone fades the whole
    // screen.
    _BG = &AddChild("_BG");
    _BG->size = size;
    lobby::MakeBlur(*_BG);
    panel = &lobby::MakePanel(*_BG, "panel", {880, 580}, "Private Table", 245, {600, 56}, 40);
    MakeButton(*panel, "close", "X", {405, 255}, {56, 56}, engine::Color::FromRgba8(180, 40, 40), [this] { OnUiClick("close"); },
               "icon-close");
    // Holds the three faces but neither the panel's title nor its close button, so a face swap
    // fades the contents and leaves the frame standing.
    anim = &panel->AddChild("anim");
    anim->size = panel->size;
    // Routes the animator's triggers back into OnTrigger, which does the face changes in code.
    anim->AddAnimator().on_trigger = [this](const std::string& name) { OnTrigger(name); };
    privateMain = &anim->AddChild("privateMain");
    privateObj = &anim->AddChild("privateObj");
    joinObj = &anim->AddChild("joinObj");
    BuildMain(*privateMain);
    BuildCreate(*privateObj);
    BuildJoin(*joinObj);
    // Hidden only after building, so the main face is the one left showing. UpdateTag and
    // UpdateJoinTag toggle from this starting state.
    privateObj->SetActive(false);
    joinObj->SetActive(false);
}

void PrivateUI::BuildMain(engine::Node& face) {
    MakeText(face, "hint", "Play with friends: make a table and share its code, or join one with a code.", {0, 160},
             {760, 60}, 24);
    engine::Node& create = MakeButton(face, "create", "", {-190, -40}, {320, 250}, kTabClassic, [this] { OnUiClick("create"); },
                                      "card-private");
    MakeText(create, "title", "Create Table", {0, -80}, {300, 50}, 32).GetText()->bold = true;
    MakeText(create, "sub", "Choose stake and rules", {0, -115}, {300, 30}, 20);
    engine::Node& join = MakeButton(face, "join", "", {190, -40}, {320, 250}, kTabJoker, [this] { OnUiClick("join"); },
                                    "card-private");
    MakeText(join, "title", "Join Table", {0, -80}, {300, 50}, 32).GetText()->bold = true;
    MakeText(join, "sub", "Type a friend's code", {0, -115}, {300, 30}, 20);
}

void PrivateUI::BuildCreate(engine::Node& face) {
    classicPlay = &MakeButton(face, "tab0", "Classic", {-170, 175}, {320, 56}, kTabClassic, [this] { OnUiClick("tab0"); });
    // The highlight is a child as large as the button. onTabBtnClick shows it on the chosen tab
    // and hides it on the other.
    classicPlayBGObj = &classicPlay->AddChild("classicPlayBGObj");
    classicPlayBGObj->size = classicPlay->size;
    classicPlayBGObj->AddImage().picture = "tab-selected";
    duecePlay = &MakeButton(face, "tab1", "Jokers & Deuces", {170, 175}, {320, 56}, kTabJoker, [this] { OnUiClick("tab1"); });
    duecePlayBGObj = &duecePlay->AddChild("duecePlayBGObj");
    duecePlayBGObj->size = duecePlay->size;
    duecePlayBGObj->AddImage().picture = "tab-selected";

    // Each tab has its own stake slider; the jokers tab also the deuce order.
    auto stake_row = [this](engine::Node& parent, lobby::SliderBar*& slider, engine::Node*& label, void (PrivateUI::*changed)()) {
        // Builds one stake row and stores its slider and label through the reference parameters,
        // so the same code fills the members of either tab.
        MakeText(parent, "stakeTitle", "Stake", {-300, 105}, {160, 40}, 26, engine::TextAlign::Left).GetText()->bold = true;
        engine::Node& chip = parent.AddChild("chipIcon");
        chip.position = {0, 105, 0};
        chip.size = {34, 34};
        chip.AddImage().picture = "chip";
        label = &MakeText(parent, "stakeText", "0", {130, 105}, {200, 40}, 30, engine::TextAlign::Left);
        label->GetText()->color = kGold;
        label->GetText()->bold = true;
        slider = &parent.AddChild<lobby::SliderBar>("slider", engine::Vec2{480, 44});
        slider->position = {0, 50, 0};
        // Value() dereferences the Slider part that SliderBar::OnAttached adds, so the bar must be
        // attached by now. The member pointer is captured by value because the handler outlives
        // this lambda's call.
        slider->Value().on_change = [this, changed](float) { (this->*changed)(); };
        // Both rows use the same click names; ShownSlider picks the slider by the current tab when
        // the press arrives.
        MakeButton(parent, "stakeDown", "-", {-300, 50}, {56, 56}, kPlain, [this] { OnUiClick("stakeDown"); });
        MakeButton(parent, "stakeUp", "+", {300, 50}, {56, 56}, kPlain, [this] { OnUiClick("stakeUp"); });
    };
    classicPlayObj = &face.AddChild("classicPlayObj");
    stake_row(*classicPlayObj, betSlider, betValueTxt, &PrivateUI::OnSliderValueChange);
    MakeText(*classicPlayObj, "rules", "Spades are trumps; the deuces rank as usual.", {0, -30}, {600, 40}, 22);
    duecePlayObj = &face.AddChild("duecePlayObj");
    stake_row(*duecePlayObj, betSliderDuece, betValueTxtDuece, &PrivateUI::OnSliderValueChangeDuece);
    MakeText(*duecePlayObj, "deuceTitle", "Highest spades", {-250, -30}, {200, 36}, 22, engine::TextAlign::Left);
    for (std::size_t i = 0; i < cellImageList.size(); ++i) {
        engine::Node& card = duecePlayObj->AddChild("deuce" + std::to_string(i));
        // The cards land at x = -30 and x = 50, which leaves x = 10, midway between them, for the
        // ">" sign added below.
        card.position = {-30.0f + 80.0f * static_cast<float>(i), -30, 0};
        card.size = {56, 80};
        card.AddImage().picture = cellSpritesList[i];
        // The list holds places, not cards: place 0 is left of the sign and shows the higher
        // deuce. setHighDuece changes the pictures and never moves the nodes.
        cellImageList[i] = &card;
    }
    MakeText(*duecePlayObj, "order", ">", {10, -30}, {24, 36}, 26).GetText()->bold = true;
    engine::Node& toggle = MakeButton(*duecePlayObj, "highDuece", "", {230, -30}, {150, 48}, kPlain, [this] { OnUiClick("highDuece"); });
    MakeText(toggle, "label", "Swap", {0, 0}, {140, 40}, 22);
    HighDueceOnOff = &toggle.AddChild("HighDueceOnOff");
    HighDueceOnOff->position = {60, 0, 0};
    HighDueceOnOff->size = {20, 20};
    HighDueceOnOff->AddImage().tint = engine::Color::FromRgba8(80, 220, 110);

    MakeText(face, "roundTitle", "Rounds", {-300, -115}, {160, 40}, 26, engine::TextAlign::Left).GetText()->bold = true;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "round" + std::to_string(i);
        const int rounds = kRounds[static_cast<std::size_t>(i)];
        // Centres fall at x = -100, 25, 150 and 275; a step of 125 with buttons 115 wide leaves a
        // gap of 10. The click name carries the position in kRounds, not the number of rounds. It
        // is captured by value since the string ends with the loop pass.
        roundIconsList[static_cast<std::size_t>(i)] =
            &MakeButton(face, name, std::to_string(rounds) + (rounds == 1 ? " Round" : " Rounds"),
                        {-100.0f + 125.0f * static_cast<float>(i), -115.0f}, {115, 50}, kPlain, [this, name] { OnUiClick(name); });
    }
    MakeButton(face, "privateclose", "Back", {-330, -220}, {150, 56}, kPlain, [this] { OnUiClick("privateclose"); });
    MakeButton(face, "playoptions", "Create", {0, -220}, {260, 64}, kGo, [this] { OnUiClick("playoptions"); });
}

void PrivateUI::BuildJoin(engine::Node& face) {
    MakeText(face, "hint", "Type the code your friend shared", {0, 110}, {700, 44}, 28);
    joinCodeField = &face.AddChild("joinCodeField");
    joinCodeField->position = {0, 20, 0};
    joinCodeField->size = {440, 76};
    joinCodeField->AddImage().tint = engine::Color::FromRgba8(240, 240, 240);
    auto& field = joinCodeField->AddTextField();
    field.placeholder = "CODE";
    field.max_length = kCodeMaxLength;
    auto& style = joinCodeField->AddText();
    style.size = 40;
    style.bold = true;
    style.color = engine::Color::FromRgba8(30, 30, 36);
    style.align = engine::TextAlign::Center;
    style.wrap = engine::TextWrap::None;
    MakeButton(face, "jointable", "Join", {0, -100}, {260, 64}, kGo, [this] { OnUiClick("jointable"); });
    MakeButton(face, "joinclose", "Back", {-330, -220}, {150, 56}, kPlain, [this] { OnUiClick("joinclose"); });
}

// ---- Opening and closing ------------------------------------------------------------------------------

void PrivateUI::OnAttached() {
    // The opening order matters: Build makes the nodes, the "Idol" trigger settles the faces, and
    // the three selection calls then bring the buttons in line with the members. The slider ranges
    // are not set here but when "create" is pressed.
    Inst = this;
    Build();
    if (UIRegistry::Inst) {
        // The callbacks capture this, and the subscription is kept in a member so that its
        // lifetime is tied to the screen's. isOpen turns false as soon as closing starts, although
        // the node still exists during the fade.
        registry_sub_ = UIRegistry::Inst->Add(UIEntry{.name = "PrivateUI",
                                                      .kind = UIKind::Popup,
                                                      .isOpen = [this] { return !closing_; },
                                                      .click = [this](const std::string& b) { OnUiClick(b); },
                                                      .state = [this] { return AutomationState(); }});
    }
    anim->GetAnimator()->SetTrigger("Idol");
    onTabBtnClick(0);
    // Flips the initial false to true, so the screen opens with "k-2" in the higher place and the
    // mark on. Changing the member's initial value would reverse that.
    setHighDuece();
    onRoundClick(0);
    scale = engine::Vec3::One();
    // Starts from transparent so that the tween has something to fade in from.
    _BG->alpha = 0.0f;
    engine::Tween::Fade(_BG->Handle(), 1.0f, kFadeSeconds);
    if (GS::Inst) GS::Inst->PlaySFX(5);
}

void PrivateUI::OnClose() {
    // A second call during the fade returns here, so the sound and the tween are not started
    // twice.
    if (closing_) return;
    closing_ = true;
    if (GS::Inst) GS::Inst->PlaySFX(6);
    // The node has to outlive the fade, so its destruction waits for the tween's completion.
    engine::Tween::Fade(_BG->Handle(), 0.0f, kFadeSeconds).OnComplete([this] { AlertClose(); });
}

void PrivateUI::AlertClose() {
    // Set here as well because joining and creating call this directly, without OnClose. From this
    // point OnUiClick ignores presses and the registry sees the screen as closed.
    closing_ = true;
    if (Inst == this) Inst = nullptr;
    // Hides the screen at once, with no fade, however long the node itself still exists.
    scale = {0, 0, 0};
    Destroy();
}

// ---- Buttons ------------------------------------------------------------------------------------------

void PrivateUI::OnUiClick(const std::string& name) {
    // Registry clicks pass the same guard as the buttons. A press during a face swap is dropped,
    // not queued, so automation has to wait until "animating" is false.
    if (closing_ || !bgInteractable || animating_) return;
    GS* gs = GS::Inst;
    if (gs) gs->PlaySFX(0);
    int index = 0;
    if (name == "create") {
        // The swap starts first, but the create face appears only after the fade out, so the
        // sliders are ready by the time it shows. "play" also serves the way back, because
        // UpdateTag is a toggle.
        anim->GetAnimator()->SetTrigger("play");
        PrepareSliders();
    } else if (name == "privateclose") {
        anim->GetAnimator()->SetTrigger("play");
    } else if (name == "join") {
        anim->GetAnimator()->SetTrigger("join");
        // Clears the code left from an earlier visit to this face.
        joinCodeField->GetTextField()->SetText("");
    } else if (name == "joinclose") {
        anim->GetAnimator()->SetTrigger("join");
    } else if (name == "jointable") {
        // Takes a copy of the typed text, which stays valid while the request is built. An empty
        // code ends here, after the press sound but before the event and the overlay.
        const std::string code = joinCodeField->GetTextField()->text;
        if (code.empty() || !gs) return;
        gs->CustomeEvents("JoinPrivateTable");
        if (PreLoader::Inst) PreLoader::Inst->EnablePreloader(10, "");
        OrderedJSON data = OrderedJSON::object();
        data["code"] = code;
        gs->SocketHandler_OnSocketEmit("joinPrivateTable", std::move(data));
        // Comes last, since it destroys the screen whose members this method uses.
        AlertClose();
    } else if (name == "highDuece") {
        setHighDuece();
    } else if (name == "close") {
        bgInteractable = false;
        OnClose();
    } else if (name == "playoptions") {
        OnPlayOptionsClick();
    } else if (name == "stakeDown" || name == "stakeUp") {
        lobby::SliderBar& slider = ShownSlider();
        // The slider's value is an index into the stakes, so one step is 1: from 2, "stakeUp" asks
        // for 3. betIndex and the label follow through the slider's on_change.
        slider.Value().SetValue(slider.Value().value + (name == "stakeUp" ? 1.0f : -1.0f));
        slider.Redraw();
    } else if (ParseIndex(name, "tab", index) && index <= 1) {
        // Only "tab0" and "tab1" get here. A name such as "tab7" parses but fails the bound, then
        // fails the "round" prefix too, and so does nothing.
        onTabBtnClick(index);
    } else if (ParseIndex(name, "round", index) && index < static_cast<int>(kRounds.size())) {
        onRoundClick(index);
    }
}

// "Idol" sets the faces directly, without a fade, and leaves animating_ alone. The other two
// triggers go through SwapFaces and differ only in which pair of faces they toggle.
void PrivateUI::OnTrigger(const std::string& name) {
    if (name == "Idol") {
        privateMain->SetActive(true);
        privateObj->SetActive(false);
        joinObj->SetActive(false);
        anim->alpha = 1.0f;
    } else if (name == "play") {
        SwapFaces(&PrivateUI::UpdateTag);
    } else if (name == "join") {
        SwapFaces(&PrivateUI::UpdateJoinTag);
    }
}

void PrivateUI::SwapFaces(void (PrivateUI::*swap)()) {
    // Raised before the first tween so that a second press cannot start another swap and toggle
    // the faces back. It stays up for both halves, 0.15 s out and 0.15 s in.
    animating_ = true;
    engine::Tween::Fade(anim->Handle(), 0.0f, kFaceSeconds).OnComplete([this, swap] {
        (this->*swap)();
        // Started from the first tween's completion, so the faces change while the contents are
        // fully transparent.
        engine::Tween::Fade(anim->Handle(), 1.0f, kFaceSeconds).OnComplete([this] { animating_ = false; });
    });
}

// One toggle serves both directions. It relies on exactly one of the two faces being active when
// it is called; otherwise both would end up shown or both hidden.
void PrivateUI::UpdateTag() {
    privateObj->SetActive(!privateObj->Active());
    privateMain->SetActive(!privateMain->Active());
}

void PrivateUI::UpdateJoinTag() {
    joinObj->SetActive(!joinObj->Active());
    privateMain->SetActive(!privateMain->Active());
}

// "main" is the fallback when neither side face is active. During a swap the old face is reported
// until the fade out ends.
std::string PrivateUI::Face() const {
    if (privateObj->Active()) return "create";
    if (joinObj->Active()) return "join";
    return "main";
}

// ---- Stakes, rules and rounds -------------------------------------------------------------------------

void PrivateUI::PrepareSliders() {
    // Both tabs are prepared at once, so switching between them later needs no further setup.
    PrepareSlider(*betSlider, *betValueTxt);
    PrepareSlider(*betSliderDuece, *betValueTxtDuece);
    // Both sliders write the shared betIndex when they change, and the jokers slider is prepared
    // last. Applying the current tab again takes betIndex back from the slider that is shown.
    onTabBtnClick(tabIndex);
}

// Sets a slider's range from the player's chips and its start from the boot amount. For example,
// with stakes 100, 500, 1000, 5000, chips 1200 and boot amount 500, the range becomes 0 to 2 and
// the start 1. Without a GS the slider and the label stay as they are.
void PrivateUI::PrepareSlider(lobby::SliderBar& bar, engine::Node& label) {
    if (!GS::Inst) return;
    const GS& gs = *GS::Inst;
    const std::vector<int>& stakes = gs._BetValues;
    int last_affordable = 0;
    for (std::size_t i = 0; i < stakes.size(); ++i) {
        // The loop runs to the end and keeps the last match. If no stake is covered the result
        // stays 0, the range becomes 0 to 0, and SliderBar then ignores presses on its track.
        if (stakes[i] <= gs._myDetail.chips) last_affordable = static_cast<int>(i);
    }
    engine::Slider& slider = bar.Value();
    slider.min = 0;
    slider.max = static_cast<float>(last_affordable);
    const auto first = std::find_if(stakes.begin(), stakes.end(), [&](int s) { return s >= gs._tableInfo.boot_amount; });
    // When no stake reaches the boot amount, the slider keeps its present value as the start.
    const float start = first != stakes.end() ? static_cast<float>(first - stakes.begin()) : slider.value;
    slider.SetValue(start);
    bar.Redraw();
    // Written here too, so the label is right even if setting the value brought no change and no
    // on_change call.
    ShowStake(label, static_cast<int>(slider.value));
}

void PrivateUI::ShowStake(engine::Node& label, int index) {
    if (!GS::Inst) return;
    const std::vector<int>& stakes = GS::Inst->_BetValues;
    // An index outside the list, which includes any index while the list is empty, leaves the old
    // label text in place.
    if (index < 0 || index >= static_cast<int>(stakes.size())) return;
    lobby::SetText(&label, GS::FormatNumber(stakes[static_cast<std::size_t>(index)]));
}

void PrivateUI::OnSliderValueChange() {
    // The jokers slider writes the same betIndex, so the member holds the stake of whichever
    // slider changed or was chosen last. The lower bound keeps it usable as an index.
    betIndex = std::max(0, static_cast<int>(betSlider->Value().value));
    ShowStake(*betValueTxt, betIndex);
    betSlider->Redraw();
}

void PrivateUI::OnSliderValueChangeDuece() {
    betIndex = std::max(0, static_cast<int>(betSliderDuece->Value().value));
    ShowStake(*betValueTxtDuece, betIndex);
    betSliderDuece->Redraw();
}

lobby::SliderBar& PrivateUI::ShownSlider() { return tabIndex == 0 ? *betSlider : *betSliderDuece; }

// Any index but 0 counts as the jokers tab. Each slider keeps its own value, so betIndex has to be
// read again here: with classic at 3 and jokers at 1, choosing "tab1" changes betIndex from 3 to
// 1.
void PrivateUI::onTabBtnClick(int index) {
    tabIndex = index == 0 ? 0 : 1;
    betIndex = static_cast<int>((index != 0 ? betSliderDuece : betSlider)->Value().value);
    // The chosen tab's button is disabled and the other enabled, so exactly one can be pressed.
    classicPlay->GetButton()->interactable = index != 0;
    duecePlay->GetButton()->interactable = index == 0;
    classicPlayBGObj->SetActive(index == 0);
    duecePlayBGObj->SetActive(index != 0);
    classicPlayObj->SetActive(index == 0);
    duecePlayObj->SetActive(index != 0);
}

void PrivateUI::setHighDuece() {
    isSpadesDuceHigh = !isSpadesDuceHigh;
    HighDueceOnOff->SetActive(isSpadesDuceHigh);
    // With the flag set, the places show "k-2" then "c-2"; without it, "c-2" then "k-2". The
    // pictures' own order in cellSpritesList stays fixed.
    cellImageList[0]->GetImage()->picture = cellSpritesList[isSpadesDuceHigh ? 0 : 1];
    cellImageList[1]->GetImage()->picture = cellSpritesList[isSpadesDuceHigh ? 1 : 0];
}

// Takes a position in kRounds and stores the count found there: index 2 sets round to 4. A
// position outside the array changes nothing. The loop repaints all the buttons, so the earlier
// choice is released without being remembered.
void PrivateUI::onRoundClick(int index) {
    if (index < 0 || index >= static_cast<int>(kRounds.size())) return;
    round = kRounds[static_cast<std::size_t>(index)];
    for (std::size_t i = 0; i < roundIconsList.size(); ++i) {
        const bool chosen = static_cast<int>(i) == index;
        roundIconsList[i]->GetButton()->interactable = !chosen;
        roundIconsList[i]->GetImage()->tint = chosen ? kChosen : kPlain;
    }
}

void PrivateUI::OnPlayOptionsClick() {
    if (!GS::Inst) return;
    GS& gs = *GS::Inst;
    gs.CustomeEvents("CreatePrivateTable");
    gs.PlaySFX(0);
    // Must precede the request below, which derives "gameType" from this shared field.
    gs._tableInfo._varient = Varient::solo;
    if (PreLoader::Inst) PreLoader::Inst->EnablePreloader(10, "");
    const std::vector<int>& stakes = gs._BetValues;
    // Keeps the index inside the list: betIndex 7 with 5 stakes becomes 4. For an empty list the
    // size is cast before subtracting, giving -1, and max lifts that to 0, because std::clamp
    // needs an upper bound no lower than the lower one. The next use then sends 0 instead of
    // reading the list.
    const int index = std::clamp(betIndex, 0, std::max(0, static_cast<int>(stakes.size()) - 1));
    OrderedJSON data = OrderedJSON::object();
    data["bv"] = stakes.empty() ? 0 : stakes[static_cast<std::size_t>(index)];
    data["gameType"] = std::string(VarientName(gs._tableInfo._varient));
    data["totalRound"] = round;
    // The tab decides this field alone. The deuce order is sent on either tab, as last set.
    data["joker_deuces"] = tabIndex != 0;
    data["spades_deuce"] = isSpadesDuceHigh;
    gs.SocketHandler_OnSocketEmit("createPrivateTable", std::move(data));
    AlertClose();
}

JSONObject PrivateUI::AutomationState() const {
    // Without a GS, or with an index outside the stakes, "stake" is reported as 0. "stakeLabel" is
    // read separately from the shown tab's label, so the two can be compared.
    const bool has_stakes = GS::Inst && betIndex >= 0 && betIndex < static_cast<int>(GS::Inst->_BetValues.size());
    return JSONObject{{"face", Face()},
                      {"tab", tabIndex},
                      {"stakeIndex", betIndex},
                      {"stake", has_stakes ? GS::Inst->_BetValues[static_cast<std::size_t>(betIndex)] : 0},
                      {"stakeLabel", lobby::GetText(tabIndex == 0 ? betValueTxt : betValueTxtDuece)},
                      {"sliderMax", static_cast<int>((tabIndex == 0 ? betSlider : betSliderDuece)->GetSlider()->max)},
                      {"round", round},
                      {"spadesDeuceHigh", isSpadesDuceHigh},
                      {"deuceCards", JSONObject::array({cellImageList[0]->GetImage()->picture, cellImageList[1]->GetImage()->picture})},
                      {"code", joinCodeField->GetTextField()->text},
                      {"animating", animating_}};
}

}  // namespace client
