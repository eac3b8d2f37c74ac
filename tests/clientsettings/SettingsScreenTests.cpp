// The settings area in a fresh client with the session, the table and the settings installed over a
// scripted socket, a scripted Google sign-in, a scripted social network, the relay push service and a
// recording notifier, on the manual clock. The test plays the server.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "client/core/Analytics.h"
#include "client/core/VersionCompare.h"
#include "client/login/FireBaseInit.h"
#include "client/login/MyFacebookInit.h"
#include "client/settings/DownloadPopup.h"
#include "client/settings/HelpUI.h"
#include "client/settings/InstallSettings.h"
#include "client/settings/Motion.h"
#include "client/settings/RateUI.h"
#include "client/settings/SettingUI.h"
#include "client/settings/TableStyle.h"
#include "client/table/CardCell.h"
#include "client/table/InstallTable.h"
#include "client/table/PlayUI.h"
#include "engine/core/Input.h"
#include "engine/core/Loop.h"
#include "tests/clientnet/SessionFixture.h"

namespace clientsettings {
namespace {

using client::GameSession;
using client::UIState;
using clientnet::LoginAnswer;
using clientnet::Ok;
using JSONObject = client::JSONObject;

// Runs one whole client per test. Build() makes it, LogIn() takes it to the dashboard and
// Restart() replaces it over the same directory, so a test can check what outlives a run. The
// ASSERT lines inside these helpers leave just the helper: after a failed one the test body still
// goes on.
class SettingsTest : public clientnet::SessionTest {
protected:
    // A client started directly (no configuration), connected, on the login screen.
    void Build() {
        client::Settings settings;
        settings.isDirect = true;
        auto google = std::make_unique<client::FakeGoogleSignIn>();
        // The raw pointer is taken before the move, because the client owns the fake from then on.
        // The same is done for the social network, the push service and the notifier below.
        google_ = google.get();
        Make(std::move(settings), std::move(google));
        client::InstallTable(*app);
        client::SettingsOptions options;
        auto social = std::make_unique<client::FakeSocialNetwork>();
        social_ = social.get();
        options.social = std::move(social);
        // The token file lies in the test's directory, so a client built again by Restart() finds
        // the token of the one before.
        auto push = std::make_unique<client::RelayPushService>(dir.Path() / "push_token");
        push_ = push.get();
        options.push = std::move(push);
        auto notifier = std::make_unique<engine::FakeNotifier>();
        notifier_ = notifier.get();
        options.notifier = std::move(notifier);
        client::InstallSettings(*app, std::move(options));
        // The connection is made on the manual clock, so time has to pass before the assertion
        // below can hold.
        Advance(2.1);
        ASSERT_TRUE(socket->IsConnected());
    }
    // The old client is destroyed before the new one is built, so the two do not use the stored
    // files at once. References and pointers into the old client are invalid afterwards; Build()
    // sets the four fake pointers anew.
    void Restart() {
        app.reset();
        Build();
    }

    // Logs in with `kind` through the login screen and answers it: the player is on the dashboard.
    void LogIn(GameSession kind) {
        // The provider's answer is queued before the click, since the sign-in takes its result
        // from the script. A guest needs none.
        if (kind == GameSession::gmail) {
            google_->script.push_back(client::GoogleSignInResult::Success({"Gail", "gail@x", "http://pics/g.png", "g-1"}));
            app->GetUIRegistry().Click("LoginUI", "google");
        } else if (kind == GameSession::fb) {
            social_->logins.push_back({true, ""});
            app->GetUIRegistry().Click("LoginUI", "facebook");
        } else {
            app->GetUIRegistry().Click("LoginUI", "guest");
        }
        Frames();
        // The server's answer must name the same kind of account as the button pressed; the
        // session kind is checked against it below.
        const char* ult = kind == GameSession::gmail ? "gmail" : kind == GameSession::fb ? "fb" : "guest";
        Receive(LoginAnswer({{"_id", "u1"}, {"userName", "alice"}, {"chips", 2500}, {"ult", ult}}));
        ASSERT_EQ(gs().currentState, UIState::Dashboard);
        ASSERT_EQ(gs().session, kind);
        // Drops the requests of the login itself, so a later Requests() call counts what the test
        // caused after it.
        socket->emitted.clear();
    }

    void OpenSettings() {
        dashboard().OnDashboardBtnClick("setting");
        Advance(0.5);
    }
    bool Click(const std::string& button) { return app->GetUIRegistry().Click("SettingUI", button); }
    // Reads through a fresh Prefs object on the client's file, so it sees what was really written
    // and not a value held in memory. Pass a fallback that differs from the expected value, or a
    // missing key would pass as a stored one.
    int StoredInt(const char* key, int fallback) {
        engine::Prefs stored(dir.Path() / engine::Prefs::kFileName);
        return stored.GetInt(key, fallback);
    }
    client::SettingUI& settings() { return *client::SettingUI::Inst; }
    client::PlayUI& play() { return *client::PlayUI::Inst; }

    // These four do not own anything. They point into the current client and are valid from
    // Build() until that client is destroyed.
    client::FakeGoogleSignIn* google_ = nullptr;
    client::FakeSocialNetwork* social_ = nullptr;
    client::RelayPushService* push_ = nullptr;
    engine::FakeNotifier* notifier_ = nullptr;
};

TEST_F(SettingsTest, SwitchesActAtOnceAreStoredAtOnceAndTheOpeningIgnoresTaps) {
    Build();
    LogIn(GameSession::Guest);
    // Opened by hand and not with OpenSettings(), which would let the opening animation finish
    // before the first tap.
    dashboard().OnDashboardBtnClick("setting");
    // Click() still returns true: the button was found and pressed, and it is the screen that
    // drops the tap. The unchanged switch on the next line is the real check.
    EXPECT_TRUE(Click("music"));   // during the opening: ignored
    EXPECT_TRUE(gs().isMusic);
    Advance(0.5);

    Click("music");
    EXPECT_FALSE(gs().isMusic);
    EXPECT_TRUE(audio->MusicMuted());
    EXPECT_EQ(StoredInt("music", 1), 0) << "the switch is stored before any pause or quit";
    Click("sound");
    EXPECT_FALSE(gs().isSound);
    // Counted before the switch goes off and on again, so the total of one more also shows that
    // turning it off does not vibrate.
    const int vibrations = fake_device->vibrations;
    Click("vibrate");
    EXPECT_FALSE(gs().isVibrate);
    Click("vibrate");
    EXPECT_TRUE(gs().isVibrate);
    EXPECT_EQ(fake_device->vibrations, vibrations + 1) << "turning vibration on vibrates once";
    Click("music");
    EXPECT_TRUE(gs().isMusic);
    EXPECT_FALSE(audio->MusicMuted());
    EXPECT_TRUE(audio->MusicPlaying());
    // Leaves music off, the state expected after the restart at the end.
    Click("music");

    // "close" twice: one closing animation, then the screen is hidden.
    audio->ClearRecord();
    // Sound was switched off above, and the closing sound can be counted only while it is on. The
    // field is set directly to avoid another tap on the switch.
    gs().isSound = true;
    Click("close");
    Click("close");
    Advance(0.5);
    const std::vector<std::string> sounds = Sounds();
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "sfx6"), 1);
    EXPECT_FALSE(settings().IsOpen());
    // Back to the switched-off value that the restarted client must show.
    gs().isSound = false;

    Restart();
    EXPECT_FALSE(gs().isMusic);
    EXPECT_FALSE(gs().isSound);
    EXPECT_TRUE(gs().isVibrate);
    EXPECT_TRUE(audio->MusicMuted());
}

TEST_F(SettingsTest, TheChosenTableStyleIsStoredAndDrawnByTheTable) {
    Build();
    LogIn(GameSession::Guest);
    OpenSettings();
    // A card made before the style changes. It has to pick up the current back on each ShowBack(),
    // not the one in force when it was created.
    client::CardCell& flying = play().GetNode().AddChild<client::CardCell>("flying-test", play());
    // Style 2 comes first so that choosing 0, which is also the fallback, is a real change. Style
    // 1 comes last, and the checks after the loop rely on it being the stored one.
    for (int style : {2, 0, 1}) {
        SCOPED_TRACE(style);
        Click("table" + std::to_string(style));
        EXPECT_EQ(StoredInt("tableSelect", -1), style);
        EXPECT_EQ(play().GetNode().FindChild("felt")->GetImage()->picture, "table-felt-" + std::to_string(style));
        EXPECT_EQ(play().deckCardRef[4]->GetImage()->picture, "card-back-" + std::to_string(style));
        flying.ShowBack();
        EXPECT_EQ(flying.card_Img->picture, "card-back-" + std::to_string(style));
        // Exactly one marker may be lit: choosing a style must also put out the marker of the
        // style before.
        for (int i = 0; i < client::table_style::kCount; ++i) EXPECT_EQ(settings().tableSelection[i]->Active(), i == style);
    }
    Click("table7");   // no such style: nothing changes
    EXPECT_EQ(StoredInt("tableSelect", -1), 1);

    Restart();
    // The table is opened straight after the restart, with no tap in the settings, so its pictures
    // can come only from the stored choice.
    client::GS::OpenScreenUI("PlayUI");
    Frames();
    EXPECT_EQ(play().GetNode().FindChild("felt")->GetImage()->picture, "table-felt-1");
    EXPECT_EQ(play().cardBackPicture, "card-back-1");

    // A separate file, so the odd values do not touch the client's own preferences. The values lie
    // on both sides of the valid styles 0 to 2, with -1 and 3 right at the edges, and each one
    // reads as style 0.
    engine::Prefs prefs(dir.Path() / "odd.json");
    for (int stored : {-1, 3, 99}) {
        prefs.SetInt(client::table_style::kPrefKey, stored);
        EXPECT_EQ(client::table_style::Stored(prefs), 0) << stored;
    }
}

TEST_F(SettingsTest, LoggingOutOfEachKindSignsOutReturnsToTheLoginScreenAndTheNextStartWaits) {
    for (GameSession kind : {GameSession::Guest, GameSession::gmail, GameSession::fb}) {
        SCOPED_TRACE(client::GameSessionName(kind));
        Discard();
        Build();
        LogIn(kind);
        // Planted so that the log out has a pending notification to drop.
        gs().notificationData = JSONObject{{"type", "PLAY_INVITATION"}, {"message", "come"}};
        OpenSettings();
        EXPECT_TRUE(settings().logOutPanel->Active());
        // The row of the account in use is hidden: row 1 for fb, row 2 for gmail. A guest sees
        // both.
        EXPECT_EQ(settings().accountLoginRow[1]->Active(), kind != GameSession::fb);
        EXPECT_EQ(settings().accountLoginRow[2]->Active(), kind != GameSession::gmail);
        Click("logout");
        Advance(0.5);
        EXPECT_EQ(gs().currentState, UIState::Login);
        EXPECT_TRUE(login().IsShown());
        EXPECT_FALSE(gs().notificationData.has_value());
        EXPECT_EQ(gs().session, GameSession::None);
        // The fallback of -1 tells a stored 0 from a key that was not written.
        EXPECT_EQ(StoredInt("session", -1), 0);
        // Only the provider the player came in with is signed out; for a guest both counts stay 0.
        EXPECT_EQ(google_->signOuts, kind == GameSession::gmail ? 1 : 0);
        EXPECT_EQ(social_->logouts, kind == GameSession::fb ? 1 : 0);
        EXPECT_FALSE(social_->IsLoggedIn());

        Restart();
        // Gives an automatic login three more seconds to show itself, beyond the time Build() has
        // already let pass.
        Advance(3.0);
        EXPECT_TRUE(login().IsShown());
        EXPECT_TRUE(Requests("GAME_LOGIN").empty()) << "the next start logged in by itself";
    }
}

TEST_F(SettingsTest, TheSocialLogOutWaitsForTheNetworkToLetGo) {
    Build();
    LogIn(GameSession::fb);
    OpenSettings();
    // Makes the fake network go on reporting a login for three more checks after the log out, so
    // the client has to ask again instead of finishing on the first look.
    social_->lingeringChecks = 3;
    Click("logout");
    // The network is asked to log out at once, before the clock moves; the waiting comes after
    // that.
    EXPECT_EQ(social_->logouts, 1);
    Advance(0.5);
    // Zero means the client kept checking until the network let go, and only then are the stored
    // session and the login screen looked at.
    EXPECT_EQ(social_->lingeringChecks, 0);
    EXPECT_EQ(StoredInt("session", -1), 0);
    EXPECT_TRUE(login().IsShown());
}

TEST_F(SettingsTest, AtTheTableTheScreenHasNoLogOutNorAccountRows) {
    Build();
    LogIn(GameSession::Guest);
    client::GS::OpenScreenUI("PlayUI");
    Frames();
    // Opened with the table's own button, since the same settings screen serves both places and
    // picks its rows by where the player is.
    app->GetUIRegistry().Click("PlayUI", "setting");
    Advance(0.5);
    EXPECT_TRUE(settings().IsOpen());
    EXPECT_FALSE(settings().logOutPanel->Active());
    for (auto* row : settings().accountLoginRow) EXPECT_FALSE(row->Active());
}

TEST_F(SettingsTest, TheStoresRatePromptFollowsAboutOneLeaveInFive) {
    Build();
    LogIn(GameSession::Guest);
    // The answers below carry uid u1, so the player's own id is set to match and each counts as
    // this player's leave.
    gs()._myDetail._id = "u1";
    int prompts = 0;
    const int leaves = 300;
    for (int i = 0; i < leaves; ++i) {
        Receive(Ok("leaveTable", {{"uid", "u1"}, {"chips", 100}}));
        // Inst is null when the leave brought no prompt. A prompt is closed and given time to go,
        // or the next pass would count it again.
        if (client::RateUI* prompt = client::RateUI::Inst) {
            ++prompts;
            EXPECT_TRUE(prompt->_isFromDashboard);
            prompt->CloseUI();
            Advance(0.6);
        }
    }
    // R <= 19 of 0..99: 20 in a hundred; a fair draw of 300 lands within these bounds all but never.
    EXPECT_GT(prompts, 30);
    // About 60 prompts are expected from 300 leaves, with a standard deviation near 6.9. The
    // accepted range of 31 to 94 therefore reaches more than four deviations to each side.
    EXPECT_LT(prompts, 95);

    // The store prompt's button opens the store page.
    client::RateUI::Open(*dashboard().popupParent).Init(true);
    Advance(0.6);
    // The store prompt has a button of its own, submit2; the feedback form is sent with submit.
    app->GetUIRegistry().Click("RateUI", "submit2");
    ASSERT_FALSE(fake_device->opened_urls.empty());
    EXPECT_EQ(fake_device->opened_urls.back(), gs().androidAppLink);
}

TEST_F(SettingsTest, TheFeedbackFormSendsStarsAndAMessageAndCloses) {
    Build();
    LogIn(GameSession::Guest);
    OpenSettings();
    Click("feedback");
    Advance(0.6);
    client::RateUI* form = client::RateUI::Inst;
    ASSERT_NE(form, nullptr);
    // The form opens with full marks, so a player who sends it without touching a star gives 5.
    EXPECT_EQ(form->rating, 5);
    for (auto* star : form->star) EXPECT_EQ(star->GetImage()->tint, form->_clr[0]);
    app->GetUIRegistry().Click("RateUI", "star2");
    EXPECT_EQ(form->rating, 2);
    // Button names count from 1 and the array from 0: star2 gives rating 2, which lights star[0]
    // and star[1] with colour 0 and leaves the other three in colour 1.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(form->star[i]->GetImage()->tint, form->_clr[i < 2 ? 0 : 1]) << i;

    // Spaces and line breaks alone count as an empty message.
    form->SetFeedbackText("  \n ");
    app->GetUIRegistry().Click("RateUI", "submit");
    EXPECT_TRUE(Requests("userReview").empty()) << "a blank message is not sent";
    // Too long a text is cut to the limit when it is set, not refused. The text is plain ASCII, so
    // its size in bytes equals its number of characters.
    form->SetFeedbackText(std::string(2000, 'a'));
    EXPECT_EQ(form->FeedbackText().size(), static_cast<std::size_t>(client::RateUI::kMaxMessageChars));
    form->SetFeedbackText("Lovely tables");
    app->GetUIRegistry().Click("RateUI", "submit");
    const auto sent = Requests("userReview");
    ASSERT_EQ(sent.size(), 1u);
    // Pins the exact set of fields, so an extra one in the request fails the test too.
    EXPECT_EQ(Keys(sent[0]["data"]), (std::vector<std::string>{"msg", "rating"}));
    EXPECT_EQ(sent[0]["data"]["msg"], "Lovely tables");
    EXPECT_EQ(sent[0]["data"]["rating"], 2);

    Receive(Ok("userReview"));
    // The form is gone once the server has answered, so the pointer taken above must not be used
    // from here on.
    EXPECT_EQ(client::RateUI::Inst, nullptr);
    ASSERT_FALSE(fake_device->Toasts().empty());
    EXPECT_EQ(fake_device->Toasts().back().text, "Thank you for rate us!");
}

TEST_F(SettingsTest, TheFeedbackMailIsEscapedWithSpacesAsPercentTwenty) {
    EXPECT_EQ(client::SettingUI::MyEscapeURL("Spades Multiplayer Feedback"), "Spades%20Multiplayer%20Feedback");
    // A plus sign becomes %2B and a space %20, so the two cannot be confused. The accented letter
    // is two bytes in UTF-8, C3 and A9, and each is escaped by itself.
    EXPECT_EQ(client::SettingUI::MyEscapeURL("a+b&c=d é"), "a%2Bb%26c%3Dd%20%C3%A9");
    Build();
    LogIn(GameSession::Guest);
    OpenSettings();
    Click("mail");
    ASSERT_FALSE(fake_device->opened_urls.empty());
    // Only the values of subject and body are escaped; the question mark, equals signs and
    // ampersand between them must stay as they are for the mail link to work.
    EXPECT_EQ(fake_device->opened_urls.back(),
              "mailto:" + gs().GetSettings().feedbackMail + "?subject=Spades%20Multiplayer%20Feedback&body=My%20Feedback");
}

TEST_F(SettingsTest, TheSocialLoginSendsTheProvidersTokenAndRefusalsSayWhy) {
    Build();
    // A failed login with the reason given by the network. The client turns the reason into a
    // message for the player and takes the loading screen away.
    social_->logins.push_back({false, "cancelled"});
    app->GetUIRegistry().Click("LoginUI", "facebook");
    Frames();
    EXPECT_EQ(fake_device->Toasts().back().text, "User cancel facebook login.");
    EXPECT_FALSE(preloader().IsShown());
    EXPECT_TRUE(Requests("GAME_LOGIN").empty());

    social_->logins.push_back({true, ""});
    // The login succeeds here but the profile has no id. Without one there is no account to name,
    // so no login request may go out.
    social_->profile = R"({"name":"No Id"})";
    app->GetUIRegistry().Click("LoginUI", "facebook");
    Frames();
    EXPECT_EQ(fake_device->Toasts().back().text, "The social network did not send your profile.");
    EXPECT_TRUE(Requests("GAME_LOGIN").empty());

    social_->logins.push_back({true, ""});
    // The name contains escaped double quotes, and the request below carries it without them: Sam
    // Ace Lee.
    social_->profile = R"({"id":"fb-7","name":"Sam \"Ace\" Lee","email":"sam@example.org"})";
    social_->token = "v1.123.signed";
    app->GetUIRegistry().Click("LoginUI", "facebook");
    Frames();
    const auto sent = Requests("GAME_LOGIN");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["data"]["fid"], "fb-7");
    EXPECT_EQ(sent[0]["data"]["un"], "Sam Ace Lee");
    EXPECT_EQ(sent[0]["data"]["ue"], "sam@example.org");
    EXPECT_EQ(sent[0]["data"]["ult"], "fb");
    EXPECT_EQ(sent[0]["data"]["fbToken"], "v1.123.signed");
    // Guards the loop below: if no event matched, its check would not run and the test would pass
    // without having looked at the token.
    bool reported = false;
    for (const JSONObject& e : automation_events) {
        if (e.value("event", "") != "sent" || e.value("en", "") != "GAME_LOGIN") continue;
        reported = true;
        EXPECT_EQ(e["data"]["fbToken"], "<redacted>") << "the automation channel shows the signed token";
    }
    EXPECT_TRUE(reported);
    EXPECT_EQ(social_->permissions.back(), (std::vector<std::string>{"public_profile", "email"}));
}

TEST_F(SettingsTest, OnlyAFinishedShareAsksForTheShareBonus) {
    Build();
    LogIn(GameSession::fb);
    OpenSettings();
    // One case each for the first flag being set although there is a post id, for an error text,
    // and for neither an error nor a post id.
    const client::SocialShareResult unfinished[] = {{true, {}, "post-1"}, {false, "network down", {}}, {false, {}, {}}};
    for (const auto& result : unfinished) {
        social_->share = result;
        Click("share");
    }
    EXPECT_TRUE(Requests("CFSB").empty());
    // The finished share: flag clear, no error and a post id. All three are needed for the
    // request.
    social_->share = {false, {}, "post-9"};
    Click("share");
    ASSERT_EQ(Requests("CFSB").size(), 1u);
    // The request carries no data, not even the post id. The amount shown in the message comes
    // from the server's answer.
    EXPECT_TRUE(Requests("CFSB")[0]["data"].empty());
    Receive(Ok("CFSB", {{"bonus", 500}, {"chips", 3000}}));
    EXPECT_EQ(fake_device->Toasts().back().text, "Thanks for sharing! 500 chips added.");
}

TEST_F(SettingsTest, PushMessagesAreShownOnTheDesktopAndRefundsInTheAlertOnScreen) {
    Build();
    ASSERT_TRUE(client::FireBaseInit::Inst->firebaseInitialized);
    EXPECT_EQ(gs().firebaseTokenId.size(), 32u);
    const std::string token = gs().firebaseTokenId;

    // On the login screen a refund notice waits for the login answer; the desktop shows it meanwhile.
    push_->Deliver({{"notificationData", R"({"type":"PLAY_REFUNDED","message":"100 chips returned"})"}});
    EXPECT_FALSE(alert().IsShown());
    ASSERT_TRUE(gs().notificationData.has_value());
    ASSERT_EQ(notifier_->shown.size(), 1u);
    EXPECT_EQ(notifier_->shown[0].body, "100 chips returned");

    LogIn(GameSession::Guest);
    EXPECT_EQ(alert().ShownText(), "100 chips returned") << "the waiting notice shows with the login answer";
    // Over the game connection from the server's relay, with no notification service: an alert on the
    // dashboard, and a toast for a message the alert does not show.
    notifier_->available = false;
    // Closes the first refund's alert and lets it go, so the alert seen next belongs to the second
    // message.
    alert().CloseAlert();
    Advance(1.0);
    Receive(Ok("push", {{"notificationData", R"({"type":"PLAY_REFUNDED","message":"50 chips returned"})"}}));
    EXPECT_TRUE(alert().IsShown());
    EXPECT_EQ(alert().ShownText(), "50 chips returned");
    // A refund that was shown is not kept as pending, while the invitation below stays in
    // notificationData after its toast.
    EXPECT_FALSE(gs().notificationData.has_value());
    Receive(Ok("push", {{"notificationData", R"({"type":"PLAY_INVITATION","message":"Ann invites you"})"}}));
    EXPECT_EQ(fake_device->Toasts().back().text, "Ann invites you");
    EXPECT_EQ(gs().notificationData->value("type", ""), "PLAY_INVITATION");

    // Without a type, or not JSON, or empty: nothing changes.
    const std::size_t before = client::FireBaseInit::Inst->received.size();
    for (const char* text : {R"({"message":"no type"})", "not json", ""}) push_->Deliver({{"notificationData", text}});
    // A message without the notificationData key at all, beside the empty and unreadable ones
    // above.
    push_->Deliver({});
    EXPECT_EQ(client::FireBaseInit::Inst->received.size(), before);
    EXPECT_EQ(gs().notificationData->value("type", ""), "PLAY_INVITATION");

    // The token is kept for the next start.
    Restart();
    EXPECT_EQ(gs().firebaseTokenId, token);
}

TEST_F(SettingsTest, HelpPagesFollowSwipesTheWheelAndTheArrowKeys) {
    Build();
    LogIn(GameSession::Guest);
    dashboard().OnDashboardBtnClick("help");
    client::HelpUI* help = client::HelpUI::Inst;
    ASSERT_NE(help, nullptr);
    engine::Input& input = app->GetLoop().GetInput();
    input.Page(engine::PageKey::Right);   // during the opening: nothing
    Advance(0.5);
    EXPECT_EQ(help->Page(), 0);
    // Negative travel drags to the left, towards the next page. The press gets frames of its own
    // before the finger moves, and the pause at the end lets the page settle before it is read.
    auto swipe = [&](float travel) {
        input.PointerDown({100, 0});
        Frames();
        input.PointerMove({100 + travel, 0});
        input.PointerUp({100 + travel, 0});
        Frames();
        Advance(0.3);
    };
    swipe(-250);
    EXPECT_EQ(help->Page(), 1);
    swipe(-100);   // too short: springs back
    EXPECT_EQ(help->Page(), 1);
    // The position is the page over the last page's index: page 1 of 0 to 3 gives 1/3, and page 3
    // gives 1.
    EXPECT_NEAR(help->_scrolbar, 1.0f / 3.0f, 1e-4);
    input.Wheel(-1.0f);
    Advance(0.3);
    EXPECT_EQ(help->Page(), 2);
    input.Page(engine::PageKey::Right);
    Advance(0.3);
    EXPECT_EQ(help->Page(), 3);
    EXPECT_NEAR(help->_scrolbar, 1.0f, 1e-4);
    swipe(-400);   // from the last page a swipe to the left stays there
    EXPECT_EQ(help->Page(), 3);
    swipe(300);
    // The swipe leads from page 3 to 2 and the wheel from 2 to 1, so a wheel movement of 2.0 still
    // turns one page.
    input.Wheel(2.0f);
    Advance(0.3);
    EXPECT_EQ(help->Page(), 1);
    input.Back();
    Advance(0.5);
    EXPECT_EQ(client::HelpUI::Inst, nullptr);
}

TEST_F(SettingsTest, MotionTurnsAtItsSpeedAndTheFishEyeShrinksWithDistance) {
    Build();
    engine::Node& layer = app->ScreensLayer();
    engine::Node& spinner = layer.AddChild("spinner");
    spinner.rotation = {0, 30, 10};
    engine::Node& wheel = layer.AddChild("wheel");
    {
        // Both motions live in this block only. Its end destroys them while their nodes stay in
        // the tree, which the check after it depends on.
        client::Rotate turn(spinner);
        client::CustomizeRotate custom(wheel);
        custom.isYAxis = false;
        custom.isZAxis = true;
        custom.speed = 2.0f;
        Advance(1.0);
        // Starts at 30 and turns 100 degrees in the second, giving 130. The tolerance allows for a
        // frame more or less.
        EXPECT_NEAR(spinner.rotation.y, 130.0f, 2.0f);
        EXPECT_NEAR(spinner.rotation.z, 10.0f, 1e-4);
        // At speed 2 the wheel turns 200 degrees in the same second, twice the other's rate, so
        // the tolerance is doubled as well.
        EXPECT_NEAR(wheel.rotation.z, 200.0f, 4.0f);
        EXPECT_NEAR(wheel.rotation.y, 0.0f, 1e-4);
    }
    const float stopped = spinner.rotation.y;
    Advance(0.5);
    EXPECT_EQ(spinner.rotation.y, stopped) << "the motion ends with its object";

    // The scale falls by 0.1 for each 20 units and stops at 0.8 from 40 on. Distance 10.004 would
    // give 0.94998 without rounding, outside the tolerance of 1e-5, so the result must be rounded
    // to 0.95.
    const std::pair<float, float> scales[] = {{0, 1.0f}, {20, 0.9f}, {40, 0.8f}, {95, 0.8f}, {10.004f, 0.95f}};
    for (auto [distance, scale] : scales) EXPECT_NEAR(client::fishEyeView::ScaleAt(distance), scale, 1e-5) << distance;
    engine::Node& centre = layer.AddChild("centre");
    engine::Node& item = layer.AddChild("item");
    item.position = {12, 16, 0};   // 20 away
    client::fishEyeView eye(item, centre);
    Frames();
    EXPECT_NEAR(item.scale.x, 0.9f, 1e-4);
}

TEST(VersionCompare, ComponentsCompareAsWholeNumbers) {
    using std::strong_ordering;
    struct Case {
        const char* a;
        const char* b;
        strong_ordering order;
    };
    // Components compare as numbers, so 10 is above 9, and missing ones count as 0, so 1.2 equals
    // 1.2.0. Letters around the digits are passed over: v2.1 reads as 2.1 and 2-beta.3 as 2.3.
    const Case cases[] = {
        {"1.10", "1.9", strong_ordering::greater}, {"1.9", "1.10", strong_ordering::less},
        {"1.2", "1.2.0", strong_ordering::equal},  {"2", "1.99.9", strong_ordering::greater},
        {"1.5", "1.4", strong_ordering::greater},  {"1.0", "1", strong_ordering::equal},
        {"v2.1", "2.1", strong_ordering::equal},   {"2-beta.3", "2.3", strong_ordering::equal},
        {"0", "0.0.1", strong_ordering::less},
    };
    for (const Case& c : cases) EXPECT_EQ(client::CompareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
    // A text with no number, or with a component too large to hold, has no order at all. It gives
    // nullopt instead of being taken for version 0.
    for (const char* bad : {"", "beta", ".", "99999999999999.1"}) EXPECT_EQ(client::CompareVersions(bad, "1.0"), std::nullopt) << bad;

    // An update is forced only when the first version is newer than the second and the flag is
    // set. Equal, older or unreadable versions do not force one.
    EXPECT_TRUE(client::UpdateForced("1.10", "1.9", true));
    EXPECT_FALSE(client::UpdateForced("1.10", "1.9", false));
    EXPECT_FALSE(client::UpdateForced("1.9", "1.9", true));
    EXPECT_FALSE(client::UpdateForced("1.9", "1.10", true));
    EXPECT_FALSE(client::UpdateForced("2", "not a version", true));
}

TEST(SocialAccountSetting, IsReadWholeAndNeverLogged) {
    client::Settings settings;
    std::string error;
    ASSERT_TRUE(settings.Merge(JSONObject{{"socialAccount", {{"id", "fb-3"}, {"name", "Kim"}, {"token", "v1.5.secret"}, {"likesPage", true}}}},
                               &error))
        << error;
    ASSERT_TRUE(settings.socialAccount.has_value());
    EXPECT_EQ(settings.socialAccount->id, "fb-3");
    EXPECT_EQ(settings.socialAccount->token, "v1.5.secret");
    EXPECT_TRUE(settings.socialAccount->likesPage);
    // Looks for a part of the token's value, so the log would fail the test even if it held the
    // token under another key.
    EXPECT_EQ(settings.ToLogJson().dump().find("secret"), std::string::npos);
    // A text in place of the object, an id of the wrong type and an unknown key. Each must refuse
    // the merge and leave the account unset.
    for (const JSONObject& bad : {JSONObject{{"socialAccount", "fb-3"}}, JSONObject{{"socialAccount", {{"id", 3}}}},
                                  JSONObject{{"socialAccount", {{"password", "x"}}}}}) {
        client::Settings untouched;
        EXPECT_FALSE(untouched.Merge(bad, &error)) << bad.dump();
        EXPECT_FALSE(untouched.socialAccount.has_value());
    }
}

TEST(Analytics, LinesKeepNoTokenNorWhoThePlayerIs) {
    testsupport::TempDir dir("clientsettings-analytics");
    {
        // The inner block destroys the writer before the file is read, so all its lines are on
        // disk by then.
        client::JsonLinesAnalytics analytics(dir.Path() / "analytics.jsonl");
        // The token and the name sit at three depths: inside a text that is itself JSON, at the
        // top level and in a nested object. Each has to be cleaned.
        analytics.LogEvent("normal", {{"data", R"({"bootvalue":100,"token":"secret-1","userName":"Ann"})"},
                                      {"email", "ann@example.org"},
                                      {"nested", {{"fbToken", "secret-2"}, {"round", 2}}}});
        analytics.LogEvent("Settings", client::OrderedJSON::object());
    }
    std::ifstream in(dir.Path() / "analytics.jsonl");
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    // The key names token and email are searched for as well as the values, so blanking a value
    // while keeping its key would not pass.
    for (const char* secret : {"secret-1", "secret-2", "ann@example.org", "Ann", "token", "email"}) {
        EXPECT_EQ(all.find(secret), std::string::npos) << secret << " in " << all;
    }
    // The harmless fields must survive. The data field stays a text, so its inner quotes appear
    // escaped in the file, while the nested object on the next line keeps plain ones.
    EXPECT_NE(all.find(R"(\"bootvalue\":100)"), std::string::npos) << all;
    EXPECT_NE(all.find(R"("round":2)"), std::string::npos) << all;
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 2);
}

}  // namespace
}  // namespace clientsettings
