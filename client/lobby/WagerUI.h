#pragma once
// The stake list of the "playontable" card: one row (WagerCell) per entry of GS::tableList, two rule tabs
// (classic, jokers and deuces) and four round buttons (1, 3, 4, 5; shown but not sent: each row sends its
// own rounds). Tapping a row sets the variant to solo, shows the loading overlay (10 s), sends
// "selectTableAndJoin" {bv, gameType "solo", joker_deuces, spades_deuce, totalRound} with the row's stake
// and rounds in single-precision number form and the tab's rules, then closes the list.
//
// Click names (the automation's and the buttons'): "tab0", "tab1", "round0".."round3", "row0".."rowN"
// (rows in list order), "close". Opening: the classic tab and round 0, sound 5, the panel scales in
// over 0.4 s (ease out-back), the background fades in over 0.2 s; the list is held at its top while that
// runs. Closing: sound 6, scale out over 0.4 s (ease in-back), destroyed 0.4 s later.

#include <array>
#include <string>
#include <vector>

#include "client/core/JSONObject.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Node.h"

namespace client {

class WagerCell : public engine::Node {
public:
    void Init(const JSONObject& data);   // bv -> wagerAmount (0), round -> totalRound (0), name (default "-")
    void onWagerClick();

    long long wagerAmount = 0;           // the stake, chips
    long long totalRound = 0;            // rounds per game at this table
    engine::Node* coinTxt = nullptr;     // the stake, formatted
    engine::Node* nameText = nullptr;    // the row's title

protected:
    void OnAttached() override;
};

class WagerUI : public engine::Node {
public:
    static WagerUI* Inst;                // the open list, null when none

    static WagerUI& Open(engine::Node& parent);

    WagerUI();
    ~WagerUI() override;

    void onTabBtnClick(int index);                   // 0 classic, 1 jokers and deuces
    void onRoundClick(int index);                    // 0..3
    void Init(const std::vector<JSONObject>& betList);
    void onCloseBtnClick();
    void CloseUI();
    void OnClick(const std::string& name);           // the click names above

    std::vector<WagerCell*> Rows() const;
    JSONObject AutomationState() const;

    static constexpr std::array<int, 4> kRounds{1, 3, 4, 5};
    static constexpr double kOpenSeconds = 0.4;
    static constexpr double kFadeInSeconds = 0.2;

    engine::Node* _blurBG = nullptr;
    engine::Node* helpOBJ = nullptr;                 // the panel
    engine::Node* contentParent = nullptr;           // the rows
    engine::Node* scroller = nullptr;                // the list's viewport (scroll list)
    engine::Node* classicPlay = nullptr;
    engine::Node* duecePlay = nullptr;
    engine::Node* classicPlayBGObj = nullptr;
    engine::Node* duecePlayBGObj = nullptr;
    std::array<engine::Node*, 4> roundIconsList{};
    bool isAnim = false;
    bool isClassic = true;
    int round = 1;

protected:
    void OnAttached() override;

private:
    void Build();
    void UpdateScrollHint();                           // the "more below" mark while rows are out of view
    engine::Node* moreBelow_ = nullptr;
    bool closing_ = false;
    engine::Subscription registry_sub_;
};

}  // namespace client
