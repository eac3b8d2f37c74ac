#pragma once
// The lobby, routed as "Dashboard": the local player's name, chips and picture at the top, the play-mode
// cards across the middle, the lobby buttons along the bottom, and the chip burst the bonus uses.
//
// Routing: "Dashboard" hides the loading overlay, shows the screen, sets GS::currentState = Dashboard,
// refreshes the figures and the picture and snaps the carousel to its second card; any other name hides
// it and stops the collect particles.
//
// Pictures: profilePic is the picture widget (LobbyPicture.h), loaded from the player's "pp" reference by
// every DashboardDataUI; a reference already shown or still downloading is not fetched again, and ""
// keeps the picture. The server's background (BACKGROUND_IMG) is decoded within the picture service's
// limits (PNG or JPEG, 4 MB, 2048 pixels a side) and shown on BG; a file that does not decode, or a run
// without a picture service, keeps the built-in background (kBuiltinBackground).
//
// Lobby buttons (OnDashboardBtnClick, each plays sound 0 where it acts):
//   "profile"      sends "userProfile" {userId}
//   "leaderboard"  loading overlay (10 s), sends "leaderBoard" {}
//   "buddies"      loading overlay (10 s), sends "buddyList" {}
//   "tournament"   toast "Tournament Coming Soon"
//   "share"        the device's share sheet: icon file, subject = product name + version, text = share text + store link
//   "rate"         opens the store link
//   "fblike"       opens the social page, then the social service's like check when one is installed
//   "spectate"     the watch popup (SpectateUI)
//   "collect", "freechips", "shop": handed to economyButton (client/economy), a log line without it
//   "help", "setting": openHelp / openSettings (client/settings), a log line without them
// Play-mode cards (OnPlaymodeClick, sound 0, _tableInfo.isQuick = false first):
//   "playnow"      boot_amount 0, the mode popup        "quick"  boot_amount 0, isQuick, the mode popup
//   "playontable"  the wager list                       "private" the private table screen (PrivateUI)

#include <functional>
#include <memory>
#include <string>

#include "client/core/JSONObject.h"
#include "client/lobby/LobbyPicture.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Task.h"

namespace engine {
class Node;
struct ParticleEmitter;
}

namespace client {

class GS;
class RoutedScreen;

class DashboardUI {
public:
    static DashboardUI* Inst;   // set by the constructor, cleared by the destructor

    // Builds the screen "Dashboard" under `parent` (the screens layer).
    DashboardUI(engine::Node& parent, GS& gs);
    ~DashboardUI();
    DashboardUI(const DashboardUI&) = delete;
    DashboardUI& operator=(const DashboardUI&) = delete;

    void OpenDashboardUI(const std::string& str);
    void DashboardDataUI();                          // name, chips and picture everywhere they are shown
    void ImageUpdate();                              // the player's picture reference into profilePic
    void OnDashboardBtnClick(const std::string& name);
    void OnPlaymodeClick(const std::string& mode);
    void LoadSuccessPlay();                          // hide the loading overlay, open "PlayUI"
    void BlastChips(int count);                      // the chip burst (chipsBlast)
    // A configured background picture arrived: `bytes` is the downloaded file, `address` where it came
    // from (for the log). Shown when it decodes; otherwise the background stays as it is.
    void SetBackgroundPicture(const std::string& address, std::string bytes);

    bool IsShown() const;
    engine::Node& GetNode() const { return *node_; }
    const std::string& BackgroundBytes() const { return background_bytes_; }   // the last file that arrived
    int CarouselIndex() const { return carousel_index_; }
    JSONObject AutomationState() const;

    // Raised at the end of DashboardDataUI: the table copies the chips into the local player's seat,
    // the profile screen into its label. Static, so listeners need not be made after the dashboard.
    static engine::Broadcast<>& OnPlayerDataChanged();

    // The social service's like check ("fblike"); empty until that service is installed.
    std::function<void()> checkUserLikes;
    // The chips economy's buttons ("collect", "freechips", "shop"); true when it took the name.
    std::function<bool(const std::string& name)> economyButton;
    // The help and settings screens (client/settings); empty: the button only logs.
    std::function<void()> openHelp;
    std::function<void()> openSettings;

    // Parts, for the other lobby screens and the tests.
    engine::Node* _userName = nullptr;      // text
    engine::Node* _userChip = nullptr;      // text
    lobby::PictureWidget* profilePic = nullptr;   // the player's picture
    engine::Node* _centerScroll = nullptr;  // the play-mode carousel (a horizontal scroll list)
    engine::Node* BG = nullptr;             // background image (kBuiltinBackground, or the server's)
    engine::Node* chipsBlast = nullptr;     // particle emitter of the chip burst
    engine::Node* timerparticle = nullptr;  // glitter around the collect button
    engine::Node* bonusBtn = nullptr;       // the timed collect button
    engine::Node* bonus_txt = nullptr;      // its label
    engine::Node* popupParent = nullptr;    // where the lobby popups are made (above the dashboard's parts)

    static constexpr const char* kPlayModes[] = {"private", "playnow", "quick", "playontable"};   // carousel order
    static constexpr float kActionLoadingSeconds = 10.0f;
    static constexpr const char* kBuiltinBackground = "dashboard-bg";

private:
    void Build(engine::Node& parent);
    void OnHide();

    GS& gs_;
    engine::Node* node_ = nullptr;
    std::unique_ptr<RoutedScreen> route_;
    engine::SubscriptionSet subs_;
    std::string background_bytes_;
    std::string background_key_;            // the registered server background on BG; "" while built-in
    std::string requested_picture_;         // the reference profilePic was last asked to show
    std::string picture_before_request_;    // what profilePic showed when it was asked
    int carousel_index_ = 1;
};

}  // namespace client
