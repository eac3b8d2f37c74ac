#pragma once
// The social area's rows of the server event dispatcher, its automation, and its installation.
//
// Rows: "sendMsg", "chatHistory" (ChatUI), "buddyList", "blockUserList", "buddyNotification" (BuddiesUI),
// "addBuddyReq", "inviteWatchingModeUser", "playingReqForWatchUser" (BuddyReqCell kinds 0, 1, 2),
// "buddyListForWatch" (InviteUI). A row whose message lacks `data` is abandoned by the dispatcher.
//
// Automation (docs/automation.md): state sections "buddies", "requests", "invite", "chat", "bubbles",
// "me"; commands "type" (text into the chat or search field, through the engine's input), "rowClick" (a
// row's button on the buddies screen, or a row of the invite panel, as a touch) and "addBuddy" (the
// request the profile screen's add-buddy button sends).

#include "client/core/JSONObject.h"
#include "engine/core/Broadcast.h"

namespace client {

class ClientApp;
class ChatUI;
class Dispatcher;
class GS;
class PlayUI;

class SocialRows {
public:
    SocialRows(ClientApp& app, PlayUI& play);
    ~SocialRows();
    SocialRows(const SocialRows&) = delete;
    SocialRows& operator=(const SocialRows&) = delete;

    ChatUI& Chat() const { return *chat_; }

    void OnSendMsg(const JSONObject& message);
    void OnChatHistory(const JSONObject& message);
    void OnBuddyList(const JSONObject& message);           // "buddyList", "blockUserList"
    void OnBuddyNotification(const JSONObject& message);
    void OnRequest(const JSONObject& message, int kind);   // "addBuddyReq" 0, "inviteWatchingModeUser" 1, "playingReqForWatchUser" 2
    void OnBuddyListForWatch(const JSONObject& message);

private:
    void AddAutomation();

    ClientApp& app_;
    PlayUI& play_;
    ChatUI* chat_ = nullptr;
    engine::SubscriptionSet subs_;
};

// Puts the social area into the app, after the table (InstallTable).
SocialRows& InstallSocial(ClientApp& app);

}  // namespace client
