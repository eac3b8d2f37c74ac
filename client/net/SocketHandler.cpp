/*
 * Brings the client online and keeps it there. StartUp waits for a network and ChooseServer
 * fetches the configuration until one is accepted; ApplyConfiguration then sets the socket's
 * address, and Init connects and starts the heartbeat. Messages leave through SendData and arrive
 * in TestResponse, both using the same codec. A lost connection is not repaired inside the socket
 * event: TestError and TestClose set flags in GS, WatchReconnection checks them every frame and
 * starts Reconnect, which ends in ReLogin. So isSocketDisconnect, onceTry and isReloginCalled
 * together hold the reconnection state.
 */
#include "client/net/SocketHandler.h"

#include "client/core/VersionCompare.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

#include <spdlog/spdlog.h>

#include "client/core/AlertUI.h"
#include "client/core/Automation.h"
#include "client/core/Config.h"
#include "client/core/GS.h"
#include "client/core/PreLoader.h"
#include "client/core/WebRequest.h"
#include "client/lobby/DashboardUI.h"
#include "client/login/LoginUI.h"
#include "engine/core/Device.h"
#include "engine/core/Loop.h"
#include "wire/Json.h"
#include "wire/Redact.h"

namespace client {
namespace {

struct HttpWait {
    bool done = false;
    WebResponse response;
};

// Starts a GET whose result a task can wait for. The state is shared with the callback, which may run
// after the waiting task has been cancelled.
std::shared_ptr<HttpWait> StartGet(WebRequest& web, const std::string& url) {
    auto wait = std::make_shared<HttpWait>();
    web.Get(url, [wait](const WebResponse& response) {
        // The response is stored before `done` is set, so a task that sees `done` finds the
        // response complete.
        wait->response = response;
        wait->done = true;
    });
    return wait;
}

// Resumes once the request has its answer. The awaiter is a named local: GCC 12 can destroy a
// closure temporary inside a co_await expression twice, which corrupts what the closure captured.
engine::Task Answered(std::shared_ptr<HttpWait> wait) {
    auto answered = engine::WaitUntil([wait] { return wait->done; });
    co_await answered;
}

// The error text wins; the status is used only when there is none.
std::string FailureText(const WebResponse& response) {
    if (!response.error.empty()) return response.error;
    return "HTTP status " + std::to_string(response.status);
}

std::string Trimmed(const std::string& text) {
    // The character is taken as unsigned char because std::isspace is undefined for negative
    // values, which bytes above 127 would be where char is signed.
    auto begin = std::find_if_not(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
    auto end = std::find_if_not(text.rbegin(), text.rend(), [](unsigned char c) { return std::isspace(c) != 0; }).base();
    // For a text of spaces only, `begin` reaches the end and `end` falls back to the start, so
    // this test gives "" instead of an inverted range.
    return begin < end ? std::string(begin, end) : std::string();
}

}  // namespace

SocketHandler* SocketHandler::Inst = nullptr;

// AutomationState reports these names, so renaming one changes what automation reads.
const char* SocketHandler::StageName(Stage stage) {
    switch (stage) {
        case Stage::WaitingForInternet: return "waitingForInternet";
        case Stage::ChoosingServer: return "choosingServer";
        case Stage::ServerUnreachable: return "serverUnreachable";
        case Stage::UpdateRequired: return "updateRequired";
        case Stage::Started: return "started";
    }
    return "?";
}

// The codec and the event handlers are in place before the poller and the tasks start, so no event
// can arrive without its handler. If encryption is on and the key is unusable, codec_ stays empty:
// the object still runs, but SendData and TestResponse drop each message with a log line, and an
// encrypted configuration cannot be read.
SocketHandler::SocketHandler(GS& gs, std::unique_ptr<SocketIo> socket, WebRequest* web)
    : gs_(gs), socket_(std::move(socket)), web_(web), tasks_(std::make_unique<engine::TaskScope>(gs.GetLoop())) {
    Inst = this;
    const Settings& settings = gs_.GetSettings();
    isDebugLog = settings.isDebugLog;
    isEncrypt = settings.isEncrypt;
    isDirect = settings.isDirect;
    if (isEncrypt) {
        std::string error;
        codec_ = wire::PayloadCodec::Create(wire::Encryption::On, gs_.EncKeyString, gs_.EncIvString, &error);
        if (!codec_) spdlog::error("[SocketIO] encryption is on but the key or vector cannot be used: {}", error);
    } else {
        codec_ = wire::PayloadCodec::Plain();
    }

    socket_->On("open", [this](const JSONObject& e) { TestOpen(e); });
    socket_->On("error", [this](const JSONObject& e) { TestError(e); });
    socket_->On("close", [this](const JSONObject& e) { TestClose(e); });
    socket_->On("res", [this](const JSONObject& e) { TestResponse(e); });
    socket_->On("hb", [this](const JSONObject& e) { TestPong(e); });

    poller_ = gs_.GetLoop().AddPoller([this] { socket_->Poll(); });
    tasks_->EveryFrame([this] { WatchReconnection(); });
    gs_.SetConnection(this);
    RegisterAutomation();
    tasks_->Start(StartUp());
}

// The tasks, the automation state and the poller all call back into this object, so they go first.
// GS and Inst are cleared only if they still point here, since a newer handler may have replaced
// this one.
SocketHandler::~SocketHandler() {
    tasks_.reset();
    subs_.Clear();
    poller_.Reset();
    if (gs_.GetConnection() == this) gs_.SetConnection(nullptr);
    Close();
    if (Inst == this) Inst = nullptr;
}

// ---- Connection -------------------------------------------------------------------------------------------

void SocketHandler::SendData(const OrderedJSON& envelope) {
    std::string en;
    // The name serves only the log and automation; an envelope without a text "en" still goes out,
    // with an empty name here.
    if (auto it = envelope.find("en"); it != envelope.end() && it->is_string()) en = it->get<std::string>();
    if (isDebugLog) spdlog::info("<color=blue>[SocketIO] SEND : </color>{}", wire::RedactedText(envelope, 4));
    if (Automation::Inst && Automation::Inst->Enabled()) {
        // Automation gets the redacted copy, not the envelope itself. The event is emitted before
        // wrapping and sending, so it records the attempt, not a delivery.
        const OrderedJSON safe = wire::Redacted(envelope);
        auto data = safe.find("data");
        Automation::Inst->Emit({{"event", "sent"}, {"en", en}, {"data", data != safe.end() ? JSONObject(*data) : JSONObject::object()}});
    }
    if (!codec_) {
        spdlog::error("[SocketIO] \"{}\" not sent: no usable cipher", en);
        return;
    }
    std::string error;
    auto arg = codec_->Wrap(envelope, &error);
    if (!arg) {
        spdlog::error("[SocketIO] \"{}\" not sent: {}", en, error);
        return;
    }
    if (!socket_->Emit("req", *arg)) spdlog::warn("[SocketIO] \"{}\" not sent: the socket is not connected", en);
}

bool SocketHandler::isSocketConnected() const { return socket_->IsConnected(); }

// ---- Operations -------------------------------------------------------------------------------------------

void SocketHandler::Init() {
    stage_ = Stage::Started;
    Connect();
    // Init may be called again to reconnect, but Heartbeat never ends by itself, so a second start
    // would send double beats and share one miss counter.
    if (!initialised_) {
        initialised_ = true;
        tasks_->Start(Heartbeat());
    }
}

void SocketHandler::Connect() {
    if (socket_->IsConnected()) return;
    socket_->Connect();
}

void SocketHandler::ReLogin() {
    spdlog::info("==============>ReLogin");
    // Away from the login screen the session must be restored, so the login screen logs the user
    // in and the flags stay set meanwhile. On the login screen there is nothing to restore:
    // clearing the three flags ends the reconnection and arms the watch for the next loss.
    if (gs_.currentState != UIState::Login) {
        if (LoginUI::Inst) {
            LoginUI::Inst->LoginUser();
        } else {
            spdlog::warn("[SocketIO] no login screen to log in again with");
        }
        return;
    }
    gs_.onceTry = false;
    gs_.isSocketDisconnect = false;
    gs_.isReloginCalled = false;
}

void SocketHandler::Close() {
    // A connection still being opened is not closed by this, as only an established one passes.
    if (!socket_->IsConnected()) return;
    socket_->ClearSid();
    socket_->Close();
}

// ---- Socket events ----------------------------------------------------------------------------------------

void SocketHandler::TestOpen(const JSONObject&) {
    if (isDebugLog) spdlog::info("[SocketIO] TestOpen");
}

void SocketHandler::TestError(const JSONObject& e) {
    if (isDebugLog) spdlog::info("[SocketIO] TestError {}", wire::DumpJson(e));
    // During a re-login the flag is left alone; TestClose handles a connection lost in that phase.
    if (!gs_.isReloginCalled) gs_.isSocketDisconnect = true;
}

void SocketHandler::TestClose(const JSONObject& e) {
    if (isDebugLog) spdlog::info("[SocketIO] TestClose {}", wire::DumpJson(e));
    if (!gs_.isReloginCalled) {
        gs_.isSocketDisconnect = true;
    } else if (gs_.isSocketDisconnect && !socket_->IsConnected()) {
        // The connection the re-login went out on is gone before its answer came: nothing else would
        // ever reconnect, so the watch starts over.
        spdlog::info("[SocketIO] the connection closed during the re-login; reconnecting again");
        // isSocketDisconnect is still true here, so clearing these two flags is enough for
        // WatchReconnection to start a new Reconnect.
        gs_.isReloginCalled = false;
        gs_.onceTry = false;
    }
    gs_.notificationData.reset();
}

void SocketHandler::TestResponse(const JSONObject& e) {
    if (!codec_) {
        spdlog::error("[SocketIO] message dropped: no usable cipher");
        return;
    }
    std::string error;
    auto message = codec_->Unwrap(e, &error);
    if (!message) {
        spdlog::warn("[SocketIO] message dropped: {}", error);
        return;
    }
    if (isDebugLog) spdlog::info("<color=green>Received: </color>{}", wire::RedactedText(*message));
    if (Automation::Inst && Automation::Inst->Enabled()) {
        // Only the name and the status are reported, never the rest of the message.
        JSONObject event{{"event", "received"}, {"en", GS::checkSTRINGParseAndGetValue(*message, "en", "")}};
        if (GS::HasKey(*message, "status")) event["status"] = GS::checkSTRINGParseAndGetValue(*message, "status", "");
        Automation::Inst->Emit(event);
    }
    gs_.OnReceiveData(*message);
    wire::FreeJson(*message);   // the handlers keep copies of what they need
}

void SocketHandler::TestPong(const JSONObject&) { isPongReceived = true; }

// ---- Start-up ---------------------------------------------------------------------------------------------

engine::Task SocketHandler::StartUp() {
    co_await engine::NextFrame();
    // Either sign of a network is enough to go on here, while Reconnect demands both.
    stage_ = Stage::WaitingForInternet;
    while (!(gs_.internetAvail() || gs_.isReachable)) co_await engine::WaitReal(kInternetPoll);
    // Direct mode takes the address GS already holds and fetches no configuration, so the version
    // check and the download prompt in ApplyConfiguration do not happen.
    if (isDirect) {
        GS::OpenScreenUI("LoginUI");
        socket_->SetUrl(gs_._serverUrls[static_cast<std::size_t>(gs_._server)]);
        co_await engine::WaitReal(kInitDelay);
        Init();
        co_return;
    }
    co_await ChooseServer();
}

std::optional<JSONObject> SocketHandler::ReadConfigBody(const std::string& body) {
    std::string error;
    std::optional<JSONObject> parsed;
    if (isEncrypt) {
        if (!codec_) {
            spdlog::error("[SocketIO] configuration not readable: no usable cipher");
            return std::nullopt;
        }
        // Whitespace around the encrypted text, such as a final newline, is cut off before it is
        // decrypted.
        parsed = codec_->DecryptJson(Trimmed(body), &error);
    } else {
        parsed = wire::ParseJson(body, &error);
    }
    if (!parsed) {
        spdlog::warn("[SocketIO] configuration not readable: {}", error);
        return std::nullopt;
    }
    return parsed;
}

// Repeats until a configuration is accepted; there is no limit on the rounds. Each round makes up
// to two requests to the same address, the second after kFallbackDelay, and only a round that
// fails as a whole counts in choice_failures_.
engine::Task SocketHandler::ChooseServer() {
    const std::string url = gs_._versionUrls[static_cast<std::size_t>(gs_._server)];
    double backoff = kFirstRetry;
    for (;;) {
        stage_ = Stage::ChoosingServer;
        std::optional<JSONObject> config;
        if (!web_) {
            spdlog::error("### ChooseServer ### Err : no HTTP client");
        } else {
            auto first = StartGet(*web_, url);
            co_await Answered(first);
            if (first->response.Succeeded()) {
                config = ReadConfigBody(first->response.body);
            } else {
                spdlog::warn("### ChooseServer ### Err : {}", FailureText(first->response));
            }
            if (!config) {
                co_await engine::WaitReal(kFallbackDelay);
                auto fallback = StartGet(*web_, url);
                co_await Answered(fallback);
                // Only status 200 without an error text counts here, so a 204 is a failure.
                if (fallback->response.error.empty() && fallback->response.status == 200) {
                    config = ReadConfigBody(fallback->response.body);
                } else {
                    spdlog::warn("[SocketIO] server choice fallback failed: {}", FailureText(fallback->response));
                }
            }
        }
        if (config) {
            // A body that parses can still be refused as a configuration. That counts as a failed
            // round and waits for the next one, without the fallback request if the first answer
            // was the one refused.
            auto record = Config::FromJson(*config);
            if (record) {
                if (isDebugLog) spdlog::info("config : {}", wire::DumpJson(*config));
                // The text is compared so that a different alert shown in the meantime stays open.
                if (unreachable_alert_shown_ && AlertUI::Inst && AlertUI::Inst->ShownText() == kUnreachableText)
                    AlertUI::Inst->CloseAlert();
                unreachable_alert_shown_ = false;
                choice_failures_ = 0;
                next_retry_ = 0.0;
                co_await ApplyConfiguration(std::move(*record));
                co_return;
            }
            spdlog::warn("[SocketIO] the configuration was refused");
        }
        ++choice_failures_;
        stage_ = Stage::ServerUnreachable;
        next_retry_ = backoff;
        spdlog::warn("[SocketIO] the server choice failed ({} in a row); next try in {} s", choice_failures_, backoff);
        // Shown once per outage, not once per round. Without an AlertUI the flag stays false, so a
        // later round can still show it.
        if (!unreachable_alert_shown_ && AlertUI::Inst) {
            unreachable_alert_shown_ = true;
            AlertUI::Inst->InitAlert(kUnreachableText);
        }
        co_await engine::WaitReal(backoff);
        // The wait doubles up to the cap: starting at 2 with a cap of 10, it would run 2, 4, 8,
        // 10, 10.
        backoff = std::min(backoff * 2.0, kMaxRetry);
    }
}

engine::Task SocketHandler::ApplyConfiguration(Config config) {
    // These values are read before `config` is moved into GS; afterwards it must not be used.
    const bool forced = UpdateForced(config.avText, gs_.GetDevice().AppVersion(), config.avfd);
    const bool log_viewer = config.ShowsLogViewer();
    const std::string background = config.BACKGROUND_IMG;
    gs_.ApplyConfig(std::move(config));

    log_viewer_shown_ = log_viewer;
    if (showLogViewer) showLogViewer(log_viewer);
    if (closeDownloadPrompt) closeDownloadPrompt();
    if (forced) {
        if (PreLoader::Inst) PreLoader::Inst->DisablePreloader();
        stage_ = Stage::UpdateRequired;
        spdlog::warn("[SocketIO] version {} is required (this is {}): stopped at the download prompt", gs_._config.avText,
                     gs_.GetDevice().AppVersion());
        if (openDownloadPrompt) {
            openDownloadPrompt();
        } else {
            spdlog::warn("[SocketIO] no download prompt is installed");
        }
        // Ends start-up for good: Init is not reached, so there is no connection and no heartbeat,
        // and ChooseServer returns as well.
        co_return;
    }

    socket_->SetUrl(gs_._serverUrls[static_cast<std::size_t>(gs_._server)]);
    if (startMoreGames) startMoreGames();
    if (!background.empty() && web_) {
        auto picture = StartGet(*web_, background);
        // Start-up waits for the picture's answer before it connects, but a failed picture is only
        // logged and does not stop it.
        co_await Answered(picture);
        if (picture->response.Succeeded()) {
            if (DashboardUI::Inst) DashboardUI::Inst->SetBackgroundPicture(background, std::move(picture->response.body));
        } else {
            spdlog::info("[SocketIO] background picture not loaded: {}", FailureText(picture->response));
        }
    }
    if (LoginUI::Inst) LoginUI::Inst->RememberLogin();
    co_await engine::WaitReal(kInitDelay);
    Init();
}

// ---- Heartbeat and reconnection ---------------------------------------------------------------------------

engine::Task SocketHandler::Heartbeat() {
    // Each beat takes kHeartbeatAnswer: send, wait, then look for the pong. An answered beat
    // resets the count, so only misses in a row close the connection.
    co_await engine::WaitReal(kHeartbeatFirst);
    for (;;) {
        if (!(socket_->IsConnected() && gs_.internetAvail())) {
            co_await engine::WaitReal(kHeartbeatIdle);
            continue;
        }
        // Must be cleared before sending, or the pong of an earlier beat would count as the answer
        // to this one.
        isPongReceived = false;
        socket_->Emit("hb", OrderedJSON::object());
        co_await engine::WaitReal(kHeartbeatAnswer);
        if (isPongReceived) {
            pingMissCounter = 0;
            continue;
        }
        // With a limit of 3, misses 1 and 2 go round again and the third goes on to close.
        if (++pingMissCounter < kMaxHeartbeatMisses) continue;
        pingMissCounter = 0;
        // Checked again because the connection may have gone during the wait; then there is
        // nothing to close or count.
        if (socket_->IsConnected()) {
            ++heartbeat_closes_;
            spdlog::warn("[SocketIO] {} heartbeats in a row without an answer: closing the connection", kMaxHeartbeatMisses);
            // The "close" event that follows leads through TestClose to the reconnection, so none
            // is started here.
            Close();
        }
    }
}

// onceTry is the latch: without it a new Reconnect would start on every frame while the connection
// is down.
void SocketHandler::WatchReconnection() {
    if (!gs_.isSocketDisconnect || gs_.onceTry) return;
    gs_.onceTry = true;
    gs_.isReloginCalled = false;
    tasks_->Start(Reconnect());
}

// Tries without limit until the socket is connected. The connection is checked at the top of the
// loop, so the outcome of Connect is seen only after kReconnectAttempt has passed.
engine::Task SocketHandler::Reconnect() {
    co_await engine::WaitReal(kReconnectFirst);
    for (;;) {
        if (!(gs_.isReachable && gs_.internetAvail())) {
            co_await engine::WaitReal(0.5);
            continue;
        }
        if (socket_->IsConnected()) {
            // Set before ReLogin, because ReLogin clears it again on the login screen; set
            // afterwards, it would stay true and keep TestClose from marking the next loss.
            gs_.isReloginCalled = true;
            ReLogin();
            co_return;
        }
        Connect();
        co_await engine::WaitReal(kReconnectAttempt);
    }
}

// ---- Automation -------------------------------------------------------------------------------------------

JSONObject SocketHandler::AutomationState() const {
    // nextRetrySeconds is the length of the wait chosen last, not a countdown; it returns to 0
    // once a configuration is accepted.
    return JSONObject{{"connected", socket_->IsConnected()},
                      {"url", socket_->Url()},
                      {"stage", StageName(stage_)},
                      {"isDirect", isDirect},
                      {"isEncrypt", isEncrypt},
                      {"pingMissCounter", pingMissCounter},
                      {"isSocketDisconnect", gs_.isSocketDisconnect},
                      {"onceTry", gs_.onceTry},
                      {"isReloginCalled", gs_.isReloginCalled},
                      {"updateRequired", stage_ == Stage::UpdateRequired},
                      {"serverUnreachable", stage_ == Stage::ServerUnreachable},
                      {"serverChoiceFailures", choice_failures_},
                      {"nextRetrySeconds", next_retry_},
                      {"logViewer", log_viewer_shown_}};
}

void SocketHandler::RegisterAutomation() {
    if (!Automation::Inst) return;
    // The callback captures this object, so subs_ holds the registration and the destructor clears
    // it.
    subs_ += Automation::Inst->AddState("connection", [this] { return AutomationState(); });
}

}  // namespace client
