#pragma once
// The push-message and analytics service of the client, over a PushService and a desktop Notifier.
//
// First frame: the service checks its dependencies; when they are available analytics is set up
// (firebaseInitialized) and the token and messages are subscribed to; otherwise the status is logged.
// Analytics events (GS::CustomeEvents) are dropped until then.
// Token: GS::firebaseTokenId (sent with the next login).
// Message: only a non-empty "notificationData" entry counts; it is read as JSON and ignored without a
// "type". The object is kept in GS::notificationData; on the dashboard or at the table a "PLAY_REFUNDED"
// shows its "message" in the alert box at once and is dropped (otherwise the login answer shows it, and
// a "PLAY_INVITATION" rides along with the next login). Every message with a text is also shown as a
// desktop notification (title: the product name), or as a toast when there is no notification service
// and the alert did not show it.
// The game server's "push" events {notificationData} reach a RelayPushService as platform messages.
//
// Automation: state "push" {initialized, tokenReceived, received: [{type, message, shownAs}]} (never the
// token itself); command {"cmd":"push","notificationData":{...} or "<json text>"} hands the relay a message.

#include <memory>
#include <string>
#include <vector>

#include "client/login/PushService.h"
#include "engine/core/Broadcast.h"

namespace engine {
class Notifier;
}

namespace client {

class Analytics;
class GS;

class FireBaseInit {
public:
    static FireBaseInit* Inst;   // set by the constructor, cleared by the destructor

    FireBaseInit(GS& gs, std::unique_ptr<PushService> service, std::unique_ptr<engine::Notifier> notifier);
    ~FireBaseInit();
    FireBaseInit(const FireBaseInit&) = delete;
    FireBaseInit& operator=(const FireBaseInit&) = delete;

    void Start();                                   // the first frame's dependency check (once)
    void OnTokenReceived(const std::string& token);
    void OnMessageReceived(const PushData& data);

    bool firebaseInitialized = false;
    struct Received {
        std::string type;
        std::string message;
        std::string shownAs;                        // "desktop", "toast", "alert" or "" (nothing to show)
    };
    std::vector<Received> received;                 // every message acted on, oldest first
    PushService& Service() { return *service_; }

private:
    void InitializeAnalytics();

    GS& gs_;
    Analytics* held_analytics_ = nullptr;           // GS's analytics, handed back once the service is ready
    std::unique_ptr<PushService> service_;
    std::unique_ptr<engine::Notifier> notifier_;
    bool started_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    engine::SubscriptionSet subs_;
};

}  // namespace client
