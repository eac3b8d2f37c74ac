/*
 * Shows one popup for each incoming buddy request or table invitation and sends the player's
 * answer. AddBuddyRequestArrive picks the parent screen; attaching the cell places and builds it,
 * then Init reads the fields for its kind and adds the buttons. The button names carry the kind of
 * answer, and onBuddyOptionClick chooses the message to send by that name alone, then hides the
 * popup. The popups share g_open, whose size decides where the next one appears. A popup leaves
 * that list as soon as it starts to hide.
 */
#include "client/social/BuddyReqCell.h"

#include <algorithm>
#include <cctype>

#include "client/core/GS.h"
#include "client/core/UIRegistry.h"
#include "client/lobby/DashboardUI.h"
#include "client/lobby/LobbyPicture.h"
#include "client/lobby/LobbyWidgets.h"
#include "client/table/PlayUI.h"
#include "engine/core/Ease.h"
#include "engine/core/Timer.h"
#include "engine/core/Tween.h"

namespace client {
namespace {

using engine::Color;

constexpr const char* kGold = "<color=#FCCA52>";
constexpr const char* kEnd = "</color>";
// The same gold as in kGold: this one colours the drawn labels, the tag marks them in msgTxt.
const Color kLabelColor = Color::FromRgba8(0xFC, 0xCA, 0x52);
constexpr engine::Vec2 kPanelSize{620.0f, 250.0f};

std::vector<BuddyReqCell*> g_open;   // popups on screen, oldest first (all on the loop's thread)

std::string Upper(std::string text) {
    // The lambda takes unsigned char because std::toupper is undefined for negative values, which
    // a plain char can hold in non-ASCII text.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

engine::Node& Line(engine::Node& parent, const std::string& name, float y) {
    engine::Node& line = parent.AddChild(name);
    line.position = {0, y, 0};
    return line;
}

// A gold label and its value on one line, meeting at the line's middle.
void LabelledLine(engine::Node& parent, const std::string& name, float y, const std::string& label, const std::string& value) {
    // The label's box covers x from -220 to 0 and is right-aligned; the value's box covers 5 to
    // 225 and is left-aligned, which leaves a gap of 5.
    engine::Node& line = Line(parent, name, y);
    auto& l = lobby::MakeText(line, "label", label, {-110, 0}, {220, 34}, 24, engine::TextAlign::Right);
    l.GetText()->color = kLabelColor;
    lobby::MakeText(line, "value", value, {115, 0}, {220, 34}, 24, engine::TextAlign::Left);
}

}  // namespace

// The table also serves as fallback when the state is the dashboard but no DashboardUI exists.
// Init may run straight after AddChild because attaching has already built the panel.
BuddyReqCell* BuddyReqCell::AddBuddyRequestArrive(const JSONObject& data, int kind) {
    GS* gs = GS::Inst;
    engine::Node* parent = nullptr;
    if (gs && gs->currentState == UIState::Dashboard && DashboardUI::Inst) parent = &DashboardUI::Inst->GetNode();
    else if (PlayUI::Inst) parent = &PlayUI::Inst->GetNode();
    if (!parent) return nullptr;
    auto& cell = parent->AddChild<BuddyReqCell>("BuddyReqCell" + std::to_string(kind));
    cell.Init(data, kind);
    return &cell;
}

// Returns a copy, so a caller can hide popups while walking it even though HideRequest changes
// g_open.
std::vector<BuddyReqCell*> BuddyReqCell::Open() { return g_open; }

BuddyReqCell::BuddyReqCell() { size = {kPanelSize.x, kPanelSize.y}; }

// Covers a popup destroyed without HideRequest, for example along with its parent; after
// HideRequest there is nothing left to erase.
BuddyReqCell::~BuddyReqCell() { std::erase(g_open, this); }

void BuddyReqCell::OnAttached() {
    // Two places, one above the other; further popups stack on them a little to the right.
    const std::size_t count = g_open.size();
    // Examples: with 0 popups open the place is (0, 160), with 1 it is (0, -110), with 2 it is
    // (40, 160). The shift stops at 160, reached with 8 open.
    position = {static_cast<float>(std::min<std::size_t>(count / 2, 4)) * 40.0f, count % 2 == 0 ? 160.0f : -110.0f, 0};
    g_open.push_back(this);
    Build();
    if (UIRegistry::Inst) {
        // Every popup registers under the same name; isOpen turns false as soon as hiding begins.
        subs_ += UIRegistry::Inst->Add(UIEntry{.name = "BuddyReqCell",
                                               .kind = UIKind::Popup,
                                               .isOpen = [this] { return !hiding_; },
                                               .click = [this](const std::string& b) { onBuddyOptionClick(b); },
                                               .state = [this] { return AutomationState(); }});
    }
}

void BuddyReqCell::Build() {
    popup = &AddChild("popup");
    popup->size = kPanelSize;
    popup->AddImage().picture = "panel";
    profileImg = &popup->AddChild<lobby::PictureWidget>("profileImg", engine::Vec2{110, 110}, lobby::kDefaultAvatar);
    profileImg->position = {-kPanelSize.x / 2 + 80, 30, 0};
    lines_ = &popup->AddChild("msgTxt");
    lines_->position = {60, 45, 0};
}

// Called once per popup, after Build: it adds texts and buttons and does not remove earlier ones.
// A kind other than 0, 1 or 2 gets neither message nor buttons.
void BuddyReqCell::Init(const JSONObject& data, int kind) {
    prefabIndex = kind;
    if (GS::Inst) GS::Inst->PlaySFX(5);
    // Stays true until the opening tween completes; until then onBuddyOptionClick ignores every
    // click.
    anim_ = true;
    popup->scale = {0, 0, 0};
    engine::Tween::Scale(popup->Handle(), 1.0f, kAnimSeconds).SetEase(engine::Ease::OutBack).OnComplete([this] { anim_ = false; });
    lobby::ShowReference(*static_cast<lobby::PictureWidget*>(profileImg), GS::checkSTRINGParseAndGetValue(data, "pp", ""), false);

    std::string accept, decline;
    if (kind == 0) {
        s = GS::checkSTRINGParseAndGetValue(data, "s", "");
        _id = GS::checkSTRINGParseAndGetValue(data, "_id", "");
        userName = GS::checkSTRINGParseAndGetValue(data, "userName", "");
        msgTxt = userName + " send you buddy request!";
        auto& line = lobby::MakeText(*lines_, "line0", msgTxt, {0, 0}, {440, 110}, 26);
        line.GetText()->wrap = engine::TextWrap::Words;
        accept = "acceptbuddyreq";
        decline = "declinebuddyreq";
    } else if (kind == 1 || kind == 2) {
        std::string first;
        if (kind == 1) {
            // -1 and an empty tableId mean the server named none; the answer then leaves those
            // fields out.
            oppSeat = GS::checkINTParseAndGetValue(data, "oppSeat", -1);
            tableId = GS::checkSTRINGParseAndGetValue(data, "tableId", "");
            inviteUser = GS::checkSTRINGParseAndGetValue(data, "inviteUser", "");
            senderUser = GS::checkSTRINGParseAndGetValue(data, "senderUser", "");
            first = "You have been invited to play by " + senderUser + " \n";
            accept = "acceptinvitereq0";
        } else {
            // For this kind the name comes from "inviteUser" but is stored in senderUser, the
            // field that the accept message and AutomationState read.
            senderUser = GS::checkSTRINGParseAndGetValue(data, "inviteUser", "");
            first = "ARE YOU WANT TO JOIN GAME!\n";
            accept = "acceptinvitereq1";
        }
        decline = "declineinvitereq";
        gameType = GS::checkSTRINGParseAndGetValue(data, "gameType", "");
        bootAmount = GS::checkLONGParseAndGetValue(data, "bootAmount", 0);
        // Only the shown text changes; gameType keeps the received value. "Normal" becomes
        // "CLASSIC", "mirror" becomes "MIRROR".
        shownType = Upper(Lower(gameType) == "normal" ? std::string("CLASSIC") : gameType);
        const std::string wager = GS::FormatNumber(bootAmount);
        msgTxt = first + kGold + "Game type: " + kEnd + shownType + "\n" + kGold + "Wager Amount: " + kEnd + wager;
        // The trailing line break and space belong to msgTxt only. The drawn headline drops them,
        // since the details have lines of their own below it.
        std::string head = first;
        while (!head.empty() && (head.back() == '\n' || head.back() == ' ')) head.pop_back();
        auto& line = lobby::MakeText(*lines_, "line0", head, {0, 17}, {440, 64}, 22);
        line.GetText()->wrap = engine::TextWrap::Words;
        LabelledLine(*lines_, "line1", -40, "Game type:", shownType);
        LabelledLine(*lines_, "line2", -75, "Wager Amount:", wager);
    }
    // accept is empty only for an unknown kind.
    if (!accept.empty()) {
        // The name is both the node's name and the answer, so it must match a string tested in
        // onBuddyOptionClick.
        lobby::MakeButton(*popup, accept, "Accept", {-95, -kPanelSize.y / 2 + 45}, {170, 56}, Color::FromRgba8(28, 140, 80),
                          [this, accept] { onBuddyOptionClick(accept); });
        lobby::MakeButton(*popup, decline, "Decline", {120, -kPanelSize.y / 2 + 45}, {170, 56}, Color::FromRgba8(180, 40, 40),
                          [this, decline] { onBuddyOptionClick(decline); });
    }
}

// Any name that gets past the guard ends in HideRequest. "declineinvitereq" has no branch, so
// declining an invitation closes the popup without sending anything.
void BuddyReqCell::onBuddyOptionClick(const std::string& name) {
    if (anim_ || hiding_ || !GS::Inst) return;
    GS& gs = *GS::Inst;
    gs.PlaySFX(0);
    if (name == "acceptbuddyreq" || name == "declinebuddyreq") {
        gs.SocketHandler_OnSocketEmit("handelBuddyReq",
                                      OrderedJSON{{"accepted", name == "acceptbuddyreq" ? 1 : 0}, {"s", s}, {"_id", _id}});
    } else if (name == "acceptinvitereq0") {
        OrderedJSON data;
        data["userName"] = senderUser;
        // Optional fields are added only when the invitation had them, so the server never
        // receives -1 as a seat.
        if (oppSeat != -1) data["oppSeat"] = oppSeat;
        if (!tableId.empty()) data["tableId"] = tableId;
        gs.SocketHandler_OnSocketEmit("acceptWatchingModeReq", std::move(data));
    } else if (name == "acceptinvitereq1") {
        // The table id is read from the current table at the moment of the click, not from the
        // request's data.
        gs.SocketHandler_OnSocketEmit("acceptWatchingModeReq", OrderedJSON{{"userName", senderUser}, {"tbid", gs._tableInfo._id}});
    }
    HideRequest();
}

void BuddyReqCell::HideRequest() {
    if (hiding_) return;
    // Set first, so that a second call cannot play the sound or start the tween again.
    hiding_ = true;
    anim_ = true;
    // Removed before the shrink ends, so a popup arriving meanwhile is placed as if this one were
    // gone.
    std::erase(g_open, this);
    if (GS::Inst) GS::Inst->PlaySFX(6);
    // The node is destroyed only when the tween completes, since the tween works on its panel.
    engine::Tween::Scale(popup->Handle(), 0.0f, kAnimSeconds).SetEase(engine::Ease::InBack).OnComplete([this] { Destroy(); });
}

JSONObject BuddyReqCell::AutomationState() const {
    // The sender is held in userName for kind 0 and in senderUser otherwise. "fromId" is filled
    // only for kind 0 and "table" only for kind 1.
    return {{"kind", prefabIndex}, {"from", prefabIndex == 0 ? userName : senderUser}, {"fromId", _id}, {"table", tableId},
            {"text", msgTxt},      {"gameType", shownType}, {"animating", anim_}};
}

}  // namespace client
