/*
 * Turns chat messages into two views: rows in a sliding panel and short-lived bubbles beside the
 * senders' seats. RefreshScroll parses a message, drops known ids, stores it, spawns a bubble and
 * lays the list out again. SetRowCount turns the message heights into row offsets, and Refill uses
 * those offsets to fill a small pool of reused cells with the rows in view. Those cells read their
 * message back through ChatUI::Inst, so details_ and offsets_ must agree in length whenever Refill
 * runs. Sending only emits to the server; the local list changes when a message comes in through
 * RefreshScroll.
 */
#include "client/social/ChatUI.h"

#include "client/social/TextFit.h"

#include <algorithm>

#include "client/ads/AdsManager.h"
#include "client/core/GS.h"
#include "client/core/PreLoader.h"
#include "client/core/UIRegistry.h"
#include "client/lobby/LobbyWidgets.h"
#include "client/table/PlayUI.h"
#include "client/table/SPlayer.h"
#include "engine/core/Ease.h"
#include "engine/core/Loop.h"
#include "engine/core/Timer.h"
#include "engine/core/Tween.h"

namespace client {
namespace {

using engine::Color;
using engine::Vec2;

constexpr float kPanelWidth = 600.0f;
constexpr float kPanelHeight = 680.0f;
constexpr Vec2 kListSize{560.0f, 470.0f};
constexpr float kRowGap = 8.0f;
constexpr float kNameHeight = 18.0f;
// Panel centres: open at the right edge of the canvas, closed just beyond it.
constexpr Vec2 kOpenPos{engine::kReferenceWidth / 2 - kPanelWidth / 2 - 10, 0};
constexpr Vec2 kClosedPos{engine::kReferenceWidth / 2 + kPanelWidth / 2 + 20, 0};
// Where a bubble stands from its seat's centre, by the seat's screen position: above the name labels
// beside the seats, and left of the top seat (clear of the table code).
constexpr Vec2 kBubbleOffset[4] = {{270.0f, 95.0f}, {150.0f, 105.0f}, {-190.0f, -30.0f}, {-150.0f, 105.0f}};
constexpr float kRowFont = 17.0f;
constexpr float kBubbleFont = 13.0f;
// 540 - 64 = 476 units. The row's picture is 500 wide, which leaves 12 units of margin on each
// side of the text.
constexpr float kRowTextWidth = ChatCell::kRowWidth - 64.0f;
constexpr float kBubbleTextWidth = ChatCell::kBubbleWidth - 16.0f;
constexpr float kBubblePad = 16.0f;   // above and below a bubble's text
const Color kOtherTint = Color::FromRgba8(35, 48, 78);
const Color kOwnTint = Color::FromRgba8(32, 96, 62);
const Color kNameColor = Color::FromRgba8(252, 202, 82);
const Color kBubbleText = Color::FromRgba8(30, 30, 40);

// Layouts start hidden and are shown once a message has been written into them. The picture is no
// raycast target, so it takes no pointer hits itself.
engine::Node& MakeLayout(engine::Node& parent, const std::string& name, const std::string& picture, Color tint) {
    engine::Node& node = parent.AddChild(name);
    auto& image = node.AddImage();
    image.picture = picture;
    image.tint = tint;
    image.raycast_target = false;
    node.SetActive(false);
    return node;
}

engine::Node& MakeLabel(engine::Node& parent, const std::string& name, float font, engine::TextAlign align, Color color) {
    engine::Node& node = parent.AddChild(name);
    auto& text = node.AddText();
    text.size = font;
    text.align = align;
    text.color = color;
    text.vertical_align = engine::TextVerticalAlign::Top;
    return node;
}

}  // namespace

// ---- ChatCellDetail -------------------------------------------------------------------------------------

ChatCellDetail ChatCellDetail::FromJson(const JSONObject& m, social::TimePoint now) {
    // Absent fields fall back to the last argument. A message without an id keeps an empty _id,
    // which RefreshScroll exempts from its duplicate check.
    ChatCellDetail d;
    d._id = GS::checkSTRINGParseAndGetValue(m, "_id", "");
    d.userId = GS::checkSTRINGParseAndGetValue(m, "userId", "");
    d.msg = GS::checkSTRINGParseAndGetValue(m, "msg", "hello");
    d.userName = GS::checkSTRINGParseAndGetValue(m, "userName", "you");
    d.time = social::ReadServerStamp(GS::checkSTRINGParseAndGetValue(m, "time", ""), now);
    return d;
}

// ---- ChatCell -------------------------------------------------------------------------------------------

ChatCell::ChatCell(Use use) : use_(use) {}

// The estimate uses the same font and width as the drawn row, plus 18 for the name line and 4 of
// spacing. SetRowCount and ScrollCellIndex both call this, so the offsets match the heights of the
// cells placed on them.
float ChatCell::RowHeight(const std::string& msg) {
    return std::max(social::ChatHeight(msg), social::EstimatedTextHeight(msg, kRowFont, kRowTextWidth) + kNameHeight + 4.0f);
}

float ChatCell::BubbleFont(const std::string& msg) {
    // The largest size whose text fits the rule's height; the bubble grows only past the smallest.
    const float rule = social::ChatHeight(msg);
    // Sizes are tried from large to small and the first that fits wins. If the rule gives 45, the
    // text may take 29 units, because 16 go to padding; a text estimated at 32 for size 13 and 28
    // for size 12 gets size 12.
    for (const float font : {kBubbleFont, 12.0f, 11.0f, 10.0f}) {
        if (social::EstimatedTextHeight(msg, font, kBubbleTextWidth) + kBubblePad <= rule) return font;
    }
    return 9.0f;
}

// For a font of 10 or more the text already fits, so the rule's height is the result. Only at size
// 9 can the estimate exceed the rule and make the bubble taller.
float ChatCell::BubbleHeight(const std::string& msg) {
    return std::max(social::ChatHeight(msg),
                    social::EstimatedTextHeight(msg, BubbleFont(msg), kBubbleTextWidth) + kBubblePad);
}

// Both layouts are built up front, so a reused cell switches sides by toggling visibility. A
// bubble gets no name label: its cellNameTxt stays null, and ScrollCellIndex, which dereferences
// it, must be called on row cells only.
void ChatCell::OnAttached() {
    const bool row = use_ == Use::Row;
    size = {row ? kRowWidth : kBubbleWidth, 45.0f};
    for (int i = 0; i < 2; ++i) {
        CHATOBJ& layout = cellArr[static_cast<std::size_t>(i)];
        if (row) {
            layout.obj = &MakeLayout(*this, "layout" + std::to_string(i), "wager-row", i == 0 ? kOtherTint : kOwnTint);
            const auto align = i == 0 ? engine::TextAlign::Left : engine::TextAlign::Right;
            layout.cellNameTxt = &MakeLabel(*layout.obj, "cellNameTxt", 14.0f, align, kNameColor);
            layout.cellTxt = &MakeLabel(*layout.obj, "cellTxt", kRowFont, align, Color::White());
        } else {
            layout.obj = &MakeLayout(*this, "layout" + std::to_string(i), "chat-bubble", Color::White());
            layout.cellTxt = &MakeLabel(*layout.obj, "cellTxt", kBubbleFont, engine::TextAlign::Center, kBubbleText);
            layout.cellTxt->GetText()->vertical_align = engine::TextVerticalAlign::Middle;
        }
    }
}

// ScrollCellIndex and showCloudChat show at most one layout, so the first active one is the
// answer.
int ChatCell::ActiveLayout() const {
    for (int i = 0; i < 2; ++i) {
        if (cellArr[static_cast<std::size_t>(i)].obj->Active()) return i;
    }
    return -1;
}

void ChatCell::ScrollCellIndex(int index) {
    // Both sides are hidden before the checks, so a reused cell with no valid message goes blank
    // instead of keeping its previous text.
    for (CHATOBJ& layout : cellArr) layout.obj->SetActive(false);
    rowIndex = index;
    ChatUI* chat = ChatUI::Inst;
    if (!chat || index < 0 || index >= chat->Count() || !GS::Inst) return;
    const ChatCellDetail& m = chat->Detail(index);
    // Ownership is decided by player id and not by name; it selects the side, the tint and the
    // "You" label.
    const bool own = m.userId == GS::Inst->_myDetail._id;
    CHATOBJ& layout = cellArr[own ? 1 : 0];
    lobby::SetText(layout.cellTxt, m.msg);
    lobby::SetText(layout.cellNameTxt, social::LocalDateTime(m.time) + "  " + (own ? std::string("You") : m.userName));
    preferredHeight = RowHeight(m.msg);
    size.y = preferredHeight;
    layout.obj->size = {kRowWidth - 40.0f, preferredHeight};
    // The picture is 40 narrower than the cell, so a shift of 20 puts it flush with one edge: from
    // -270 to 230 for others, from -230 to 270 for the local player.
    layout.obj->position = {own ? 20.0f : -20.0f, 0, 0};
    const float inner = kRowTextWidth;
    layout.cellNameTxt->size = {inner, kNameHeight};
    layout.cellNameTxt->position = {0, preferredHeight / 2 - 4 - kNameHeight / 2, 0};
    // The name takes 18 units, with 4 left free above it and 4 below the text. In a row 60 high
    // the name is centred at 17, and the text is 34 high and centred at -9, ending 4 above the
    // bottom edge.
    const float text_height = preferredHeight - kNameHeight - 8;
    layout.cellTxt->size = {inner, text_height};
    layout.cellTxt->position = {0, preferredHeight / 2 - 4 - kNameHeight - text_height / 2, 0};
    layout.obj->SetActive(true);
}

// Needs the layouts from OnAttached, so the cell must be attached first. The position, font and
// height are fixed here once; a bubble does not follow its seat afterwards.
void ChatCell::showCloudChat(const ChatCellDetail& message, PlayUI& play) {
    seatId = message.userId;
    const double lifetime = social::BubbleSeconds(message.msg);
    const float height = BubbleHeight(message.msg);
    const float font = BubbleFont(message.msg);
    size = {kBubbleWidth, height};
    // Both layouts get the same size and font, since the side is chosen further down, once the
    // seat is known.
    for (CHATOBJ& layout : cellArr) {
        layout.obj->size = size;
        layout.cellTxt->size = {kBubbleTextWidth, height - kBubblePad / 2};
        layout.cellTxt->GetText()->size = font;
    }
    // Without a matching seat both layouts stay hidden and seatPosition stays -1, but the timer
    // below still runs and removes the cell.
    SPlayer* seat = nullptr;
    for (SPlayer* s : play.playersData) {
        if (s && s->_player._id == message.userId) seat = s;
    }
    if (seat) {
        seatPosition = seat->posSeatIndex;
        const Vec2 at = seat->WorldPosition();
        // The clamp keeps the table lookup in bounds for a position outside 0 to 3.
        const Vec2 offset = kBubbleOffset[std::clamp(seatPosition, 0, 3)];
        // A taller bubble grows away from its seat's name: upwards, or downwards for the top seat.
        const float grow = (height - 45.0f) / 2 * (seatPosition == 2 ? -1.0f : 1.0f);
        // The position is the bubble's centre, so moving it by half of the height beyond 45 holds
        // one edge still. At height 85 the centre moves 20 units: up with the bottom edge fixed,
        // or down with the top edge fixed for position 2.
        SetWorldPosition({at.x + offset.x, at.y + offset.y + grow});
        CHATOBJ& layout = cellArr[seatPosition <= 1 ? 0 : 1];
        lobby::SetText(layout.cellTxt, message.msg);
        layout.obj->SetActive(true);
    }
    // This is for reporting in BubbleState; the timer below does the actual removal. Both use the
    // real clock, so they agree.
    if (GetLoop()) expiresAt = GetLoop()->RealTime() + lifetime;
    engine::After(*this, lifetime, [this] { Destroy(); }, engine::TimeBase::Real);
}

// ---- ChatUI ---------------------------------------------------------------------------------------------

ChatUI* ChatUI::Inst = nullptr;

ChatUI::ChatUI(PlayUI& play) : play_(play) {
    size = {engine::kReferenceWidth, engine::kReferenceHeight};
    // The clock is a replaceable member; RefreshScroll passes its value on as the fallback time of
    // a message.
    now = [] { return std::chrono::system_clock::now(); };
}

ChatUI::~ChatUI() {
    // Inst is cleared only if it still points here, so destroying an older panel does not
    // unregister a newer one.
    if (Inst == this) Inst = nullptr;
}

void ChatUI::OnAttached() {
    Inst = this;
    // The bubbles' layer sits just under this panel, so that an open panel covers them.
    bubbles_ = &Parent()->AddChild("chatBubbles");
    bubbles_->SetSiblingIndex(SiblingIndex());
    Build();
    // Scale doubles as the open flag: IsOpen() tests for exactly 1, so the panel starts closed.
    scale = {0, 0, 0};
    if (UIRegistry::Inst) {
        subs_ += UIRegistry::Inst->Add(UIEntry{.name = "ChatUI",
                                               .kind = UIKind::Popup,
                                               .isOpen = [this] { return IsOpen(); },
                                               .click = [this](const std::string& b) { OnUIBtnClick(b); },
                                               .state = [this] { return AutomationState(); }});
    }
}

void ChatUI::Build() {
    _UI = &AddChild("_UI");
    _UI->size = size;
    _UI->receives_pointer = true;
    panelRectRef = &_UI->AddChild("panelRectRef");
    // An empty marker for the open position. It shares its parent with the panel, and InitUI reads
    // its world position as the target of the slide.
    panelRectRef->position = {kOpenPos.x, kOpenPos.y, 0};
    panelRect = &lobby::MakePanel(*_UI, "panelRect", {kPanelWidth, kPanelHeight}, "Table Chat", kPanelHeight / 2 - 40,
                                  {300, 44}, 30);
    panelRect->position = {kClosedPos.x, kClosedPos.y, 0};
    lobby::MakeButton(*panelRect, "close", "", {kPanelWidth / 2 - 40, kPanelHeight / 2 - 40}, {48, 48}, Color::White(),
                      [this] { OnUIBtnClick("close"); }, "close");

    scoller = &panelRect->AddChild("scoller");
    scoller->position = {0, 20, 0};
    infinityScroll = &scoller->AddChild("list");
    infinityScroll->size = kListSize;
    auto& list = infinityScroll->AddScrollList();
    list.axis = engine::ScrollAxis::Vertical;
    list.content->size = {kListSize.x, 0};
    // Scrolling changes no stored data; it only reassigns the pooled cells to the rows now in
    // view.
    list.on_change = [this](engine::Vec2) { Refill(); };
    infinityScroll->AddImage().tint = Color{0, 0, 0, 0.25f};

    ErrorMsgText = &lobby::MakeText(*panelRect, "ErrorMsgText", "No messages yet. Say hello!", {0, 20}, {520, 40}, 24);

    chatInputField = &panelRect->AddChild("chatInputField");
    chatInputField->position = {-70, -kPanelHeight / 2 + 55, 0};
    chatInputField->size = {410, 56};
    chatInputField->AddImage().picture = "wager-row";
    auto& field = chatInputField->AddTextField();
    field.placeholder = "Type a message";
    auto& style = chatInputField->AddText();
    style.size = 22;
    style.align = engine::TextAlign::Left;
    style.wrap = engine::TextWrap::None;
    field.max_length = kMaxInputCharacters;
    lobby::MakeButton(*panelRect, "send", "Send", {kPanelWidth / 2 - 80, -kPanelHeight / 2 + 55}, {120, 56},
                      Color::FromRgba8(28, 140, 80), [this] { OnUIBtnClick("send"); }, "button");
}

// details_ must be emptied before SetRowCount(0). That call ends in Refill, which loops up to
// Count() and would otherwise index an empty offsets_. Bubbles already on the table are left to
// their own timers.
void ChatUI::ResetChatHistory() {
    chatList = JSONObject::array();
    details_.clear();
    SetRowCount(0);
}

// With messages held, the panel opens without a request. Otherwise this only asks for the history,
// and the panel stays closed until InitUI is called. The banner is hidden in both cases and shown
// again by CloseUI.
void ChatUI::OnChatButton() {
    if (AdsManager::Inst) AdsManager::Inst->NETWORKA_BannerVisibility(false, false);
    if (!chatList.empty()) return InitUI();
    if (PreLoader::Inst) PreLoader::Inst->EnablePreloader(10, "");
    if (GS::Inst) GS::Inst->SocketHandler_OnSocketEmit("chatHistory", OrderedJSON{{"lastId", ""}});
}

void ChatUI::RefreshScroll(const JSONObject& message) {
    ChatCellDetail detail = ChatCellDetail::FromJson(message, now());
    // A message that came live while the history was on its way is in the history too: listed once.
    if (!detail._id.empty()) {
        for (const ChatCellDetail& held : details_) {
            if (held._id == detail._id) return;
        }
    }
    chatList.push_back(message);
    // chatList keeps the raw message and details_ the parsed one, added in the same order. The
    // local detail is moved from here, so the code below reads details_.back().
    details_.push_back(std::move(detail));
    // Bubbles sit above the table and under this panel.
    auto& bubble = bubbles_->AddChild<ChatCell>("cloudChat", ChatCell::Use::Bubble);
    bubble.showCloudChat(details_.back(), play_);
    SetRowCount(Count());
    // A message that arrives while the panel is open replaces the empty-history notice at once.
    if (IsOpen()) {
        ErrorMsgText->SetActive(false);
        scoller->SetActive(true);
    }
    auto* list = infinityScroll->GetScrollList();
    list->SetScroll({0, 0.9f});
    Refill();
    engine::Tween::Value(infinityScroll->Handle(), 0.9, 1.0, 0.3, [this](double y) {
        infinityScroll->GetScrollList()->SetScroll({0, static_cast<float>(y)});
    }).SetTime(engine::TimeBase::Real);
}

// Expects count to equal details_.size(). Each row starts one gap below the previous one: heights
// 60 and 45 give offsets 8 and 76 and a content height of 76 + 45 + 8 = 129. All heights are
// computed again on each call.
void ChatUI::SetRowCount(int count) {
    offsets_.assign(static_cast<std::size_t>(count), 0.0f);
    float top = kRowGap;
    for (int i = 0; i < count; ++i) {
        offsets_[static_cast<std::size_t>(i)] = top;
        top += ChatCell::RowHeight(details_[static_cast<std::size_t>(i)].msg) + kRowGap;
    }
    auto* list = infinityScroll->GetScrollList();
    list->content->size = {kListSize.x, count == 0 ? 0.0f : top};
    list->Refresh();
    Refill();
}

// Maps the scroll position to a range of rows and hands each a pooled cell. It can be repeated at
// will, as it derives everything from the offsets and the scroll.
void ChatUI::Refill() {
    auto* list = infinityScroll->GetScrollList();
    const float view = kListSize.y;
    const float extent = std::max(0.0f, list->content->size.y - view);
    // scroll.y is 1 at the top of the content and 0 at the bottom. Content 1000 high in the 470
    // view leaves an extent of 530, so a scroll of 0.9 gives a top of 53. Content shorter than the
    // view has extent 0.
    const float top = extent * (1.0f - list->scroll.y);
    // The first row that reaches into the view, then as many as fit.
    const auto first_it = std::upper_bound(offsets_.begin(), offsets_.end(), top);
    // upper_bound finds the first row starting below the top edge, so the one before it may still
    // reach into view. With offsets 8 and 76, a top of 53 gives row 0; a top of 0 gives -1, which
    // is raised to 0.
    int first = static_cast<int>(first_it - offsets_.begin()) - 1;
    first = std::max(first, 0);
    std::size_t used = 0;
    for (int i = first; i < Count() && (offsets_.empty() || offsets_[static_cast<std::size_t>(i)] < top + view); ++i) {
        // The pool grows to the largest number of rows needed at once and is not shrunk. The cells
        // are children of the list's content; pool_ only points to them.
        if (used == pool_.size()) pool_.push_back(&list->content->AddChild<ChatCell>("row", ChatCell::Use::Row));
        ChatCell& cell = *pool_[used++];
        cell.SetActive(true);
        cell.ScrollCellIndex(i);
        const float height = cell.preferredHeight;
        // Offsets grow downwards while y grows upwards, hence the minus sign; half the height is
        // added because a cell is placed by its centre.
        cell.position = {kListSize.x / 2, -(offsets_[static_cast<std::size_t>(i)] + height / 2), 0};
    }
    for (std::size_t k = used; k < pool_.size(); ++k) {
        // Spare cells are hidden and lose their index, so AutomationState does not report them as
        // shown.
        pool_[k]->SetActive(false);
        pool_[k]->rowIndex = -1;
    }
}

// OnUIBtnClick ignores clicks while resetTap is set, so a second tap during a slide cannot send or
// close again.
void ChatUI::HoldTaps() {
    resetTap = true;
    engine::After(*this, kAnimSeconds, [this] { resetTap = false; }, engine::TimeBase::Real);
}

void ChatUI::InitUI() {
    if (GS::Inst) {
        GS::Inst->PlaySFX(5);
        GS::Inst->CustomeEvents("ChatUI");
    }
    // The scale is restored before the world positions are read below, so they are taken with the
    // panel at full size.
    scale = engine::Vec3::One();
    // The closed and open positions are recorded on the first opening only, while the panel still
    // rests at its closed place. Reading them later could pick up a point halfway through a slide.
    if (!isOriginal) {
        originalPos = panelRect->WorldPosition();
        refPos = panelRectRef->WorldPosition();
        isOriginal = true;
    }
    _UI->alpha = 0.0f;
    engine::Tween::Fade(_UI->Handle(), 1.0f, kAnimSeconds).SetEase(engine::Ease::OutExpo).SetTime(engine::TimeBase::Real);
    engine::Tween::MoveWorld(panelRect->Handle(), refPos, kAnimSeconds).SetTime(engine::TimeBase::Real);
    HoldTaps();
    // Either the notice or the list is shown, never both.
    ErrorMsgText->SetActive(chatList.empty());
    scoller->SetActive(!chatList.empty());
    Refill();
}

void ChatUI::OnUIBtnClick(const std::string& name) {
    if (resetTap || !GS::Inst) return;
    GS& gs = *GS::Inst;
    gs.PlaySFX(0);
    if (name == "send") {
        auto* field = chatInputField->GetTextField();
        // An empty field leaves the panel open and emits nothing.
        if (field->text.empty()) return;
        std::string text = field->text;
        // Each line break becomes one space, so the message is a single line of unchanged length.
        std::replace(text.begin(), text.end(), '\n', ' ');
        std::replace(text.begin(), text.end(), '\r', ' ');
        gs.SocketHandler_OnSocketEmit("sendMsg", OrderedJSON{{"msg", text}});
        field->SetText("");
        CloseUI();
    } else if (name == "close") {
        CloseUI();
    }
}

void ChatUI::CloseUI() {
    // A closed panel returns here, so the sound and the banner call are not repeated.
    if (scale.x != 1.0f) return;
    if (GS::Inst) GS::Inst->PlaySFX(6);
    if (AdsManager::Inst) AdsManager::Inst->NETWORKA_BannerVisibility(true, false);
    HoldTaps();
    if (GetLoop() && GetLoop()->GetInput().Focused() == chatInputField) GetLoop()->GetInput().ClearFocus();
    engine::Tween::MoveWorld(panelRect->Handle(), originalPos, kAnimSeconds).SetTime(engine::TimeBase::Real);
    // The scale drops to 0 only when the fade ends, so IsOpen() stays true during the 0.5 seconds
    // of closing.
    engine::Tween::Fade(_UI->Handle(), 0.0f, kAnimSeconds)
        .SetEase(engine::Ease::OutExpo)
        .SetTime(engine::TimeBase::Real)
        .OnComplete([this] { scale = {0, 0, 0}; });
}

std::vector<ChatCell*> ChatUI::Bubbles() const {
    std::vector<ChatCell*> out;
    if (!bubbles_) return out;
    for (std::size_t i = 0; i < bubbles_->ChildCount(); ++i) {
        auto* cell = dynamic_cast<ChatCell*>(&bubbles_->Child(i));
        // A bubble that is being destroyed can still be a child of the layer, so it is filtered
        // out here.
        if (cell && !cell->Destroying()) out.push_back(cell);
    }
    return out;
}

// "rows" covers all messages held, while "shownRows" covers only the pooled cells now in use. Both
// need Build to have run.
JSONObject ChatUI::AutomationState() const {
    JSONObject rows = JSONObject::array();
    const std::string me = GS::Inst ? GS::Inst->_myDetail._id : "";
    for (const ChatCellDetail& d : details_) {
        rows.push_back({{"name", d.userName}, {"text", d.msg}, {"time", social::LocalDateTime(d.time)},
                        {"own", d.userId == me}, {"height", ChatCell::RowHeight(d.msg)}});
    }
    JSONObject shown = JSONObject::array();
    for (const ChatCell* cell : pool_) {
        if (cell->Active() && cell->rowIndex >= 0) shown.push_back({{"row", cell->rowIndex}, {"layout", cell->ActiveLayout()}});
    }
    // The panel is hidden by scale, which leaves the notice's own active flag set, so the notice
    // counts only while the panel is open.
    return {{"open", IsOpen()},
            {"notice", ErrorMsgText->Active() && IsOpen()},
            {"input", chatInputField->GetTextField()->text},
            {"rows", std::move(rows)},
            {"shownRows", std::move(shown)},
            {"scroll", infinityScroll->GetScrollList()->scroll.y}};
}

// A sender without a seat yields an entry with layout -1, visible false and empty text. The
// remaining time is held at 0 or above, in case a bubble is read after its expiry but before its
// removal.
JSONObject ChatUI::BubbleState() const {
    JSONObject out = JSONObject::array();
    const double t = GetLoop() ? GetLoop()->RealTime() : 0.0;
    for (const ChatCell* cell : Bubbles()) {
        const int layout = cell->ActiveLayout();
        out.push_back({{"userId", cell->seatId},
                       {"position", cell->seatPosition},
                       {"visible", layout >= 0},
                       {"layout", layout},
                       {"text", layout >= 0 ? lobby::GetText(cell->cellArr[static_cast<std::size_t>(layout)].cellTxt) : ""},
                       {"height", cell->size.y},
                       {"secondsLeft", std::max(0.0, cell->expiresAt - t)}});
    }
    return out;
}

}  // namespace client
