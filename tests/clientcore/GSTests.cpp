// The global state: start-up from stored preferences, music, routing, sounds, requests, the internet
// watch, analytics and the quit steps.
#include <fstream>

#include "ClientAppFixture.h"
#include "client/core/DeviceOverlays.h"
#include "client/core/RoutedScreen.h"
#include "client/core/UIRegistry.h"
#include "engine/core/Loop.h"
#include "engine/core/Node.h"

using clienttest::ClientAppTest;
using client::GameSession;
using client::GS;
using client::JSONObject;
using client::OrderedJSON;

// A switch without a stored key counts as on, so a first start has sound, music and vibration.
TEST_F(ClientAppTest, WithNoStoredPreferencesEverySwitchIsOnAndMusicPlays) {
    Make();
    EXPECT_TRUE(gs().isSound);
    EXPECT_TRUE(gs().isMusic);
    EXPECT_TRUE(gs().isVibrate);
    EXPECT_EQ(gs().session, GameSession::None);
    EXPECT_TRUE(audio->MusicPlaying());
    EXPECT_FALSE(audio->MusicMuted());
    EXPECT_EQ(audio->MusicClip(), GS::kMusicClip);
    EXPECT_EQ(GS::Inst, &gs());
    EXPECT_TRUE(fake_device->keep_screen_on);
}

TEST_F(ClientAppTest, StoredSwitchesAndSessionAreRead) {
    // The values must be on disk before Make(), because start-up is when they are read.
    StorePrefs([](engine::Prefs& p) {
        p.SetInt("sound", 0);
        p.SetInt("music", 0);
        p.SetInt("vibrate", 2);   // on only when exactly 1
        p.SetInt("session", 2);
    });
    Make();
    EXPECT_FALSE(gs().isSound);
    EXPECT_FALSE(gs().isMusic);
    EXPECT_FALSE(gs().isVibrate);
    EXPECT_EQ(gs().session, GameSession::fb);
    EXPECT_FALSE(audio->MusicPlaying());   // muted and left stopped
    EXPECT_TRUE(audio->MusicMuted());
    // No start was recorded at all, which rules out music that was started and then muted.
    EXPECT_EQ(audio->MusicStarts(), 0);
}

TEST_F(ClientAppTest, AStoredSessionOutsideTheLoginKindsIsNone) {
    // 9 matches no login kind, so it falls back to None and does not end up as an enum value
    // without a name.
    StorePrefs([](engine::Prefs& p) { p.SetInt("session", 9); });
    Make();
    EXPECT_EQ(gs().session, GameSession::None);
}

TEST_F(ClientAppTest, RestoreMusicFollowsTheSwitch) {
    Make();
    gs().MuteMusic();
    EXPECT_TRUE(audio->MusicMuted());
    gs().RestoreMusic();
    EXPECT_FALSE(audio->MusicMuted());
    gs().isMusic = false;
    // RestoreMusic applies the switch in both directions: the music was audible just before this
    // call, and with the switch off the call mutes it.
    gs().RestoreMusic();
    EXPECT_TRUE(audio->MusicMuted());
}

TEST_F(ClientAppTest, OneScreenNameShowsOneScreenAndAnUnknownNameHidesAll) {
    Make();
    std::vector<std::unique_ptr<client::RoutedScreen>> screens;
    std::vector<std::string> shown;
    for (const char* name : {"LoginUI", "Dashboard", "PlayUI"}) {
        engine::Node& node = app->ScreensLayer().AddChild(name);
        // The callback runs when the screen is shown. It captures the name by value, because the
        // loop variable is gone by the time a screen opens.
        screens.push_back(std::make_unique<client::RoutedScreen>(node, name, [&shown, name] { shown.push_back(name); }));
    }
    // Lists the shown screens in creation order, so one comparison checks both that the right
    // screen is up and that the others are hidden.
    auto visible = [&] {
        std::vector<std::string> names;
        for (const auto& s : screens)
            if (s->IsShown()) names.push_back(s->Name());
        return names;
    };

    GS::OpenScreenUI("Dashboard");
    EXPECT_EQ(visible(), (std::vector<std::string>{"Dashboard"}));
    GS::OpenScreenUI("PlayUI");
    EXPECT_EQ(visible(), (std::vector<std::string>{"PlayUI"}));
    // No screen has this name. All three hide and no show callback runs, yet the name is still
    // recorded as the last one opened.
    GS::OpenScreenUI("SettingsUI");
    EXPECT_TRUE(visible().empty());
    EXPECT_EQ(shown, (std::vector<std::string>{"Dashboard", "PlayUI"}));
    EXPECT_EQ(gs().lastOpenedScreen, "SettingsUI");
}

TEST_F(ClientAppTest, PlaySfxIsSilentWhileSoundIsOff) {
    Make();
    gs().isSound = false;
    gs().PlaySFX(0);
    gs().PlaySFX(5);
    EXPECT_TRUE(audio->Played().empty());
    // The flag is read on each call, so turning sound back on works at once, and the two effects
    // requested while it was off are not played late.
    gs().isSound = true;
    gs().PlaySFX(5);
    ASSERT_EQ(audio->Played().size(), 1u);
    EXPECT_EQ(audio->Played()[0], (engine::PlayedClip{GS::kSfxSource, "popup-open", 1.0f}));
}

// The envelope is compared as text, so the order of en, did, token and data is part of the check.
// A request without data carries an empty object, and the token is taken when the request is sent:
// it is empty for the first and "tok-1" for the second.
TEST_F(ClientAppTest, RequestsCarryTheEnvelopeInItsFieldOrder) {
    Make();
    gs().SocketHandler_OnSocketEmit("buddyList");
    gs()._tmpToken = "tok-1";
    // OrderedJSON keeps insertion order, so "_id" stays ahead of "tbid" in the sent text.
    OrderedJSON data;
    data["_id"] = "u1";
    data["tbid"] = "t1";
    gs().SocketHandler_OnSocketEmit("RJT", data);

    ASSERT_EQ(connection.sent.size(), 2u);
    EXPECT_EQ(connection.sent[0].dump(), R"({"en":"buddyList","did":"fake-device-0001","token":"","data":{}})");
    EXPECT_EQ(connection.sent[1].dump(), R"({"en":"RJT","did":"fake-device-0001","token":"tok-1","data":{"_id":"u1","tbid":"t1"}})");

    // With no connection set the request is dropped and not queued, so the count of sent messages
    // stays at 2.
    app->SetConnection(nullptr);
    gs().SocketHandler_OnSocketEmit("buddyList");   // dropped with a log line, no crash
    EXPECT_EQ(connection.sent.size(), 2u);
}

TEST_F(ClientAppTest, ReceivedMessagesReachTheDispatcherTable) {
    Make();
    std::vector<std::string> seen;
    auto sub = app->GetDispatcher().Register("UC", [&](const JSONObject& m) { seen.push_back(m.dump()); });
    gs().OnReceiveData(JSONObject{{"en", "UC"}, {"data", {{"chips", 5}}}});
    gs().OnReceiveData(JSONObject{{"en", "XX"}});
    // JSONObject sorts its keys, unlike OrderedJSON, so "data" comes before "en" here although
    // "en" was given first. The XX message has no row and leaves nothing.
    EXPECT_EQ(seen, (std::vector<std::string>{R"({"data":{"chips":5},"en":"UC"})"}));
    EXPECT_EQ(gs().OnSocketResponse.ListenerCount(), 1u);   // the dispatcher is its only listener
}

TEST_F(ClientAppTest, FirstFrameWritesTheIconAndSetsTheDeviceType) {
    Make();
    int hooks = 0;
    // Subscribed before any frame has run; the hook fires only once, so a later subscriber would
    // miss it.
    auto sub = gs().OnFirstFrame.Subscribe([&] { ++hooks; });
    // The device type stays empty until the first frame, so it cannot be relied on directly after
    // construction.
    EXPECT_EQ(gs()._deviceType, "");
    Advance(0.1);
    EXPECT_EQ(hooks, 1);
    EXPECT_EQ(gs()._deviceType, "Android");
    EXPECT_EQ(gs().GameIconPath, (dir.Path() / "cache" / "icon.png").string());
    // Binary mode matters because the PNG signature holds CR, LF and 0x1A bytes, which a text-mode
    // read can change on some platforms.
    std::ifstream icon(gs().GameIconPath, std::ios::binary);
    ASSERT_TRUE(icon);
    char signature[8] = {};
    icon.read(signature, 8);
    EXPECT_EQ(std::string(signature, 8), "\x89PNG\r\n\x1a\n");
    Advance(5);
    EXPECT_EQ(hooks, 1);   // once
}

// The wait runs from the answer, not from the request. After the first answer 2.85 s pass without
// a new fetch, and at 3.15 s the second one is out. After a failed answer the next fetch follows
// within about a second. Each Answer is followed by a short Advance so that the watch can act on
// it before the flag is checked.
TEST_F(ClientAppTest, InternetWatchFetchesEveryThreeSecondsWhileReachableAndEverySecondWhileNot) {
    Make();
    Advance(0.05);   // first frame: the watch starts and fetches
    ASSERT_EQ(web->urls.size(), 1u);
    EXPECT_EQ(web->urls[0], "http://127.0.0.1:8370/ping");
    EXPECT_TRUE(gs().isReachable);   // the device reports a network before the first answer
    web->Answer({.status = 200, .body = "pong", .error = ""});
    Advance(0.05);
    EXPECT_TRUE(gs().isReachable);
    Advance(2.8);
    EXPECT_EQ(web->urls.size(), 1u);
    Advance(0.3);
    ASSERT_EQ(web->urls.size(), 2u);   // 3 s after the answer

    web->Answer({.status = 0, .body = "", .error = "connection refused"});
    Advance(0.05);
    EXPECT_FALSE(gs().isReachable);
    Advance(1.0);
    ASSERT_EQ(web->urls.size(), 3u);   // 1 s while not reachable

    web->Answer({.status = 503, .body = "", .error = ""});   // an HTTP error status is not a success
    Advance(0.05);
    EXPECT_FALSE(gs().isReachable);
}

TEST_F(ClientAppTest, AnUnansweredInternetCheckCountsAsFailedAfterItsTimeOut) {
    Make();
    Advance(0.05);
    ASSERT_EQ(web->urls.size(), 1u);
    // Nothing answers, so the wait has to end by itself just after the time-out. The failure then
    // leads to the same one-second retry as a refused connection.
    Advance(GS::kInternetCheckTimeout + 0.1);
    EXPECT_FALSE(gs().isReachable);
    Advance(1.0);
    EXPECT_EQ(web->urls.size(), 2u);
    // The late answer of the first request is harmless.
    EXPECT_TRUE(web->Answer({.status = 200, .body = "", .error = ""}));
}

TEST_F(ClientAppTest, AnalyticsNeedTheInternetAndDefaultToAnEmptyObject) {
    Make();
    gs().CustomeEvents("solo", OrderedJSON{{"bootvalue", 50}});
    gs().CustomeEvents("open");
    // Taking the network away makes the next event disappear. It is not kept for later, so only
    // "solo" and "open" are recorded.
    fake_device->reachability = engine::Reachability::None;
    gs().CustomeEvents("dropped");
    ASSERT_EQ(analytics->events.size(), 2u);
    EXPECT_EQ(analytics->events[0].first, "solo");
    EXPECT_EQ(analytics->events[0].second.dump(), R"({"bootvalue":50})");
    EXPECT_EQ(analytics->events[1].second.dump(), "{}");
    EXPECT_FALSE(gs().internetAvail());
}

TEST_F(ClientAppTest, PauseAndQuitStoreTheSwitches) {
    Make();
    gs().isSound = false;
    gs().isVibrate = false;
    fake_device->SetPaused(true);   // the window minimised: the device's pause reaches the global state
    {
        // A second Prefs object reads the file afresh, which shows that the values reached the
        // disk. The default of -1 tells a missing key apart from a stored 0.
        engine::Prefs stored(dir.Path() / engine::Prefs::kFileName);
        EXPECT_EQ(stored.GetInt("sound", -1), 0);
        EXPECT_EQ(stored.GetInt("music", -1), 1);
        EXPECT_EQ(stored.GetInt("vibrate", -1), 0);
    }
    // Changed after the pause had already stored 0, so the 1 read back below can only come from
    // the save on quit.
    gs().isSound = true;
    gs().OnApplicationQuit();
    engine::Prefs stored(dir.Path() / engine::Prefs::kFileName);
    EXPECT_EQ(stored.GetInt("sound", -1), 1);
}

TEST_F(ClientAppTest, ConfigurationReplacesTheRulesLinkAndWagersOnlyWhenGiven) {
    Make();
    // Copied before any configuration is applied, as ruleLink itself may be overwritten.
    const std::string built_in_rules = gs().ruleLink;
    // An empty object carries neither key, so the built-in link and wagers must survive it.
    gs().ApplyConfig(*client::Config::FromJson(JSONObject::object()));
    EXPECT_EQ(gs().ruleLink, built_in_rules);
    EXPECT_EQ(gs()._BetValues, (std::vector<int>{5, 10, 25, 50, 150, 300, 500, 1000}));
    gs().ApplyConfig(*client::Config::FromJson(JSONObject::parse(R"({"gameRulelink":"http://rules","PRIVATE_WAGER":[1,2],"STT":9})")));
    EXPECT_EQ(gs().ruleLink, "http://rules");
    // A given wager list replaces the built-in eight values as a whole; the two are not merged.
    EXPECT_EQ(gs()._BetValues, (std::vector<int>{1, 2}));
    EXPECT_EQ(gs()._config.STT, 9);
}

TEST_F(ClientAppTest, ToastsPassTheLengthCodeThrough) {
    Make();
    gs().ShowToastMsg("Successfully !", 2);
    ASSERT_EQ(fake_device->Toasts().size(), 1u);
    EXPECT_EQ(fake_device->Toasts()[0].text, "Successfully !");
    EXPECT_EQ(fake_device->Toasts()[0].length_code, 2);
}

TEST_F(ClientAppTest, DialogButtonRunsTheCallback) {
    Make();
    int pressed = 0;
    // The callback must wait for the press and then run exactly once.
    gs().OnDialogInfo("Update", "A new version is out", "OK", [&] { ++pressed; });
    ASSERT_TRUE(fake_device->DialogOpen());
    EXPECT_EQ(fake_device->TopDialog()->button, "OK");
    EXPECT_TRUE(fake_device->PressDialogButton());
    EXPECT_EQ(pressed, 1);
}

// Toasts are drawn one at a time for their length (2 s; 3.5 s for the long code), on the real clock.
TEST_F(ClientAppTest, ToastsShowInTurnForTheirLength) {
    Make();
    client::DeviceOverlays& overlays = app->GetDeviceOverlays();
    app->GetLoop().SetTimeScale(0.0);   // the game paused: toasts still come and go
    gs().ShowToastMsg("Invalid card!", 2);
    gs().ShowToastMsg("Tournament Coming Soon", 1);
    EXPECT_TRUE(overlays.ToastShown());
    EXPECT_EQ(overlays.ShownToast(), "Invalid card!");
    EXPECT_TRUE(overlays.ToastNode().ActiveInHierarchy());
    // The first toast lasts 2 s: it is still up at 1.9 s and has given way to the second at 2.1 s.
    // The second has length code 1 and lasts 3.5 s from about 2.0 s, so it is up at 5.4 s and gone
    // at 5.7 s.
    Advance(1.9);
    EXPECT_EQ(overlays.ShownToast(), "Invalid card!");
    Advance(0.2);
    EXPECT_EQ(overlays.ShownToast(), "Tournament Coming Soon");
    Advance(3.3);
    EXPECT_EQ(overlays.ShownToast(), "Tournament Coming Soon");
    Advance(0.3);
    EXPECT_FALSE(overlays.ToastShown());
    EXPECT_FALSE(overlays.ToastNode().ActiveInHierarchy());
    // A burst keeps only the newest few waiting.
    for (int i = 0; i < 8; ++i) gs().ShowToastMsg("toast " + std::to_string(i), 2);
    // Toast 0 is shown at once because nothing else is up, and the other seven compete for the
    // waiting places. The older ones, 1 to 4, are discarded, so after 2.1 s toast 5 comes next.
    EXPECT_EQ(overlays.ShownToast(), "toast 0");
    EXPECT_EQ(overlays.WaitingToasts(), client::DeviceOverlays::kMaxWaiting);
    Advance(2.1);
    EXPECT_EQ(overlays.ShownToast(), "toast 5");
}

TEST_F(ClientAppTest, DialogsAreDrawnAndTheirButtonClosesThemInOrder) {
    Make();
    client::DeviceOverlays& overlays = app->GetDeviceOverlays();
    std::vector<std::string> pressed;
    gs().OnDialogInfo("Update", "A new version is out", "OK", [&] { pressed.push_back("update"); });
    gs().OnDialogInfo("Notice", "Second", "Fine", [&] { pressed.push_back("notice"); });
    ASSERT_TRUE(overlays.DialogShown());
    // The newest dialog is drawn on top, so the second one hides the first until its button is
    // pressed.
    EXPECT_EQ(overlays.DialogNode().FindPath("panel/title")->GetText()->text, "Notice");
    EXPECT_EQ(overlays.DialogNode().FindPath("panel/ok/label")->GetText()->text, "Fine");
    // This press goes through the UI registry by screen and button name, while the next calls the
    // overlay directly. Both must close the top dialog and run its own callback, which gives
    // "notice" before "update".
    EXPECT_TRUE(app->GetUIRegistry().Click("DeviceDialog", "ok"));
    EXPECT_EQ(overlays.DialogNode().FindPath("panel/title")->GetText()->text, "Update");
    overlays.PressDialogButton();
    EXPECT_FALSE(overlays.DialogShown());
    EXPECT_EQ(pressed, (std::vector<std::string>{"notice", "update"}));
    overlays.PressDialogButton();   // nothing open: nothing happens
    EXPECT_EQ(pressed.size(), 2u);
}

TEST_F(ClientAppTest, SingletonsAreClearedWithTheApp) {
    Make();
    EXPECT_NE(GS::Inst, nullptr);
    EXPECT_NE(client::AlertUI::Inst, nullptr);
    // Destroying the app must clear each of these static pointers, or the next test could reach a
    // destroyed object through Inst.
    app.reset();
    EXPECT_EQ(GS::Inst, nullptr);
    EXPECT_EQ(client::AlertUI::Inst, nullptr);
    EXPECT_EQ(client::PreLoader::Inst, nullptr);
    EXPECT_EQ(client::NetworkPreLoader::Inst, nullptr);
    EXPECT_EQ(client::Dispatcher::Inst, nullptr);
    EXPECT_EQ(client::ClientApp::Inst, nullptr);
}
