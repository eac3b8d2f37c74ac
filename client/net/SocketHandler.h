#pragma once
// SocketHandler: the one connection to the game server. It implements the core's Connection (GS sends
// every request through SendData), owns the Socket.IO client, and runs the connection's life:
//
// Start-up (from the first frame):
//   1. wait, in 0.5 s steps (real time), until GS::internetAvail() or GS::isReachable;
//   2. isDirect: show "LoginUI", set the game server address, Init() 1 s later; nothing more;
//   3. otherwise the server choice: GET the configuration address; on failure log
//      "### ChooseServer ### Err : <error>" and, 1 s later, try the same address once more (the fallback,
//      which accepts only a 200 answer). A body that cannot be read (decryption, JSON, record) counts as a
//      failure. When both fail the player is told that the server is unreachable (the alert box, and the
//      stage "serverUnreachable" in the automation state) and the choice is tried again after 2, 4, 8 ...
//      seconds, at most 30 s apart;
//   4. the configuration: logged when isDebugLog ("config : ..."), applied to GS, the log viewer shown
//      exactly when FRONTEND_LOG is 1; the update is forced when its "av" is above the application's
//      version, compared per component ("1.10" above "1.9"), and "avfd" is set: the loading overlay hides, the download prompt opens
//      and start-up stops there (stage "updateRequired"; no connection is made). Otherwise the game
//      server address is set, the more-games request starts, a configured background picture is
//      fetched (and handed to the dashboard when it arrives), then Init() runs 1 s later and the login
//      screen's remember-login task starts.
//
// Init(): connect, start the heartbeat. Heartbeat: 4 s after Init, then while connected with internet:
// emit "hb" {}, wait 3 s; an answer ("hb" from the server) resets pingMissCounter, no answer counts one
// more miss; on the fourth miss in a row the counter returns to 0 and the connection is closed, so that
// a half-open network recovers through the reconnection below. Without a connection it checks again
// every second.
//
// Reconnection (checked every frame): when GS::isSocketDisconnect is set and GS::onceTry is clear, set
// onceTry, clear isReloginCalled and start the reconnection task: 1 s, then while both GS::isReachable
// and internetAvail(): when connected set isReloginCalled and ReLogin(); otherwise Connect() and wait 3 s
// (0.5 s steps while there is no internet). ReLogin logs "==============>ReLogin" and logs in again with
// the stored login kind unless the login screen is on display, where it only clears the three flags; the
// login answer clears them otherwise.
//
// Socket events: "open" (TestOpen: a log line), "error" (TestError) and "close" (TestClose) set
// isSocketDisconnect unless a re-login is under way, and "close" drops the stored push data; "res"
// (TestResponse: unwrap, log, GS::OnReceiveData), "hb" (TestPong). A "close" while a re-login is under
// way but before its answer starts the reconnection again instead of leaving the client stranded.
//
// Logs with isDebugLog: "[SocketIO] TestOpen" / "TestError" / "TestClose", every request as
// "<color=blue>[SocketIO] SEND : </color>" + indented JSON and every message as
// "<color=green>Received: </color>" + JSON, the session token always redacted. Automation gets
// {"event":"sent","en":...,"data":...} and {"event":"received","en":...,"status":...} for each.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "client/core/Config.h"
#include "client/core/Connection.h"
#include "client/core/JSONObject.h"
#include "client/net/SocketIo.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Task.h"
#include "wire/Envelope.h"

namespace client {

class GS;
class WebClient;
class WebRequest;

class SocketHandler : public Connection {
public:
    static SocketHandler* Inst;   // set by the constructor, cleared by the destructor

    // Where start-up stands, for automation and logs.
    enum class Stage {
        WaitingForInternet,   // no internet yet
        ChoosingServer,       // the configuration request (or its fallback) is under way
        ServerUnreachable,    // both requests failed; retrying after a back-off
        UpdateRequired,       // the configuration forces an update: stopped at the download prompt
        Started,              // Init() ran: the connection is managed from here on
    };
    static const char* StageName(Stage stage);   // "waitingForInternet", "choosingServer", ...

    // Registers itself as GS's connection and starts at the next frame. `web` serves the server choice
    // and the background picture (null: no HTTP; only isDirect can then start). Reads isDebugLog,
    // isEncrypt, isDirect, the key and the vector from GS's settings.
    SocketHandler(GS& gs, std::unique_ptr<SocketIo> socket, WebRequest* web);
    ~SocketHandler() override;   // closes the connection
    SocketHandler(const SocketHandler&) = delete;
    SocketHandler& operator=(const SocketHandler&) = delete;

    // ---- Connection ------------------------------------------------------------------------------------
    void SendData(const OrderedJSON& envelope) override;
    bool isSocketConnected() const override;

    // ---- Operations ------------------------------------------------------------------------------------
    void Init();        // connect, start the heartbeat (once)
    void Connect();     // connect unless already connecting or connected
    void ReLogin();
    void Close();       // if connected: clear the session id and close

    void TestOpen(const JSONObject& e);
    void TestError(const JSONObject& e);
    void TestClose(const JSONObject& e);
    void TestResponse(const JSONObject& e);
    void TestPong(const JSONObject& e);

    // ---- State -----------------------------------------------------------------------------------------
    bool isPongReceived = false;          // an answer to the last heartbeat arrived
    int pingMissCounter = 0;              // heartbeats in a row without an answer
    bool isDebugLog = false;              // settings
    bool isEncrypt = false;
    bool isDirect = false;

    Stage GetStage() const { return stage_; }
    bool UpdateRequired() const { return stage_ == Stage::UpdateRequired; }
    bool LogViewerShown() const { return log_viewer_shown_; }   // FRONTEND_LOG of the configuration
    int ServerChoiceFailures() const { return choice_failures_; }   // rounds in a row where both requests failed
    double NextRetrySeconds() const { return next_retry_; }         // back-off before the next round
    int HeartbeatCloses() const { return heartbeat_closes_; }       // connections closed for missed heartbeats
    SocketIo& Socket() { return *socket_; }
    engine::TaskScope& Tasks() { return *tasks_; }
    JSONObject AutomationState() const;   // the "connection" section

    // Hooks into areas built elsewhere; each may stay empty (a log line says what was skipped).
    std::function<void()> openDownloadPrompt;            // the forced-update prompt
    std::function<void()> closeDownloadPrompt;           // close it if it is open
    std::function<void()> startMoreGames;                // the more-games request, once the configuration is in
    std::function<void(bool)> showLogViewer;             // the in-game log viewer

    // Timings, seconds of real time.
    static constexpr double kInternetPoll = 0.5;
    static constexpr double kInitDelay = 1.0;
    static constexpr double kFallbackDelay = 1.0;
    static constexpr double kFirstRetry = 2.0;
    static constexpr double kMaxRetry = 30.0;
    static constexpr double kHeartbeatFirst = 4.0;
    static constexpr double kHeartbeatAnswer = 3.0;
    static constexpr double kHeartbeatIdle = 1.0;
    static constexpr int kMaxHeartbeatMisses = 4;         // the fourth miss in a row closes the connection
    static constexpr double kReconnectFirst = 1.0;
    static constexpr double kReconnectAttempt = 3.0;
    static constexpr const char* kUnreachableText = "Unable to reach the game server.\nRetrying...";

private:
    engine::Task StartUp();
    engine::Task ChooseServer();
    engine::Task ApplyConfiguration(Config config);
    engine::Task Heartbeat();
    engine::Task Reconnect();
    void WatchReconnection();
    std::optional<JSONObject> ReadConfigBody(const std::string& body);
    void RegisterAutomation();

    GS& gs_;
    std::unique_ptr<SocketIo> socket_;
    WebRequest* web_;
    std::optional<wire::PayloadCodec> codec_;
    std::unique_ptr<engine::TaskScope> tasks_;
    engine::Subscription poller_;
    engine::SubscriptionSet subs_;
    Stage stage_ = Stage::WaitingForInternet;
    bool initialised_ = false;
    bool log_viewer_shown_ = false;
    bool unreachable_alert_shown_ = false;
    int choice_failures_ = 0;
    double next_retry_ = 0.0;
    int heartbeat_closes_ = 0;
};

}  // namespace client
