/*
 * Builds the login screen and the splash as two sibling nodes and turns a click or a remembered
 * session into one "GAME_LOGIN" request. Guest clicks send at once. The Facebook and Google
 * buttons hand over to their services, which store the profile in the preferences and then call
 * back into FacebookLogin or GmailLogin, so the preferences are the handover between provider and
 * request. On start-up RememberLogin waits for the socket and takes the same sending path through
 * LoginUser. Visibility is a matter of node scale, while GS::currentState says which screen the
 * back key acts on.
 */
#include "client/login/LoginUI.h"

#include <spdlog/spdlog.h>

#include "client/core/AlertUI.h"
#include "client/core/Automation.h"
#include "client/core/GS.h"
#include "client/core/PreLoader.h"
#include "client/core/RoutedScreen.h"
#include "client/login/MyFacebookInit.h"
#include "client/login/SigninSampleScript.h"
#include "engine/core/Device.h"
#include "engine/core/Loop.h"
#include "engine/core/Prefs.h"

namespace client {
namespace {

// The name becomes both the node name and the string passed to OnUIBtnCLick, so a new entry also
// needs a branch there or its clicks are ignored.
struct ButtonSpec {
    const char* name;    // the click name
    const char* label;
    engine::Color tint;
    // Offset inside the "buttons" panel. Steps of 90 with buttons 72 high leave a gap of 18.
    float y;
};

// Three buttons stacked in the middle of the 1280 x 720 canvas.
constexpr ButtonSpec kButtons[] = {
    {"guest", "Play as Guest", engine::Color::FromRgba8(236, 170, 38), 40.0f},
    {"facebook", "Login with Facebook", engine::Color::FromRgba8(59, 89, 152), -50.0f},
    {"google", "Sign in with Google", engine::Color::FromRgba8(219, 68, 55), -140.0f},
};

}  // namespace

LoginUI* LoginUI::Inst = nullptr;

LoginUI::LoginUI(engine::Node& parent, GS& gs) : gs_(gs), tasks_(std::make_unique<engine::TaskScope>(gs.GetLoop())) {
    Inst = this;
    Build(parent);
    // Build has to run first, because the route is given *node_.
    route_ = std::make_unique<RoutedScreen>(
        *node_, "LoginUI",
        [this] {
            HideSplash();
            gs_.currentState = UIState::Login;
        },
        [this](const std::string& button) { OnUIBtnCLick(button); });

    subs_ += gs_.GetLoop().GetInput().OnBack().Subscribe([this] {
        if (gs_.currentState == UIState::Login && AlertUI::Inst) AlertUI::Inst->InitExitAlert();
    });
    if (Automation::Inst) {
        subs_ += Automation::Inst->AddState("login", [this] {
            return JSONObject{{"session", GameSessionName(gs_.session)},
                              {"shown", IsShown()},
                              {"splash", SplashShown()},
                              {"googleSignedIn", SigninSampleScript::Inst && SigninSampleScript::Inst->isGoogleSignIN},
                              {"socketConnected", gs_.isSocketConnected()}};
        });
    }
    // The splash covers every screen made after this one too.
    tasks_->After(0.0, [this] { splash_->SetAsLastSibling(); }, engine::TimeBase::Real);
}

LoginUI::~LoginUI() {
    // The tasks, the subscriptions and the route callbacks all use this object, so they are
    // released here before the other members go.
    tasks_.reset();
    subs_.Clear();
    route_.reset();
    // The comparison keeps the registration of a newer LoginUI that was constructed before this
    // one was destroyed.
    if (Inst == this) Inst = nullptr;
}

void LoginUI::Build(engine::Node& parent) {
    node_ = &parent.AddChild("LoginUI");
    node_->size = {engine::kReferenceWidth, engine::kReferenceHeight};
    node_->scale = {0, 0, 0};   // shown by the routing
    auto& bg = node_->AddImage();
    bg.picture = "login-bg";
    bg.tint = engine::Color::FromRgba8(20, 90, 50);

    engine::Node& title = node_->AddChild("title");
    title.position = {0, 200, 0};
    title.size = {800, 120};
    auto& title_text = title.AddText();
    title_text.text = "Spades";
    title_text.size = 96;
    title_text.bold = true;

    engine::Node& panel = node_->AddChild("buttons");
    panel.position = {0, -20, 0};
    for (const ButtonSpec& entry : kButtons) {
        engine::Node& button = panel.AddChild(entry.name);
        button.position = {0, entry.y, 0};
        button.size = {420, 72};
        auto& image = button.AddImage();
        image.picture = "button";
        image.tint = entry.tint;
        // The handler owns a copy of the name and enters through OnUIBtnCLick, the same entry the
        // route's button callback uses.
        button.AddButton().on_click = [this, name = std::string(entry.name)] { OnUIBtnCLick(name); };
        engine::Node& label = button.AddChild("label");
        label.size = button.size;
        auto& text = label.AddText();
        text.text = entry.label;
        text.size = 30;
    }

    // A child of the parent rather than of node_, so the splash is visible while the login screen
    // still has scale 0.
    splash_ = &parent.AddChild("splash");
    splash_->size = {engine::kReferenceWidth, engine::kReferenceHeight};
    auto& splash_image = splash_->AddImage();
    splash_image.picture = "splash";
    splash_image.tint = engine::Color::FromRgba8(12, 60, 34);
    engine::Node& splash_title = splash_->AddChild("title");
    splash_title.size = {900, 160};
    auto& splash_text = splash_title.AddText();
    splash_text.text = "Spades";
    splash_text.size = 120;
    splash_text.bold = true;
}

// Hiding changes the scale only; currentState is left as it is, and only the opening path sets it
// to Login.
void LoginUI::OpenLoginUI(const std::string& str) {
    if (str != "LoginUI") {
        node_->scale = {0, 0, 0};
        return;
    }
    HideSplash();
    gs_.currentState = UIState::Login;
    node_->scale = engine::Vec3::One();
}

void LoginUI::OnUIBtnCLick(const std::string& str) {
    // Unknown names leave before the click sound, which also means the last branch below can only
    // be "google".
    if (str != "guest" && str != "facebook" && str != "google") return;
    gs_.PlaySFX(0);
    if (str == "guest") {
        if (PreLoader::Inst) PreLoader::Inst->EnablePreloader(kLoginLoadingSeconds, "");
        GuestLogin();
    } else if (str == "facebook") {
        // No overlay is raised on this branch; MyFacebookInit::FacebookLoginCall raises its own.
        if (facebookLoginCall) {
            facebookLoginCall();
        } else {
            spdlog::info("[login] the social network login is not available in this build");
        }
    } else {
        // Checked before the overlay is raised, otherwise a missing service would leave it up with
        // no sign-in running to take it down.
        if (!SigninSampleScript::Inst) {
            spdlog::warn("[login] no Google sign-in service is installed");
            return;
        }
        if (PreLoader::Inst) PreLoader::Inst->EnablePreloader(kLoginLoadingSeconds, "");
        SigninSampleScript::Inst->OnSignIn();
    }
}

// Appends to the fields already in the body, so callers add their own first to keep the documented
// order. Building a body can use up the stored push, so this is not a pure read.
void LoginUI::AddCommonFields(OrderedJSON& data) {
    const std::string id = gs_.GetDevice().DeviceId();
    const std::string version = gs_.GetDevice().AppVersion();
    data["det"] = gs_._deviceType;
    data["DeviceId"] = id;
    data["SerialNumber"] = id;
    data["av"] = version;
    data["iv"] = version;
    data["firebaseTokenId"] = gs_.firebaseTokenId;
    // With a stored "PLAY_INVITATION" the first body built carries it and a second one does not. A
    // push of another type stays stored and is not sent. The copy has to be made before the reset.
    if (gs_.notificationData && GS::checkSTRINGParseAndGetValue(*gs_.notificationData, "type", "") == "PLAY_INVITATION") {
        data["notificationData"] = OrderedJSON(*gs_.notificationData);
        gs_.notificationData.reset();
    }
}

OrderedJSON LoginUI::GuestLoginData() {
    OrderedJSON data = OrderedJSON::object();
    data["un"] = "Guest";
    data["ue"] = "EN";
    data["ult"] = "guest";
    AddCommonFields(data);
    return data;
}

// Reads what MyFacebookInit::OnProfile stored, so a remembered login needs no new profile request.
// Missing preferences go out as empty strings.
OrderedJSON LoginUI::FacebookLoginData() {
    engine::Prefs& prefs = gs_.GetPrefs();
    OrderedJSON data = OrderedJSON::object();
    data["un"] = prefs.GetString("_un", "");
    data["ue"] = prefs.GetString("_email", "");
    data["fid"] = prefs.GetString("_fid", "");
    data["ult"] = "fb";
    AddCommonFields(data);
    // The provider's signed token, for the server to verify the social id with.
    if (MyFacebookInit::Inst) {
        // An empty token leaves the field out altogether instead of sending "".
        if (std::string token = MyFacebookInit::Inst->LoginToken(); !token.empty()) data["fbToken"] = std::move(token);
    }
    return data;
}

// The four preferences are written by SigninSampleScript when a Google sign-in succeeds.
OrderedJSON LoginUI::GmailLoginData() {
    engine::Prefs& prefs = gs_.GetPrefs();
    OrderedJSON data = OrderedJSON::object();
    data["gid"] = prefs.GetString("gid", "");
    data["un"] = prefs.GetString("gun", "");
    data["email"] = prefs.GetString("gemail", "");
    data["pp"] = prefs.GetString("gpp", "");
    data["ult"] = "gmail";
    AddCommonFields(data);
    return data;
}

void LoginUI::Send(OrderedJSON data) { gs_.SocketHandler_OnSocketEmit("GAME_LOGIN", std::move(data)); }

void LoginUI::GuestLogin() { Send(GuestLoginData()); }
void LoginUI::FacebookLogin() { Send(FacebookLoginData()); }
void LoginUI::GmailLogin() { Send(GmailLoginData()); }

void LoginUI::LoginUser() {
    switch (gs_.session) {
        case GameSession::gmail: GmailLogin(); break;
        case GameSession::fb: FacebookLogin(); break;
        // GameSession::None also lands here and logs in as guest; RememberLoginTask filters it out
        // before calling.
        default: GuestLogin(); break;
    }
}

void LoginUI::RememberLogin() {
    // Cancelling the earlier wait keeps two tasks from each sending a login once the socket
    // connects.
    remember_.Cancel();
    remember_ = tasks_->Start(RememberLoginTask());
}

engine::Task LoginUI::RememberLoginTask() {
    // This wait runs even if the socket is already connected. A socket that connects at 2.05 s is
    // noticed at the check near 2.1 s. The polling has no time limit of its own.
    co_await engine::WaitReal(kRememberFirstWait);
    while (!gs_.isSocketConnected()) co_await engine::WaitReal(kRememberPoll);
    // The session is read after the wait, so a change made in the meantime counts.
    if (gs_.session != GameSession::None) {
        LoginUser();
    } else {
        GS::OpenScreenUI("LoginUI");
    }
}

void LoginUI::LoadSuccessDashboard() {
    if (PreLoader::Inst) PreLoader::Inst->DisablePreloader();
    GS::OpenScreenUI("Dashboard");
}

void LoginUI::HideSplash() { splash_->scale = {0, 0, 0}; }

// The null check covers the time before the constructor has made the route.
bool LoginUI::IsShown() const { return route_ && route_->IsShown(); }

// Derived from the scale HideSplash sets, so there is no separate flag to keep in step.
bool LoginUI::SplashShown() const { return splash_->scale.x != 0.0f; }

}  // namespace client
