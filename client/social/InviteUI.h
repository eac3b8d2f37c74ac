#pragma once
// The invite panel: the local player's buddies, to pick some and invite them to the current table.
//
// Opened over the table by the first "buddyListForWatch" answer while none is open
// (InviteUI::OpenInviteFriends); a second answer while it is open is ignored. It slides in from the left
// over 0.5 s and fades in. Buttons: "search" (shows the rows whose name contains the search text, case
// sensitive; hiding keeps the selection), "submit" (sends "inviteWatchingModeUser" with every selected
// name, hidden rows included, then closes), "close". A row tap toggles its selection.

#include <string>
#include <vector>

#include "client/core/JSONObject.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Node.h"

namespace client {

class PlayUI;

class InviteCell : public engine::Node {
public:
    InviteCell();
    void Init(const JSONObject& data);
    void onSelectClick();

    std::string _id;
    std::string userName;
    std::string pp;
    bool isOnline = false;
    bool isSelected = false;

    engine::Node* profileImg = nullptr;
    engine::Node* usernameTxt = nullptr;
    engine::Node* selectObj = nullptr;
    engine::Node* statusFlag = nullptr;

protected:
    void OnAttached() override;
};

class InviteUI : public engine::Node {
public:
    static InviteUI* Inst;   // the open panel; null when none
    static constexpr double kAnimSeconds = 0.5;

    // The table's "buddyListForWatch" answer: opens the panel over the table unless one is open.
    static InviteUI* OpenInviteFriends(PlayUI& play, const JSONObject& data);

    InviteUI();
    ~InviteUI() override;

    void InitUI(const JSONObject& data);
    void onUIClick(const std::string& name);   // "search", "submit", "close"
    void CloseUI();

    engine::Node* _UI = nullptr;
    engine::Node* _cellParent = nullptr;
    engine::Node* noBuddyObj = nullptr;
    engine::Node* inviteFriendField = nullptr;
    engine::Node* panelRect = nullptr;
    engine::Node* panelRectRef = nullptr;
    engine::Vec2 originalPos{};
    engine::Vec2 refPos{};
    bool isOriginal = false;
    std::vector<InviteCell*> inviteList;

    JSONObject AutomationState() const;

protected:
    void OnAttached() override;

private:
    void Build();
    void LayOutRows();
    bool closing_ = false;
    engine::SubscriptionSet subs_;
};

}  // namespace client
