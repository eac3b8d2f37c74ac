#pragma once
// The settings screen: the three switches (sound effects, music, vibration), the table style, the app
// version, the account rows, log-out, feedback, the feedback mail and the promoted games. One long-lived
// node over the dashboard or the table, hidden at scale 0.001 and put back at its first place among its
// siblings; never destroyed.
//
// InitUI(isSiblingChange): version = "Version " + the build's version; the table banner hidden; analytics
//   "Settings"; the marks show the switches; the log-out row shows except at the table; account rows:
//   none at the table, elsewhere row 0 (who is playing), row 1 (social login) unless the login kind is the
//   social network, row 2 (Google) unless it is Google; sound 5; fade 0 -> 1 in 0.2 s and the panel
//   scales in over 0.4 s (OutBack); actions are ignored for 0.4 s.
// OnSettingBtnClick(str), ignored while resetTap, sound 0 first:
//   "sound", "music", "vibrate"  invert the switch; it takes effect at once (music stops or starts) and
//                                is stored at once ("sound", "music", "vibrate" = 1/0, flushed);
//                                turning vibration on vibrates once
//   "table0" .. "table2"         OnTableSelection(x): "tableSelect" = x, saved at once; the table redraws
//   "logout"                     drop the pending push data; sign out of Google (Google login) or of the
//                                social network (social login); "session" = 0 and GS::session None, so
//                                that neither a reconnection nor the next start logs in by itself; open
//                                "LoginUI"; CloseSetting
//   "facebook", "google"         play with that account instead: CloseSetting, then the login screen's
//                                own button (the server logs the new account in on this connection)
//   "feedback"                   the rating screen's feedback form (RateUI::Init(false))
//   "mail"                       SendEmail(): "mailto:<support>?subject=...&body=..." through OpenUrl
//   "share"                      the social network's share (the server pays its share bonus once)
//   "moregame"                   CloseSetting; the more-games screen when one is installed (openMoreGames),
//                                otherwise the store page of the maker's games
//   "close"                      CloseSetting
// CloseSetting(): only at full scale; sound 6; the panel scales to 0.001 (InBack, 0.2 s), the screen fades
//   out over 0.4 s and then DisableScreen(): an interstitial at R <= 25 unless on the login screen or at the
//   table, the banner again at the table; scale 0.001 and back to its first sibling place.
// Automation: "SettingUI" with the buttons above; state section "settings".

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "client/core/JSONObject.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Node.h"

namespace client {

class GS;

class SettingUI {
public:
    static SettingUI* Inst;   // set by the constructor, cleared by the destructor

    SettingUI(engine::Node& parent, GS& gs);
    ~SettingUI();
    SettingUI(const SettingUI&) = delete;
    SettingUI& operator=(const SettingUI&) = delete;

    void InitUI(bool isSiblingChange);
    void OnSettingBtnClick(const std::string& str);
    void CloseSetting();
    void DisableScreen();
    void OnTableSelection(int x);
    void tableSet(int x);
    void SendEmail();
    static std::string MyEscapeURL(const std::string& url);
    void ResetTAP();

    bool IsOpen() const;                      // shown (opening, open or closing)
    int TableStyle() const;
    JSONObject AutomationState() const;

    // Parts of the screen.
    engine::Node* _UI = nullptr;              // the faded group of the whole screen
    engine::Node* panelRect = nullptr;
    engine::Node* SoundOnOff = nullptr;       // the switches' faces ("switch-on" / "switch-off")
    engine::Node* VibrateOnOff = nullptr;
    engine::Node* musicOnOff = nullptr;
    std::array<engine::Node*, 3> tableSelection{};   // one mark per table style
    std::array<engine::Node*, 3> accountLoginRow{};
    engine::Node* version = nullptr;
    engine::Node* logOutPanel = nullptr;
    bool resetTap = false;
    int childIndex = 0;
    bool isAnim = false;
    bool isSiblingChange = false;

    std::function<void()> openMoreGames;      // the more-games screen; empty: the maker's store page

    static constexpr double kOpenSeconds = 0.4;
    static constexpr double kFadeInSeconds = 0.2;
    static constexpr double kShrinkSeconds = 0.2;
    static constexpr float kHiddenScale = 0.001f;
    static constexpr const char* kMailSubject = "Spades Multiplayer Feedback";
    static constexpr const char* kMailBody = "My Feedback";

private:
    void Build(engine::Node& parent);
    void ShowSwitches();
    void ShowAccountRows();
    void LogOut();
    void SaveSwitches();

    GS& gs_;
    engine::Node* root_ = nullptr;
    engine::Node* accountText_ = nullptr;
    bool closing_ = false;
    engine::SubscriptionSet subs_;
};

}  // namespace client
