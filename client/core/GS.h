#pragma once
// GS: the one global game state of the client. It lives for the whole run (ClientApp owns it), keeps
// its instance in GS::Inst, and holds what every area shares: the local player, the current table, the
// server configuration, the session, the reconnection flags, the stored switches, the three broadcasts
// through which screens, the connection and the cards talk, and the request sender.
//
// Start-up, in order:
//   constructor   Inst = this; keep-screen-on; session = preference "session" (0); empty records;
//                 "sound", "music", "vibrate" (1 each; on exactly when the stored int is 1);
//                 GameIconPath = cache dir / "icon.png"; music started when on, otherwise muted and
//                 left stopped; the dispatcher subscribed to OnSocketResponse (its only listener).
//   Start()       (ClientApp calls it on the first frame) writes the icon file, starts the internet
//                 watch loop, raises OnFirstFrame (the deck, avatar and gift catalogues hook in there),
//                 sets _deviceType = "Android".
// Pause, resume and quit: OnApplicationPause / OnApplicationQuit write the three switches and flush.
//
// Field names keep the product's spelling (some with a leading underscore); areas use them as they
// stand.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/core/Config.h"
#include "client/core/Enums.h"
#include "client/core/GSHelpers.h"
#include "client/core/JSONObject.h"
#include "client/core/PlayerDetail.h"
#include "client/core/Settings.h"
#include "client/core/TableInfo.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Task.h"

namespace engine {
class Audio;
class Device;
class Loop;
class Prefs;
}  // namespace engine

namespace client {

class Analytics;
class Connection;
class WebRequest;

// What GS borrows. Everything here outlives it (ClientApp makes it first and destroys it last).
struct GSContext {
    engine::Loop& loop;
    engine::Prefs& prefs;
    engine::Device& device;
    engine::Audio& audio;
    const Settings& settings;
    WebRequest* web = nullptr;              // internet check fetches; null: reachability from the device alone
    Analytics* analytics = nullptr;         // CustomeEvents' destination; null: events are dropped
};

class GS : public GSHelpers {
public:
    static GS* Inst;   // set by the constructor, cleared by the destructor

    explicit GS(GSContext context);
    ~GS();
    GS(const GS&) = delete;
    GS& operator=(const GS&) = delete;

    // ---- Build-time values (from Settings) -----------------------------------------------------------
    ChooseSERVER _server = ChooseSERVER::Local;     // index into the address lists
    Settings::AddressList _serverUrls;              // Socket.IO server per set
    Settings::AddressList _versionUrls;             // server-choice address per set
    Settings::AddressList _uploadImgpaths;          // image server base per set
    std::string EncKeyString;                       // AES key text
    std::string EncIvString;                        // AES vector text
    std::string _internetCheckUrl;                  // fetched by the internet watch
    std::string androidAppLink, iOSAppLink, ruleLink, FBPageURL, _shareTxt;   // ruleLink: the configuration may replace it
    std::string GameIconPath;                       // cache dir / "icon.png", written at the first frame

    // ---- Session and player --------------------------------------------------------------------------
    PlayerDetail _myDetail;                         // the local player; every text "" until the login answer
    GameSession session = GameSession::None;        // how the player last logged in (preference "session")
    std::string _tmpToken;                          // session token from the last login answer; "" before
    std::string _deviceType;                        // "Android", set at the first frame; sent at login
    std::string firebaseTokenId;                    // push token; sent at login
    std::string referalCode;                        // from the login answer
    std::optional<JSONObject> notificationData;     // last push data that carried a "type"; consumed at login

    // ---- Connection state ----------------------------------------------------------------------------
    bool isSocketDisconnect = false;                // the connection is lost and not yet restored by a login
    bool onceTry = false;                           // a reconnection attempt is running
    bool isReloginCalled = false;                   // connected again, re-login under way
    bool isRejoin = false;                          // a rejoin request is pending
    bool isReachable = false;                       // result of the internet watch loop

    // ---- Screens, table and lists --------------------------------------------------------------------
    UIState currentState = UIState::None;           // the screen on display; the screens set it on show
    std::string lastOpenedScreen;                   // the last name routed through OpenScreenUI
    Config _config;                                 // the server configuration
    TableInfo _tableInfo;                           // the current table (default: 5 rounds, boot 10)
    std::string qId;                                // current round's queue id
    int DEALER_SI = 0;                              // dealer seat
    std::vector<JSONObject> tableList;              // the table list last received
    static constexpr std::array<int, 8> kDefaultBetValues{5, 10, 25, 50, 150, 300, 500, 1000};
    std::vector<int> _BetValues{kDefaultBetValues.begin(), kDefaultBetValues.end()};   // private-table wagers, ascending
    bool isDailyBonus = false;                      // a daily bonus is offered (login answer)
    int bonus_index = 0;                            // wheel sector of the bonus
    long long total_chips = 0;                      // the bonus amount
    long long DAY_BONUS = 0;                        // the day's bonus
    std::vector<int> PurchasedAvatarList;           // avatar numbers the player owns (login answer)
    // Score card row titles, in the order of the per-round score fields.
    static constexpr std::array<const char*, 8> scorecardTitles{
        "Bid", "Made", "Round Bags", "Bonus", "Round Points", "Bag Penalty", "Total Bags", "Total Points"};

    // ---- Switches (preferences "sound", "music", "vibrate") ------------------------------------------
    bool isSound = true;                            // interface sounds
    bool isMusic = true;                            // background music
    bool isVibrate = true;                          // vibration

    // ---- Broadcasts ----------------------------------------------------------------------------------
    engine::Broadcast<const std::string&> OnOpenUI;          // a screen name: "LoginUI", "Dashboard", "PlayUI"
    engine::Broadcast<const JSONObject&> OnSocketResponse;   // every decoded server message
    engine::Broadcast<const std::string&> OnCardTap;         // a card of the local hand was tapped ("k-14")
    engine::Broadcast<> OnFirstFrame;                        // Start(): build the deck and catalogues here
    engine::Broadcast<const Config&> OnConfigApplied;        // ApplyConfig() made this the configuration (the ad manager's priorities)

    // ---- Operations ----------------------------------------------------------------------------------
    static void OpenScreenUI(const std::string& str);        // raises OnOpenUI (when GS exists); records lastOpenedScreen
    void OnReceiveData(const JSONObject& obj);               // raises OnSocketResponse
    void CardTap(const std::string& nm);                     // raises OnCardTap
    void PlaySFX(int id);                                    // interface sound `id` on the "sfx" source, only while isSound
    void ShowToastMsg(const std::string& str, int duration); // a toast (ToastHelper); callers pass 2
    // A one-button dialog; pressing the button calls _okCallback when one is given.
    void OnDialogInfo(const std::string& title, const std::string& msg, const std::string& okBtn,
                      std::function<void()> _okCallback = {});
    // An analytics event; no `obj` sends {}. Nothing is sent without internet or an analytics service.
    void CustomeEvents(const std::string& ename, std::optional<OrderedJSON> obj = std::nullopt);
    bool internetAvail() const;                              // the device reports any reachability
    static void CopyToClipboard(const std::string& str);     // the system clipboard (when GS exists)

    // The request sender: {"en": EN, "did": device id, "token": _tmpToken, "data": obj} to the
    // connection's SendData. Without a connection the request is dropped with a log line.
    void SocketHandler_OnSocketEmit(const std::string& EN, OrderedJSON obj = OrderedJSON::object());
    // The only listener of OnSocketResponse: hands the message to Dispatcher::Inst (Dispatcher.h).
    void SocketHandler_OnSocketResponse(const JSONObject& obj);
    bool isSocketConnected() const;                          // a connection is set and connected

    // Makes `config` the server configuration: _config, and ruleLink / _BetValues where it carries
    // them. The ad manager reads IA and RA itself.
    void ApplyConfig(Config config);

    // Background music: StartMusic starts it unmuted (when isMusic), otherwise mutes and leaves it
    // stopped; MuteMusic mutes it (a table opens); RestoreMusic = muted exactly when music is off,
    // started when on (back from a table).
    void StartMusic();
    void MuteMusic();
    void RestoreMusic();
    void SetSwitches(bool sound, bool music, bool vibrate);  // the settings screen; music follows at once

    // Lifecycle (called by ClientApp, or the platform layer).
    void Start();                                            // the first frame's steps, once
    void OnApplicationPause(bool paused);                    // writes the switches and flushes
    void OnApplicationQuit();                                // the same

    // The engine parts GS uses, for areas that reach them through GS.
    engine::Loop& GetLoop() const { return loop_; }
    engine::Prefs& GetPrefs() const { return prefs_; }
    engine::Device& GetDevice() const { return device_; }
    engine::Audio& GetAudio() const { return audio_; }
    const Settings& GetSettings() const { return settings_; }
    engine::TaskScope& Tasks() { return *tasks_; }           // GS's own timed work (the internet watch)

    void SetConnection(Connection* connection) { connection_ = connection; }   // not owned; null: none
    Connection* GetConnection() const { return connection_; }
    void SetAnalytics(Analytics* analytics) { analytics_ = analytics; }
    Analytics* GetAnalytics() const { return analytics_; }
    void SetWebRequest(WebRequest* web) { web_ = web; }

    static constexpr const char* kMusicClip = "bg";          // the background music's clip key
    static constexpr const char* kSfxSource = "sfx";         // the interface sounds' source
    // Clip keys of the interface sounds by PlaySFX index: 0 any button, 1 boot collected or a turn
    // starts, 2 dashboard coins, 3 chips credited, 5 a popup opens, 6 a popup closes (4 is unused).
    // The audio's clip list is set to these unless it already holds one.
    static constexpr std::array<const char*, 7> kSfxClips{"button", "turn", "coins", "chips", "spare", "popup-open", "popup-close"};
    static constexpr double kInternetCheckTimeout = 10.0;    // seconds before a check with no answer counts as failed

private:
    engine::Task InternetWatch();
    void SaveSwitches();
    void WriteIcon();

    engine::Loop& loop_;
    engine::Prefs& prefs_;
    engine::Device& device_;
    engine::Audio& audio_;
    const Settings& settings_;
    WebRequest* web_;
    Analytics* analytics_;
    Connection* connection_ = nullptr;
    std::unique_ptr<engine::TaskScope> tasks_;
    engine::Subscription dispatcher_sub_;
    bool started_ = false;
};

}  // namespace client
