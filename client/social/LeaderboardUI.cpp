/*
 * Shows one of two boards as a scrolling list and asks the server for the other when its tab is
 * pressed. Open attaches the screen, OnAttached builds it and starts the opening animation, and
 * Init then fills it, once per answer. A tab press itself leaves the board as it is: currentType,
 * the tab marks and the rows change when Init runs. A row's layout is fixed at construction by the
 * board type, so Init replaces the rows instead of refilling them. Closing clears Inst at once and
 * destroys the node after the animation.
 */
#include "client/social/LeaderboardUI.h"

#include <spdlog/spdlog.h>

#include "client/ads/AdsManager.h"
#include "client/core/GS.h"
#include "client/core/PreLoader.h"
#include "client/core/UIRegistry.h"
#include "client/lobby/LobbyWidgets.h"
#include "client/profile/IMGLoader.h"
#include "client/profile/TextFit.h"
#include "engine/core/Timer.h"
#include "engine/core/Tween.h"

namespace client {
namespace {

constexpr float kRowWidth = 860.0f;
constexpr float kRowHeight = 84.0f;
constexpr float kRowGap = 8.0f;

// LeaderboardCell::Init repeats these two colours as hex text in wonMarkup and playedMarkup, so
// change both places together.
const engine::Color kWonColour = engine::Color::FromRgba8(0xE6, 0xA2, 0x2F);
const engine::Color kPlayedColour = engine::Color::FromRgba8(0xFF, 0x58, 0x58);
const engine::Color kBadgeColours[3] = {engine::Color::FromRgba8(0xE6, 0xB4, 0x22), engine::Color::FromRgba8(0xC0, 0xC0, 0xC8),
                                        engine::Color::FromRgba8(0xCD, 0x7F, 0x32)};

// A figure as a plain decimal number: 12, not 12.0.
std::string Figure(const JSONObject& status, const char* key) {
    if (!status.contains(key)) return "0";
    const JSONObject& v = status[key];
    if (v.is_number_integer() || v.is_number_unsigned()) return std::to_string(v.get<long long>());
    // The fraction is dropped, so 12.9 gives "12"; values that are not numbers go through the GS
    // parser below with 0 as the default.
    if (v.is_number_float()) return std::to_string(static_cast<long long>(v.get<double>()));
    return std::to_string(GS::checkLONGParseAndGetValue(status, key, 0));
}

}  // namespace

// ---- LeaderboardCell --------------------------------------------------------------------------------------

void LeaderboardCell::OnAttached() {
    // The row is 840 wide, so left is -420, and the columns up to the name are placed from it. The
    // badge and the rank text share one spot; Init shows one of them and hides the other.
    size = {kRowWidth - 20, kRowHeight};
    AddImage().picture = "wager-row";
    const float left = -size.x / 2;
    rankImg = &AddChild("rankImg");
    rankImg->position = {left + 56, 0, 0};
    rankImg->size = {58, 58};
    rankImg->AddImage().picture = "button-round";
    lobby::MakeText(*rankImg, "number", "", {0, 0}, {58, 58}, 30).GetText()->bold = true;
    rankTxt = &lobby::MakeText(*this, "rankTxt", "", {left + 62, 0}, {110, 40}, 22);
    profileImg = &AddChild<IMGLoader>("profileImg", engine::Vec2{64, 64});
    profileImg->position = {left + 160, 0, 0};
    usernameTxt = &lobby::MakeText(*this, "usernameTxt", "", {left + 362, 0}, {300, 44}, 26, engine::TextAlign::Left);
    usernameTxt->GetText()->wrap = engine::TextWrap::None;
    // One of the two column sets is created; the pointers of the other stay null, and Init and
    // AutomationState test them to tell the layouts apart.
    if (!winners_) {
        coins = &AddChild("coins");
        coins->position = {160, 0, 0};
        coins->size = {40, 40};
        coins->AddImage().picture = "coin";
        userchipTxt = &lobby::MakeText(*this, "userchipTxt", "", {290, 0}, {200, 44}, 26, engine::TextAlign::Left);
        userchipTxt->GetText()->color = engine::Color::FromRgba8(255, 214, 90);
    } else {
        lobby::MakeText(*this, "wonLabel", "Won", {150, 16}, {120, 26}, 18);
        wonGameTxt = &lobby::MakeText(*this, "wonGameTxt", "-", {150, -14}, {120, 34}, 26);
        wonGameTxt->GetText()->color = kWonColour;
        lobby::MakeText(*this, "playedLabel", "Played", {300, 16}, {120, 26}, 18);
        lossGameTxt = &lobby::MakeText(*this, "lossGameTxt", "-", {300, -14}, {120, 34}, 26);
        lossGameTxt->GetText()->color = kPlayedColour;
    }
}

// Must run after the row is attached, since it writes to the nodes made in OnAttached. The range
// test also guards the index into kBadgeColours.
void LeaderboardCell::Init(int rankNumber, const JSONObject& entry) {
    rank = rankNumber;
    if (rank >= 1 && rank <= 3) {
        rankImg->SetActive(true);
        engine::Node* number = rankImg->FindChild("number");
        lobby::SetText(number, std::to_string(rank));
        number->GetText()->color = kBadgeColours[rank - 1];
        rankTxt->SetActive(false);
        if (coins) coins->GetImage()->picture = rank == 1 ? "chip-stack" : "coin";
    } else {
        rankImg->SetActive(false);
        rankTxt->SetActive(true);
        lobby::SetText(rankTxt, "Rank " + std::to_string(rank));
    }
    const std::string name = GS::checkSTRINGParseAndGetValue(entry, "userName", "");
    lobby::SetText(usernameTxt, name);
    // The name does not wrap, so its font size is worked out from the label's width, 300, and the
    // base size 26.
    usernameTxt->GetText()->size = FitFontSize(name, usernameTxt->size.x, 26);
    pp = GS::checkSTRINGParseAndGetValue(entry, "pp", "");
    id = GS::checkSTRINGParseAndGetValue(entry, "_id", "");
    profileImg->LoadIMG(pp, false);
    if (userchipTxt) lobby::SetText(userchipTxt, GS::FormatNumber(GS::checkLONGParseAndGetValue(entry, "chips", 0)));
    // An entry without this object keeps the "-" set in OnAttached, whereas an object that lacks a
    // figure shows "0". lossGameTxt is created together with wonGameTxt, so one null test covers
    // both.
    if (entry.is_object() && entry.contains("classicStatus") && entry["classicStatus"].is_object() && wonGameTxt) {
        const JSONObject& status = entry["classicStatus"];
        const std::string won = Figure(status, "gameWon"), played = Figure(status, "gamePlayed");
        wonMarkup = "<color=#E6A22F>" + won + "</color>";
        playedMarkup = "<color=#FF5858>" + played + "</color>";
        lobby::SetText(wonGameTxt, won);
        lobby::SetText(lossGameTxt, played);
    }
}

// ---- LeaderboardUI ----------------------------------------------------------------------------------------

LeaderboardUI* LeaderboardUI::Inst = nullptr;

// The returned screen is built and already animating, but it has no rows until Init is called.
LeaderboardUI& LeaderboardUI::Open(engine::Node& parent) { return parent.AddChild<LeaderboardUI>("LeaderboardUI"); }

LeaderboardUI::LeaderboardUI() { size = {engine::kReferenceWidth, engine::kReferenceHeight}; }

LeaderboardUI::~LeaderboardUI() {
    if (Inst == this) Inst = nullptr;
}

void LeaderboardUI::OnAttached() {
    Inst = this;
    _blurBG = &AddChild("_blurBG");
    _blurBG->size = size;
    lobby::MakeBlur(*_blurBG);
    engine::Node& panel = lobby::MakePanel(*_blurBG, "panel", {960, 640}, "Leaderboard", 280, {500, 56}, 38);
    lobby::MakeButton(panel, "close", "X", {432, 282}, {60, 60}, engine::Color::FromRgba8(180, 40, 40), [this] { OnUIBtnClick("close"); },
                      "icon-close");
    topearnest = &lobby::MakeButton(panel, "topearnest", "Top Earners", {-160, 205}, {300, 60},
                                    engine::Color::FromRgba8(28, 110, 170), [this] { OnUIBtnClick(kEarners); });
    topwinner = &lobby::MakeButton(panel, "topwinner", "Top Winners", {160, 205}, {300, 60},
                                   engine::Color::FromRgba8(150, 40, 120), [this] { OnUIBtnClick(kWinners); });
    for (engine::Node* tab : {topearnest, topwinner}) {
        engine::Node& mark = tab->AddChild("selected");
        mark.size = tab->size;
        mark.AddImage().picture = "tab-selected";
    }
    scroller = &panel.AddChild("scroller");
    scroller->position = {0, -70, 0};
    scroller->size = {kRowWidth, 450};
    auto& list = scroller->AddScrollList();
    list.axis = engine::ScrollAxis::Vertical;
    leaderboardParent = list.content;
    leaderboardParent->size = {kRowWidth, 0};
    errorMsg = &lobby::MakeText(panel, "errorMsg", "Nobody is on this board yet. Play a game to be the first!", {0, -60},
                                {700, 80}, 28);
    errorMsg->SetActive(false);
    if (UIRegistry::Inst) {
        subs_ += UIRegistry::Inst->Add(UIEntry{.name = "LeaderboardUI",
                                               .kind = UIKind::Popup,
                                               .isOpen = [this] { return !closing_; },
                                               .click = [this](const std::string& b) { OnUIBtnClick(b); },
                                               .state = [this] { return AutomationState(); }});
    }
    OpenScreen(true);
}

void LeaderboardUI::OpenScreen(bool isEnable) {
    if (isEnable) {
        if (GS::Inst) GS::Inst->PlaySFX(5);
        _blurBG->scale = {0, 0, 0};
        _blurBG->alpha = 0.0f;
        engine::Tween::Scale(_blurBG->Handle(), 1.0f, 0.2);
        engine::Tween::Fade(_blurBG->Handle(), 1.0f, 0.4);
        return;
    }
    if (closing_) return;
    // Set before the timer starts, so a second close cannot bring another timer, ad and Destroy;
    // clicks are ignored from here on too.
    closing_ = true;
    if (Inst == this) Inst = nullptr;
    if (GS::Inst) GS::Inst->PlaySFX(6);
    engine::Tween::ScaleX(_blurBG->Handle(), 0.001f, 0.4);
    engine::Tween::Fade(_blurBG->Handle(), 0.0f, 0.2);
    // The delay matches the 0.4 s shrink, so the node outlives its own animation.
    engine::After(*this, 0.4, [this] {
        if (AdsManager::Inst) AdsManager::Inst->showInterstitialAdWithChance(AdPolicy::kScreenClosedChance);
        Destroy();
    });
}

// A type other than kEarners is laid out as the winners' board. The shown board's tab is marked
// and made unpressable, the other becomes pressable.
void LeaderboardUI::Init(const std::string& type, const JSONObject& data) {
    if (GS::Inst) GS::Inst->CustomeEvents("Leaderboard");
    currentType = type;
    const bool earners = type == kEarners;
    topearnest->GetButton()->interactable = !earners;
    topwinner->GetButton()->interactable = earners;
    topearnest->FindChild("selected")->SetActive(earners);
    topwinner->FindChild("selected")->SetActive(!earners);
    const bool empty = !data.is_array() || data.empty();
    errorMsg->SetActive(empty);
    // Rows() returns its own list of pointers, so destroying rows does not disturb the loop.
    for (LeaderboardCell* row : Rows()) row->Destroy();
    // Row centres go down from -50 in steps of 92: two rows sit at -50 and -142 and y ends at
    // -234, so the content is 234 high. An empty board gets 50.
    float y = -(kRowHeight / 2 + kRowGap);
    if (data.is_array()) {
        for (std::size_t i = 0; i < data.size(); ++i) {
            auto& row = leaderboardParent->AddChild<LeaderboardCell>("row" + std::to_string(i), !earners);
            row.position = {kRowWidth / 2, y, 0};
            row.SetActive(true);
            // The rank is the position in the answer, counted from 1.
            row.Init(static_cast<int>(i) + 1, data[i]);
            y -= kRowHeight + kRowGap;
        }
    }
    leaderboardParent->size = {kRowWidth, -y};
    // Done for each answer, so a new board does not keep the previous one's scroll position.
    scroller->GetScrollList()->SetScroll({0.0f, 1.0f});
    scroller->GetScrollList()->Refresh();
}

void LeaderboardUI::OnUIBtnClick(const std::string& name) {
    if (closing_) return;
    if (GS::Inst) GS::Inst->PlaySFX(0);
    // Registry clicks also come here, so the current tab is refused here as well as by its
    // disabled button; the click sound has played by then.
    if (name == currentType) return;
    if (name == kEarners || name == kWinners) {
        if (PreLoader::Inst) PreLoader::Inst->EnablePreloader(10, "");
        // The tab's click name doubles as the socket event that asks for its board.
        if (GS::Inst) GS::Inst->SocketHandler_OnSocketEmit(name, OrderedJSON::object());
    } else if (name == "close") {
        OpenScreen(false);
    }
}

std::vector<LeaderboardCell*> LeaderboardUI::Rows() const {
    std::vector<LeaderboardCell*> rows;
    for (std::size_t i = 0; i < leaderboardParent->ChildCount(); ++i) {
        auto* row = dynamic_cast<LeaderboardCell*>(&leaderboardParent->Child(i));
        // Destroyed rows can still be among the children; leaving them out keeps the previous
        // board's rows from being reported after a refill.
        if (row && !row->Destroying()) rows.push_back(row);
    }
    return rows;
}

JSONObject LeaderboardUI::AutomationState() const {
    JSONObject rows = JSONObject::array();
    for (const LeaderboardCell* row : Rows()) {
        // rankText is empty where a badge is shown; chips, or won and played, are added according
        // to the row's layout.
        JSONObject r{{"rank", row->rank},
                     {"_id", row->id},
                     {"rankText", row->rankTxt->Active() ? lobby::GetText(row->rankTxt) : ""},
                     {"badge", row->rankImg->Active()},
                     {"userName", lobby::GetText(row->usernameTxt)},
                     {"pp", row->pp}};
        if (row->userchipTxt) r["chips"] = lobby::GetText(row->userchipTxt);
        if (row->wonGameTxt) {
            r["won"] = row->wonMarkup;
            r["played"] = row->playedMarkup;
        }
        rows.push_back(std::move(r));
    }
    return JSONObject{{"open", !closing_}, {"tab", currentType}, {"empty", errorMsg->Active()}, {"rows", std::move(rows)}};
}

}  // namespace client
