// The profile, avatar, gift and leaderboard screens in a whole client with a fake connection: what they
// show from the server's answers and what they send.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "client/core/AlertUI.h"
#include "client/core/ClientApp.h"
#include "client/core/Dispatcher.h"
#include "client/core/FakeConnection.h"
#include "client/core/GS.h"
#include "client/core/UIRegistry.h"
#include "client/events/SessionEvents.h"
#include "client/lobby/DashboardUI.h"
#include "client/lobby/LobbyWidgets.h"
#include "client/profile/AvatarUI.h"
#include "client/profile/InstallPictures.h"
#include "client/profile/InstallProfile.h"
#include "client/profile/PictureUpload.h"
#include "client/profile/ProfileUI.h"
#include "client/social/GiftScreen.h"
#include "client/social/LeaderboardUI.h"
#include "client/table/PlayUI.h"
#include "client/table/SPlayer.h"
#include "client/table/TableRows.h"
#include "engine/core/Device.h"
#include "engine/core/Loop.h"
#include "engine/core/Pictures.h"
#include "tests/support/FakeDeviceApp.h"
#include "tests/support/TempDir.h"

namespace {

using client::JSONObject;
using client::OrderedJSON;

// Runs the whole client against a fake connection, device and picture upload, and checks both
// directions of its traffic. Server answers enter through Send and button presses through Click,
// while results are read from the screens' automation state, the messages the connection recorded,
// the device's toasts and the local player's details. SetUp discards whatever start-up sent, so a
// test's list of sent messages starts empty. Time moves when a test calls Advance, which opening
// and closing screens depend on.
class ProfileScreens : public ::testing::Test {
protected:
    void SetUp() override {
        app = testsupport::MakeFakeDeviceApp(dir.Path(), 3, &fake_device);
        // The app is given a pointer to the fixture's own connection, so the connection has to
        // outlive the app.
        app->SetConnection(&connection);
        connection.connected = true;
        client::InstallPictures(*app, nullptr);
        app->Add<client::SessionEvents>(app->GetGS());
        app->Add<client::DashboardUI>(app->ScreensLayer(), app->GetGS());
        play = &app->Add<client::PlayUI>(app->ScreensLayer(), app->GetGS(), app->GetEngine().GetRandom());
        app->Add<client::TableRows>(*play, app->GetGS(), app->GetDispatcher());
        auto fake = std::make_unique<client::FakePictureUpload>();
        // The raw pointer is taken before the move below; afterwards the app owns the fake, and
        // this is the test's way to its recorded requests.
        upload = fake.get();
        client::InstallProfile(*app, std::move(fake));
        gs()._myDetail._id = "me";
        gs()._myDetail.username = "Riley";
        gs()._myDetail.chips = 5000;
        gs()._myDetail.profilePicUrl = "3";
        // The upload test expects to find this value in the token field of its request.
        gs()._tmpToken = "session-token";
        gs().session = client::GameSession::Guest;
        Advance(1.5);
        client::GS::OpenScreenUI("Dashboard");
        Advance(0.5);
        // Drops what start-up and the dashboard sent, so that the exact comparisons of Sent() see
        // the test's own messages.
        connection.Clear();
    }
    // Destroys the app while the connection and the temporary directory it uses still exist.
    void TearDown() override { app.reset(); }

    client::GS& gs() { return app->GetGS(); }
    void Advance(double seconds) { app->GetLoop().Advance(seconds); }
    // Wraps the data in the envelope of a successful answer and hands it to the same entry point
    // for each message name.
    void Send(const std::string& en, JSONObject data) {
        gs().OnReceiveData({{"en", en}, {"status", "success"}, {"message", ""}, {"data", std::move(data)}});
    }
    // The buddy value goes into "if", where 1 makes the card offer removal. The solo statistics
    // are zero games of zero, so opening any of these profiles also passes through the rate of an
    // unplayed mode.
    static JSONObject Profile(const std::string& id, const std::string& name, int buddy = 0) {
        return {{"_id", id},          {"pp", "5"},  {"if", buddy}, {"isRobot", false}, {"userName", name}, {"chips", 123456},
                {"jokerStatus", {{"gamePlayed", 3}, {"gameWon", 2}}}, {"classicStatus", {{"gamePlayed", 0}, {"gameWon", 0}}}};
    }
    client::ProfileUI& OpenProfile(const std::string& id, const std::string& name, int buddy = 0) {
        Send("userProfile", Profile(id, name, buddy));
        Advance(0.5);
        // A fatal ASSERT needs a function returning void, so this one that returns a reference can
        // use only EXPECT; a missing screen is reported, but the next line still dereferences the
        // pointer.
        EXPECT_NE(client::ProfileUI::Inst, nullptr);
        return *client::ProfileUI::Inst;
    }
    bool Click(const std::string& screen, const std::string& button) { return app->GetUIRegistry().Click(screen, button); }
    std::vector<std::string> Sent() const { return connection.SentNames(); }
    // Needs at least one message to have been sent, as back() on an empty list is undefined. The
    // reference should be used before the next send or clear.
    const OrderedJSON& LastData() const { return connection.sent.back()["data"]; }

    testsupport::TempDir dir{"clientprofile-screens"};
    client::FakeConnection connection;
    // Declared after the directory and the connection, so it would be destroyed before them even
    // without TearDown.
    std::unique_ptr<client::ClientApp> app;
    // Filled in by MakeFakeDeviceApp through its out parameter; the fixture does not delete it.
    engine::FakeDevice* fake_device = nullptr;
    client::FakePictureUpload* upload = nullptr;
    client::PlayUI* play = nullptr;
};

// The rate is a whole percentage with the fraction dropped: 2 of 3 is 66.67 and shows 66%, 1 of 7
// is 14.28 and shows 14%. Zero games played gives 0% instead of a division by zero, even when the
// wins are not zero.
TEST(ProfileTexts, SuccessRateAndStatisticLabels) {
    struct Case {
        long long got, from;
        const char* text;
    };
    // The last case guards against overflow: multiplying 4e18 by 100 before dividing would not fit
    // in 64 bits, yet the answer must still be 50%.
    for (const Case& c : {Case{2, 3, "66%"}, Case{0, 0, "0%"}, Case{5, 0, "0%"}, Case{3, 3, "100%"}, Case{1, 7, "14%"},
                          Case{4'000'000'000'000'000'000LL, 8'000'000'000'000'000'000LL, "50%"}}) {
        EXPECT_EQ(client::ProfileUI::Calculaterate(c.got, c.from), c.text) << c.got << "/" << c.from;
    }
    EXPECT_EQ(client::ProfileUI::StatisticText("Game won: ", "12"), "Game won: <size=18><color=#FFFF35>12</color></size>");
}

// Follows one answer from the wire to the card: jokerStatus fills the partner figures and
// classicStatus the solo ones, with 2 wins of 3 shown as 66% and 0 of 0 as 0%.
TEST_F(ProfileScreens, AnotherPlayersProfileShowsTheStatisticsAndTheBuddyButtonTheServerNames) {
    client::ProfileUI& p = OpenProfile("u2", "Morgan", 1);
    const JSONObject state = p.AutomationState();
    EXPECT_EQ(state["whose"], "other");
    EXPECT_EQ(state["name"], "Morgan");
    EXPECT_EQ(state["chips"], client::GS::FormatNumber(123456));
    EXPECT_EQ(state["statistics"]["partner"]["played_txt"], "Game played: <size=18><color=#FFFF35>3</color></size>");
    EXPECT_EQ(state["statistics"]["partner"]["success_txt"], "Success rate: <size=18><color=#FFFF35>66%</color></size>");
    EXPECT_EQ(state["statistics"]["solo"]["success_txt"], "Success rate: <size=18><color=#FFFF35>0%</color></size>");
    // The whole object is compared, so a button that is added, missing or wrongly shown fails the
    // test.
    EXPECT_EQ(state["buttons"], (JSONObject{{"addBuddy", false}, {"removeBuddy", true}, {"updatepicture", false},
                                            {"avatar", false}, {"editname", false}, {"save", false}}));
    ASSERT_TRUE(Click("ProfileUI", "removeBuddy"));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"removeBuddy"}));
    EXPECT_EQ(LastData(), (OrderedJSON{{"BuId", "u2"}}));
    // The button goes away on the click itself; no answer from the server has been sent at this
    // point.
    EXPECT_FALSE(p.removeBuddyObj->Active());
}

TEST_F(ProfileScreens, AtAPrivateTableTheBuddyButtonsStayAsTheTemplateHasThem) {
    // The state and the table code are set by hand, which is enough for the profile to take itself
    // to be at a private table without a table being dealt.
    gs().currentState = client::UIState::Play;
    play->privateTableCode = "ABC123";
    client::ProfileUI& p = OpenProfile("u2", "Morgan", 0);
    EXPECT_FALSE(p.addBuddyObj->Active());
    EXPECT_FALSE(p.removeBuddyObj->Active());
}

TEST_F(ProfileScreens, ASocialLoginSeesNoEditingControlsOnItsOwnProfile) {
    // Set before the profile opens, because the controls are checked as the opening card leaves
    // them.
    gs().session = client::GameSession::fb;
    client::ProfileUI& p = OpenProfile("me", "Riley");
    const JSONObject buttons = p.AutomationState()["buttons"];
    EXPECT_EQ(buttons["updatepicture"], false);
    EXPECT_EQ(buttons["avatar"], false);
    EXPECT_EQ(buttons["editname"], false);
    // SetUp gave the player 5000 chips, so this value can only have come from the profile answer.
    EXPECT_EQ(gs()._myDetail.chips, 123456);   // the own profile's chips are the local player's
}

// One button both starts and confirms the edit. What is sent depends on the field: the same name
// or an empty one sends nothing, a different one sends UMP, and the card and the local details
// wait for the answer.
TEST_F(ProfileScreens, TheNameEditTogglesAndSendsOnlyAChangedName) {
    client::ProfileUI& p = OpenProfile("me", "Riley");
    ASSERT_TRUE(Click("ProfileUI", "editname"));
    EXPECT_TRUE(p.EditMode());
    // The field starts with the current name, so confirming at once counts as unchanged.
    EXPECT_EQ(p.nameField->GetTextField()->text, "Riley");
    ASSERT_TRUE(Click("ProfileUI", "editname"));   // unchanged: leaves edit mode, sends nothing
    EXPECT_FALSE(p.EditMode());
    EXPECT_FALSE(p.nameField->Active());
    EXPECT_TRUE(Sent().empty());

    ASSERT_TRUE(Click("ProfileUI", "editname"));
    p.nameField->GetTextField()->SetText("Quinn");
    ASSERT_TRUE(Click("ProfileUI", "editname"));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"UMP"}));
    EXPECT_EQ(LastData(), (OrderedJSON{{"un", "Quinn"}}));
    EXPECT_EQ(client::lobby::GetText(p.txt_ProfileName), "Riley");   // not before the server agrees
    EXPECT_EQ(gs()._myDetail.username, "Riley");
    // The answer carries no name, so the client has to apply the one it kept from its own request.
    Send("UMP", JSONObject::object());
    EXPECT_EQ(client::lobby::GetText(p.txt_ProfileName), "Quinn");
    EXPECT_EQ(gs()._myDetail.username, "Quinn");
    EXPECT_FALSE(p.EditMode());

    ASSERT_TRUE(Click("ProfileUI", "editname"));
    p.nameField->GetTextField()->SetText("");
    ASSERT_TRUE(Click("ProfileUI", "editname"));   // an emptied field sends nothing
    // The connection was not cleared after the rename, so the count stays at the one earlier UMP.
    EXPECT_EQ(Sent().size(), 1u);
}

// Walks the upload from the locked popup to the server's answer. The picture is judged on the
// device first, the upload goes out over its own channel, and the game server hears of it only
// once the upload has returned a name.
TEST_F(ProfileScreens, AnUploadIsUnlockedByAVideoCheckedBeforeSendingAndNamedByTheServer) {
    client::ProfileUI& p = OpenProfile("me", "Riley");
    ASSERT_TRUE(Click("ProfileUI", "updatepicture"));
    Advance(1.0);
    // The click itself succeeds but earns nothing, so the upload button must still be hidden
    // afterwards.
    ASSERT_TRUE(Click("ProfileUploadPopup", "watchad"));   // no ad network in this client
    ASSERT_FALSE(fake_device->Toasts().empty());
    EXPECT_EQ(fake_device->Toasts().back().text, "Reward based video not available! Please try again later.");
    EXPECT_FALSE(p.uploadBtns[2]->Active());
    // Stands in for the reward of a finished video; the unlocked button takes the place of the
    // locked one.
    p.earnRewardedChipsFromUploadImage();
    EXPECT_TRUE(p.uploadBtns[2]->Active());
    EXPECT_FALSE(p.uploadBtns[0]->Active());

    const auto text = dir.Path() / "notes.png";
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is picked. Its name ends in .png but its content is plain text, which shows that the content
    // decides and not the extension.
    std::ofstream(text) << "not a picture at all";
    fake_device->picked_picture = text;
    ASSERT_TRUE(Click("ProfileUploadPopup", "gallery"));
    Advance(0.1);
    EXPECT_TRUE(upload->requests.empty());
    EXPECT_EQ(fake_device->Toasts().back().text, "Please choose a PNG or JPEG picture.");

    const auto photo = dir.Path() / "photo.png";
    // A real, decodable picture, so that this time the check lets it through.
    ASSERT_TRUE(engine::SavePng(engine::Bitmap(300, 200, {200, 40, 40, 255}), photo));
    fake_device->picked_picture = photo;
    ASSERT_TRUE(Click("ProfileUploadPopup", "gallery"));
    Advance(0.1);
    ASSERT_EQ(upload->requests.size(), 1u);
    const auto& r = upload->requests[0];
    // The address is chosen by the current server's index, so an upload goes to the same server
    // the player is on.
    EXPECT_EQ(r.url, gs()._uploadImgpaths[static_cast<std::size_t>(gs()._server)] + "uploadImage");
    EXPECT_EQ(r.fields, (client::UploadFields{{"method", "post"}, {"token", "session-token"}}));
    EXPECT_EQ(r.file.field, "sampleFile");
    EXPECT_EQ(r.file.content_type, "image/png");
    // A 36-character identifier laid out like a UUID plus the four of ".png" makes 40. The next
    // line checks the hyphens at positions 8 and 13 and the ending without fixing the random part.
    EXPECT_EQ(r.file.filename.size(), 40u);
    EXPECT_EQ(r.file.filename.substr(8, 1) + r.file.filename.substr(13, 1) + r.file.filename.substr(36), "--.png");
    // A PNG file begins with one non-text byte followed by the letters PNG, so these three
    // characters show that real picture bytes were sent.
    EXPECT_EQ(r.bytes.substr(1, 3), "PNG");
    // The profile change must not be announced before the upload has been answered.
    EXPECT_TRUE(Sent().empty());

    // The JSON arrives wrapped in a pre element, which the client has to strip to reach the image
    // name. That name, not the local file name, becomes the profile picture and is passed on in
    // changeProfile.
    upload->Respond(0, {200, "<pre>{\"image\":\"u/me-0011223344556677.png\"}</pre>", ""});
    EXPECT_EQ(gs()._myDetail.profilePicUrl, "u/me-0011223344556677.png");
    EXPECT_EQ(Sent(), (std::vector<std::string>{"changeProfile"}));
    EXPECT_EQ(LastData(), (OrderedJSON{{"pp", "u/me-0011223344556677.png"}}));
    EXPECT_EQ(fake_device->Toasts().back().text, "Upload successfully.");
    // The temporary file bears the name that was uploaded, so it can be looked up in the cache
    // directory.
    EXPECT_FALSE(std::filesystem::exists(fake_device->cache_dir / r.file.filename));   // the temporary PNG is gone

    // A refusal changes nothing.
    fake_device->picked_picture = photo;
    // The popup is opened again and the gallery works without a second reward.
    ASSERT_TRUE(Click("ProfileUI", "updatepicture"));
    Advance(1.0);
    ASSERT_TRUE(Click("ProfileUploadPopup", "gallery"));
    Advance(0.1);
    ASSERT_EQ(upload->requests.size(), 2u);
    // Index 1 is the second request; the first has already been answered.
    upload->Respond(1, {415, "Only PNG and JPEG pictures are accepted.", ""});
    EXPECT_EQ(fake_device->Toasts().back().text, "Upload error!");
    EXPECT_EQ(gs()._myDetail.profilePicUrl, "u/me-0011223344556677.png");
    // The single message is still the changeProfile of the accepted upload, so the refusal
    // announced nothing.
    EXPECT_EQ(Sent().size(), 1u);
}

// Indexes start at 0 and prices at 100, so avatar 6 costs 700. A purchase sends that price,
// choosing an owned avatar sends 0, and in both cases the picture changes without waiting for an
// answer.
TEST_F(ProfileScreens, AvatarsAreLockedOwnedOrUsedAndBoughtOnlyWithTheChips) {
    gs().PurchasedAvatarList = {3, 5};
    OpenProfile("me", "Riley");
    ASSERT_TRUE(Click("ProfileUI", "avatar"));
    Advance(0.5);
    ASSERT_NE(client::AvatarUI::Inst, nullptr);
    const JSONObject state = client::AvatarUI::Inst->AutomationState();
    ASSERT_EQ(state["cells"].size(), 24u);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(state["cells"][i]["price"], 100 * (i + 1));
    // Avatar 3 is the current picture, 5 is owned but idle, and 6 is not owned and therefore shows
    // its price.
    EXPECT_EQ(state["cells"][3]["label"], "USED");
    EXPECT_EQ(state["cells"][5]["label"], "SELECT");
    EXPECT_EQ(state["cells"][6]["label"], "700");
    EXPECT_EQ(state["selected"], "3");

    // Has to be set after the profile is open, because the own profile's answer replaces the chips
    // with 123456.
    gs()._myDetail.chips = 699;   // one chip short of avatar 6
    connection.Clear();
    ASSERT_TRUE(Click("AvatarUI", "avatar6"));
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(app->GetAlertUI().Msg(), "You do not have enough chips to change profile!");
    // Closed so that the alert does not stay up during the purchase that follows.
    app->GetAlertUI().CloseAlert();

    // The limit is inclusive: a balance equal to the price buys the avatar.
    gs()._myDetail.chips = 700;   // exactly enough
    ASSERT_TRUE(Click("AvatarUI", "avatar6"));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"buyAvatar"}));
    EXPECT_EQ(LastData(), (OrderedJSON{{"index", 6}, {"chips", 700}}));
    EXPECT_EQ(gs()._myDetail.profilePicUrl, "6");
    JSONObject after = client::AvatarUI::Inst->AutomationState();
    EXPECT_EQ(after["cells"][6]["label"], "USED");
    // The avatar in use before falls back to merely owned, so going back to it costs nothing.
    EXPECT_EQ(after["cells"][3]["label"], "SELECT");
    EXPECT_EQ(after["particles"], 10);

    ASSERT_TRUE(Click("AvatarUI", "avatar5"));   // owned: selected for nothing
    EXPECT_EQ(LastData(), (OrderedJSON{{"index", 5}, {"chips", 0}}));
    EXPECT_EQ(gs()._myDetail.profilePicUrl, "5");

    gs()._myDetail.profilePicUrl = "u/me-0011223344556677.png";   // an uploaded picture: no avatar is in use
    // The picture was changed behind the screen's back, so the cells must be refreshed by hand. A
    // name that is not an avatar index leaves no cell selected.
    client::AvatarUI::Inst->UpdateStatus();
    EXPECT_EQ(client::AvatarUI::Inst->AutomationState()["selected"], "");
}

// The gift comes from the selected tile and the target from the seat whose gift button opened the
// picker. The selection survives closing; the target is set anew with each opening.
TEST_F(ProfileScreens, TheGiftPickerSendsTheSelectedGiftToOneSeatOrToAll) {
    ASSERT_EQ(client::GiftVoList().size(), 10u);
    EXPECT_EQ(client::GiftVoList()[3].price, 400);
    // The picker is expected to exist before any table is joined, as this dereference comes ahead
    // of the GT message.
    client::GiftScreen& gifts = *client::GiftScreen::Inst;
    // The local player in seat 1 of four.
    JSONObject pi = JSONObject::array();
    for (int si = 0; si < 4; ++si)
        pi.push_back({{"_id", si == 1 ? "me" : "robot-" + std::to_string(si)}, {"si", si}, {"name", "P" + std::to_string(si)},
                      {"pp", "2"}, {"chips", 5000}, {"isRobot", si != 1}});
    Send("GT", {{"_id", "t1"}, {"tblBootedAmount", 100}, {"gameType", "normal"}, {"round", 1}, {"totalRound", 5}, {"pi", pi},
                {"userPoint", JSONObject::array()}, {"tst", ""}});
    Advance(1.0);
    EXPECT_EQ(gifts.AutomationState()["selected"], 0);   // the first gift is preselected
    // Joining the table may have sent messages of its own; the count at the end starts from here.
    connection.Clear();

    play->FindSeat(3)->OnGiftClick();
    Advance(1.0);
    EXPECT_TRUE(gifts.IsOpen());
    ASSERT_TRUE(Click("GiftScreen", "tile3"));
    // A second press must not act as a toggle, or the send below would have no gift.
    ASSERT_TRUE(Click("GiftScreen", "tile3"));   // the selected tile again: still selected, nothing sent
    EXPECT_TRUE(Sent().empty());
    ASSERT_TRUE(Click("GiftScreen", "send"));
    // Seat 1 is the local player and seat 3 the one clicked; tile 3 costs 400, matching the price
    // list checked above.
    EXPECT_EQ(LastData(), (OrderedJSON{{"type", "one"}, {"chips", 400}, {"gift_index", 3}, {"from", 1}, {"to", 3}}));
    Advance(1.0);
    EXPECT_FALSE(gifts.IsOpen());

    play->FindSeat(2)->OnGiftClick();   // another seat: the gift stays, the target changes
    Advance(1.0);
    EXPECT_EQ(gifts.AutomationState()["selected"], 3);
    ASSERT_TRUE(Click("GiftScreen", "all"));
    // A gift to all still carries the price of one gift and the seat that opened the picker; the
    // type alone tells the two cases apart.
    EXPECT_EQ(LastData(), (OrderedJSON{{"type", "all"}, {"chips", 400}, {"gift_index", 3}, {"from", 1}, {"to", 2}}));
    EXPECT_EQ(Sent().size(), 2u);
}

// Takes one open board through an empty list, a list of earners and a list of winners. The tab of
// the board on display is disabled, and switching asks the server first, so the tab changes with
// the answer.
TEST_F(ProfileScreens, LeaderboardRowsShowBadgesRanksAndFigures) {
    Send("leaderBoard", JSONObject::array());
    Advance(0.5);
    ASSERT_NE(client::LeaderboardUI::Inst, nullptr);
    client::LeaderboardUI& board = *client::LeaderboardUI::Inst;
    EXPECT_TRUE(board.AutomationState()["empty"]);
    EXPECT_TRUE(board.Rows().empty());

    JSONObject five = JSONObject::array();
    for (int i = 0; i < 5; ++i) five.push_back({{"_id", "u" + std::to_string(i)}, {"userName", "N" + std::to_string(i)}, {"pp", "1"},
                                                {"chips", 1000 - i}});
    // The state is read straight after this call with no time advanced, so the rows must be
    // rebuilt while the message is handled.
    Send("leaderBoard", five);
    JSONObject state = board.AutomationState();
    EXPECT_FALSE(state["empty"]);
    ASSERT_EQ(state["rows"].size(), 5u);
    // The first three places show a badge; rank text starts at index 3 with "Rank 4", as ranks
    // count from 1.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(state["rows"][i]["badge"]) << i;
    EXPECT_EQ(state["rows"][3]["rankText"], "Rank 4");
    EXPECT_EQ(state["rows"][4]["rankText"], "Rank 5");
    EXPECT_EQ(state["rows"][0]["chips"], "1,000");
    EXPECT_FALSE(board.topearnest->GetButton()->interactable);
    EXPECT_TRUE(board.topwinner->GetButton()->interactable);

    connection.Clear();
    // The press is accepted although the tab is disabled, so the proof is that nothing is sent.
    ASSERT_TRUE(Click("LeaderboardUI", "leaderBoard"));   // the board on display: nothing sent
    EXPECT_TRUE(Sent().empty());
    ASSERT_TRUE(Click("LeaderboardUI", "leaderBoardWinRatio"));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"leaderBoardWinRatio"}));

    JSONObject winners = JSONObject::array();
    // The figures arrive as floating-point numbers and must still be shown as 20 and 12, without a
    // decimal part.
    winners.push_back({{"_id", "u1"}, {"userName", "Ace"}, {"pp", ""}, {"classicStatus", {{"gamePlayed", 20.0}, {"gameWon", 12.0}}}});
    winners.push_back({{"_id", "u2"}, {"userName", "Bea"}, {"pp", ""}});
    Send("leaderBoardWinRatio", winners);
    state = board.AutomationState();
    EXPECT_EQ(state["tab"], "leaderBoardWinRatio");
    ASSERT_EQ(state["rows"].size(), 2u);
    EXPECT_EQ(state["rows"][0]["won"], "<color=#E6A22F>12</color>");
    EXPECT_EQ(state["rows"][0]["played"], "<color=#FF5858>20</color>");
    EXPECT_EQ(state["rows"][1]["won"], "");   // no figures without classicStatus
    // The label on screen shows a dash for a missing figure, while the automation state above
    // reports it as empty text.
    EXPECT_EQ(client::lobby::GetText(board.Rows()[1]->wonGameTxt), "-");
}

// The local player sits in seat 0 here, so "nt" 0 is the own turn and "nt" 2 someone else's. The
// profile may stay open during other turns but must not cover the player's own bid.
TEST_F(ProfileScreens, TheLocalBidTurnClosesAnOpenProfileAtTheTable) {
    JSONObject pi = JSONObject::array();
    for (int si = 0; si < 4; ++si)
        pi.push_back({{"_id", si == 0 ? "me" : "robot-" + std::to_string(si)}, {"si", si}, {"name", "P" + std::to_string(si)},
                      {"pp", "2"}, {"chips", 5000}, {"isRobot", si != 0}});
    Send("GT", {{"_id", "t1"}, {"tblBootedAmount", 100}, {"gameType", "normal"}, {"round", 1}, {"totalRound", 5}, {"pi", pi},
                {"userPoint", JSONObject::array()}, {"tst", ""}});
    Advance(1.0);
    ASSERT_EQ(gs().currentState, client::UIState::Play);
    client::ProfileUI& p = OpenProfile("u2", "Morgan");
    // At the table the profile hangs below the play screen's node instead of standing beside it.
    EXPECT_TRUE(play->GetNode().IsAncestorOf(p));
    Send("BTS", {{"nt", 2}, {"timer", 15}});   // another seat's turn: the profile stays
    EXPECT_FALSE(p.Closing());
    Send("BTS", {{"nt", 0}, {"timer", 15}});
    EXPECT_TRUE(p.Closing());
    // Closing takes time: the screen is marked as closing at once, but the instance pointer is
    // cleared later.
    Advance(1.0);
    EXPECT_EQ(client::ProfileUI::Inst, nullptr);
}

// Sends wrong types in the places where each handler expects an object, a list, a number or a
// text. Bad fields may be ignored, but handling has to go on and the next proper answer must show
// normally.
TEST_F(ProfileScreens, MalformedAnswersAreShownAsFarAsTheyGoAndNothingBreaks) {
    const std::pair<const char*, JSONObject> messages[] = {
        {"userProfile", "not an object"},
        {"userProfile", {{"_id", 5}, {"jokerStatus", "x"}, {"classicStatus", {1, 2}}, {"chips", "lots"}, {"if", {{"a", 1}}}}},
        {"UMP", JSONObject::array()},
        {"changeProfile", {{"pp", {1, 2}}}},
        {"audioDepositChips", "x"},
        {"leaderBoard", {{"not", "a list"}}},
        {"leaderBoard", {1, "two", nullptr, {{"userName", 3}, {"chips", "many"}}}},
        {"leaderBoardWinRatio", {{{"classicStatus", "x"}}, {{"classicStatus", {{"gameWon", "a"}, {"gamePlayed", {1}}}}}}},
    };
    // The envelope here also lacks the "message" field. The short advance lets each answer take
    // effect before the next one arrives.
    for (const auto& [en, data] : messages) {
        gs().OnReceiveData({{"en", en}, {"status", "success"}, {"data", data}});
        Advance(0.05);
    }
    gs().OnReceiveData({{"en", "userProfile"}, {"status", "success"}});   // no data at all
    Advance(1.0);
    // The dispatcher must not have given up on any of these messages.
    EXPECT_EQ(app->GetDispatcher().Abandoned(), 0u);
    ASSERT_NE(client::LeaderboardUI::Inst, nullptr);
    // The last board message held two entries; both keep a row even though their figures are
    // unusable.
    EXPECT_EQ(client::LeaderboardUI::Inst->Rows().size(), 2u);
    // Still working: a proper answer shows a proper card.
    client::ProfileUI& p = OpenProfile("u2", "Morgan");
    EXPECT_EQ(p.AutomationState()["name"], "Morgan");
    // The earlier answer had a text where jokerStatus belongs, so this 3 shows that the proper one
    // was read afresh.
    EXPECT_EQ(p.partner_gamePlayed, 3);
}

TEST_F(ProfileScreens, ChipDeductionAndPictureChangeNotices) {
    client::ProfileUI& p = OpenProfile("me", "Riley");
    // The amount sits in a field with the same name as the message.
    Send("audioDepositChips", {{"audioDepositChips", 700}});
    EXPECT_EQ(fake_device->Toasts().back().text, "700 chips deduct!");
    // The burst size may vary from 3 to 5, so a range is checked instead of one number.
    const long long emitted = p._coinDeductParticle->GetParticles()->emitted;
    EXPECT_GE(emitted, 3);
    EXPECT_LE(emitted, 5);
    // This answer reaches the client without an upload before it, and the local picture must
    // follow it all the same.
    Send("changeProfile", {{"pp", "u/me-0011223344556677.png"}});
    EXPECT_EQ(fake_device->Toasts().back().text, "Profile update successfully");
    EXPECT_EQ(gs()._myDetail.profilePicUrl, "u/me-0011223344556677.png");
}

}  // namespace
