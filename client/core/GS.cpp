/*
 * Loads the shared client state from settings and preferences, then links the engine parts, the
 * connection and the screens through it. Incoming messages go from OnReceiveData through a
 * broadcast to the Dispatcher; outgoing ones are wrapped in an envelope and handed to the
 * connection. The three switches live in memory while the game runs and reach the preferences only
 * on pause or quit. Start must follow construction and sets off the watch loop that keeps
 * isReachable current.
 */
#include "client/core/GS.h"

#include <spdlog/spdlog.h>

#include "client/core/Analytics.h"
#include "client/core/Connection.h"
#include "client/core/Dispatcher.h"
#include "client/core/GameIcon.h"
#include "client/core/ToastHelper.h"
#include "client/core/WebRequest.h"
#include "engine/core/Audio.h"
#include "engine/core/Device.h"
#include "engine/core/Loop.h"
#include "engine/core/Prefs.h"
#include "wire/Envelope.h"

namespace client {
namespace {

// A stored switch is on exactly when it holds 1.
bool Switch(const engine::Prefs& prefs, const char* key) { return prefs.GetInt(key, 1) == 1; }

// Checks the range before the cast, so a stored 4 or -1 becomes None instead of an enum value
// without a name.
GameSession StoredSession(const engine::Prefs& prefs) {
    const int stored = prefs.GetInt("session", 0);
    if (stored < 0 || stored > static_cast<int>(GameSession::gmail)) {
        spdlog::warn("[gs] stored session {} is not a login kind: none is used", stored);
        return GameSession::None;
    }
    return static_cast<GameSession>(stored);
}

}  // namespace

GS* GS::Inst = nullptr;

GS::GS(GSContext context)
    : loop_(context.loop),
      prefs_(context.prefs),
      device_(context.device),
      audio_(context.audio),
      settings_(context.settings),
      web_(context.web),
      analytics_(context.analytics),
      tasks_(std::make_unique<engine::TaskScope>(context.loop)) {
    Inst = this;
    device_.SetKeepScreenOn(true);

    // These are copies: settings_ is const, while a field such as ruleLink can be replaced later
    // by ApplyConfig.
    _server = settings_._server;
    _serverUrls = settings_._serverUrls;
    _versionUrls = settings_._versionUrls;
    _uploadImgpaths = settings_._uploadImgpaths;
    EncKeyString = settings_.EncKeyString;
    EncIvString = settings_.EncIvString;
    _internetCheckUrl = settings_.InternetCheckUrl();
    androidAppLink = settings_.androidAppLink;
    iOSAppLink = settings_.iOSAppLink;
    ruleLink = settings_.ruleLink;
    FBPageURL = settings_.FBPageURL;
    _shareTxt = settings_._shareTxt;

    session = StoredSession(prefs_);
    isSound = Switch(prefs_, "sound");
    isMusic = Switch(prefs_, "music");
    isVibrate = Switch(prefs_, "vibrate");
    GameIconPath = (device_.CacheDir() / "icon.png").string();

    if (audio_.ClipList().empty()) audio_.SetClipList({kSfxClips.begin(), kSfxClips.end()});
    // Needs isMusic from the preferences and the clip list, so it comes after both.
    StartMusic();

    dispatcher_sub_ = OnSocketResponse.Subscribe([this](const JSONObject& obj) { SocketHandler_OnSocketResponse(obj); });
}

GS::~GS() {
    tasks_.reset();   // the watch loop goes before the parts it reads
    if (Inst == this) Inst = nullptr;
}

void GS::OpenScreenUI(const std::string& str) {
    // Being static, this can be called before GS exists or after it is gone; the request is then
    // dropped.
    if (!Inst) return;
    // Recorded before the broadcast, so listeners already read the new name.
    Inst->lastOpenedScreen = str;
    Inst->OnOpenUI.Raise(str);
}

void GS::OnReceiveData(const JSONObject& obj) { OnSocketResponse.Raise(obj); }

void GS::CardTap(const std::string& nm) { OnCardTap.Raise(nm); }

void GS::PlaySFX(int id) {
    if (!isSound) return;
    audio_.PlayIndex(kSfxSource, id);
}

void GS::ShowToastMsg(const std::string& str, int duration) { ToastHelper::ShowToast(str, duration); }

void GS::OnDialogInfo(const std::string& title, const std::string& msg, const std::string& okBtn,
                      std::function<void()> _okCallback) {
    device_.ShowDialog(engine::Dialog{title, msg, okBtn, std::move(_okCallback)});
}

void GS::CustomeEvents(const std::string& ename, std::optional<OrderedJSON> obj) {
    if (!internetAvail() || !analytics_) return;
    analytics_->LogEvent(ename, obj ? std::move(*obj) : OrderedJSON::object());
}

bool GS::internetAvail() const { return device_.InternetReachability() != engine::Reachability::None; }

void GS::CopyToClipboard(const std::string& str) {
    if (Inst) Inst->device_.SetClipboard(str);
}

void GS::SocketHandler_OnSocketEmit(const std::string& EN, OrderedJSON obj) {
    if (!connection_) {
        spdlog::warn("[gs] request \"{}\" dropped: there is no connection", EN);
        return;
    }
    // The token is read at each send, so a request carries whatever _tmpToken holds at that
    // moment.
    connection_->SendData(wire::MakeRequestEnvelope(EN, device_.DeviceId(), _tmpToken, std::move(obj)));
}

void GS::SocketHandler_OnSocketResponse(const JSONObject& obj) {
    if (Dispatcher::Inst) Dispatcher::Inst->Dispatch(obj);
}

bool GS::isSocketConnected() const { return connection_ && connection_->isSocketConnected(); }

void GS::ApplyConfig(Config config) {
    // An empty link or a missing wager list keeps the value in use, which may come from an earlier
    // configuration and not from the defaults. Both are read before config is moved away.
    if (!config.gameRulelink.empty()) ruleLink = config.gameRulelink;
    if (config.PRIVATE_WAGER) _BetValues = *config.PRIVATE_WAGER;
    _config = std::move(config);
    // Raised last, so listeners find _config, ruleLink and _BetValues already updated.
    OnConfigApplied.Raise(_config);
}

void GS::StartMusic() {
    if (isMusic) {
        audio_.SetMusicMuted(false);
        audio_.StartMusic(kMusicClip);
    } else {
        audio_.SetMusicMuted(true);
    }
}

void GS::MuteMusic() { audio_.SetMusicMuted(true); }

void GS::RestoreMusic() {
    audio_.SetMusicMuted(!isMusic);
    // Music that was off at start-up was only muted and never started, so unmuting alone would
    // leave silence.
    if (isMusic && !audio_.MusicPlaying()) audio_.StartMusic(kMusicClip);
}

void GS::SetSwitches(bool sound, bool music, bool vibrate) {
    isSound = sound;
    isVibrate = vibrate;
    // An unchanged music switch leaves the mute state alone; otherwise changing only the sound
    // switch after MuteMusic would bring the music back.
    if (music == isMusic) return;
    isMusic = music;
    RestoreMusic();
}

void GS::Start() {
    // A second call would start a second watch loop and raise OnFirstFrame again.
    if (started_) return;
    started_ = true;
    WriteIcon();
    tasks_->Start(InternetWatch());
    OnFirstFrame.Raise();
    _deviceType = "Android";
}

// The flag is ignored, so resuming saves as well as pausing.
void GS::OnApplicationPause(bool) { SaveSwitches(); }

void GS::OnApplicationQuit() { SaveSwitches(); }

void GS::SaveSwitches() {
    prefs_.SetInt("sound", isSound ? 1 : 0);
    prefs_.SetInt("music", isMusic ? 1 : 0);
    prefs_.SetInt("vibrate", isVibrate ? 1 : 0);
    prefs_.Flush();
}

void GS::WriteIcon() {
    if (GameIcon::Write(GameIconPath)) spdlog::debug("[gs] icon written to {}", GameIconPath);
}

// Runs until tasks_ is destroyed. Each round decides reachability by a fetch when a web client and
// an address are set, and by the device's own report otherwise; web_ is read again every round, so
// SetWebRequest takes effect on the next one.
engine::Task GS::InternetWatch() {
    struct Check {
        bool done = false;
        bool ok = false;
    };
    // Gives readers the device's answer until the first fetch has finished.
    isReachable = internetAvail();
    if (!web_) spdlog::info("[gs] no HTTP client: reachability follows the device alone");
    for (;;) {
        bool reachable = internetAvail();
        if (web_ && !_internetCheckUrl.empty()) {
            // Shared with the callback, which may come after this task has been cancelled.
            auto check = std::make_shared<Check>();
            web_->Get(_internetCheckUrl, [check](const WebResponse& response) {
                // Set for failed responses too, so a failure ends the wait at once instead of
                // running into the timeout.
                check->done = true;
                check->ok = response.Succeeded();
            });
            // A named awaiter: g++ 12 destroys a temporary awaiter holding a lambda twice when it sits
            // inside the co_await expression.
            auto answer = engine::WaitUntil([check] { return check->done; }, kInternetCheckTimeout);
            const bool answered = co_await answer;
            // A timeout counts as not reachable. A reply that comes later writes only to its own
            // round's Check and cannot change a newer result.
            reachable = answered && check->ok;
        }
        if (reachable != isReachable) spdlog::info("[gs] internet check: {}", reachable ? "reachable" : "not reachable");
        isReachable = reachable;
        // Checks more often while offline, to notice recovery sooner. With no reply at all, a
        // round takes about 10 + 1 = 11 seconds. Real time keeps the loop going while the game's
        // time scale is 0.
        co_await engine::WaitReal(isReachable ? 3.0 : 1.0);
    }
}

}  // namespace client
