/*
 * Runs the social login as a chain of SDK callbacks: log in, fetch the profile, store it in the
 * preferences, then let LoginUI send the request. Logging out is a polling task instead, since it
 * waits for the SDK to stop reporting a login. Callbacks that use the object first check a shared
 * liveness flag, because the SDK may answer after the object is gone.
 */
#include "client/login/MyFacebookInit.h"

#include <spdlog/spdlog.h>

#include "client/core/GS.h"
#include "client/core/PreLoader.h"
#include "client/login/LoginUI.h"
#include "engine/core/Device.h"
#include "engine/core/Prefs.h"

namespace client {

MyFacebookInit* MyFacebookInit::Inst = nullptr;

MyFacebookInit::MyFacebookInit(GS& gs, std::unique_ptr<SocialNetwork> sdk)
    : gs_(gs), sdk_(std::move(sdk)), tasks_(std::make_unique<engine::TaskScope>(gs.GetLoop())) {
    Inst = this;
    pageId = gs_.GetSettings().socialAppId;
    if (sdk_->IsInitialized()) {
        spdlog::info("[social] app activated");
        return;
    }
    // This callback captures nothing, so it needs no liveness check however late it runs.
    sdk_->Init([](bool ok, const std::string& error) {
        if (ok) spdlog::info("[social] app activated");
        else spdlog::warn("[social] the social network SDK failed to initialise: {}", error);
    });
}

MyFacebookInit::~MyFacebookInit() {
    *alive_ = false;
    // The flag is already false here, so a callback arriving during the rest of the teardown
    // returns without touching members.
    tasks_.reset();
    if (Inst == this) Inst = nullptr;
}

void MyFacebookInit::FacebookLoginCall() {
    if (PreLoader::Inst) PreLoader::Inst->EnablePreloader(LoginUI::kLoginLoadingSeconds, "");
    std::weak_ptr<bool> alive = alive_;
    sdk_->LogIn(perms, [this, alive](const SocialLoginResult& result) {
        // The lock fails once the object is destroyed; the false value covers the destructor while
        // it is still running.
        if (auto flag = alive.lock(); !flag || !*flag) return;
        if (!result.granted) {
            if (!result.error.empty()) spdlog::info("[social] login not granted: {}", result.error);
            gs_.ShowToastMsg("User cancel facebook login.", 2);
            if (PreLoader::Inst) PreLoader::Inst->DisablePreloader();
            return;
        }
        // A second asynchronous step, so liveness is checked again. The overlay stays up
        // meanwhile.
        sdk_->GraphGet("me?fields=id,name,email", [this, alive](bool ok, const std::string& body) {
            if (auto flag = alive.lock(); flag && *flag) OnProfile(ok, body);
        });
    });
}

void MyFacebookInit::OnProfile(bool ok, const std::string& body) {
    spdlog::info("[social] result=> {}", ok ? body : "(error) " + body);
    // Parsing without exceptions turns malformed text into a discarded value, which is not an
    // object. Every field then reads as empty and the answer is refused below.
    const JSONObject profile = ok ? JSONObject::parse(body, nullptr, false) : JSONObject();
    // Accepts strings and numbers, so an id sent as 123 becomes "123"; other types count as
    // missing.
    auto text = [&profile](const char* key) {
        if (!profile.is_object() || !profile.contains(key)) return std::string();
        const JSONObject& value = profile[key];
        return value.is_string() ? value.get<std::string>() : value.is_number() ? value.dump() : std::string();
    };
    std::string id = text("id");
    std::string name = text("name");
    // Done before the empty check, so a name made only of double quotes is refused too.
    std::erase(name, '"');
    if (id.empty() || name.empty()) {
        gs_.ShowToastMsg("The social network did not send your profile.", 2);
        if (PreLoader::Inst) PreLoader::Inst->DisablePreloader();
        return;
    }
    gs_._myDetail.fb_id = id;
    gs_._myDetail.username = name;
    engine::Prefs& prefs = gs_.GetPrefs();
    prefs.SetString("_un", name);
    prefs.SetString("_fid", id);
    if (GS::HasKey(profile, "email")) {
        const std::string email = text("email");
        gs_._myDetail.email = email;
        prefs.SetString("_email", email);
    }
    prefs.Flush();
    // Must follow the writes above, because FacebookLoginData reads "_un", "_fid" and "_email"
    // back from the preferences.
    if (LoginUI::Inst) LoginUI::Inst->FacebookLogin();
}

void MyFacebookInit::FacebookLogOut() {
    if (!sdk_->IsLoggedIn()) {
        spdlog::info("FacebookLogOut >>>> else >>>> ");
        return;
    }
    sdk_->LogOut();
    // A repeated logout replaces the running wait, so the login screen is not opened twice.
    logout_.Cancel();
    logout_ = tasks_->Start(WaitForLogout());
}

engine::Task MyFacebookInit::WaitForLogout() {
    while (sdk_->IsLoggedIn()) co_await engine::WaitReal(kLogoutPoll);
    if (PreLoader::Inst) PreLoader::Inst->DisablePreloader();
    gs_.GetPrefs().SetInt("session", 0);
    gs_.GetPrefs().Flush();
    GS::OpenScreenUI("LoginUI");
}

void MyFacebookInit::Share() {
    std::weak_ptr<bool> alive = alive_;
    sdk_->ShareLink(gs_.androidAppLink, gs_.GetDevice().ProductName(), "Stunning animation and graphics,Must try it.",
                    [this, alive](const SocialShareResult& result) {
                        if (auto flag = alive.lock(); !flag || !*flag) return;
                        // A missing post id counts as unfinished even when no error was reported.
                        if (result.cancelled || !result.error.empty() || result.postId.empty()) {
                            spdlog::info("[social] share not finished: {}", result.cancelled ? "cancelled" : result.error);
                            return;
                        }
                        gs_.SocketHandler_OnSocketEmit("CFSB", OrderedJSON::object());
                    });
}

void MyFacebookInit::CheckUserLikes() {
    sdk_->GraphGet("/me/likes/" + pageId, [](bool ok, const std::string& body) {
        spdlog::info("[social] page like check: {}", ok ? body : "(error) " + body);
    });
}

}  // namespace client
