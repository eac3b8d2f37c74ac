#pragma once
// The buddies screen: four tabs (online buddies, all buddies, blocked players, incoming requests) over
// the dashboard, with the actions each tab's rows offer.
//
// The dashboard's "buddies" button asks for "buddyList"; the first "buddyList" or "blockUserList" answer
// while no screen is open makes it (OpenBuddiesUI) on the online tab; later answers, and
// "buddyNotification", refill it for the tab last chosen (InitList). Every tab change and every row
// action sends its request and then reloads the tab, with the loading overlay for at most 10 s.
//
//   tab "online"     "buddyList"          rows of online buddies only, numbered by their place in the list
//   tab "allfriend"  "buddyList"          every buddy, with "remove" and "block"
//   tab "block"      "blockUserList"      every blocked player, with "unblock"
//   tab "request"    "buddyNotification"  every request, with "accept" and "reject"

#include <array>
#include <string>
#include <vector>

#include "client/core/JSONObject.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Node.h"

namespace client {

struct buddiesDetail {
    int index = 0;                // place in the received array + 1
    std::string _id;              // the other player
    std::string userName;
    long long chips = 0;
    std::string pp;
    std::string s;                // request id
    int isOnline = 0;             // 1: online
    bool isBlock = false;
    bool isRequest = false;
    static buddiesDetail FromJson(const JSONObject& data, int index);
};

class BuddiesUI;

class BuddieCell : public engine::Node {
public:
    explicit BuddieCell(BuddiesUI& screen);
    void Init(const buddiesDetail& detail);
    void OnUIClick(const std::string& name);   // "accept", "reject", "remove", "block", "unblock"
    void onOptionClick(int status);            // answers the request and removes the row

    engine::Node* rankTxt = nullptr;
    engine::Node* usernameTxt = nullptr;
    engine::Node* chipsText = nullptr;
    engine::Node* profileImg = nullptr;
    engine::Node* acceptObj = nullptr;
    engine::Node* declineObj = nullptr;
    engine::Node* blockObj = nullptr;
    engine::Node* unblockObj = nullptr;
    engine::Node* removeObj = nullptr;
    buddiesDetail buddieDetail;

    std::vector<std::string> Buttons() const;   // the action buttons shown

protected:
    void OnAttached() override;

private:
    BuddiesUI& screen_;
};

class BuddiesUI : public engine::Node {
public:
    static BuddiesUI* Inst;   // while the screen exists
    static constexpr const char* kTabs[4] = {"online", "allfriend", "block", "request"};

    // Makes the screen under `parent` (the dashboard) and fills it from `data`.
    static BuddiesUI& OpenBuddiesUI(engine::Node& parent, const JSONObject& data);

    BuddiesUI();
    ~BuddiesUI() override;

    void InitList(const JSONObject& data);
    void onBuddieOptionCLick(const std::string& name);   // the tabs, "close"
    void OpenScreen(bool isEnable);
    void RemoveRow(BuddieCell& row);                     // a row that answered its request

    std::vector<BuddieCell*> Rows() const;               // the rows on the list, top first
    JSONObject AutomationState() const;

    engine::Node* buddieParent = nullptr;
    engine::Node* scrollDataObj = nullptr;
    engine::Node* noDataObj = nullptr;
    engine::Node* msgText = nullptr;
    std::array<engine::Node*, 4> optionsBtn{};
    engine::Node* _blurBG = nullptr;
    std::string currentStatus = "online";

protected:
    void OnAttached() override;

private:
    void Build();
    void LayOutRows();
    bool closing_ = false;
    engine::SubscriptionSet subs_;
};

}  // namespace client
