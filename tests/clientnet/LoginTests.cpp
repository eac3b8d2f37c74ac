// The login screen: the three login requests, the Google sign-in step, remember-login, the back key.
#include "SessionFixture.h"

namespace clientnet {
namespace {

using client::GameSession;
using client::GoogleSignInResult;
using client::UIState;

// Tests pass this to web.RespondTo to answer the start-up configuration request, so it has to
// equal the URL the client asks for with default settings.
constexpr const char* kConfigUrl = "http://127.0.0.1:8370/config";

// Compares the key lists as ordered vectors, so a field that is added, dropped or moved fails the
// test even when its value is right. Preferences have to be stored before StartDirect, because
// that call builds the app that reads them.
TEST_F(SessionTest, TheThreeLoginRequestsCarryTheirFieldsInOrder) {
    // The Facebook request takes its identity from the keys that start with an underscore, the
    // Gmail request from the four that start with "g". The guest request uses neither set and
    // sends the fixed "Guest" and "EN".
    StorePrefs([](engine::Prefs& p) {
        p.SetString("_un", "Sam");
        p.SetString("_email", "sam@x");
        p.SetString("_fid", "fb-9");
        p.SetString("gid", "g-1");
        p.SetString("gun", "Gail");
        p.SetString("gemail", "gail@x");
        p.SetString("gpp", "http://pics/g.png");
    });
    StartDirect();
    gs().firebaseTokenId = "push-1";
    // These fields follow the login kind's own fields in all three requests, in this order.
    const std::vector<std::string> tail = {"det", "DeviceId", "SerialNumber", "av", "iv", "firebaseTokenId"};
    struct Case {
        std::function<void()> send;
        std::vector<std::string> head;
        std::vector<std::string> values;   // the head's values
    };
    const Case cases[] = {
        {[&] { login().GuestLogin(); }, {"un", "ue", "ult"}, {"Guest", "EN", "guest"}},
        {[&] { login().FacebookLogin(); }, {"un", "ue", "fid", "ult"}, {"Sam", "sam@x", "fb-9", "fb"}},
        {[&] { login().GmailLogin(); }, {"gid", "un", "email", "pp", "ult"}, {"g-1", "Gail", "gail@x", "http://pics/g.png", "gmail"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values.back());
        // Without this the second case would find two GAME_LOGIN requests and fail the size check
        // below.
        socket->emitted.clear();
        c.send();
        auto sent = Requests("GAME_LOGIN");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(Keys(sent[0]), (std::vector<std::string>{"en", "did", "token", "data"}));
        // No login has been answered yet, so there is no session token to send.
        EXPECT_EQ(sent[0]["token"], "");
        const OrderedJSON& data = sent[0]["data"];
        std::vector<std::string> expected = c.head;
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_EQ(Keys(data), expected);
        for (std::size_t i = 0; i < c.head.size(); ++i) EXPECT_EQ(data[c.head[i]], c.values[i]) << c.head[i];
        EXPECT_EQ(data["det"], "Android");
        EXPECT_EQ(data["DeviceId"], "fake-device-0001");
        EXPECT_EQ(data["SerialNumber"], "fake-device-0001");
        EXPECT_EQ(data["av"], "1.0");
        EXPECT_EQ(data["iv"], "1.0");
        EXPECT_EQ(data["firebaseTokenId"], "push-1");
    }
}

// Building the login data has a side effect: it takes a waiting PLAY_INVITATION push out of
// notificationData. A push of another type is neither sent nor removed, so that it is still there
// when the login answer arrives.
TEST_F(SessionTest, AnInvitationPushRidesAlongOnceAndOtherPushesStayBehind) {
    StartDirect();
    EXPECT_EQ(login().GuestLoginData()["firebaseTokenId"], "");
    gs().notificationData = JSONObject{{"type", "PLAY_REFUNDED"}, {"message", "m"}};
    EXPECT_FALSE(login().GuestLoginData().contains("notificationData"));
    EXPECT_TRUE(gs().notificationData.has_value());

    const JSONObject invitation{{"type", "PLAY_INVITATION"}, {"tableId", "t1"}};
    gs().notificationData = invitation;
    // Kept in a variable because a second call would build the data without the invitation, which
    // the last check of this test relies on.
    OrderedJSON first = login().GuestLoginData();
    ASSERT_TRUE(first.contains("notificationData"));
    EXPECT_EQ(Keys(first).back(), "notificationData");
    EXPECT_EQ(JSONObject(first["notificationData"]), invitation);
    EXPECT_FALSE(gs().notificationData.has_value());
    EXPECT_FALSE(login().GuestLoginData().contains("notificationData"));
}

// Follows one guest login from the click to the dashboard. The overlay goes up with the click and
// comes down with the server's answer, not after a short time limit.
TEST_F(SessionTest, GuestButtonShowsTheOverlayAndLogsIn) {
    StartDirect();
    // Drops whatever was played during start-up, so that the list below holds the click sound
    // alone.
    audio->ClearRecord();
    ASSERT_TRUE(app->GetUIRegistry().Click("LoginUI", "guest"));
    EXPECT_EQ(Sounds(), std::vector<std::string>{"sfx0"});
    EXPECT_TRUE(preloader().IsShown());
    EXPECT_EQ(RequestNames(), std::vector<std::string>{"GAME_LOGIN"});
    Advance(100.0);
    EXPECT_TRUE(preloader().IsShown());   // held until an answer (1000 s)
    Receive(LoginAnswer({{"_id", "u1"}}));
    EXPECT_FALSE(preloader().IsShown());
    EXPECT_TRUE(dashboard().IsShown());
}

// The button works through the facebookLoginCall hook. While the hook is unset a click sends
// nothing and raises no overlay; once it is set, a click calls it exactly once and leaves the rest
// to it.
TEST_F(SessionTest, FacebookButtonWithoutTheSocialServiceDoesNothingHarmful) {
    StartDirect();
    app->GetUIRegistry().Click("LoginUI", "facebook");
    EXPECT_TRUE(Requests().empty());
    EXPECT_FALSE(preloader().IsShown());
    int calls = 0;
    login().facebookLoginCall = [&] { ++calls; };
    app->GetUIRegistry().Click("LoginUI", "facebook");
    EXPECT_EQ(calls, 1);
}

// Runs one sign-in per outcome, each in a fresh app. Success stores the account and sends a Gmail
// login; failure and cancel take the overlay down and send nothing. With two errors in the list,
// the last message reports the second one, 12501.
TEST_F(SessionTest, GoogleSignInOutcomes) {
    struct Case {
        GoogleSignInResult result;
        bool logs_in;
        std::string last_message;
    };
    const Case cases[] = {
        {GoogleSignInResult::Success({"Gail", "gail@x", "http://pics/g.png", "g-77"}), true, "Welcome: Gail!"},
        {GoogleSignInResult::Failure({{7, "network"}, {12501, "no account"}}), false, "Got Error: 12501 no account"},
        {GoogleSignInResult::Failure({}, "boom"), false, "Got Unexpected Exception?!?boom"},
        {GoogleSignInResult::Cancel(), false, "Canceled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last_message);
        // Also removes the preferences a successful case stored, so the next case starts without a
        // Google account.
        Discard();
        auto fake = std::make_unique<client::FakeGoogleSignIn>();
        // Taken before the pointer is moved into Make, since the app's side owns the object
        // afterwards. The reference is good until the next Discard.
        client::FakeGoogleSignIn& google = *fake;
        // Holds the scripted result back until Complete(), which leaves time to check the
        // configuration and the overlay while the sign-in is pending.
        google.hold = true;
        google.script.push_back(c.result);
        client::Settings settings;
        settings.isDirect = true;
        settings.googleClientId = "web-client-1";
        Make(settings, std::move(fake));
        Advance(1.6);
        app->GetUIRegistry().Click("LoginUI", "google");
        ASSERT_TRUE(google.configured);
        EXPECT_EQ(google.configured->webClientId, "web-client-1");
        EXPECT_TRUE(google.configured->requestIdToken);
        EXPECT_TRUE(google.configured->requestEmail);
        EXPECT_FALSE(google.configured->useGameSignIn);
        EXPECT_TRUE(preloader().IsShown());
        google.Complete();
        auto& script = *client::SigninSampleScript::Inst;
        ASSERT_FALSE(script.messages.empty());
        EXPECT_EQ(script.messages.front(), "Calling SignIn");
        EXPECT_EQ(script.messages.back(), c.last_message);
        EXPECT_EQ(script.isGoogleSignIN, c.logs_in);
        // After a success the overlay stays, now waiting for the server's login answer, which this
        // test never sends.
        EXPECT_EQ(preloader().IsShown(), c.logs_in);
        auto sent = Requests("GAME_LOGIN");
        ASSERT_EQ(sent.size(), c.logs_in ? 1u : 0u);
        if (c.logs_in) {
            EXPECT_EQ(sent[0]["data"]["gid"], "g-77");
            EXPECT_EQ(sent[0]["data"]["un"], "Gail");
            EXPECT_EQ(sent[0]["data"]["email"], "gail@x");
            EXPECT_EQ(sent[0]["data"]["pp"], "http://pics/g.png");
            EXPECT_EQ(gs().GetPrefs().GetString("gid", ""), "g-77");
        }
        // Even a successful sign-in keeps the login screen open, because leaving it takes the
        // server's answer.
        EXPECT_TRUE(login().IsShown());
    }
}

TEST_F(SessionTest, DesktopGoogleSignInNeedsAConfiguredAccount) {
    StartDirect();   // the desktop stand-in without an account
    app->GetUIRegistry().Click("LoginUI", "google");
    EXPECT_FALSE(preloader().IsShown());
    EXPECT_TRUE(Requests().empty());
    // rfind with position 0 tests for a prefix, so the text after "Got Error: " is left open.
    EXPECT_EQ(client::SigninSampleScript::Inst->messages.back().rfind("Got Error: ", 0), 0u);
}

// The stored login kind 3 leads to a Gmail login built from the stored account. The splash covers
// the wait and goes away with the login answer, and the login screen stays hidden throughout.
TEST_F(SessionTest, ALaunchAfterAGoogleLoginLogsInAgainWithoutShowingTheScreen) {
    StorePrefs([](engine::Prefs& p) {
        p.SetInt("session", 3);
        p.SetString("gid", "g-1");
        p.SetString("gun", "Gail");
        p.SetString("gemail", "gail@x");
        p.SetString("gpp", "pp");
    });
    Make();
    Advance(0.1);
    ASSERT_TRUE(web.RespondTo(kConfigUrl, client::FakeWebClient::Ok(R"({"av":1})")));
    // 1.5 s after the configuration answer is still inside the 2 s wait; the next step reaches 2.5
    // s and the request is out.
    Advance(1.5);
    EXPECT_TRUE(Requests().empty());   // the remember-login task waits 2 s
    Advance(1.0);
    auto sent = Requests("GAME_LOGIN");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["data"]["ult"], "gmail");
    EXPECT_EQ(sent[0]["data"]["gid"], "g-1");
    EXPECT_FALSE(login().IsShown());
    EXPECT_TRUE(login().SplashShown());
    Receive(LoginAnswer({{"_id", "u1"}, {"ult", "gmail"}}));
    EXPECT_FALSE(login().SplashShown());
    EXPECT_TRUE(dashboard().IsShown());
}

TEST_F(SessionTest, BackKeyAsksToQuitOnlyOnTheLoginScreen) {
    StartDirect();
    EXPECT_TRUE(login().IsShown());
    app->GetLoop().GetInput().Back();
    EXPECT_TRUE(alert().ConfirmationShown());
    EXPECT_EQ(alert().ExitTxt(), client::AlertUI::kExitText);
    // Closes the first prompt, or the final check could not tell it from one raised on the
    // dashboard.
    alert().CloseAlert();

    app->GetUIRegistry().Click("LoginUI", "guest");
    Receive(LoginAnswer({{"_id", "u1"}}));
    ASSERT_EQ(gs().currentState, UIState::Dashboard);
    app->GetLoop().GetInput().Back();
    EXPECT_FALSE(alert().IsShown());
}

TEST_F(SessionTest, TheAutomationStateShowsTheLoginKindAndTheSocket) {
    StartDirect();
    JSONObject state = app->GetAutomation().State();
    EXPECT_EQ(state["login"]["session"], "None");
    EXPECT_EQ(state["connection"]["connected"], true);
    app->GetUIRegistry().Click("LoginUI", "guest");
    Receive(LoginAnswer({{"_id", "u1"}}));
    // State() hands back a snapshot, so it has to be fetched again to see the login.
    state = app->GetAutomation().State();
    EXPECT_EQ(state["login"]["session"], "Guest");
    EXPECT_EQ(state["screen"], "Dashboard");
    EXPECT_EQ(state["currentState"], "Dashboard");
}

}  // namespace
}  // namespace clientnet
