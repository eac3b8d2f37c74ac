#pragma once
// The dashboard's ticker of recent winners. "winnerNotification" puts one at the front of the queue,
// "winnerNotificationList" puts its array at the front in its own order. The queue is circular: FIRED
// shows the first entry as a card that slides in under the player's figures, stays 10 s and slides out;
// the entry goes to the back, and 5 s after a card is gone the next one comes. Entries older than
// 24 hours are dropped when they reach the front. Nothing is shown while the dashboard is not the
// screen on display; the queue waits.
//
// A "time" that is not a stamp of the server's form counts as now (NotificationDetail).

#include <deque>
#include <functional>
#include <string>

#include "client/core/JSONObject.h"
#include "client/lobby/LobbyPicture.h"
#include "engine/core/Node.h"
#include "engine/core/Timer.h"

namespace client {

class GS;

struct NotificationDetail {
    std::string pp;
    std::string message = "empty";
    std::int64_t time = 0;                        // Unix seconds
    static NotificationDetail From(const JSONObject& obj, std::int64_t now);
};

class NotificationCell : public engine::Node {
public:
    NotificationCell();
    void Init(const NotificationDetail& detail, engine::Vec2 ref, std::int64_t now, std::function<void()> gone);
    lobby::PictureWidget* profileImgLoader = nullptr;
    engine::Node* msgTxt = nullptr;
    engine::Node* timeTxt = nullptr;
    std::int64_t time = 0;
    engine::Vec3 sourcePos{};

    static constexpr double kSlideSeconds = 0.3;
    static constexpr double kShowSeconds = 10.0;
};

class WinnerTicker {
public:
    static WinnerTicker* Inst;
    // The cards are made under `parent` (the dashboard); `now` is Unix seconds.
    WinnerTicker(engine::Node& parent, GS& gs, std::function<std::int64_t()> now);
    ~WinnerTicker();
    WinnerTicker(const WinnerTicker&) = delete;
    WinnerTicker& operator=(const WinnerTicker&) = delete;

    void ShowNotification(const JSONObject& data);
    void ShowNotificationArray(const JSONObject& dataArr);
    void FIRED();
    void ReFired();

    std::deque<JSONObject> notificationList;
    bool isNotificationAlive = false;
    NotificationCell* Current() const;            // the card on screen, or null
    JSONObject AutomationState() const;

    engine::Node* notificationParent = nullptr;
    engine::Vec2 notificationRef{330.0f, 232.0f};   // where a card rests
    static constexpr double kNextSeconds = 5.0;
    static constexpr std::int64_t kMaxAgeSeconds = 1440 * 60;

private:
    GS& gs_;
    std::function<std::int64_t()> now_;
    engine::NodeHandle current_;
    engine::TimerHandle next_;
};

}  // namespace client
