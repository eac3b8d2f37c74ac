#pragma once
// The request popup in its three kinds:
//   0 "addBuddyReq"             another player asks to become a buddy        accept: "handelBuddyReq" 1 / decline: 0
//   1 "inviteWatchingModeUser"  a buddy invites the player to a table        accept: "acceptWatchingModeReq"
//   2 "playingReqForWatchUser"  the player, watching, is offered a seat      accept: "acceptWatchingModeReq" with tbid
// AddBuddyRequestArrive makes one over the dashboard while it is the current screen, else over the table.
// Several may be open at once; each lives until answered. Opening plays sound 5 and scales the panel in
// over 0.3 s; any button plays sound 0, answers, then the panel shrinks over 0.3 s (sound 6) and goes.
// Buttons wait while either animation runs.
//
// The message is drawn from its parts (names as plain text; the gold labels are the popup's own), and
// also kept as the one text `msgTxt` for automation.

#include <string>
#include <vector>

#include "client/core/JSONObject.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Node.h"

namespace client {

class BuddyReqCell : public engine::Node {
public:
    static constexpr double kAnimSeconds = 0.3;

    // Makes the popup of `kind` under the current screen and calls Init. Null when there is no screen.
    static BuddyReqCell* AddBuddyRequestArrive(const JSONObject& data, int kind);
    static std::vector<BuddyReqCell*> Open();          // the popups on screen, oldest first

    BuddyReqCell();
    ~BuddyReqCell() override;

    void Init(const JSONObject& data, int kind);
    void onBuddyOptionClick(const std::string& name);
    void HideRequest();

    // Fields as the server gave them.
    std::string s, _id;                  // buddy request identifiers (kind 0)
    std::string userName;                // the requester's name (kind 0)
    std::string inviteUser, senderUser;  // user names
    int oppSeat = -1;                    // -1: none
    std::string tableId;
    int prefabIndex = -1;                // the kind
    std::string gameType;
    long long bootAmount = 0;
    std::string msgTxt;                  // the message as one text ("<color=#FCCA52>" marks the labels)
    std::string shownType;               // "CLASSIC", "MIRROR", ...

    engine::Node* popup = nullptr;
    engine::Node* profileImg = nullptr;

    bool Animating() const { return anim_; }
    JSONObject AutomationState() const;

protected:
    void OnAttached() override;

private:
    void Build();
    engine::Node* lines_ = nullptr;
    bool anim_ = false;
    bool hiding_ = false;
    engine::SubscriptionSet subs_;
};

}  // namespace client
