/*
 * Builds a table popup from a list of buddies and turns the chosen rows into one socket message.
 * OpenInviteFriends attaches the panel, which makes OnAttached create the nodes and register the
 * popup; InitUI then adds the rows and starts the slide. Button taps and registry clicks both
 * arrive at onUIClick. Rows carry their own selection flag, which the submit branch reads back
 * from inviteList. CloseUI gives up Inst at once, but the node lives on until its fade ends, and
 * closing_ guards that interval.
 */
#include "client/social/InviteUI.h"

#include "client/core/GS.h"
#include "client/core/UIRegistry.h"
#include "client/lobby/LobbyPicture.h"
#include "client/lobby/LobbyWidgets.h"
#include "client/table/PlayUI.h"
#include "engine/core/Ease.h"
#include "engine/core/Timer.h"
#include "engine/core/Tween.h"

namespace client {
namespace {

using engine::Color;

constexpr engine::Vec2 kPanelSize{520.0f, 640.0f};
constexpr engine::Vec2 kListSize{480.0f, 400.0f};
constexpr engine::Vec2 kRowSize{460.0f, 76.0f};
constexpr float kRowGap = 6.0f;
// Positions count from the screen's centre: open leaves a 10 unit margin between the panel and the
// left edge, closed puts the panel's right edge 20 units outside it.
constexpr engine::Vec2 kOpenPos{-engine::kReferenceWidth / 2 + kPanelSize.x / 2 + 10, 0};
constexpr engine::Vec2 kClosedPos{-engine::kReferenceWidth / 2 - kPanelSize.x / 2 - 20, 0};

}  // namespace

// ---- InviteCell -------------------------------------------------------------------------------------------

InviteCell::InviteCell() { size = kRowSize; }

// Builds the row's nodes, which Init uses without null checks, so a cell must be attached before
// Init. The picture, dot and check box ignore the pointer so that a tap on them reaches the row's
// own button.
void InviteCell::OnAttached() {
    auto& image = AddImage();
    image.picture = "wager-row";
    AddButton().on_click = [this] { onSelectClick(); };
    profileImg = &AddChild<lobby::PictureWidget>("profileImg", engine::Vec2{60, 60}, lobby::kDefaultAvatar);
    profileImg->position = {-kRowSize.x / 2 + 42, 0, 0};
    profileImg->receives_pointer = false;
    statusFlag = &AddChild("statusFlag");
    statusFlag->size = {16, 16};
    // In a 460 wide row the picture's centre is at x = -188 and the dot's at -164, 22 lower, which
    // puts the dot on the picture's lower right corner.
    statusFlag->position = {-kRowSize.x / 2 + 66, -22, 0};
    statusFlag->AddImage().raycast_target = false;
    usernameTxt = &lobby::MakeText(*this, "usernameTxt", "", {40, 0}, {290, 40}, 24, engine::TextAlign::Left);
    // The check box: an empty frame, gold while the row is chosen.
    engine::Node& box = AddChild("box");
    box.size = {34, 34};
    box.position = {kRowSize.x / 2 - 40, 0, 0};
    box.AddImage().tint = Color::FromRgba8(10, 14, 26);
    box.GetImage()->raycast_target = false;
    selectObj = &box.AddChild("selectObj");
    selectObj->size = {24, 24};
    selectObj->AddImage().tint = Color::FromRgba8(0xFC, 0xCA, 0x52);
    selectObj->GetImage()->raycast_target = false;
    selectObj->SetActive(false);
}

// Missing fields fall back to empty text and offline; an "io" of 1 counts as online, other values
// do not.
void InviteCell::Init(const JSONObject& data) {
    _id = GS::checkSTRINGParseAndGetValue(data, "_id", "");
    userName = GS::checkSTRINGParseAndGetValue(data, "userName", "");
    pp = GS::checkSTRINGParseAndGetValue(data, "pp", "");
    isOnline = GS::checkINTParseAndGetValue(data, "io", 0) == 1;
    statusFlag->GetImage()->tint = isOnline ? Color{0, 1, 0, 1} : Color{1, 0, 0, 1};
    lobby::ShowReference(*static_cast<lobby::PictureWidget*>(profileImg), pp, false);
    lobby::SetText(usernameTxt, userName);
}

void InviteCell::onSelectClick() {
    if (GS::Inst) GS::Inst->PlaySFX(0);
    isSelected = !isSelected;
    selectObj->SetActive(isSelected);
}

// ---- InviteUI ---------------------------------------------------------------------------------------------

InviteUI* InviteUI::Inst = nullptr;

// Returns null when a panel is already open. AddChild runs OnAttached, so Inst is set and the
// nodes exist before InitUI is called.
InviteUI* InviteUI::OpenInviteFriends(PlayUI& play, const JSONObject& data) {
    if (Inst) return nullptr;
    auto& panel = play.GetNode().AddChild<InviteUI>("InviteUI");
    panel.InitUI(data);
    return &panel;
}

InviteUI::InviteUI() { size = {engine::kReferenceWidth, engine::kReferenceHeight}; }

InviteUI::~InviteUI() {
    // A closing panel has already given up Inst and a newer one may hold it, so it is cleared only
    // while it still points here.
    if (Inst == this) Inst = nullptr;
}

void InviteUI::OnAttached() {
    Inst = this;
    Build();
    if (UIRegistry::Inst) {
        subs_ += UIRegistry::Inst->Add(UIEntry{.name = "InviteUI",
                                               .kind = UIKind::Popup,
                                               .isOpen = [this] { return !closing_; },
                                               .click = [this](const std::string& b) { onUIClick(b); },
                                               .state = [this] { return AutomationState(); }});
    }
}

void InviteUI::Build() {
    _UI = &lobby::MakeBlur(*this);
    // An empty node that marks the open position; InitUI reads its world position as the slide's
    // target, while panelRect itself starts at the closed one.
    panelRectRef = &_UI->AddChild("panelRectRef");
    panelRectRef->position = {kOpenPos.x, kOpenPos.y, 0};
    panelRect = &lobby::MakePanel(*_UI, "panelRect", kPanelSize, "Invite Buddies", kPanelSize.y / 2 - 40, {320, 44}, 30);
    panelRect->position = {kClosedPos.x, kClosedPos.y, 0};
    lobby::MakeButton(*panelRect, "close", "", {kPanelSize.x / 2 - 40, kPanelSize.y / 2 - 40}, {48, 48}, Color::White(),
                      [this] { onUIClick("close"); }, "close");

    inviteFriendField = &panelRect->AddChild("inviteFriendField");
    inviteFriendField->position = {-65, kPanelSize.y / 2 - 105, 0};
    inviteFriendField->size = {330, 52};
    inviteFriendField->AddImage().picture = "wager-row";
    auto& field = inviteFriendField->AddTextField();
    field.placeholder = "Search a buddy";
    auto& style = inviteFriendField->AddText();
    style.size = 22;
    style.align = engine::TextAlign::Left;
    style.wrap = engine::TextWrap::None;
    field.max_length = 32;
    lobby::MakeButton(*panelRect, "search", "Search", {kPanelSize.x / 2 - 80, kPanelSize.y / 2 - 105}, {120, 52},
                      Color::FromRgba8(45, 108, 192), [this] { onUIClick("search"); });

    engine::Node& list = panelRect->AddChild("list");
    list.position = {0, -25, 0};
    list.size = kListSize;
    list.AddImage().tint = Color{0, 0, 0, 0.25f};
    list.AddScrollList().axis = engine::ScrollAxis::Vertical;
    _cellParent = list.GetScrollList()->content;
    noBuddyObj = &lobby::MakeText(*panelRect, "noBuddyObj", "No buddies yet. Add players as buddies from their profile.",
                                  {0, -25}, {440, 90}, 24);
    noBuddyObj->SetActive(false);
    lobby::MakeButton(*panelRect, "submit", "Invite", {0, -kPanelSize.y / 2 + 50}, {220, 60}, Color::FromRgba8(28, 140, 80),
                      [this] { onUIClick("submit"); });
}

void InviteUI::InitUI(const JSONObject& data) {
    if (GS::Inst) GS::Inst->PlaySFX(5);
    scale = engine::Vec3::One();
    // MoveWorld takes world positions, so both ends are read here, before the slide moves
    // panelRect; the flag keeps a later call from recording a moved panel as the start.
    if (!isOriginal) {
        originalPos = panelRect->WorldPosition();
        refPos = panelRectRef->WorldPosition();
        isOriginal = true;
    }
    if (data.is_array()) {
        for (const JSONObject& row : data) {
            // Entries that are not objects are skipped. Names count the rows added, so an object,
            // a number and an object give row0 and row1.
            if (!row.is_object()) continue;
            auto& cell = _cellParent->AddChild<InviteCell>("row" + std::to_string(inviteList.size()));
            cell.Init(row);
            inviteList.push_back(&cell);
        }
    }
    // The notice depends on the answer alone: an empty array shows it, while a non-array answer or
    // a search without matches does not.
    noBuddyObj->SetActive(data.is_array() && data.empty());
    LayOutRows();
    _UI->alpha = 0.0f;
    engine::Tween::Fade(_UI->Handle(), 1.0f, kAnimSeconds).SetEase(engine::Ease::OutExpo);
    engine::Tween::MoveWorld(panelRect->Handle(), refPos, kAnimSeconds);
}

// Stacks the active rows from the top and skips hidden ones, so search results close up. Two rows
// get centres at -44 and -126 and top ends at 170, which becomes the content height; the list is
// refreshed once that size is set.
void InviteUI::LayOutRows() {
    float top = kRowGap;
    for (InviteCell* cell : inviteList) {
        if (!cell->Active()) continue;
        cell->position = {kListSize.x / 2, -(top + kRowSize.y / 2), 0};
        top += kRowSize.y + kRowGap;
    }
    auto* list = _cellParent->Parent()->GetScrollList();
    _cellParent->size = {kListSize.x, top};
    list->Refresh();
}

void InviteUI::onUIClick(const std::string& name) {
    if (closing_ || !GS::Inst) return;
    GS& gs = *GS::Inst;
    gs.PlaySFX(0);
    if (name == "search") {
        const std::string text = inviteFriendField->GetTextField()->text;
        for (InviteCell* cell : inviteList) cell->SetActive(text.empty() || cell->userName.find(text) != std::string::npos);
        LayOutRows();
    } else if (name == "submit") {
        // Created as an array, so a submit with nothing selected sends an empty list.
        OrderedJSON names = OrderedJSON::array();
        for (const InviteCell* cell : inviteList) {
            if (cell->isSelected) names.push_back(cell->userName);
        }
        OrderedJSON data;
        data["gameType"] = std::string(VarientName(gs._tableInfo._varient));
        data["bootAmount"] = static_cast<float>(gs._tableInfo.boot_amount);
        data["senderUser"] = gs._myDetail.username;
        data["inviteUser"] = std::move(names);
        // Seat and table id go along only when the local player is seated; a watcher's message
        // lacks both keys.
        if (PlayUI::Inst && PlayUI::Inst->IsLocalPlayerSeated()) {
            data["oppSeat"] = gs._myDetail.si;
            data["tableId"] = gs._tableInfo._id;
        }
        gs.SocketHandler_OnSocketEmit("inviteWatchingModeUser", std::move(data));
        CloseUI();
    } else if (name == "close") {
        CloseUI();
    }
}

void InviteUI::CloseUI() {
    if (closing_ || scale.x != 1.0f) return;
    closing_ = true;
    // Released before the animation, so a new answer can open a fresh panel while this one slides
    // out.
    if (Inst == this) Inst = nullptr;
    if (GS::Inst) GS::Inst->PlaySFX(6);
    engine::Tween::MoveWorld(panelRect->Handle(), originalPos, kAnimSeconds);
    // Both tweens last kAnimSeconds, so the node is destroyed as the slide ends.
    engine::Tween::Fade(_UI->Handle(), 0.0f, kAnimSeconds).SetEase(engine::Ease::OutExpo).OnComplete([this] { Destroy(); });
}

JSONObject InviteUI::AutomationState() const {
    JSONObject rows = JSONObject::array();
    for (const InviteCell* cell : inviteList) {
        rows.push_back({{"name", cell->userName}, {"online", cell->isOnline}, {"chosen", cell->isSelected}, {"shown", cell->Active()}});
    }
    return {{"open", !closing_}, {"notice", noBuddyObj->Active()}, {"search", inviteFriendField->GetTextField()->text},
            {"rows", std::move(rows)}};
}

}  // namespace client
