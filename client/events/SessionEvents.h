#pragma once
// What the client does with every server message before its handler runs, and the session's own rows.
//
// The gate (installed into Dispatcher::Inst) sees every message first:
//   1. en = the message's "en" ("" when missing).
//   2. A message is an error unless it carries a "status" other than "error": no "status" at all is an
//      error too. The user text is "message", or "Nil" without one.
//   3. Rejoin gate: unless a rejoin is pending (GS::isRejoin), or when en is "RJT", isRejoin is cleared
//      and the loading overlay hides. While a rejoin is pending other messages leave the overlay up.
//   4. Errors raise OnServerError(en, message) (the table clears itself on "GT" and gives its input back
//      on "throwCard"); an error "GT" then returns to the dashboard; every error closes an open alert and
//      shows the user text in the alert box. The message stops there.
//   5. Otherwise the handler registered for en runs (Dispatcher.h); a name without one is ignored.
//
// Rows registered here: "GAME_LOGIN" (the login answer), "multiLogin" and "userLogout" (forced logout),
// "RJT" (only the gate's work), "UC" (chips), "collectBonus" (the bonus burst), "tableList" (the stake
// tables for the wager list). Each reads its fields with the GSHelpers access functions; a message whose
// "data" is missing or of the wrong kind where a row reads it is abandoned with a log line.
//
// Login answer, in order: the splash hides; isSocketDisconnect, onceTry and isReloginCalled clear; the
// token, the player fields, the referral code and the daily bonus (when "bonus" is present) are stored;
// PurchasedAvatarList is rebuilt from "avatars" (an element that is not a bare integer fails the login
// from there on, with a log line and the alert); the login kind from "ult" goes to GS::session and the
// preference "session"; the identity preferences of a Google or social login are stored; the collect
// timer starts and the dashboard figures refresh; a stored "PLAY_REFUNDED" push is shown once; the
// dashboard opens unless the table is on display; a non-empty "tbid" sends "RJT" under a 1000 s
// overlay, an empty one returns from the table to the dashboard; a daily bonus opens its screen.

#include <functional>
#include <string>

#include "client/core/JSONObject.h"
#include "engine/core/Broadcast.h"

namespace client {

class GS;

class SessionEvents {
public:
    static SessionEvents* Inst;   // set by the constructor, cleared by the destructor

    // Error messages, raised by the gate before the alert shows: (en, the whole message). A static
    // broadcast, so that screens made before or after this object can listen; keep the subscription.
    static engine::Broadcast<const std::string&, const JSONObject&>& OnServerError();

    // Installs the gate and the rows into Dispatcher::Inst. Needs GS::Inst's collaborators to exist
    // only when a message arrives (PreLoader, AlertUI, LoginUI, DashboardUI are each used when present).
    explicit SessionEvents(GS& gs);
    ~SessionEvents();
    SessionEvents(const SessionEvents&) = delete;
    SessionEvents& operator=(const SessionEvents&) = delete;

    // The gate's decision for one message (steps 1-4 above); true lets its handler run.
    bool Gate(const JSONObject& message, const std::string& en);

    // Hooks into areas built elsewhere; each is optional and logs when missing.
    std::function<void()> initTimer;         // the collect timer's InitTimer (login answer)
    std::function<void(const JSONObject& data)> onLoginData;      // the login answer's data, just before initTimer
    std::function<void(const JSONObject& data)> onCollectBonus;   // a "collectBonus" answer's data, after the burst
    std::function<void()> openDailyBonus;    // the daily bonus screen over the dashboard (login answer)
    std::function<void()> closeSetting;      // close the settings screen if it is open (forced logout)

    static constexpr const char* kNoMessage = "Nil";
    static constexpr float kRejoinLoadingSeconds = 1000.0f;

private:
    void OnLogin(const JSONObject& message);
    void OnForcedLogout(const JSONObject& message);
    void OnChipsUpdate(const JSONObject& message);
    void OnCollectBonus(const JSONObject& message);
    void OnTableList(const JSONObject& message);

    GS& gs_;
    engine::SubscriptionSet subs_;
};

}  // namespace client
