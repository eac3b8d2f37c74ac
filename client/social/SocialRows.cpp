/*
 * Routes the server's social messages (chat, buddy lists, requests, invitations) to the panels
 * that show them, and opens the same panels to automation. The constructor makes the chat panel
 * under the play screen's node and registers a handler for each event name. A handler first takes
 * the message's data, then passes it to its panel. The buddies and invite panels are reached
 * through their Inst pointers, which may be null, so they are tested at the moment of use.
 * Registrations collect in subs_, and InstallSocial needs the play screen to exist beforehand.
 */
#include "client/social/SocialRows.h"

#include <spdlog/spdlog.h>

#include "client/core/Automation.h"
#include "client/core/ClientApp.h"
#include "client/core/Dispatcher.h"
#include "client/core/GS.h"
#include "client/core/PreLoader.h"
#include "client/lobby/DashboardUI.h"
#include "client/social/BuddiesUI.h"
#include "client/social/BuddyReqCell.h"
#include "client/social/ChatUI.h"
#include "client/social/InviteUI.h"
#include "client/table/PlayUI.h"
#include "engine/core/Input.h"
#include "engine/core/Loop.h"

namespace client {
namespace {

// at() throws when the key is absent, so a handler that calls this first stops before it has
// touched a panel. The result refers into the message and must not outlive it.
const JSONObject& DataOf(const JSONObject& message) { return message.at("data"); }

}  // namespace

SocialRows::SocialRows(ClientApp& app, PlayUI& play) : app_(app), play_(play) {
    chat_ = &play.GetNode().AddChild<ChatUI>("ChatUI", play);
    // This is a plain callback on the play screen and not part of subs_, so the destructor has to
    // clear it by hand. Left in place, it would call through a dead this.
    play.onChatClick = [this] { chat_->OnChatButton(); };
    subs_ += play.onPlayDataUI.Subscribe([this] { chat_->ResetChatHistory(); });
    Dispatcher& d = app.GetDispatcher();
    subs_ += d.Register("sendMsg", [this](const JSONObject& m) { OnSendMsg(m); });
    subs_ += d.Register("chatHistory", [this](const JSONObject& m) { OnChatHistory(m); });
    subs_ += d.Register("buddyList", [this](const JSONObject& m) { OnBuddyList(m); });
    subs_ += d.Register("blockUserList", [this](const JSONObject& m) { OnBuddyList(m); });
    subs_ += d.Register("buddyNotification", [this](const JSONObject& m) { OnBuddyNotification(m); });
    subs_ += d.Register("addBuddyReq", [this](const JSONObject& m) { OnRequest(m, 0); });
    subs_ += d.Register("inviteWatchingModeUser", [this](const JSONObject& m) { OnRequest(m, 1); });
    subs_ += d.Register("playingReqForWatchUser", [this](const JSONObject& m) { OnRequest(m, 2); });
    subs_ += d.Register("buddyListForWatch", [this](const JSONObject& m) { OnBuddyListForWatch(m); });
    AddAutomation();
}

SocialRows::~SocialRows() {
    play_.onChatClick = nullptr;
}

// A chat message that is not an object cannot be read and is dropped as a whole.
void SocialRows::OnSendMsg(const JSONObject& message) {
    const JSONObject& data = DataOf(message);
    if (data.is_object()) chat_->RefreshScroll(data);
}

void SocialRows::OnChatHistory(const JSONObject& message) {
    const JSONObject& data = DataOf(message);
    if (data.is_array()) {
        // Entries are fed from the last to the first: a history [a, b, c] reaches RefreshScroll as
        // c, b, a. Entries that are not objects are skipped one by one, without giving up the
        // rest.
        for (auto it = data.rbegin(); it != data.rend(); ++it) {
            if (it->is_object()) chat_->RefreshScroll(*it);
        }
    }
    // Runs for an empty or non-array history too, so the panel is set up even when there is
    // nothing to list.
    chat_->InitUI();
}

void SocialRows::OnBuddyList(const JSONObject& message) {
    const JSONObject& data = DataOf(message);
    // An open buddies screen is refilled in place. Otherwise a new one is opened over the
    // dashboard, and with neither present the list is dropped.
    if (BuddiesUI::Inst) return BuddiesUI::Inst->InitList(data);
    if (DashboardUI::Inst) BuddiesUI::OpenBuddiesUI(DashboardUI::Inst->GetNode(), data);
}

void SocialRows::OnBuddyNotification(const JSONObject& message) {
    const JSONObject& data = DataOf(message);
    // Unlike OnBuddyList, a notification only refreshes a screen that is already open. It never
    // opens one over what the player is doing.
    if (BuddiesUI::Inst) BuddiesUI::Inst->InitList(data);
}

void SocialRows::OnRequest(const JSONObject& message, int kind) {
    const JSONObject& data = DataOf(message);
    if (!data.is_object()) return;
    BuddyReqCell::AddBuddyRequestArrive(data, kind);
}

void SocialRows::OnBuddyListForWatch(const JSONObject& message) {
    const JSONObject& data = DataOf(message);
    // A list that arrives while the invite panel is open is ignored: it neither refills that panel
    // nor opens a second one.
    if (!InviteUI::Inst) InviteUI::OpenInviteFriends(play_, data);
}

void SocialRows::AddAutomation() {
    Automation* a = Automation::Inst;
    // Without an automation instance nothing below is registered, and the social area works from
    // the dispatcher alone.
    if (!a) return;
    // The panel is looked up each time the state is asked for, since it can open and close between
    // two queries. A closed panel reports a default JSONObject.
    subs_ += a->AddState("buddies", [] { return BuddiesUI::Inst ? BuddiesUI::Inst->AutomationState() : JSONObject(); });
    subs_ += a->AddState("requests", [] {
        JSONObject list = JSONObject::array();
        for (const BuddyReqCell* cell : BuddyReqCell::Open()) list.push_back(cell->AutomationState());
        return list;
    });
    subs_ += a->AddState("invite", [] { return InviteUI::Inst ? InviteUI::Inst->AutomationState() : JSONObject(); });
    subs_ += a->AddState("chat", [this] { return chat_->AutomationState(); });
    subs_ += a->AddState("bubbles", [this] { return chat_->BubbleState(); });
    subs_ += a->AddState("me", [] {
        if (!GS::Inst) return JSONObject();
        return JSONObject{{"id", GS::Inst->_myDetail._id}, {"name", GS::Inst->_myDetail.username}};
    });
    // What the profile screen's add-buddy button sends, for a player named by id.
    subs_ += a->AddCommand("addBuddy", [](const JSONObject& request, Automation::Reply reply) {
        const std::string id = GS::checkSTRINGParseAndGetValue(request, "userId", "");
        // A missing userId reads as the empty default and is refused here, before any sound,
        // preloader or request.
        if (id.empty() || !GS::Inst) return reply({{"event", "error"}, {"text", "addBuddy needs the player's \"userId\""}});
        GS::Inst->PlaySFX(0);
        if (PreLoader::Inst) PreLoader::Inst->EnablePreloader(10, "");
        GS::Inst->SocketHandler_OnSocketEmit("addBuddy", OrderedJSON{{"BuId", id}});
        // "ok" says that the request was handed to the socket; it does not wait for the server's
        // answer.
        reply({{"event", "ok"}, {"cmd", "addBuddy"}, {"userId", id}});
    });

    // The chat field is the chat panel's default: {"cmd":"type","screen":"ChatUI","text":...}.
    subs_ += a->AddTextField("ChatUI", "chatInputField", [this]() -> engine::Node* { return chat_->chatInputField; });
    // The field is given as a lookup, not as a pointer, because the invite panel may not exist yet
    // or may be another one by the time text is typed.
    subs_ += a->AddTextField("InviteUI", "inviteFriendField",
                             []() -> engine::Node* { return InviteUI::Inst ? InviteUI::Inst->inviteFriendField : nullptr; });
    // Finds the node for a screen and row, then clicks it through the engine's input. On
    // "BuddiesUI" the target is the row's child named by button; on "InviteUI" it is the row
    // itself, and button is merely echoed in the reply.
    subs_ += a->AddCommand("rowClick", [this](const JSONObject& request, Automation::Reply reply) {
        const std::string screen = GS::checkSTRINGParseAndGetValue(request, "screen", "");
        // A missing row becomes -1, which fails the range checks below and ends in the "no row"
        // reply. With two rows, 0 and 1 are accepted and 2 is refused.
        const int row = GS::checkINTParseAndGetValue(request, "row", -1);
        const std::string button = GS::checkSTRINGParseAndGetValue(request, "button", "");
        engine::Node* target = nullptr;
        if (screen == "BuddiesUI" && BuddiesUI::Inst) {
            const auto rows = BuddiesUI::Inst->Rows();
            if (row >= 0 && row < static_cast<int>(rows.size())) target = rows[static_cast<std::size_t>(row)]->FindChild(button);
        } else if (screen == "InviteUI" && InviteUI::Inst) {
            const auto& rows = InviteUI::Inst->inviteList;
            if (row >= 0 && row < static_cast<int>(rows.size())) target = rows[static_cast<std::size_t>(row)];
        }
        if (!target) return reply({{"event", "error"}, {"text", "no row " + std::to_string(row) + " " + button + " on \"" + screen + "\""}});
        // The reply is "clicked" whatever comes of it; whether the input reported the click as
        // handled is told by "handled".
        const bool ran = app_.GetLoop().GetInput().ClickNode(*target);
        reply({{"event", "clicked"}, {"screen", screen}, {"row", row}, {"button", button}, {"handled", ran}});
    });
}

// PlayUI::Inst is dereferenced without a test, so the play screen must be in place before this is
// called.
SocialRows& InstallSocial(ClientApp& app) {
    PlayUI* play = PlayUI::Inst;
    return app.Add<SocialRows>(app, *play);
}

}  // namespace client
