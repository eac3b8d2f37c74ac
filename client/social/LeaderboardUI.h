#pragma once
// The leaderboard: the server's top earners ("leaderBoard", by chips) or top winners
// ("leaderBoardWinRatio", with games won and played), as sent: the client neither sorts nor filters.
// Ranks 1 to 3 show a badge, the rest "Rank N". Two tabs ask the server for the other board.
//
// Made by the first board answer under the dashboard's popups (Inst while it exists); a later answer
// re-initialises it. Click names ("LeaderboardUI"): "leaderBoard", "leaderBoardWinRatio", "close".
// Opening: sound 5, scale to 1 over 0.2 s, fade in over 0.4 s; closing: sound 6, shrink horizontally
// over 0.4 s, fade out over 0.2 s, 0.4 s later an interstitial at R <= 25 and the screen is destroyed.

#include <string>
#include <vector>

#include "client/core/JSONObject.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Node.h"

namespace client {

class IMGLoader;

class LeaderboardCell : public engine::Node {
public:
    explicit LeaderboardCell(bool winners) : winners_(winners) {}
    void Init(int rank, const JSONObject& entry);

    engine::Node* rankTxt = nullptr;
    engine::Node* rankImg = nullptr;
    IMGLoader* profileImg = nullptr;
    engine::Node* usernameTxt = nullptr;
    engine::Node* userchipTxt = nullptr;    // the top earners' row only
    engine::Node* wonGameTxt = nullptr;     // the top winners' row only
    engine::Node* lossGameTxt = nullptr;    // games played
    engine::Node* coins = nullptr;          // the top earners' row only
    std::string wonMarkup, playedMarkup;    // the figures in the product's rich-text form
    int rank = 0;
    std::string pp;                         // the picture reference shown
    std::string id;                         // the entry's "_id" (read, not shown)

protected:
    void OnAttached() override;

private:
    bool winners_;
};

class LeaderboardUI : public engine::Node {
public:
    static LeaderboardUI* Inst;
    static LeaderboardUI& Open(engine::Node& parent);
    static constexpr const char* kEarners = "leaderBoard";
    static constexpr const char* kWinners = "leaderBoardWinRatio";

    LeaderboardUI();
    ~LeaderboardUI() override;

    void Init(const std::string& type, const JSONObject& data);
    void OnUIBtnClick(const std::string& name);
    void OpenScreen(bool isEnable);
    std::vector<LeaderboardCell*> Rows() const;
    JSONObject AutomationState() const;

    engine::Node* topearnest = nullptr;
    engine::Node* topwinner = nullptr;
    engine::Node* leaderboardParent = nullptr;
    engine::Node* scroller = nullptr;
    engine::Node* _blurBG = nullptr;
    engine::Node* errorMsg = nullptr;
    std::string currentType;
    static constexpr const char* kRankColours[3] = {"#E6B422", "#C0C0C8", "#CD7F32"};

protected:
    void OnAttached() override;

private:
    bool closing_ = false;
    engine::SubscriptionSet subs_;
};

}  // namespace client
