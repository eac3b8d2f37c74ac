/*
 * Feeds buddy requests, watch-mode invitations and buddy lists to the client as server messages
 * and checks what it shows and sends back. A message opens a popup or the invite panel, Advance
 * runs simulated time past the animation, a button is pressed by its name, and the connection's
 * record is compared with the expected request. A popup ignores presses until its opening
 * animation has ended, so time has to pass before a click counts. Popups are reached through
 * BuddyReqCell::Open(), the panel through InviteUI::Inst, which is null while no panel is open.
 */
#include "SocialFixture.h"

namespace socialtest {
namespace {

class RequestTest : public SocialTest {
protected:
    // Compares the number of open popups before and after the message, so it also works when
    // others are already open, and takes the last entry as the new one. Without the wait at the
    // end, a press on the returned popup would be ignored.
    client::BuddyReqCell& Arrive(const std::string& en, JSONObject data) {
        const auto before = client::BuddyReqCell::Open().size();
        Send(en, std::move(data));
        const auto open = client::BuddyReqCell::Open();
        EXPECT_EQ(open.size(), before + 1);
        Advance(0.4);   // the opening animation
        return *open.back();
    }
};

TEST_F(RequestTest, EachKindAnswersWithItsOwnRequest) {
    SeatFour(0);
    Advance(1.0);
    // Accepting a playingReqForWatchUser must send this id as tbid, since that message names no
    // table. An inviteWatchingModeUser is answered with the tableId it brought, here t9.
    gs()._tableInfo._id = "watched-table";
    // Each row holds a message, the button pressed on its popup and the requests that must follow.
    // Optional fields come back only if the message had them: the invitation without oppSeat and
    // tableId is answered with userName alone.
    const struct {
        std::string en;
        JSONObject data;
        std::string button;
        std::vector<std::string> sent;
        // Compared only when sent is not empty, so nullptr marks the rows whose button sends
        // nothing.
        OrderedJSON payload;
    } cases[] = {
        {"addBuddyReq", {{"userName", "Ben"}, {"s", "17"}, {"_id", "ben-id"}, {"pp", "4"}}, "acceptbuddyreq",
         {"handelBuddyReq"}, {{"accepted", 1}, {"s", "17"}, {"_id", "ben-id"}}},
        {"addBuddyReq", {{"userName", "Ben"}, {"s", "18"}, {"_id", "ben-id"}}, "declinebuddyreq",
         {"handelBuddyReq"}, {{"accepted", 0}, {"s", "18"}, {"_id", "ben-id"}}},
        {"inviteWatchingModeUser", {{"senderUser", "Ava"}, {"gameType", "normal"}, {"bootAmount", 100}}, "acceptinvitereq0",
         {"acceptWatchingModeReq"}, {{"userName", "Ava"}}},
        {"inviteWatchingModeUser",
         {{"senderUser", "Ava"}, {"oppSeat", 2}, {"tableId", "t9"}, {"gameType", "solo"}, {"bootAmount", 250}},
         "acceptinvitereq0", {"acceptWatchingModeReq"}, {{"userName", "Ava"}, {"oppSeat", 2}, {"tableId", "t9"}}},
        {"inviteWatchingModeUser", {{"senderUser", "Ava"}, {"tableId", "t9"}}, "declineinvitereq", {}, nullptr},
        {"playingReqForWatchUser", {{"inviteUser", "Host"}, {"gameType", "whiz"}, {"bootAmount", 1000}}, "acceptinvitereq1",
         {"acceptWatchingModeReq"}, {{"userName", "Host"}, {"tbid", "watched-table"}}},
        {"playingReqForWatchUser", {{"inviteUser", "Host"}}, "not-a-button", {}, nullptr},
    };
    for (const auto& c : cases) {
        client::BuddyReqCell& cell = Arrive(c.en, c.data);
        EXPECT_EQ(cell.Parent(), &play->GetNode()) << "at the table, over the table";
        // Sounds() empties its record as it reads, so the checks after the click see only clips
        // played since this call.
        EXPECT_TRUE(Has(Sounds(), "popup-open"));
        // Drops whatever went out before the click, so the exact comparison covers the button
        // alone.
        connection.Clear();
        cell.onBuddyOptionClick(c.button);
        EXPECT_EQ(Sent(), c.sent) << c.en << " " << c.button;
        if (!c.sent.empty()) {
            EXPECT_EQ(LastSentData(), c.payload) << c.en << " " << c.button;
        }
        // Every button hides the popup, listed or not.
        const auto sounds = Sounds();
        EXPECT_TRUE(Has(sounds, "button"));
        EXPECT_TRUE(Has(sounds, "popup-close"));
        // Leaves time for the closing animation, so the next row starts with no popup open.
        Advance(0.4);
        EXPECT_TRUE(client::BuddyReqCell::Open().empty());
    }
}

// The game type is matched in any letter case, as NoRmAl also reads CLASSIC, and mirror is simply
// put in capitals. Large wagers are shortened: 250000 / 100000 gives 2.50 Lac, while the 2500
// further down stays 2,500.
TEST_F(RequestTest, TheMessageShowsTheGameTypeAndWagerAndButtonsWaitForTheAnimation) {
    const std::pair<std::string, std::string> types[] = {{"normal", "CLASSIC"}, {"NoRmAl", "CLASSIC"}, {"mirror", "MIRROR"}};
    for (const auto& [type, shown] : types) {
        Send("inviteWatchingModeUser", {{"senderUser", "Ava"}, {"gameType", type}, {"bootAmount", 250000}});
        client::BuddyReqCell& cell = *client::BuddyReqCell::Open().back();
        EXPECT_EQ(cell.msgTxt, "You have been invited to play by Ava \n<color=#FCCA52>Game type: </color>" + shown +
                                   "\n<color=#FCCA52>Wager Amount: </color>2.50 Lac");
        // At once: the opening animation still runs, the button does nothing.
        connection.Clear();
        cell.onBuddyOptionClick("acceptinvitereq0");
        EXPECT_TRUE(Sent().empty());
        // The ignored press must leave the popup open, because the decline below acts on the same
        // one.
        EXPECT_EQ(client::BuddyReqCell::Open().size(), 1u);
        Advance(0.4);
        // Closes this popup so that the next pass again finds exactly one, and the count of two
        // after the loop covers only the two requests sent there.
        cell.onBuddyOptionClick("declineinvitereq");
        Advance(0.4);
    }
    Send("addBuddyReq", {{"userName", "<color=red>Eve</color>"}, {"s", "1"}, {"_id", "e"}});
    EXPECT_EQ(client::BuddyReqCell::Open().back()->msgTxt, "<color=red>Eve</color> send you buddy request!");
    // The text for this kind names no sender, so the message can do without inviteUser.
    Send("playingReqForWatchUser", {{"gameType", "suicide"}, {"bootAmount", 2500}});
    EXPECT_EQ(client::BuddyReqCell::Open().back()->msgTxt,
              "ARE YOU WANT TO JOIN GAME!\n<color=#FCCA52>Game type: </color>SUICIDE\n<color=#FCCA52>Wager Amount: </color>2,500");
    EXPECT_EQ(client::BuddyReqCell::Open().size(), 2u);   // several at once, none times out
    Advance(600);
    EXPECT_EQ(client::BuddyReqCell::Open().size(), 2u);
}

TEST_F(RequestTest, ARequestInTheLobbyShowsOverTheDashboard) {
    client::GS::OpenScreenUI("Dashboard");
    Advance(0.5);
    // The expected parent depends on the current screen, so the test stops here if the switch to
    // the dashboard has not happened.
    ASSERT_EQ(gs().currentState, client::UIState::Dashboard);
    client::BuddyReqCell& cell = Arrive("addBuddyReq", {{"userName", "Ben"}, {"s", "3"}, {"_id", "b"}});
    EXPECT_EQ(cell.Parent(), &dashboard->GetNode());
}

// ---- The invite panel -------------------------------------------------------------------------------------

class InviteTest : public SocialTest {
protected:
    // The 2 given to SeatFour is the seat the submit test expects back as oppSeat. Clearing the
    // connection last removes the seating traffic, so the exact lists of sent events start empty.
    void SetUp() override {
        SocialTest::SetUp();
        SeatFour(2);
        Advance(1.0);
        connection.Clear();
    }
    // The io value decides the colour of the status flag: 1 gives green, 0 gives red.
    static JSONObject Buddy(const std::string& name, int io) {
        return {{"_id", name + "-id"}, {"userName", name}, {"pp", "2"}, {"io", io}};
    }
};

TEST_F(InviteTest, AnEmptyListShowsTheNoticeAndASecondReplyIsIgnored) {
    play->OnUIClick("invite");
    EXPECT_EQ(Sent(), (std::vector<std::string>{"buddyListForWatch"}));
    Send("buddyListForWatch", JSONObject::array());
    ASSERT_NE(client::InviteUI::Inst, nullptr);
    EXPECT_TRUE(client::InviteUI::Inst->noBuddyObj->Active());
    // This reply arrives while the panel is open, so Dan must not be added to its empty list.
    Send("buddyListForWatch", JSONObject::array({Buddy("Dan", 1)}));
    EXPECT_TRUE(client::InviteUI::Inst->inviteList.empty());
    Advance(0.6);
    client::InviteUI::Inst->onUIClick("close");
    // Inst is already null when the click returns, before any time for the closing animation has
    // passed.
    EXPECT_EQ(client::InviteUI::Inst, nullptr);
    Advance(0.6);
    // No invite button is pressed this time: the reply alone builds a new panel, with the buddy
    // the open one had refused.
    Send("buddyListForWatch", JSONObject::array({Buddy("Dan", 1)}));
    ASSERT_NE(client::InviteUI::Inst, nullptr);
    EXPECT_FALSE(client::InviteUI::Inst->noBuddyObj->Active());
    EXPECT_EQ(client::InviteUI::Inst->inviteList.size(), 1u);
}

// Searching hides rows but keeps them in inviteList, so indexes 0 to 2 stay Anna, Dan and Brandon,
// and submit collects chosen rows whether they are visible or not.
TEST_F(InviteTest, SearchIsCaseSensitiveAndHiddenChoicesAreStillInvited) {
    Send("buddyListForWatch", JSONObject::array({Buddy("Anna", 1), Buddy("Dan", 0), Buddy("Brandon", 1)}));
    client::InviteUI& panel = *client::InviteUI::Inst;
    Advance(0.6);
    EXPECT_EQ(panel.inviteList[0]->statusFlag->GetImage()->tint, (engine::Color{0, 1, 0, 1}));
    EXPECT_EQ(panel.inviteList[1]->statusFlag->GetImage()->tint, (engine::Color{1, 0, 0, 1}));
    ASSERT_TRUE(input().ClickNode(*panel.inviteList[0]));   // Anna chosen
    EXPECT_TRUE(panel.inviteList[0]->selectObj->Active());
    ASSERT_TRUE(input().Focus(*panel.inviteFriendField));
    input().TypeText("an");
    panel.onUIClick("search");
    EXPECT_FALSE(panel.inviteList[0]->Active());   // "Anna" has "An", not "an"
    EXPECT_TRUE(panel.inviteList[1]->Active());
    EXPECT_TRUE(panel.inviteList[2]->Active());
    ASSERT_TRUE(input().ClickNode(*panel.inviteList[2]));   // Brandon chosen
    connection.Clear();
    // Changed only after the panel has opened, so the payload proves that the table's values are
    // not captured at opening.
    gs()._tableInfo.boot_amount = 500;
    gs()._tableInfo._id = "t1";
    panel.onUIClick("submit");
    ASSERT_EQ(Sent(), (std::vector<std::string>{"inviteWatchingModeUser"}));
    const OrderedJSON sent = LastSentData();
    EXPECT_EQ(sent["gameType"], "normal");
    EXPECT_EQ(sent["bootAmount"], 500.0);
    EXPECT_EQ(sent["senderUser"], "Riley");
    // Buddies are invited by userName, not by _id.
    EXPECT_EQ(sent["inviteUser"], (OrderedJSON{"Anna", "Brandon"}));
    EXPECT_EQ(sent["oppSeat"], 2);
    EXPECT_EQ(sent["tableId"], "t1");
    EXPECT_EQ(client::InviteUI::Inst, nullptr);
}

TEST_F(InviteTest, AnEmptyChoiceStillSendsTheRequest) {
    Send("buddyListForWatch", JSONObject::array({Buddy("Anna", 1)}));
    Advance(0.6);
    client::InviteUI::Inst->onUIClick("submit");
    // With nobody chosen, inviteUser must still be there as an empty array, not null.
    EXPECT_EQ(LastSentData()["inviteUser"], OrderedJSON::array());
}

}  // namespace
}  // namespace socialtest

namespace socialtest {
namespace {

// Odd data never takes the client down: each message is handled or abandoned, and the next one works.
TEST_F(RequestTest, MalformedSocialMessagesAreSurvived) {
    SeatFour(0);
    Advance(1.0);
    // Nine events with six messages each, one without data and five odd ones, put 54 messages
    // through the same running client.
    const char* events[] = {"sendMsg", "chatHistory", "buddyList", "blockUserList", "buddyNotification", "addBuddyReq",
                            "inviteWatchingModeUser", "playingReqForWatchUser", "buddyListForWatch"};
    // The first three are not objects at all. The last two are objects with fields of the wrong
    // type, so they get past a check of the outer shape and fail, if at all, on a single value.
    const JSONObject odd[] = {JSONObject("text"), JSONObject(7), JSONObject::array({1, "x", nullptr}),
                              JSONObject{{"msg", 5}, {"userId", JSONObject::array()}, {"time", 12}},
                              JSONObject{{"oppSeat", "two"}, {"bootAmount", "lots"}, {"gameType", 3}}};
    for (const char* en : events) {
        gs().OnReceiveData({{"en", en}, {"status", "success"}});   // no data at all
        for (const JSONObject& data : odd) Send(en, data);
        // Lets popups opened by this event finish their animation, or the decline presses at the
        // end would be ignored.
        Advance(0.5);
    }
    // Only the two objects sent as "sendMsg" were readable messages; no odd history held any.
    EXPECT_EQ(chat->Count(), 2);
    Send("sendMsg", {{"userId", "robot-1"}, {"userName", "Ben"}, {"msg", "still here"}});
    EXPECT_EQ(chat->Detail(chat->Count() - 1).msg, "still here");
    // One button name serves for all kinds here, because any press hides the popup, even a name
    // that its kind does not use.
    for (client::BuddyReqCell* cell : client::BuddyReqCell::Open()) cell->onBuddyOptionClick("declineinvitereq");
    Advance(0.5);
    EXPECT_TRUE(client::BuddyReqCell::Open().empty());
}

}  // namespace
}  // namespace socialtest
