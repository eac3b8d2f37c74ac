#pragma once
// More games: the list of the maker's other games from the more-games service (an encrypted form POST to
// the configuration's MORE_GAME_URL; a path such as "/moregames" is taken on the configuration's own
// server), and the popup that shows them.
//
// MoreGames::moreGameURL() sends game, det (11), token once the configuration is in; MoreGameDataSplit
// replaces _moreGames unless the answer is absent, null or has "error" true (quotes around the texts and
// every backslash of icon and link are removed). OpenMoreGames(parent): fewer than 2 games open the
// store page; otherwise the popup (sound 5, "Moregames", a fade of 0.3 s, one cell every 0.2 s of real
// time). A cell ("game<i>") opens its store page; "close" fades out, asks for an interstitial at 25 %
// when not at the table, and goes. Clickable as "MoreGameUI".

#include <functional>
#include <string>
#include <vector>

#include "client/core/JSONObject.h"
#include "client/lobby/LobbyPicture.h"
#include "client/net/WebClient.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Node.h"
#include "engine/core/Task.h"

namespace client {

class GS;

struct MoreGames {
    std::string Appname;
    std::string AppIconUrl;
    std::string AppUrl;
};

class MoreGamesList {
public:
    static MoreGamesList* Inst;
    MoreGamesList(GS& gs, WebClient& web, engine::Loop& loop);
    ~MoreGamesList();
    MoreGamesList(const MoreGamesList&) = delete;
    MoreGamesList& operator=(const MoreGamesList&) = delete;

    void moreGameURL();
    void MoreGameDataSplit(const JSONObject& data);
    void OpenMoreGames(engine::Node& parent);
    std::vector<MoreGames> _moreGames;
    int answers = 0;   // answers taken in (for automation)

private:
    GS& gs_;
    WebClient& web_;
    engine::TaskScope tasks_;
};

class MoreGameCell : public engine::Node {
public:
    MoreGameCell();
    void Init(const MoreGames& game);
    void OnAppBtnClick();
    lobby::PictureWidget* _img = nullptr;
    engine::Node* appName = nullptr;
    MoreGames _game;
};

class MoreGameUI : public engine::Node {
public:
    static MoreGameUI* Inst;
    explicit MoreGameUI(std::vector<MoreGames> games);
    ~MoreGameUI() override;
    void OnUIClick(const std::string& str);
    std::vector<MoreGameCell*> cells;
    engine::Node* _BG = nullptr;
    engine::Node* _rectParent = nullptr;
    JSONObject AutomationState() const;
    static constexpr double kCellSeconds = 0.2;

protected:
    void OnAttached() override;

private:
    engine::Task AddCells();
    std::vector<MoreGames> games_;
    bool closing_ = false;
    engine::Subscription registry_sub_;
};

}  // namespace client
