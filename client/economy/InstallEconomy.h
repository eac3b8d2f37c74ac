#pragma once
// Puts the chips economy into a ClientApp: the collect timer and the dashboard's collect button, the
// winner ticker, the daily wheel after a login with a bonus, the free-chips popup, the prize shop, the
// more-games list and popup; their rows of the server event dispatcher ("winnerNotification",
// "winnerNotificationList", "shopList", "buyShopItem", "withdrawChips") and their automation (state
// section "economy", commands "shopFill" and "moreGames"). Call it after the session parts: it hooks
// into the dashboard, the session events and the connection manager.

#include <memory>

#include "client/core/JSONObject.h"
#include "engine/core/Broadcast.h"

namespace engine {
class Node;
}

namespace client {

class ClientApp;
class CollectButton;
class EngineWebClient;
class GS;
class MoreGamesList;
class TimerController;
class WinnerTicker;

class EconomyArea {
public:
    static EconomyArea* Inst;
    explicit EconomyArea(ClientApp& app);
    ~EconomyArea();
    EconomyArea(const EconomyArea&) = delete;
    EconomyArea& operator=(const EconomyArea&) = delete;

    TimerController& Timer() { return *timer_; }
    CollectButton* Collect() { return collect_.get(); }
    WinnerTicker* Ticker() { return ticker_.get(); }
    MoreGamesList& MoreGames() { return *more_games_; }
    void OpenMoreGames();                // what the settings screen's "moregame" calls
    JSONObject AutomationState() const;

private:
    engine::Node* PopupParent() const;
    void OnLoginData(const JSONObject& d);

    ClientApp& app_;
    GS& gs_;
    std::unique_ptr<TimerController> timer_;
    std::unique_ptr<CollectButton> collect_;
    std::unique_ptr<WinnerTicker> ticker_;
    std::unique_ptr<EngineWebClient> web_;
    std::unique_ptr<MoreGamesList> more_games_;
    bool asked_for_winners_ = false;
    engine::SubscriptionSet subs_;
};

EconomyArea& InstallEconomy(ClientApp& app);

}  // namespace client
