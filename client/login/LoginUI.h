#pragma once
// The login screen: "guest", "facebook" and "google", all ending in the request "GAME_LOGIN", and the
// remember-login step of start-up. Routed as "LoginUI" (shows itself for that name only).
//
// "GAME_LOGIN" data, fields in this order (all strings but notificationData):
//   guest   un "Guest", ue "EN", ult "guest", then the common tail
//   social  un = pref "_un", ue = pref "_email", fid = pref "_fid", ult "fb", then the common tail, then
//           fbToken = the social network's signed token (MyFacebookInit::LoginToken) when it has one
//   google  gid = pref "gid", un = pref "gun", email = pref "gemail", pp = pref "gpp", ult "gmail", tail
//   tail    det = GS::_deviceType, DeviceId = device id, SerialNumber = device id, av = version,
//           iv = version, firebaseTokenId = GS::firebaseTokenId, and notificationData (the stored push
//           object) only when that push's "type" is "PLAY_INVITATION"; it is dropped once sent.
//
// Buttons (each plays sound 0): "guest" shows the loading overlay for 1000 s and sends the guest login;
// "google" shows it and starts the Google sign-in (SigninSampleScript); "facebook" hands over to the
// social network login when one is installed (facebookLoginCall), otherwise it logs and does nothing.
// RememberLogin(): 2 s, then every 0.1 s until the socket is connected; then LoginUser() for a stored
// login kind, or the login screen. The back key while the login screen is on display opens the quit
// confirmation. The splash covers the screens from launch until the login screen first shows or the
// first login answer arrives (HideSplash).

#include <functional>
#include <memory>
#include <string>

#include "client/core/JSONObject.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Task.h"

namespace engine {
class Node;
}

namespace client {

class GS;
class RoutedScreen;

class LoginUI {
public:
    static LoginUI* Inst;   // set by the constructor, cleared by the destructor

    // Builds the screen "LoginUI" and the splash under `parent` (the screens layer).
    LoginUI(engine::Node& parent, GS& gs);
    ~LoginUI();
    LoginUI(const LoginUI&) = delete;
    LoginUI& operator=(const LoginUI&) = delete;

    void OpenLoginUI(const std::string& str);   // the routing listener: "LoginUI" shows, others hide
    void OnUIBtnCLick(const std::string& str);  // "guest", "facebook", "google"; others do nothing
    void GuestLogin();
    void FacebookLogin();
    void GmailLogin();
    void LoginUser();                           // by GS::session: gmail, fb, otherwise guest
    void RememberLogin();                       // starts the remember-login task (again: restarts it)
    void LoadSuccessDashboard();                // hides the loading overlay and opens "Dashboard"
    void HideSplash();                          // scale 0

    // The three request bodies, as sent (exposed for the tests of their field order).
    OrderedJSON GuestLoginData();
    OrderedJSON FacebookLoginData();
    OrderedJSON GmailLoginData();

    bool IsShown() const;
    bool SplashShown() const;
    engine::Node& GetNode() const { return *node_; }
    engine::Node& splashUI() const { return *splash_; }

    // The social network login (its "facebook" button); empty until that service is installed.
    std::function<void()> facebookLoginCall;

    static constexpr float kLoginLoadingSeconds = 1000.0f;
    static constexpr double kRememberFirstWait = 2.0;   // real seconds
    static constexpr double kRememberPoll = 0.1;

private:
    void AddCommonFields(OrderedJSON& data);
    void Send(OrderedJSON data);
    engine::Task RememberLoginTask();
    void Build(engine::Node& parent);

    GS& gs_;
    engine::Node* node_ = nullptr;
    engine::Node* splash_ = nullptr;
    std::unique_ptr<RoutedScreen> route_;
    std::unique_ptr<engine::TaskScope> tasks_;
    engine::TaskHandle remember_;
    engine::SubscriptionSet subs_;
};

}  // namespace client
