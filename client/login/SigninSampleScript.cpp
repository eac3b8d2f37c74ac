/*
 * Runs one Google sign-in and turns its result into status lines, stored preferences and a login
 * request. OnSignIn configures the service and starts it; OnAuthenticationFinished takes the
 * answer, which can arrive inside the SignIn call itself, as with the desktop service, or later.
 * The loading overlay is raised by LoginUI, but taken down here when the sign-in fails or is
 * cancelled.
 */
#include "client/login/SigninSampleScript.h"

#include <spdlog/spdlog.h>

#include "client/core/GS.h"
#include "client/core/PreLoader.h"
#include "client/login/LoginUI.h"
#include "engine/core/Prefs.h"

namespace client {

SigninSampleScript* SigninSampleScript::Inst = nullptr;

SigninSampleScript::SigninSampleScript(GS& gs, std::unique_ptr<GoogleSignIn> service)
    : gs_(gs), service_(std::move(service)) {
    Inst = this;
    webClientId = gs_.GetSettings().googleClientId;
    configuration.webClientId = webClientId;
    configuration.useGameSignIn = false;
    configuration.requestIdToken = true;
    configuration.requestEmail = true;
}

SigninSampleScript::~SigninSampleScript() {
    *alive_ = false;
    if (Inst == this) Inst = nullptr;
}

void SigninSampleScript::OnSignIn() {
    // Copied again on each attempt, so a change to the public webClientId after construction takes
    // effect.
    configuration.webClientId = webClientId;
    service_->Configure(configuration);
    AddStatusText("Calling SignIn");
    std::weak_ptr<bool> alive = alive_;
    service_->SignIn([this, alive](const GoogleSignInResult& result) {
        // A late answer is ignored once this object is being destroyed or is gone.
        if (auto flag = alive.lock(); flag && *flag) OnAuthenticationFinished(result);
    });
}

void SigninSampleScript::OnSignOut() {
    AddStatusText("Calling SignOut");
    // Without a successful sign-in in this run, only the status line is added.
    if (isGoogleSignIN) service_->SignOut();
}

void SigninSampleScript::OnAuthenticationFinished(const GoogleSignInResult& result) {
    switch (result.status) {
        case GoogleSignInResult::Status::Failed:
            if (PreLoader::Inst) PreLoader::Inst->DisablePreloader();
            if (result.errors.empty()) {
                AddStatusText("Got Unexpected Exception?!?" + result.unexpected);
            } else {
                for (const auto& error : result.errors)
                    AddStatusText("Got Error: " + std::to_string(error.status) + " " + error.message);
            }
            return;
        case GoogleSignInResult::Status::Canceled:
            if (PreLoader::Inst) PreLoader::Inst->DisablePreloader();
            AddStatusText("Canceled");
            return;
        case GoogleSignInResult::Status::Succeeded: {
            isGoogleSignIN = true;
            const GoogleIdentity& who = result.identity;
            AddStatusText("Welcome: " + who.displayName + "!");
            engine::Prefs& prefs = gs_.GetPrefs();
            // All four are stored before GmailLogin, which builds its request by reading them
            // back.
            prefs.SetString("gun", who.displayName);
            prefs.SetString("gemail", who.email);
            prefs.SetString("gpp", who.photoUrl);
            prefs.SetString("gid", who.userId);
            if (LoginUI::Inst) {
                LoginUI::Inst->GmailLogin();
            } else {
                spdlog::warn("[login] signed in with Google, but there is no login screen to send the login");
            }
            return;
        }
    }
}

void SigninSampleScript::AddStatusText(std::string text) {
    // Logged before the move, which leaves the string's content unspecified.
    spdlog::info("[google] {}", text);
    messages.push_back(std::move(text));
}

}  // namespace client
