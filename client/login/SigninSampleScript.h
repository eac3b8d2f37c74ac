#pragma once
// The Google sign-in step of the login screen, over a GoogleSignIn service.
//
// OnSignIn(): configure the service (no games sign-in, an ID token, the e-mail address, the web client
// id from the settings), log "Calling SignIn" and start the interactive sign-in. When it completes:
//   failed     hide the loading overlay; log "Got Error: <status> <message>" for each reported error, or
//              "Got Unexpected Exception?!?<what>" when none was reported; the login screen stays;
//   cancelled  hide the overlay; log "Canceled"; the login screen stays;
//   succeeded  isGoogleSignIN; log "Welcome: <name>!"; store "gun", "gemail", "gpp", "gid" and send the
//              Google login (LoginUI::GmailLogin). The overlay stays until the login answer.
// OnSignOut(): log "Calling SignOut"; sign out of the service when a sign-in succeeded in this run.

#include <memory>
#include <string>
#include <vector>

#include "client/login/GoogleSignIn.h"

namespace client {

class GS;

class SigninSampleScript {
public:
    static SigninSampleScript* Inst;   // set by the constructor, cleared by the destructor

    SigninSampleScript(GS& gs, std::unique_ptr<GoogleSignIn> service);
    ~SigninSampleScript();
    SigninSampleScript(const SigninSampleScript&) = delete;
    SigninSampleScript& operator=(const SigninSampleScript&) = delete;

    void OnSignIn();
    void OnSignOut();

    std::string webClientId;                    // from the settings
    GoogleSignInConfiguration configuration;
    bool isGoogleSignIN = false;                // a sign-in succeeded during this run
    std::vector<std::string> messages;          // the status lines, also logged

    GoogleSignIn& Service() { return *service_; }

private:
    void OnAuthenticationFinished(const GoogleSignInResult& result);
    void AddStatusText(std::string text);

    GS& gs_;
    std::unique_ptr<GoogleSignIn> service_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace client
