#pragma once
// The social network service of the client, over a SocialNetwork SDK.
//
// Creation: initialise the SDK (or report the activation when it is ready already); a failure is logged.
// FacebookLoginCall() (the login screen's "facebook" button): the loading overlay for 1000 s; log in with
//   perms ("public_profile", "email"). Refused: toast "User cancel facebook login." and hide the overlay.
//   Granted: GET "me?fields=id,name,email"; the answer is logged as "result=> <text>", read as JSON, and
//   its id, name (double quotes dropped) and e-mail are stored in "_fid", "_un", "_email" and the social
//   login is sent (LoginUI::FacebookLogin). An answer without an id or a name is refused with the toast
//   "The social network did not send your profile." and the overlay hides.
// LoginToken(): the SDK's signed token, sent with the social login as "fbToken" for the server to verify.
// FacebookLogOut(): not logged in: log "FacebookLogOut >>>> else >>>> " and stop. Otherwise log out and
//   check every 0.1 s until the SDK no longer reports a login; then hide the overlay, store "session" = 0
//   (flushed) and open "LoginUI".
// Share(): share the store page (GS::androidAppLink) titled with the product name and the description
//   "Stunning animation and graphics,Must try it."; a share that finished, not cancelled, without an
//   error and with a post id sends "CFSB" {} (the server pays the share bonus once per account).
// CheckUserLikes(): GET "/me/likes/<page id>"; the answer is only logged.

#include <memory>
#include <string>
#include <vector>

#include "client/login/SocialNetwork.h"
#include "engine/core/Task.h"

namespace client {

class GS;

class MyFacebookInit {
public:
    static MyFacebookInit* Inst;   // set by the constructor, cleared by the destructor

    MyFacebookInit(GS& gs, std::unique_ptr<SocialNetwork> sdk);
    ~MyFacebookInit();
    MyFacebookInit(const MyFacebookInit&) = delete;
    MyFacebookInit& operator=(const MyFacebookInit&) = delete;

    void FacebookLoginCall();
    void FacebookLogOut();
    void Share();
    void CheckUserLikes();
    std::string LoginToken() const { return sdk_->SignedToken(); }

    const std::vector<std::string> perms{"public_profile", "email"};
    std::string pageId;                        // the page of the like check (a setting)
    SocialNetwork& Sdk() { return *sdk_; }

    static constexpr double kLogoutPoll = 0.1;   // real seconds

private:
    void OnProfile(bool ok, const std::string& body);
    engine::Task WaitForLogout();

    GS& gs_;
    std::unique_ptr<SocialNetwork> sdk_;
    std::unique_ptr<engine::TaskScope> tasks_;
    engine::TaskHandle logout_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace client
