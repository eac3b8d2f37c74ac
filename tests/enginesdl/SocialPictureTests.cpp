// The social screens drawn offscreen with the drawn art: the buddies screen, request popups, the invite
// panel and the chat panel with speech bubbles. Checked mechanically (size, not blank, no missing picture,
// the panel drawn where it should be); with SPADES_SNAPSHOT_DIR set the frames are written as PNG files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "client/core/ClientApp.h"
#include "client/core/FakeConnection.h"
#include "client/core/GS.h"
#include "client/events/SessionEvents.h"
#include "client/lobby/DashboardUI.h"
#include "client/social/BuddiesUI.h"
#include "client/social/ChatUI.h"
#include "client/social/InviteUI.h"
#include "client/social/SocialRows.h"
#include "client/table/PlayUI.h"
#include "client/table/TableRows.h"
#include "engine/core/Device.h"
#include "engine/core/Input.h"
#include "engine/core/Loop.h"
#include "tests/support/AppPictureTest.h"

namespace {

using client::JSONObject;
using engine::Bitmap;

// Fixture for the social screens: the tests feed server messages to a complete client app, let its
// clock run so that animations settle, then render and check a frame. The three pointers below are
// addresses of what app_->Add returns, so they belong to the app built in SetUp and are valid only
// as long as it is.
class SocialPictureTest : public testsupport::AppPictureTest {
protected:
    // The order matters: everything after MakeApp uses app_, and TableRows and SocialRows are
    // handed *play_, so PlayUI has to exist before them. The player's own details are written
    // straight into the shared state, with no login message involved.
    void SetUp() override {
        MakeApp();
        app_->Add<client::SessionEvents>(app_->GetGS());
        dashboard_ = &app_->Add<client::DashboardUI>(app_->ScreensLayer(), app_->GetGS());
        play_ = &app_->Add<client::PlayUI>(app_->ScreensLayer(), app_->GetGS(), app_->GetEngine().GetRandom());
        app_->Add<client::TableRows>(*play_, app_->GetGS(), app_->GetDispatcher());
        social_ = &app_->Add<client::SocialRows>(*app_, *play_);
        // This id ties the tests together: SeatFour gives it to seat 0, and the chat tests use it
        // as the userId of the player's own messages.
        gs()._myDetail._id = "me";
        gs()._myDetail.username = "Riley";
        gs()._myDetail.chips = 125000;
        gs()._myDetail.profilePicUrl = "7";
        gs()._config.STT = 30;
        Advance(1.5);
    }
    // Puts the player and three others at a table by sending one GT message. The ids it hands out,
    // "me" and "p1" to "p3", are the ones the chat tests use as senders, so the two must change
    // together.
    void SeatFour() {
        JSONObject pi = JSONObject::array();
        const char* names[] = {"Riley", "Ben", "Catalina", "Dan"};
        for (int si = 0; si < 4; ++si) {
            // Each seat gets its own values: seat 2, for example, becomes id "p2", name
            // "Catalina", picture "10" and 5000 + 2 * 1200 = 7400 chips.
            pi.push_back({{"_id", si == 0 ? "me" : "p" + std::to_string(si)}, {"si", si}, {"name", names[si]},
                          {"pp", std::to_string(si * 5)}, {"chips", 5000 + si * 1200}, {"isRobot", false}});
        }
        Send("GT", {{"_id", "t1"}, {"tblBootedAmount", 100}, {"gameType", "normal"}, {"round", 1}, {"totalRound", 5},
                    {"pi", pi}, {"userPoint", JSONObject::array()}, {"tst", ""}, {"privateTableCode", "K7Q2"}});
        Advance(1.0);
    }

    client::DashboardUI* dashboard_ = nullptr;
    client::PlayUI* play_ = nullptr;
    client::SocialRows* social_ = nullptr;
};

// The id is derived from the name ("Ana" becomes "Ana-id"), so two rows with the same name in one
// list would also share an id.
JSONObject BuddyRow(const std::string& name, long long chips, int io, const std::string& pp) {
    return {{"_id", name + "-id"}, {"userName", name}, {"chips", chips}, {"pp", pp}, {"s", "1"}, {"io", io}, {"ib", 0}};
}

TEST_F(SocialPictureTest, BuddiesScreen) {
    client::GS::OpenScreenUI("Dashboard");
    Advance(1.0);
    // The rows stretch the layout: a long name, a letter outside ASCII, and chip counts from 900
    // up to 125 million.
    JSONObject list = JSONObject::array({BuddyRow("Maximilian Longname", 125000000, 1, "3"), BuddyRow("Ana", 900, 0, "8"),
                                         BuddyRow("Guest40213", 54000, 1, "12"), BuddyRow("Zoë", 2500000, 1, "15")});
    Send("buddyList", list);
    Advance(0.5);
    // A fatal check, because the next line dereferences the pointer.
    ASSERT_NE(client::BuddiesUI::Inst, nullptr);
    client::BuddiesUI::Inst->onBuddieOptionCLick("allfriend");
    // The same list is delivered again after the option changes, so the rendered frame follows an
    // answer that arrived with "allfriend" chosen.
    Send("buddyList", list);
    Advance(0.5);
    ExpectAFullFrame(Render("social-buddies"));
    client::BuddiesUI::Inst->onBuddieOptionCLick("request");
    // An empty array is the edge case here: the screen still has to give a full frame with no rows
    // to show.
    Send("buddyNotification", JSONObject::array());
    Advance(0.5);
    ExpectAFullFrame(Render("social-buddies-empty"));
}

TEST_F(SocialPictureTest, RequestPopups) {
    SeatFour();
    // The invitation names table "t2", not the "t1" that SeatFour sat the player at. Neither this
    // request nor the buddy request after it is answered before the frame is taken.
    Send("inviteWatchingModeUser", {{"senderUser", "Catalina"}, {"gameType", "normal"}, {"bootAmount", 250000}, {"pp", "9"},
                                    {"tableId", "t2"}, {"oppSeat", 1}});
    Advance(0.5);
    Send("addBuddyReq", {{"userName", "Maximilian Longname"}, {"s", "4"}, {"_id", "m"}, {"pp", "11"}});
    Advance(0.5);
    ExpectAFullFrame(Render("social-requests"));
}

TEST_F(SocialPictureTest, InvitePanel) {
    SeatFour();
    Send("buddyListForWatch", JSONObject::array({BuddyRow("Maximilian Longname", 0, 1, "3"), BuddyRow("Ana", 0, 0, "8"),
                                                 BuddyRow("Guest40213", 0, 1, "12")}));
    Advance(0.6);
    ASSERT_NE(client::InviteUI::Inst, nullptr);
    // Clicks through the input system instead of calling a handler, so the row must be reachable
    // on screen. Index 0 relies on the three rows sent above having filled the list.
    app_->GetLoop().GetInput().ClickNode(*client::InviteUI::Inst->inviteList[0]);
    Advance(0.1);
    ExpectAFullFrame(Render("social-invite"));
}

TEST_F(SocialPictureTest, ChatPanelWithBubbles) {
    SeatFour();
    // Each message covers a different text case: plain text, an emoji in the player's own message,
    // markup that must appear literally and wrap, and Cyrillic with Chinese characters.
    const JSONObject messages[] = {
        {{"userId", "p1"}, {"userName", "Ben"}, {"msg", "good luck everyone"}, {"time", "2024-05-01T10:20:30.000Z"}},
        {{"userId", "me"}, {"userName", "Riley"}, {"msg", "thanks! \xF0\x9F\x98\x80 let's go"}, {"time", "2024-05-01T10:21:00.000Z"}},
        {{"userId", "p2"}, {"userName", "Catalina"},
         {"msg", "<b>not bold</b> this is a rather long message that wraps onto a second and a third line of the row"},
         {"time", "2024-05-01T10:22:10.000Z"}},
        {{"userId", "p3"}, {"userName", "Dan"}, {"msg", "Привет! 你好"}, {"time", "2024-05-01T10:23:10.000Z"}},
    };
    // All the messages arrive before the panel is opened, so the panel has to show what came in
    // while it was closed.
    for (const JSONObject& m : messages) Send("sendMsg", m);
    play_->OnUIClick("chat");
    Advance(0.7);
    ASSERT_TRUE(social_->Chat().IsOpen());
    ExpectAFullFrame(Render("social-chat"));
    // The second frame is taken with the panel closed, 1.3 seconds of advanced time after the
    // messages (0.7 + 0.6), so the bubbles must last at least that long to be in it.
    social_->Chat().OnUIBtnClick("close");
    Advance(0.6);
    ExpectAFullFrame(Render("social-bubbles"));
}

// The longest messages the server lets through (200 characters): wide letters without a blank, and emoji.
TEST_F(SocialPictureTest, ChatPanelWithTheLongestMessages) {
    SeatFour();
    std::string emoji;
    // One emoji is four bytes in UTF-8, so the 200 characters make 800 bytes; a limit counted in
    // bytes would cut this message short.
    for (int i = 0; i < 200; ++i) emoji += "\xF0\x9F\x98\x80";
    Send("sendMsg", {{"userId", "p1"}, {"userName", "Ben"}, {"msg", std::string(200, 'W')}, {"time", "2024-05-01T10:20:30.000Z"}});
    Send("sendMsg", {{"userId", "me"}, {"userName", "Riley"}, {"msg", emoji}, {"time", "2024-05-01T10:21:30.000Z"}});
    play_->OnUIClick("chat");
    Advance(0.7);
    ExpectAFullFrame(Render("social-chat-long"));
}

}  // namespace
