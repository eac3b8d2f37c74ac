/*
 * Draws the buddies screen and turns server lists into rows whose buttons send requests back.
 * Choosing a tab stores it in currentStatus and sends that tab's list request; InitList later
 * builds rows from the answer, reading currentStatus to pick the filter and the empty notice. Each
 * BuddieCell reads the same field to choose its buttons, so it has to be set before rows are made.
 * A row action sends its own request and then chooses the current tab again, which asks for a
 * fresh list. Closing is one-way: once closing_ is set, clicks are ignored until the node destroys
 * itself.
 */
#include "client/social/BuddiesUI.h"

#include "client/core/GS.h"
#include "client/core/PreLoader.h"
#include "client/core/UIRegistry.h"
#include "client/lobby/LobbyPicture.h"
#include "client/lobby/LobbyWidgets.h"
#include "engine/core/Timer.h"
#include "engine/core/Tween.h"

namespace client {
namespace {

using engine::Color;

constexpr engine::Vec2 kPanelSize{1100.0f, 640.0f};
constexpr engine::Vec2 kListSize{1040.0f, 420.0f};
constexpr engine::Vec2 kRowSize{1010.0f, 84.0f};
constexpr float kRowGap = 6.0f;
// Same order as kTabs: the two arrays are read with one index, and onBuddieOptionCLick also picks
// the request by that index, so a reordering has to touch all three places.
constexpr const char* kTabLabels[4] = {"Online", "All Buddies", "Blocked", "Requests"};
constexpr double kLoadingSeconds = 10;
const Color kTabTint = Color::FromRgba8(45, 108, 192);

// The chosen tab is drawn as selected and takes no taps; the others are plain blue buttons.
void ShowTab(engine::Node& button, bool chosen) {
    button.GetImage()->picture = chosen ? "tab-selected" : "button";
    button.GetImage()->tint = chosen ? Color::White() : kTabTint;
    button.GetButton()->interactable = !chosen;
}

}  // namespace

// A missing field falls back to empty text or 0. isRequest is not read from the data; InitList
// sets it from the tab.
buddiesDetail buddiesDetail::FromJson(const JSONObject& data, int index) {
    buddiesDetail d;
    d.index = index;
    d._id = GS::checkSTRINGParseAndGetValue(data, "_id", "");
    d.userName = GS::checkSTRINGParseAndGetValue(data, "userName", "");
    d.chips = GS::checkLONGParseAndGetValue(data, "chips", 0);
    d.pp = GS::checkSTRINGParseAndGetValue(data, "pp", "");
    d.s = GS::checkSTRINGParseAndGetValue(data, "s", "");
    d.isOnline = GS::checkINTParseAndGetValue(data, "io", 0);
    // Only the value 1 counts as blocked.
    d.isBlock = GS::checkINTParseAndGetValue(data, "ib", 0) == 1;
    return d;
}

// ---- BuddieCell -------------------------------------------------------------------------------------------

BuddieCell::BuddieCell(BuddiesUI& screen) : screen_(screen) { size = kRowSize; }

// Builds every widget a row can need, with all five action buttons hidden; Init fills in the texts
// and shows the buttons that fit the tab.
void BuddieCell::OnAttached() {
    AddImage().picture = "wager-row";
    const float left = -kRowSize.x / 2;
    rankTxt = &lobby::MakeText(*this, "rankTxt", "", {left + 40, 0}, {60, 40}, 26);
    profileImg = &AddChild<lobby::PictureWidget>("profileImg", engine::Vec2{64, 64}, lobby::kDefaultAvatar);
    profileImg->position = {left + 115, 0, 0};
    usernameTxt = &lobby::MakeText(*this, "usernameTxt", "", {left + 310, 0}, {300, 40}, 26, engine::TextAlign::Left);
    chipsText = &lobby::MakeText(*this, "chipsText", "", {left + 560, 0}, {170, 40}, 24, engine::TextAlign::Left);
    chipsText->GetText()->color = Color::FromRgba8(0xFC, 0xCA, 0x52);
    // The name is captured by value and serves both as the node's name, which Buttons() reports,
    // and as the action passed to OnUIClick.
    auto button = [this](const std::string& name, const std::string& label, float x, Color tint) {
        engine::Node* node = &lobby::MakeButton(*this, name, label, {x, 0}, {140, 52}, tint, [this, name] { OnUIClick(name); });
        node->SetActive(false);
        return node;
    };
    // Five buttons share two slots. With right = 505 the centres are 265 and 420, so at 140 wide
    // they cover 195 to 335 and 350 to 490. Buttons in the same slot must belong to different
    // tabs, or they would overlap.
    const float right = kRowSize.x / 2;
    acceptObj = button("accept", "Accept", right - 240, Color::FromRgba8(28, 140, 80));
    declineObj = button("reject", "Reject", right - 85, Color::FromRgba8(180, 40, 40));
    removeObj = button("remove", "Remove", right - 240, Color::FromRgba8(224, 138, 30));
    blockObj = button("block", "Block", right - 85, Color::FromRgba8(180, 40, 40));
    unblockObj = button("unblock", "Unblock", right - 85, Color::FromRgba8(45, 108, 192));
}

// Meant for a freshly made row: it only switches buttons on and never off, so a second call under
// another tab would leave the earlier ones showing. InitList makes new rows for every answer.
void BuddieCell::Init(const buddiesDetail& detail) {
    buddieDetail = detail;
    lobby::SetText(rankTxt, std::to_string(detail.index));
    lobby::ShowReference(*static_cast<lobby::PictureWidget*>(profileImg), detail.pp, false);
    lobby::SetText(usernameTxt, detail.userName);
    lobby::SetText(chipsText, GS::FormatNumber(detail.chips));
    // The online tab matches no branch, so its rows carry no buttons.
    const std::string& tab = screen_.currentStatus;
    if (detail.isBlock && tab == "block") {
        unblockObj->SetActive(true);
    } else if (!detail.isBlock && tab == "request") {
        acceptObj->SetActive(true);
        declineObj->SetActive(true);
    } else if (tab == "allfriend") {
        removeObj->SetActive(true);
        blockObj->SetActive(true);
    }
}

// Tells what is shown from the nodes' active flags, so it follows what Init switched on; the names
// come out in the order of this list, not by position.
std::vector<std::string> BuddieCell::Buttons() const {
    std::vector<std::string> shown;
    for (const engine::Node* b : {acceptObj, declineObj, removeObj, blockObj, unblockObj}) {
        if (b->Active()) shown.push_back(b->Name());
    }
    return shown;
}

void BuddieCell::OnUIClick(const std::string& name) {
    if (!GS::Inst) return;
    GS& gs = *GS::Inst;
    // Taken before the action because accept and reject destroy this row through RemoveRow, while
    // the reload at the end still needs the screen.
    BuddiesUI& screen = screen_;
    if (name == "accept") {
        onOptionClick(1);
    } else if (name == "reject") {
        onOptionClick(0);
    } else if (name == "remove" || name == "block" || name == "unblock") {
        // Here name can only be one of three, so the last alternative stands for "unblock".
        const char* en = name == "remove" ? "removeBuddy" : name == "block" ? "blockUser" : "unBlockBuddy";
        gs.SocketHandler_OnSocketEmit(en, OrderedJSON{{"BuId", buddieDetail._id}});
    }
    // Choosing the current tab again requests its list, so the rows come to show the server's
    // state after the action.
    screen.onBuddieOptionCLick(screen.currentStatus);
}

// status is 1 to accept and 0 to decline, and is sent as "accepted". The row goes at once, without
// waiting for the server's answer.
void BuddieCell::onOptionClick(int status) {
    if (!GS::Inst) return;
    GS::Inst->PlaySFX(0);
    GS::Inst->SocketHandler_OnSocketEmit("handelBuddyReq",
                                         OrderedJSON{{"accepted", status}, {"s", buddieDetail.s}, {"_id", buddieDetail._id}});
    screen_.RemoveRow(*this);
}

// ---- BuddiesUI --------------------------------------------------------------------------------------------

BuddiesUI* BuddiesUI::Inst = nullptr;

// AddChild has to come first: OnAttached builds the panel that OpenScreen animates and the list
// that InitList fills. currentStatus still has its default, so the first fill is for the online
// tab.
BuddiesUI& BuddiesUI::OpenBuddiesUI(engine::Node& parent, const JSONObject& data) {
    auto& screen = parent.AddChild<BuddiesUI>("BuddiesUI");
    screen.OpenScreen(true);
    if (GS::Inst) GS::Inst->CustomeEvents("Buddies");
    screen.InitList(data);
    return screen;
}

BuddiesUI::BuddiesUI() { size = {engine::kReferenceWidth, engine::kReferenceHeight}; }

BuddiesUI::~BuddiesUI() {
    // A closing screen gives up Inst early, so by now Inst may already point to a newer screen,
    // which must keep it.
    if (Inst == this) Inst = nullptr;
}

void BuddiesUI::OnAttached() {
    Inst = this;
    Build();
    if (UIRegistry::Inst) {
        // The callbacks capture this, so the registration is kept in subs_, a member of the
        // screen. Its click takes tab names and "close"; row actions do not go through it.
        subs_ += UIRegistry::Inst->Add(UIEntry{.name = "BuddiesUI",
                                               .kind = UIKind::Popup,
                                               .isOpen = [this] { return !closing_; },
                                               .click = [this](const std::string& b) { onBuddieOptionCLick(b); },
                                               .state = [this] { return AutomationState(); }});
    }
}

void BuddiesUI::Build() {
    lobby::MakeBlur(*this);
    _blurBG = &lobby::MakePanel(*this, "_blurBG", kPanelSize, "Buddies", kPanelSize.y / 2 - 40, {400, 50}, 34);
    lobby::MakeButton(*_blurBG, "close", "", {kPanelSize.x / 2 - 45, kPanelSize.y / 2 - 45}, {54, 54}, Color::White(),
                      [this] { onBuddieOptionCLick("close"); }, "close");
    for (std::size_t i = 0; i < optionsBtn.size(); ++i) {
        // A copy for the lambda, which outlives the loop. The tab centres fall at x = -390, -130,
        // 130 and 390; with a width of 240 that leaves gaps of 20.
        const std::string tab = kTabs[i];
        optionsBtn[i] = &lobby::MakeButton(*_blurBG, "tab-" + tab, kTabLabels[i],
                                           {-390.0f + 260.0f * static_cast<float>(i), kPanelSize.y / 2 - 115}, {240, 58},
                                           kTabTint, [this, tab] { onBuddieOptionCLick(tab); });
    }
    scrollDataObj = &_blurBG->AddChild("scrollDataObj");
    scrollDataObj->position = {0, -50, 0};
    scrollDataObj->size = kListSize;
    scrollDataObj->AddImage().tint = Color{0, 0, 0, 0.25f};
    scrollDataObj->AddScrollList().axis = engine::ScrollAxis::Vertical;
    buddieParent = scrollDataObj->GetScrollList()->content;
    noDataObj = &_blurBG->AddChild("noDataObj");
    noDataObj->position = {0, -50, 0};
    msgText = &lobby::MakeText(*noDataObj, "msgText", "", {0, 0}, {600, 50}, 30);
}

// true animates the panel in, false closes the screen for good. Without GS neither happens.
void BuddiesUI::OpenScreen(bool isEnable) {
    if (!GS::Inst) return;
    if (isEnable) {
        GS::Inst->PlaySFX(5);
        _blurBG->scale = {0.001f, 0.001f, 1};
        _blurBG->alpha = 0.0f;
        engine::Tween::Scale(_blurBG->Handle(), 1.0f, 0.2);
        engine::Tween::Fade(_blurBG->Handle(), 1.0f, 0.4);
        return;
    }
    if (closing_) return;
    // Set before the animation so that a second close cannot schedule a second Destroy, and so
    // that clicks during the 0.4 s are dropped.
    closing_ = true;
    // Released now and not in the destructor, so that the shrinking screen is no longer found
    // through Inst and a new one can take its place.
    if (Inst == this) Inst = nullptr;
    GS::Inst->PlaySFX(6);
    engine::Tween::ScaleX(_blurBG->Handle(), 0.001f, 0.4);
    engine::Tween::Fade(_blurBG->Handle(), 0.0f, 0.2);
    // The delay equals the longer of the two tweens: the fade ends at 0.2 s, the narrowing at 0.4
    // s.
    engine::After(*this, 0.4, [this] { Destroy(); });
}

// The click sound comes before the name is looked up, so an unknown name is heard but changes
// nothing.
void BuddiesUI::onBuddieOptionCLick(const std::string& name) {
    if (closing_ || !GS::Inst) return;
    GS& gs = *GS::Inst;
    gs.PlaySFX(0);
    int tab = -1;
    for (int i = 0; i < 4; ++i) {
        if (name == kTabs[i]) tab = i;
    }
    if (name == "close") return OpenScreen(false);
    if (tab < 0) return;
    // Stored before the request goes out, since InitList interprets the answer by this field.
    currentStatus = name;
    for (int i = 0; i < 4; ++i) ShowTab(*optionsBtn[static_cast<std::size_t>(i)], i == tab);
    if (PreLoader::Inst) PreLoader::Inst->EnablePreloader(kLoadingSeconds, "");
    // Tabs 0 and 1 ask for the same list; InitList drops the offline buddies for tab 0.
    const char* en = tab <= 1 ? "buddyList" : tab == 2 ? "blockUserList" : "buddyNotification";
    gs.SocketHandler_OnSocketEmit(en);
}

// Rebuilds the list from nothing. Data that is not an array gives no rows and leaves the tab's
// notice showing.
void BuddiesUI::InitList(const JSONObject& data) {
    // Rows() returns a separate vector, so destroying rows does not disturb this loop.
    for (BuddieCell* row : Rows()) row->Destroy();
    scrollDataObj->SetActive(true);
    // The notice starts visible and the first row added hides it, so it stays when all items are
    // filtered out.
    noDataObj->SetActive(true);
    for (int i = 0; i < 4; ++i) ShowTab(*optionsBtn[static_cast<std::size_t>(i)], currentStatus == kTabs[i]);
    std::string notice;
    if (currentStatus == "online") notice = "No Online Buddies";
    else if (currentStatus == "allfriend") notice = "No Buddies";
    else if (currentStatus == "block") notice = "No Block Buddies";
    else if (currentStatus == "request") notice = "No Requests";
    lobby::SetText(msgText, notice);
    if (!notice.empty() && data.is_array()) {
        int i = 0;
        for (const JSONObject& item : data) {
            // Counted before the filters, so numbers keep the place in the received array: if the
            // first of two buddies is offline, the online tab shows a single row numbered 2.
            ++i;
            if (!item.is_object()) continue;
            buddiesDetail detail = buddiesDetail::FromJson(item, i);
            if (currentStatus == "online" && detail.isOnline != 1) continue;
            // Forced because the row shows "Unblock" only when isBlock is set, and an item of this
            // list may come without "ib".
            if (currentStatus == "block") detail.isBlock = true;
            if (currentStatus == "request") detail.isRequest = true;
            // The row has to be attached before Init, which writes to the widgets made in
            // OnAttached.
            auto& row = buddieParent->AddChild<BuddieCell>("row", *this);
            row.Init(detail);
            noDataObj->SetActive(false);
        }
    }
    LayOutRows();
}

void BuddiesUI::RemoveRow(BuddieCell& row) {
    row.Destroy();
    LayOutRows();
}

std::vector<BuddieCell*> BuddiesUI::Rows() const {
    std::vector<BuddieCell*> rows;
    for (std::size_t i = 0; i < buddieParent->ChildCount(); ++i) {
        auto* row = dynamic_cast<BuddieCell*>(&buddieParent->Child(i));
        // A destroyed row can still be among the children for a while; skipping it lets LayOutRows
        // close the gap right after RemoveRow.
        if (row && !row->Destroying()) rows.push_back(row);
    }
    return rows;
}

// Stacks the rows downwards at a pitch of 84 + 6 = 90. The first centre is at y = -48, the second
// at -138. The content height becomes 6 + 90 per row, so five rows need 456 and exceed the list's
// 420.
void BuddiesUI::LayOutRows() {
    float top = kRowGap;
    for (BuddieCell* row : Rows()) {
        row->position = {kListSize.x / 2, -(top + kRowSize.y / 2), 0};
        top += kRowSize.y + kRowGap;
    }
    buddieParent->size = {kListSize.x, top};
    // Called last, once the content has its new size.
    scrollDataObj->GetScrollList()->Refresh();
}

JSONObject BuddiesUI::AutomationState() const {
    JSONObject rows = JSONObject::array();
    for (const BuddieCell* row : Rows()) {
        JSONObject buttons = JSONObject::array();
        for (const std::string& b : row->Buttons()) buttons.push_back(b);
        rows.push_back({{"index", row->buddieDetail.index}, {"name", row->buddieDetail.userName},
                        {"id", row->buddieDetail._id}, {"online", row->buddieDetail.isOnline == 1},
                        {"blocked", row->buddieDetail.isBlock}, {"chips", lobby::GetText(row->chipsText)},
                        {"buttons", std::move(buttons)}});
    }
    // The notice is reported as empty while hidden, because msgText keeps its text even when rows
    // are shown.
    return {{"open", !closing_}, {"tab", currentStatus}, {"notice", noDataObj->Active() ? lobby::GetText(msgText) : ""},
            {"rows", std::move(rows)}};
}

}  // namespace client
