/*
 * Lists the stakes on offer and sends a join request for the row that is tapped. Attaching builds
 * the nodes, then selects the first tab, which fills the list from GS::tableList, and the first
 * round button. Button and automation names meet in OnClick, which ignores them during animations
 * and passes row names to the cell. The cell reads the chosen rules from the open WagerUI through
 * Inst, sends its own stake and rounds, and then closes the list.
 */
#include "client/lobby/WagerUI.h"

#include <spdlog/spdlog.h>

#include "client/core/GS.h"
#include "client/core/PreLoader.h"
#include "client/core/UIRegistry.h"
#include "client/lobby/ButtonIndex.h"
#include "client/lobby/LobbyWidgets.h"
#include "engine/core/Timer.h"
#include "engine/core/Tween.h"

namespace client {
namespace {

constexpr float kRowHeight = 96.0f;
constexpr float kRowGap = 8.0f;
constexpr float kListWidth = 720.0f;
constexpr float kListHeight = 360.0f;

// One limit serves tabs, rounds and rows, so a successful parse does not mean that the index fits
// the caller's list.
bool ParseIndex(const std::string& name, const std::string& prefix, int& index) {
    return lobby::ParseButtonIndex(name, prefix, 100000, index);
}

}  // namespace

// ---- WagerCell --------------------------------------------------------------------------------------------

void WagerCell::OnAttached() {
    size = {kListWidth - 20.0f, kRowHeight};
    AddImage().picture = "wager-row";
    AddButton().on_click = [this] { onWagerClick(); };
    engine::Node& coin = AddChild("coinImg");
    coin.position = {-300, 0, 0};
    coin.size = {56, 56};
    coin.AddImage().picture = "chip";
    nameText = &lobby::MakeText(*this, "nameText", "-", {-60, 0}, {320, 60}, 30, engine::TextAlign::Left);
    coinTxt = &lobby::MakeText(*this, "coinTxt", "0", {220, 0}, {220, 60}, 30, engine::TextAlign::Right);
    coinTxt->GetText()->color = engine::Color::FromRgba8(255, 214, 90);
}

// The two labels are created in OnAttached, so a cell must be attached before it is filled.
// Missing fields fall back to 0 and "-".
void WagerCell::Init(const JSONObject& data) {
    wagerAmount = GS::checkLONGParseAndGetValue(data, "bv", 0);
    totalRound = GS::checkLONGParseAndGetValue(data, "round", 0);
    lobby::SetText(coinTxt, GS::FormatNumber(wagerAmount));
    lobby::SetText(nameText, GS::checkSTRINGParseAndGetValue(data, "name", "-"));
}

void WagerCell::onWagerClick() {
    if (!GS::Inst) return;
    if (WagerUI::Inst && (WagerUI::Inst->isAnim)) return;
    GS& gs = *GS::Inst;
    // Stored first, because "gameType" below is read back from it.
    gs._tableInfo._varient = Varient::solo;
    gs.PlaySFX(0);
    if (PreLoader::Inst) PreLoader::Inst->EnablePreloader(10, "");
    // The second tab turns on both rule flags sent below, the first tab neither. Without an open
    // list the classic rules apply.
    const bool jokers = WagerUI::Inst ? !WagerUI::Inst->isClassic : false;
    OrderedJSON data = OrderedJSON::object();
    // Single precision holds whole stakes exactly up to 16,777,216; above that, neighbouring
    // values can share one number.
    data["bv"] = static_cast<float>(wagerAmount);
    data["gameType"] = std::string(VarientName(gs._tableInfo._varient));
    data["joker_deuces"] = jokers;
    data["spades_deuce"] = jokers;
    data["totalRound"] = static_cast<float>(totalRound);
    gs.SocketHandler_OnSocketEmit("selectTableAndJoin", std::move(data));
    // Closing comes last because CloseUI clears Inst, from which the rules above are read.
    if (WagerUI::Inst) WagerUI::Inst->CloseUI();
}

// ---- WagerUI ----------------------------------------------------------------------------------------------

WagerUI* WagerUI::Inst = nullptr;

WagerUI& WagerUI::Open(engine::Node& parent) { return parent.AddChild<WagerUI>("WagerUI"); }

WagerUI::WagerUI() { size = {engine::kReferenceWidth, engine::kReferenceHeight}; }

WagerUI::~WagerUI() {
    // A newer list may have taken over Inst while this one was shrinking, so only its own entry is
    // cleared.
    if (Inst == this) Inst = nullptr;
}

void WagerUI::Build() {
    _blurBG = &lobby::MakeBlur(*this);
    helpOBJ = &lobby::MakePanel(*this, "helpOBJ", {820, 600}, "Choose a Table", 260, {600, 56}, 38);
    lobby::MakeButton(*helpOBJ, "close", "X", {380, 270}, {56, 56}, engine::Color::FromRgba8(180, 40, 40),
                      [this] { OnClick("close"); }, "icon-close");

    // The node name is also the click name, so a pointer click and an automation click take the
    // same path through OnClick.
    classicPlay = &lobby::MakeButton(*helpOBJ, "tab0", "Classic", {-170, 195}, {300, 60}, engine::Color::FromRgba8(28, 110, 170),
                                     [this] { OnClick("tab0"); });
    classicPlayBGObj = &classicPlay->AddChild("classicPlayBGObj");
    classicPlayBGObj->size = classicPlay->size;
    classicPlayBGObj->AddImage().picture = "tab-selected";
    duecePlay = &lobby::MakeButton(*helpOBJ, "tab1", "Jokers & Deuces", {170, 195}, {300, 60},
                                   engine::Color::FromRgba8(150, 40, 120), [this] { OnClick("tab1"); });
    duecePlayBGObj = &duecePlay->AddChild("duecePlayBGObj");
    duecePlayBGObj->size = duecePlay->size;
    duecePlayBGObj->AddImage().picture = "tab-selected";

    // The buttons are centred at x = -225, -75, 75 and 225. Each label comes from kRounds, so
    // index 1 reads "3 R".
    for (int i = 0; i < 4; ++i) {
        const std::string name = "round" + std::to_string(i);
        roundIconsList[static_cast<std::size_t>(i)] =
            &lobby::MakeButton(*helpOBJ, name, std::to_string(kRounds[static_cast<std::size_t>(i)]) + " R",
                               {-225.0f + 150.0f * static_cast<float>(i), 125.0f}, {120, 52},
                               engine::Color::FromRgba8(60, 60, 80), [this, name] { OnClick(name); });
        engine::Node& mark = roundIconsList[static_cast<std::size_t>(i)]->AddChild("selected");
        mark.size = roundIconsList[static_cast<std::size_t>(i)]->size;
        mark.AddImage().picture = "tab-selected";
        // The mark covers the whole button, so it must let pointer input through to it.
        mark.receives_pointer = false;
    }

    scroller = &helpOBJ->AddChild("scroller");
    scroller->position = {0, -95, 0};
    scroller->size = {kListWidth, kListHeight};
    auto& list = scroller->AddScrollList();
    list.axis = engine::ScrollAxis::Vertical;
    contentParent = list.content;
    contentParent->size = {kListWidth, 0};
    // Shown while rows lie below the list's lower edge: the list scrolls.
    moreBelow_ = &lobby::MakeText(*helpOBJ, "moreBelow", "\u25BC", {0, -95.0f - kListHeight / 2.0f - 14.0f}, {60, 26}, 22);
    moreBelow_->GetText()->color = engine::Color::FromRgba8(255, 214, 90);
    moreBelow_->SetActive(false);
}

void WagerUI::UpdateScrollHint() {
    const auto* list = scroller->GetScrollList();
    // The spare unit absorbs rounding. Two rows give a content height of 264 and fit; three give
    // 368 and overflow.
    const bool overflows = contentParent->size.y > kListHeight + 1.0f;
    // Scroll y runs from 1 at the top to 0 at the bottom; the small margin hides the mark once the
    // end is practically reached.
    const bool shown = overflows && list->scroll.y > 0.01f;
    // This runs every frame, so the node is touched only when its state changes.
    if (moreBelow_->Active() != shown) moreBelow_->SetActive(shown);
}

void WagerUI::OnAttached() {
    Inst = this;
    Build();
    if (UIRegistry::Inst) {
        registry_sub_ = UIRegistry::Inst->Add(UIEntry{.name = "WagerUI",
                                                      .kind = UIKind::Popup,
                                                      .isOpen = [this] { return !closing_; },
                                                      .click = [this](const std::string& b) { OnClick(b); },
                                                      .state = [this] { return AutomationState(); }});
    }
    // Build must have run, since both calls use its nodes. Calling them directly avoids the click
    // sound and the animation guard of OnClick.
    onTabBtnClick(0);
    onRoundClick(0);
    if (GS::Inst) GS::Inst->PlaySFX(5);
    isAnim = true;
    helpOBJ->scale = {0, 0, 0};
    _blurBG->alpha = 0.0f;
    engine::Tween::Scale(helpOBJ->Handle(), 1.0f, kOpenSeconds).SetEase(engine::Ease::OutBack);
    // The flag falls with the 0.2 s fade, not with the 0.4 s scaling, so clicks are accepted
    // during the second half of the growth.
    engine::Tween::Fade(_blurBG->Handle(), 1.0f, kFadeInSeconds).OnComplete([this] { isAnim = false; });
    // The list stays at its top while the panel grows.
    engine::EveryFrame(*this, [this] {
        if (isAnim) scroller->GetScrollList()->SetScroll({0.0f, 1.0f});
        UpdateScrollHint();
    });
}

void WagerUI::onTabBtnClick(int index) {
    // Index 0 means classic and any other value the second tab. The selected tab's button is
    // disabled, so it cannot be pressed again.
    isClassic = index == 0;
    classicPlay->GetButton()->interactable = index != 0;
    duecePlay->GetButton()->interactable = index == 0;
    classicPlayBGObj->SetActive(index == 0);
    duecePlayBGObj->SetActive(index != 0);
    // Both tabs show the same tableList. Switching rebuilds the rows but changes only the rules
    // sent with a join.
    if (GS::Inst) Init(GS::Inst->tableList);
}

void WagerUI::onRoundClick(int index) {
    // An index out of range leaves the current choice and its mark as they are.
    if (index < 0 || index >= static_cast<int>(kRounds.size())) return;
    round = kRounds[static_cast<std::size_t>(index)];
    for (std::size_t i = 0; i < roundIconsList.size(); ++i) {
        roundIconsList[i]->GetButton()->interactable = static_cast<int>(i) != index;
        roundIconsList[i]->FindChild("selected")->SetActive(static_cast<int>(i) == index);
    }
}

void WagerUI::Init(const std::vector<JSONObject>& betList) {
    contentParent->DestroyChildren();
    // Centres start at -(48 + 8) = -56 and step by 104. For two entries they are -56 and -160, y
    // ends at -264 and the content is 264 high; an empty list leaves 56.
    float y = -(kRowHeight / 2.0f + kRowGap);
    int index = 0;
    for (const JSONObject& entry : betList) {
        WagerCell& row = contentParent->AddChild<WagerCell>("row" + std::to_string(index++));
        row.position = {kListWidth / 2.0f, y, 0};
        row.SetActive(true);
        row.Init(entry);
        y -= kRowHeight + kRowGap;
    }
    contentParent->size = {kListWidth, -y};
    // The list is refreshed only after the content has its new height.
    scroller->GetScrollList()->Refresh();
}

void WagerUI::onCloseBtnClick() {
    if (GS::Inst) GS::Inst->PlaySFX(0);
    CloseUI();
}

void WagerUI::CloseUI() {
    // Makes a second call harmless, so the sound, the tweens and the destruction timer start once.
    if (closing_) return;
    closing_ = true;
    // Cleared at once rather than on destruction, so that a new list can be opened while this one
    // shrinks.
    if (Inst == this) Inst = nullptr;
    if (GS::Inst) GS::Inst->PlaySFX(6);
    isAnim = true;
    engine::Tween::Scale(helpOBJ->Handle(), 0.0f, kOpenSeconds).SetEase(engine::Ease::InBack);
    engine::Tween::Fade(_blurBG->Handle(), 0.0f, kOpenSeconds);
    // Destruction waits for the tweens, which run for the same time.
    engine::After(*this, kOpenSeconds, [this] { Destroy(); });
}

void WagerUI::OnClick(const std::string& name) {
    // Blocks every named click during the opening fade and after closing has begun.
    if (isAnim || closing_) return;
    int index = 0;
    if (name == "close") {
        onCloseBtnClick();
    } else if (ParseIndex(name, "tab", index)) {
        if (GS::Inst) GS::Inst->PlaySFX(0);
        onTabBtnClick(index);
    } else if (ParseIndex(name, "round", index)) {
        if (GS::Inst) GS::Inst->PlaySFX(0);
        onRoundClick(index);
    } else if (ParseIndex(name, "row", index)) {
        auto rows = Rows();
        // An index past the last row is ignored. The cell plays the click sound itself, so none is
        // played here.
        if (index < static_cast<int>(rows.size())) rows[static_cast<std::size_t>(index)]->onWagerClick();
    }
}

std::vector<WagerCell*> WagerUI::Rows() const {
    std::vector<WagerCell*> rows;
    for (std::size_t i = 0; i < contentParent->ChildCount(); ++i) {
        auto* cell = dynamic_cast<WagerCell*>(&contentParent->Child(i));
        // Rows marked for destruction are left out, so after a tab switch index 0 means the first
        // new row even if old ones are still children.
        if (cell && !cell->Destroying()) rows.push_back(cell);
    }
    return rows;
}

JSONObject WagerUI::AutomationState() const {
    JSONObject rows = JSONObject::array();
    // "stake" is the label text as displayed, while "bv" is the number behind it.
    for (const WagerCell* row : Rows())
        rows.push_back({{"name", lobby::GetText(row->nameText)}, {"stake", lobby::GetText(row->coinTxt)},
                        {"bv", row->wagerAmount}, {"round", row->totalRound}});
    return JSONObject{{"isClassic", isClassic}, {"round", round}, {"rows", std::move(rows)}};
}

}  // namespace client
