/*
 * Drives the buddies screen by playing both the player and the server: a tab or a row button is
 * pressed, the request it sends is checked, and a made-up list is sent back as the answer. The
 * rows, their buttons and the empty-list notice are then read from the screen. The tests share one
 * connection record, which has to be cleared before each step whose requests are compared as a
 * whole list.
 */
#include "SocialFixture.h"

namespace socialtest {
namespace {

class BuddiesTest : public SocialTest {
protected:
    // The dashboard is opened first because the buddies screen is reached from it. Whatever that
    // sends is cleared, so Open() can expect buddyList as the only request.
    void SetUp() override {
        SocialTest::SetUp();
        client::GS::OpenScreenUI("Dashboard");
        Advance(0.5);
        connection.Clear();
    }
    // Here io set to 1 puts a row on the online tab, ib set to 1 leaves a request row without
    // buttons, and s is handed back when a request is accepted. The id is derived from the name: A
    // becomes A-id.
    static JSONObject Row(const std::string& name, int io, int ib = 0, const std::string& s = "") {
        return {{"_id", name + "-id"}, {"userName", name}, {"chips", 250000}, {"pp", "1"}, {"s", s}, {"io", io}, {"ib", ib}};
    }
    // Needs the dashboard and a cleared connection. The list is answered before Inst is read, and
    // the returned reference is valid only until the screen closes.
    client::BuddiesUI& Open(JSONObject list) {
        dashboard->OnDashboardBtnClick("buddies");
        EXPECT_EQ(Sent(), (std::vector<std::string>{"buddyList"}));
        Send("buddyList", std::move(list));
        EXPECT_NE(client::BuddiesUI::Inst, nullptr);
        Advance(0.5);
        connection.Clear();
        return *client::BuddiesUI::Inst;
    }
    static std::vector<std::string> Ranks(const client::BuddiesUI& screen) {
        std::vector<std::string> ranks;
        for (const auto* row : screen.Rows()) ranks.push_back(row->rankTxt->GetText()->text);
        return ranks;
    }
};

TEST_F(BuddiesTest, TheOnlineTabNumbersRowsByTheirPlaceInTheWholeList) {
    client::BuddiesUI& screen = Open(JSONObject::array({Row("A", 0), Row("B", 1), Row("C", 0), Row("D", 1)}));
    EXPECT_EQ(screen.currentStatus, "online");
    // B and D are online and stand second and fourth of the four, so they keep ranks 2 and 4
    // instead of being counted anew as 1 and 2.
    EXPECT_EQ(Ranks(screen), (std::vector<std::string>{"2", "4"}));
    for (const auto* row : screen.Rows()) {
        EXPECT_TRUE(row->Buttons().empty());
        EXPECT_EQ(row->chipsText->GetText()->text, "2.50 Lac");
    }
    EXPECT_FALSE(screen.noDataObj->Active());
    // A new list replaces the old rows. Its one buddy is offline, so the online tab is empty
    // although the list is not.
    Send("buddyList", JSONObject::array({Row("A", 0)}));
    EXPECT_TRUE(screen.Rows().empty());
    EXPECT_TRUE(screen.noDataObj->Active());
    EXPECT_EQ(screen.msgText->GetText()->text, "No Online Buddies");
}

TEST_F(BuddiesTest, TabsSendTheirRequestsAndShowTheirRowActions) {
    client::BuddiesUI& screen = Open(JSONObject::array());
    // The same screen serves all the cases in turn. The empty replies come after the filled ones,
    // so they also show that old rows are removed.
    const struct {
        std::string tab;
        std::string en;
        JSONObject reply;
        std::vector<std::vector<std::string>> buttons;
        std::string notice;
    } tabs[] = {
        {"allfriend", "buddyList", JSONObject::array({Row("A", 0), Row("B", 1)}), {{"remove", "block"}, {"remove", "block"}}, ""},
        {"block", "blockUserList", JSONObject::array({Row("C", 0, 0)}), {{"unblock"}}, ""},   // blocked whatever "ib" says
        {"request", "buddyNotification", JSONObject::array({Row("E", 1, 0, "5"), Row("F", 0, 1, "6")}),
         {{"accept", "reject"}, {}}, ""},
        {"allfriend", "buddyList", JSONObject::array(), {}, "No Buddies"},
        {"block", "blockUserList", JSONObject::array(), {}, "No Block Buddies"},
        {"request", "buddyNotification", JSONObject::array(), {}, "No Requests"},
    };
    for (const auto& t : tabs) {
        connection.Clear();
        screen.onBuddieOptionCLick(t.tab);
        EXPECT_EQ(Sent(), (std::vector<std::string>{t.en})) << t.tab;
        EXPECT_TRUE(Loading());
        // The button of the tab on show is disabled and the other three stay enabled.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(screen.optionsBtn[static_cast<std::size_t>(i)]->GetButton()->interactable,
                      t.tab != client::BuddiesUI::kTabs[i]);
        }
        Send(t.en, t.reply);
        EXPECT_FALSE(Loading());
        std::vector<std::vector<std::string>> buttons;
        for (const auto* row : screen.Rows()) buttons.push_back(row->Buttons());
        EXPECT_EQ(buttons, t.buttons) << t.tab;
        // The notice text is compared for empty lists only; with rows present its object is
        // hidden, as checked below.
        if (!t.notice.empty()) {
            EXPECT_EQ(screen.msgText->GetText()->text, t.notice);
        }
        EXPECT_EQ(screen.noDataObj->Active(), t.reply.empty());
    }
}

TEST_F(BuddiesTest, RowActionsSendTheirRequestAndReloadTheTab) {
    client::BuddiesUI& screen = Open(JSONObject::array());
    screen.onBuddieOptionCLick("request");
    Send("buddyNotification", JSONObject::array({Row("E", 1, 0, "5"), Row("G", 1, 0, "7")}));
    connection.Clear();
    ASSERT_TRUE(input().ClickNode(*screen.Rows()[0]->acceptObj));
    // The action goes out before the reload, so the list that comes back can already reflect it.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"handelBuddyReq", "buddyNotification"}));
    EXPECT_EQ(LastSent("handelBuddyReq"), (OrderedJSON{{"accepted", 1}, {"s", "5"}, {"_id", "E-id"}}));
    EXPECT_EQ(screen.Rows().size(), 1u);   // gone at once, before the reload answers
    Send("buddyNotification", JSONObject::array({Row("G", 1, 0, "7")}));

    screen.onBuddieOptionCLick("allfriend");
    Send("buddyList", JSONObject::array({Row("A", 1)}));
    // The reload is left unanswered between the two passes, and the second one presses a button on
    // the same row. Unlike an accepted request, a blocked or removed buddy stays listed until the
    // new list arrives.
    for (const auto& [button, en] : {std::pair{"block", "blockUser"}, std::pair{"remove", "removeBuddy"}}) {
        connection.Clear();
        ASSERT_TRUE(input().ClickNode(*screen.Rows()[0]->FindChild(button)));
        EXPECT_EQ(Sent(), (std::vector<std::string>{en, "buddyList"}));
        EXPECT_EQ(LastSent(en), (OrderedJSON{{"BuId", "A-id"}}));
        EXPECT_EQ(screen.currentStatus, "allfriend");
    }
    screen.onBuddieOptionCLick("block");
    Send("blockUserList", JSONObject::array({Row("A", 0, 1)}));
    connection.Clear();
    ASSERT_TRUE(input().ClickNode(*screen.Rows()[0]->unblockObj));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"unBlockBuddy", "blockUserList"}));

    // A request that arrives while the screen is open lists on the requests tab only when that tab is shown.
    screen.onBuddieOptionCLick("close");
    // Once the closing has run, the screen reference is no longer valid. The list sent afterwards
    // must not open a new screen.
    Advance(0.5);
    EXPECT_EQ(client::BuddiesUI::Inst, nullptr);
    Send("buddyNotification", JSONObject::array({Row("E", 1, 0, "5")}));
    EXPECT_EQ(client::BuddiesUI::Inst, nullptr);
}

}  // namespace
}  // namespace socialtest
