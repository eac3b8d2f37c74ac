// The gate every server message passes, and the session's rows.
#include "SessionFixture.h"

#include <limits>

#include "client/core/Dispatcher.h"

namespace clientnet {
namespace {

using client::GameSession;
using client::UIState;

// Shows that chips change on status "success" and on nothing else; a missing status counts as a
// failure. A failure shows the message, or "Nil" when there is none. On success a numeric string
// such as "7" is accepted, and a data object without chips sets the balance to 0 rather than
// keeping 2500.
TEST_F(SessionTest, ChipsUpdateNeedsASuccessStatus) {
    struct Case {
        JSONObject message;
        long long chips;
        std::string alert;   // "" when no alert shows
    };
    const Case cases[] = {
        {{{"en", "UC"}, {"data", {{"chips", 5}}}}, 2500, "Nil"},
        {{{"en", "UC"}, {"status", "error"}, {"message", "No chips"}, {"data", {{"chips", 5}}}}, 2500, "No chips"},
        {{{"en", "UC"}, {"status", "success"}, {"data", {{"chips", 5}}}}, 5, ""},
        {{{"en", "UC"}, {"status", "success"}, {"data", {{"chips", "7"}}}}, 7, ""},
        {{{"en", "UC"}, {"status", "success"}, {"data", JSONObject::object()}}, 0, ""},
    };
    StartOnDashboard();
    for (const Case& c : cases) {
        SCOPED_TRACE(wire::DumpJson(c.message));
        // Restores the balance and closes the alert before each case, because all cases share one
        // app. The alert "No chips" of the second case would otherwise still show in the third.
        gs()._myDetail.chips = 2500;
        alert().CloseAlert();
        Receive(c.message);
        EXPECT_EQ(gs()._myDetail.chips, c.chips);
        EXPECT_EQ(alert().ShownText(), c.alert);
        if (c.alert.empty()) {
            // The dashboard has to follow the new balance, in the same format the rest of the
            // client gets from FormatNumber.
            EXPECT_EQ(dashboard().AutomationState()["userChip"], client::GS::FormatNumber(c.chips));
        }
    }
}

// Each message breaks a different expectation of the handlers: data absent, of the wrong kind or
// null, and an event name that is not a string. None may change the session or keep later messages
// from being handled.
TEST_F(SessionTest, MalformedMessagesAreAbandonedAndTheNextOneIsHandled) {
    StartOnDashboard();
    const JSONObject bad[] = {
        {{"en", "UC"}, {"status", "success"}},                                     // no data
        {{"en", "UC"}, {"status", "success"}, {"data", {1, 2}}},                   // data of the wrong kind
        {{"en", "GAME_LOGIN"}, {"status", "success"}, {"data", "x"}},
        {{"en", "tableList"}, {"status", "success"}, {"data", {{"bv", 1}}}},
        {{"en", "collectBonus"}, {"status", "success"}, {"data", nullptr}},
        {{"en", 12}, {"status", {1}}, {"message", {{"a", 1}}}},
    };
    for (const JSONObject& m : bad) Receive(m);
    // This valid message proves that the queue still runs: it moves the client to the login
    // screen, which the last check looks for.
    Receive({{"en", "multiLogin"}, {"status", "success"}});   // reads only "message": "" without one
    // 2500 and "alice" come from the login in StartOnDashboard. An update with no data at all
    // leaves the balance alone, unlike one with an empty data object, which sets it to 0.
    EXPECT_EQ(gs()._myDetail.chips, 2500);
    EXPECT_EQ(gs()._myDetail.username, "alice");
    EXPECT_TRUE(gs().tableList.empty());
    EXPECT_EQ(gs().currentState, UIState::Login);
}

TEST_F(SessionTest, UnknownEventWithSuccessOnlyLiftsTheOverlay) {
    StartOnDashboard();
    // The overlay is set for 10 s and Receive runs two frames, so it is the message and not the
    // time limit that takes it down.
    preloader().EnablePreloader(10, "");
    Receive(Ok("somethingNew", {{"x", 1}}));
    EXPECT_FALSE(preloader().IsShown());
    EXPECT_FALSE(alert().IsShown());
}

// A login answer with a table id makes the client ask for that table with RJT and sets isRejoin.
// While the flag is set, other messages are handled as usual but do not lift the overlay; the RJT
// answer clears both.
TEST_F(SessionTest, RejoinGateKeepsTheOverlayUntilRJT) {
    StartDirect();
    Receive(LoginAnswer({{"_id", "u1"}, {"tbid", "table-9"}}));
    auto rejoin = Requests("RJT");
    ASSERT_EQ(rejoin.size(), 1u);
    EXPECT_EQ(Keys(rejoin[0]["data"]), (std::vector<std::string>{"_id", "tbid"}));
    EXPECT_EQ(rejoin[0]["data"]["_id"], "u1");
    EXPECT_EQ(rejoin[0]["data"]["tbid"], "table-9");
    EXPECT_TRUE(gs().isRejoin);
    EXPECT_TRUE(preloader().IsShown());

    Receive(Ok("UC", {{"chips", 40}}));
    EXPECT_TRUE(preloader().IsShown());
    EXPECT_EQ(gs()._myDetail.chips, 40);   // the handler still runs
    Receive(Ok("RJT"));
    EXPECT_FALSE(preloader().IsShown());
    EXPECT_FALSE(gs().isRejoin);
}

// Tells a "tbid" that is missing from one that is empty. Without the key the player stays on the
// table screen; with "" there is no table to return to and the dashboard opens. Neither case sends
// RJT.
TEST_F(SessionTest, EmptyTableIdReturnsFromTheTableAndAMissingOneLeavesItThere) {
    StartOnDashboard();
    for (bool with_empty_tbid : {false, true}) {
        SCOPED_TRACE(with_empty_tbid);
        // Set up again in each pass, because the login answer may have moved the client off the
        // table screen.
        client::GS::OpenScreenUI("PlayUI");
        gs().currentState = UIState::Play;   // as the table screen does when it shows
        JSONObject data{{"_id", "u1"}};
        if (with_empty_tbid) data["tbid"] = "";
        Receive(LoginAnswer(data));
        EXPECT_EQ(gs().currentState, with_empty_tbid ? UIState::Dashboard : UIState::Play);
        EXPECT_TRUE(Requests("RJT").empty());
    }
}

// A refused GT request returns the player to the dashboard, and the server's message still shows
// there in place of the older alert. Subscribers to OnServerError receive the event name of each
// failed request, GT and others alike.
TEST_F(SessionTest, ErrorTableRecordClearsTheTableAndReturnsToTheDashboardWithTheAlert) {
    StartOnDashboard();
    std::vector<std::string> errors;
    // Declared after errors and therefore destroyed before it, so the callback does not outlive
    // the list it writes to.
    engine::Subscription sub = client::SessionEvents::OnServerError().Subscribe(
        [&](const std::string& en, const JSONObject&) { errors.push_back(en); });
    client::GS::OpenScreenUI("PlayUI");
    gs().currentState = UIState::Play;
    alert().InitAlert("an older alert");
    Receive({{"en", "GT"}, {"status", "error"}, {"message", "Table is full"}});
    EXPECT_EQ(errors, std::vector<std::string>{"GT"});
    EXPECT_EQ(gs().currentState, UIState::Dashboard);
    EXPECT_TRUE(dashboard().IsShown());
    EXPECT_EQ(alert().ShownText(), "Table is full");

    // Another failed request leaves the screen where it is.
    Receive({{"en", "throwCard"}, {"status", "error"}});
    EXPECT_EQ(errors, (std::vector<std::string>{"GT", "throwCard"}));
    EXPECT_EQ(alert().ShownText(), "Nil");
    EXPECT_EQ(gs().currentState, UIState::Dashboard);
}

// Feeds one player through each login kind. The match on "ult" is exact: "fb" and "gmail" are
// known, while "FB" and a missing value both become Guest. The name goes into the preference of
// its own kind and the other key stays empty, so a guest login stores no name at all.
TEST_F(SessionTest, LoginAnswerStoresThePlayerAndTheLoginKind) {
    struct Case {
        JSONObject ult;   // null: missing
        GameSession session;
        const char* un;   // the name stored for the kind's identity, "" when none is stored
        const char* gun;
    };
    const Case cases[] = {
        {"fb", GameSession::fb, "bob", ""},
        {"gmail", GameSession::gmail, "", "bob"},
        {nullptr, GameSession::Guest, "", ""},
        {"FB", GameSession::Guest, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wire::DumpJson(c.ult));
        Discard();
        Make();
        Advance(0.1);
        JSONObject data{{"_id", "u7"}, {"userName", "bob"}, {"email", "b@x"}, {"chips", 1234567}, {"pp", "4"},
                        {"fid", "f-1"}, {"referralCode", "R1"}, {"avatars", {3, 5}}};
        // A null in the table means that the key is left out of the message, not sent as null.
        if (!c.ult.is_null()) data["ult"] = c.ult;
        // Connects by hand, because the configuration request of this normal start is never
        // answered and the client would not connect by itself.
        socket->Connect();
        Frames();
        Receive(LoginAnswer(data, "t-9"));
        EXPECT_EQ(gs()._tmpToken, "t-9");
        EXPECT_EQ(gs()._myDetail._id, "u7");
        EXPECT_EQ(gs()._myDetail.chips, 1234567);
        EXPECT_EQ(gs().referalCode, "R1");
        EXPECT_EQ(gs().PurchasedAvatarList, (std::vector<int>{3, 5}));
        EXPECT_EQ(gs().session, c.session);
        engine::Prefs& prefs = gs().GetPrefs();
        // The kind is stored as its enum number. The default of -1 keeps a missing entry from
        // passing as a valid kind.
        EXPECT_EQ(prefs.GetInt("session", -1), static_cast<int>(c.session));
        EXPECT_EQ(prefs.GetString("_un", ""), c.un);
        EXPECT_EQ(prefs.GetString("gun", ""), c.gun);
        EXPECT_EQ(gs().currentState, UIState::Dashboard);
        EXPECT_FALSE(login().SplashShown());
        EXPECT_EQ(dashboard().AutomationState()["userName"], "Bob");
        // One lac is 100,000, so 1,234,567 chips are 12.34567 lac, rounded to two places.
        EXPECT_EQ(dashboard().AutomationState()["userChip"], "12.35 Lac");
        EXPECT_EQ(dashboard().AutomationState()["profilePic"], "avatar-4");
        EXPECT_FALSE(gs().isDailyBonus);
    }
}

// Covers a string and a fraction inside the list, a number too large for an int, and a value that
// is not a list. One bad entry refuses the whole login: the session stays None although "ult" is
// valid, and the player gets an alert.
TEST_F(SessionTest, AvatarsThatAreNotBareIntegersFailTheLogin) {
    const JSONObject lists[] = {{1, "2"}, {1, 2.5}, {1, std::numeric_limits<long long>::max()}, "3"};
    for (const JSONObject& avatars : lists) {
        SCOPED_TRACE(wire::DumpJson(avatars));
        Discard();
        Make();
        Advance(0.1);
        socket->Connect();
        Frames();
        Receive(LoginAnswer({{"_id", "u7"}, {"ult", "fb"}, {"avatars", avatars}}));
        EXPECT_EQ(gs().session, GameSession::None);
        EXPECT_NE(gs().currentState, UIState::Dashboard);
        EXPECT_TRUE(alert().IsShown());
    }
}

// A "bonus" object in the login answer fills the bonus fields and calls openDailyBonus once. The
// next answer has none, so it clears isDailyBonus and makes no further offer.
TEST_F(SessionTest, LoginAnswerWithABonusOffersTheDailyBonus) {
    StartDirect();
    int offers = 0;
    // Set before the answer arrives, since the offer is made while that answer is handled.
    client::SessionEvents::Inst->openDailyBonus = [&] { ++offers; };
    Receive(LoginAnswer({{"_id", "u1"}, {"bonus", {{"total_chips", 900}, {"bonus_index", 3}, {"day_bonus", 100}}}}));
    EXPECT_TRUE(gs().isDailyBonus);
    EXPECT_EQ(gs().total_chips, 900);
    EXPECT_EQ(gs().bonus_index, 3);
    EXPECT_EQ(gs().DAY_BONUS, 100);
    EXPECT_EQ(offers, 1);
    Receive(LoginAnswer({{"_id", "u1"}}));
    EXPECT_FALSE(gs().isDailyBonus);
    EXPECT_EQ(offers, 1);
}

// The login request leaves a refund push in notificationData; the login answer is what shows its
// text and then empties the field, so it cannot show twice.
TEST_F(SessionTest, StoredRefundPushIsShownOnceAtTheNextLoginAnswer) {
    StartDirect();
    gs().notificationData = JSONObject{{"type", "PLAY_REFUNDED"}, {"message", "Your entry came back"}};
    Receive(LoginAnswer({{"_id", "u1"}}));
    EXPECT_EQ(alert().ShownText(), "Your entry came back");
    EXPECT_FALSE(gs().notificationData.has_value());
}

// A forced logout closes the socket, and the client then reconnects by itself. Because the player
// is on the login screen by then, the reconnection must not log in again, or two devices would
// keep throwing each other out.
TEST_F(SessionTest, ForcedLogoutShowsTheLoginScreenAndTheReconnectionDoesNotLogIn) {
    StartOnDashboard();
    Receive({{"en", "multiLogin"}, {"status", "success"}, {"message", "Logged in elsewhere"}});
    EXPECT_EQ(alert().ShownText(), "Logged in elsewhere");
    EXPECT_EQ(gs().currentState, UIState::Login);
    EXPECT_TRUE(login().IsShown());
    EXPECT_FALSE(dashboard().IsShown());
    EXPECT_EQ(socket->closes, 1);
    EXPECT_FALSE(app->GetNetworkPreLoader().IconVisible());
    // Long enough for the 1 s reconnection wait and for the login that would follow it on the
    // dashboard.
    Advance(5.0);
    EXPECT_TRUE(socket->IsConnected());
    EXPECT_TRUE(Requests("GAME_LOGIN").empty());
    EXPECT_FALSE(gs().isSocketDisconnect);
    // The stored login kind stays, so that the next start logs in by itself.
    EXPECT_EQ(gs().GetPrefs().GetInt("session", 0), static_cast<int>(GameSession::Guest));
}

// The chip burst and the sound come with each collectBonus answer; the toast needs a bonus amount
// to announce.
TEST_F(SessionTest, CollectBonusBurstsChipsPlaysTheSoundAndToastsTheBonus) {
    StartOnDashboard();
    for (bool with_bonus : {true, false}) {
        SCOPED_TRACE(with_bonus);
        audio->ClearRecord();
        // Toasts and emitted particles add up over the whole test, so both are compared with their
        // count before the message. The sounds are cleared instead.
        const std::size_t toasts = fake_device->Toasts().size();
        const long long burst = dashboard().chipsBlast->GetParticles()->emitted;
        JSONObject data = JSONObject::object();
        if (with_bonus) data["bonus"] = 500;
        Receive(Ok("collectBonus", data));
        EXPECT_EQ(dashboard().chipsBlast->GetParticles()->emitted, burst + 100);
        EXPECT_EQ(Sounds(), std::vector<std::string>{"sfx3"});
        ASSERT_EQ(fake_device->Toasts().size(), toasts + (with_bonus ? 1 : 0));
        if (with_bonus) {
            EXPECT_EQ(fake_device->Toasts().back().text, "500 added to your account.");
            EXPECT_EQ(fake_device->Toasts().back().length_code, 2);
        }
    }
}

// An empty array is a valid table list, and a later message replaces the list with its rows in the
// order sent.
TEST_F(SessionTest, TableListReplacesTheListInOrder) {
    StartOnDashboard();
    Receive(Ok("tableList", JSONObject::array()));
    EXPECT_TRUE(gs().tableList.empty());
    gs().tableList.clear();
    JSONObject rows = {{{"bv", 100}, {"round", 3}, {"name", "Bronze"}}, {{"bv", 500}, {"round", 5}}};
    // Goes straight to the handler instead of through the socket. No frame runs before the checks,
    // so the list has to be in place when the call returns.
    client::GS::Inst->OnReceiveData({{"en", "tableList"}, {"status", "success"}, {"data", rows}});
    ASSERT_EQ(gs().tableList.size(), 2u);
    EXPECT_EQ(gs().tableList[0]["name"], "Bronze");
    EXPECT_EQ(gs().tableList[1]["bv"], 500);
}

}  // namespace
}  // namespace clientnet
