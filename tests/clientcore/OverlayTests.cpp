// Loading overlay, network indicator and alert box, on the manual clock.
#include "ClientAppFixture.h"
#include "engine/core/Node.h"

using clienttest::ClientAppTest;
using client::AlertUI;
using client::PreLoader;

// Each EnablePreloader call adds its own hide and leaves the earlier ones scheduled, so the
// shortest remaining time wins. Here the 1.5 s hide fires between 1.4 s and 1.6 s despite the 1000
// s one. An empty text falls back to "Loading ...".
TEST_F(ClientAppTest, TheEarliestScheduledHideEndsTheOverlay) {
    Make();
    preloader().EnablePreloader(1000, "Joining");
    EXPECT_EQ(preloader().LoadText(), "Joining");
    preloader().EnablePreloader(1.5f, "");
    EXPECT_EQ(preloader().LoadText(), "Loading ...");
    EXPECT_EQ(preloader().ScheduledHides(), 2u);
    Advance(1.4);
    EXPECT_TRUE(preloader().IsShown());
    Advance(0.2);
    EXPECT_FALSE(preloader().IsShown());
    EXPECT_EQ(preloader().ScheduledHides(), 0u);   // hiding cancels the 1000 s one too

    // The other order: the later call's longer time does not postpone the earlier hide.
    preloader().EnablePreloader(1.5f, "");
    preloader().EnablePreloader(10, "");
    Advance(1.6);
    EXPECT_FALSE(preloader().IsShown());
}

// Without the cancellation, the hide left over from the first call would fire at 2 s and cut the
// second show short. At 2.5 s the overlay must still be up, and at 5.5 s its own 5 s hide has
// ended it.
TEST_F(ClientAppTest, DisablePreloaderCancelsEveryScheduledHide) {
    Make();
    preloader().EnablePreloader(2, "");
    preloader().DisablePreloader();
    EXPECT_FALSE(preloader().IsShown());
    preloader().EnablePreloader(5, "");
    Advance(2.5);
    EXPECT_TRUE(preloader().IsShown());   // the first call's hide is gone
    Advance(3);
    EXPECT_FALSE(preloader().IsShown());
}

TEST_F(ClientAppTest, OverlayCyclesStartUpMessagesUntilTheSocketConnects) {
    Make();
    Advance(0.05);
    EXPECT_TRUE(preloader().IsShown());
    for (int second = 0; second < 5; ++second) {
        Advance(1.0);
        ASSERT_TRUE(preloader().IsShown());
        const std::string text = preloader().LoadText();
        // Either message is accepted, so the test does not depend on which one the cycle shows at
        // a given second.
        EXPECT_TRUE(text == PreLoader::loadindStr[0] || text == PreLoader::loadindStr[1]) << text;
    }
    // The cycle notices the connection within its one-second step and then hides the overlay.
    connection.connected = true;
    Advance(1.0);
    EXPECT_FALSE(preloader().IsShown());
    preloader().EnablePreloader(10, "");   // the cycle is over: later shows stay
    Advance(3.0);
    EXPECT_TRUE(preloader().IsShown());
}

TEST_F(ClientAppTest, NetworkIndicatorFollowsTheDisconnectFlag) {
    Make();
    auto& network = app->GetNetworkPreLoader();
    Advance(0.1);
    EXPECT_FALSE(network.IsShown());
    gs().isSocketDisconnect = true;
    // The indicator follows the flag from frame to frame, so a short Advance is needed after each
    // change before checking it.
    Advance(0.05);
    EXPECT_TRUE(network.IsShown());
    EXPECT_TRUE(network.IconVisible());
    network.TemporaryHideIcon();
    // The icon stays hidden for about 5 s: still hidden at 4.9 s, back at 5.1 s.
    Advance(4.9);
    EXPECT_FALSE(network.IconVisible());
    Advance(0.2);
    EXPECT_TRUE(network.IconVisible());
    gs().isSocketDisconnect = false;
    Advance(0.05);
    EXPECT_FALSE(network.IsShown());
}

// The guard runs from the press that was accepted. The second press at 1.0 s is ignored and must
// not restart it, because the third comes at 2.1 s, only 1.1 s after the second, and has to go
// through.
TEST_F(ClientAppTest, LeaveTwiceWithinTwoSecondsSendsOneRequest) {
    Make();
    alert().InitTableExitAlert();
    EXPECT_EQ(alert().ExitTxt(), AlertUI::kTableExitText);
    alert().OnAlertBtnClick("leave");
    Advance(1.0);
    alert().OnAlertBtnClick("leave");
    EXPECT_EQ(connection.SentNames(), (std::vector<std::string>{"leaveRoom"}));
    EXPECT_EQ(connection.sent[0]["data"], client::OrderedJSON::object());
    EXPECT_TRUE(preloader().IsShown());
    EXPECT_TRUE(alert().IsShown());   // stays until the server answers

    Advance(1.1);   // the guard has lapsed
    // The seat check is a replaceable function. When it reports a seated player, the same button
    // sends leaveTable in place of leaveRoom.
    alert().isLocalPlayerSeated = [] { return true; };
    alert().OnAlertBtnClick("leave");
    EXPECT_EQ(connection.SentNames(), (std::vector<std::string>{"leaveRoom", "leaveTable"}));
}

TEST_F(ClientAppTest, TheLeaveOverlayTimesOutAfterTenSeconds) {
    Make();
    // The start-up cycle shows the overlay too. It must be over first, or the overlay would still
    // be up when the leave time-out is checked.
    connection.connected = true;
    Advance(1.1);   // the start-up cycle sees the connection and ends
    alert().InitTableExitAlert();
    alert().OnAlertBtnClick("leave");
    Advance(9.9);
    EXPECT_TRUE(preloader().IsShown());
    Advance(0.2);
    EXPECT_FALSE(preloader().IsShown());
}

TEST_F(ClientAppTest, QuitConfirmationQuitsWithoutSending) {
    Make();
    alert().InitExitAlert();
    EXPECT_TRUE(alert().ConfirmationShown());
    // The button name is the same as in the table alert; the confirmation that was opened decides
    // whether it sends a request or quits.
    alert().OnAlertBtnClick("leave");
    EXPECT_TRUE(connection.sent.empty());
    EXPECT_TRUE(fake_device->QuitRequested());
}

TEST_F(ClientAppTest, AlertOpensWithSoundAndFadeAndCloses) {
    Make();
    std::vector<std::string> opened;
    auto sub = alert().OnOpened.Subscribe([&](const std::string& text) { opened.push_back(text); });
    alert().InitAlert("Table is full");
    EXPECT_TRUE(alert().IsShown());
    EXPECT_TRUE(alert().MessageShown());
    EXPECT_FALSE(alert().ConfirmationShown());
    ASSERT_EQ(audio->Played().size(), 1u);
    EXPECT_EQ(audio->Played()[0].clip, "popup-open");
    engine::Node& bg = *alert().GetNode().FindChild("bg");
    // The background starts fully transparent and must be opaque by 0.35 s.
    EXPECT_EQ(bg.alpha, 0.0f);
    Advance(0.35);
    EXPECT_FLOAT_EQ(bg.alpha, 1.0f);

    // OnOpened fires again even though the alert is already open, so listeners see both texts.
    alert().InitAlert("Nil");   // a second error replaces the text of the open alert
    EXPECT_EQ(alert().Msg(), "Nil");
    EXPECT_EQ(opened, (std::vector<std::string>{"Table is full", "Nil"}));

    // Clears the opening sounds so that the count below covers the close press alone.
    audio->ClearRecord();
    alert().OnAlertBtnClick("close");
    EXPECT_EQ(audio->Played().size(), 2u);   // the press (0) and the close (5)
    // Closing takes time as well: the alert is still shown after 0.1 s and hidden by 0.4 s, when
    // its text is also cleared.
    Advance(0.1);
    EXPECT_TRUE(alert().IsShown());
    Advance(0.3);
    EXPECT_FALSE(alert().IsShown());
    EXPECT_FALSE(alert().MessageShown());
    EXPECT_EQ(alert().ShownText(), "");

    alert().OnAlertBtnClick("unknown");   // a name the alert does not list does nothing but the press sound
    EXPECT_FALSE(alert().IsShown());
}

TEST_F(ClientAppTest, AlertButtonsWorkByTouch) {
    Make();
    alert().InitTableExitAlert();
    // Lets the opening fade finish before the button is touched.
    Advance(0.4);
    engine::Node* leave = alert().GetNode().FindPath("bg/exitAlert/leave");
    ASSERT_NE(leave, nullptr);
    // The click goes through the engine's input and not straight to OnAlertBtnClick, so this also
    // checks that the node is wired to the handler.
    EXPECT_TRUE(app->GetEngine().GetInput().ClickNode(*leave));
    EXPECT_EQ(connection.SentNames(), (std::vector<std::string>{"leaveRoom"}));
}
