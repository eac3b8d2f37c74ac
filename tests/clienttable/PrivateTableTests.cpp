// Private tables and watching on the client: the private table screen, the host's code popup, the
// watch popup and the watcher list, with the manual clock and the fake connection.

#include "TableFixture.h"

#include "client/core/Automation.h"
#include "client/core/PreLoader.h"
#include "client/core/UIRegistry.h"
#include "client/lobby/PlayerInvitation.h"
#include "client/lobby/PlayerSearching.h"
#include "client/lobby/PrivateUI.h"
#include "client/lobby/ShareTextDialog.h"
#include "client/lobby/SliderBar.h"
#include "client/lobby/SpectateUI.h"
#include "client/lobby/ViewerUI.h"
#include "client/table/InstallPrivateTables.h"

namespace tabletest {
namespace {

using client::PlayerInvitation;
using client::PrivateUI;
using client::SpectateUI;
using client::ViewerUI;

// Runs the private table screens as a player would: buttons are clicked through the UI registry,
// text is typed into focused fields, and the clock is moved past the screen changes. Requests are
// then read back from the fake connection, with Keys exposing the order of their fields, and
// server records are sent in to see which popups open or close. Several screens have a static Inst
// that is null while they are closed, so the tests use it to tell open from closed.
std::vector<std::string> Keys(const client::OrderedJSON& data) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : data.items()) keys.push_back(key);
    return keys;
}

class PrivateTableTest : public TableTest {
protected:
    // The base set-up runs first because the installation works on the app and play objects it is
    // given. The 10000 chips are enough for the stake slider's highest position, 7.
    void SetUp() override {
        TableTest::SetUp();
        viewers = &client::InstallPrivateTables(*app, *play);
        gs()._myDetail.chips = 10000;
    }
    bool Click(const std::string& screen, const std::string& button) { return app->GetUIRegistry().Click(screen, button); }
    // Waits 0.4 seconds after opening, so a caller can click at once.
    PrivateUI& OpenPrivate() {
        PrivateUI& screen = PrivateUI::Open(app->ScreensLayer());
        Advance(0.4);
        return screen;
    }
    // ASSERT_TRUE may only stand in a function returning void, and a failure leaves this helper,
    // not the calling test.
    void Type(engine::Node& field, const std::string& text) {
        ASSERT_TRUE(input().Focus(field));
        input().TypeText(text);
        input().ClearFocus();
    }
    // A private table record with the given seats (the local player in seat 0).
    JSONObject PrivateTable(int seated, const std::string& code = "ABC234") {
        // Erasing from the end keeps the first `seated` entries, so the local player in seat 0
        // stays in the record whenever at least one is kept.
        JSONObject d = Table(0, "solo", {{"privateTableCode", code}, {"ip", 1}});
        d["pi"].erase(d["pi"].begin() + seated, d["pi"].end());
        return d;
    }
    // Returns copies of the matching messages in the order they were sent, so clearing the
    // connection later does not affect them.
    std::vector<client::OrderedJSON> SentOf(const std::string& en) const {
        std::vector<client::OrderedJSON> out;
        for (const auto& m : connection.sent)
            if (m["en"] == en) out.push_back(m);
        return out;
    }

    // Points at the object InstallPrivateTables returned in SetUp. The fixture does not delete it.
    ViewerUI* viewers = nullptr;
};

TEST_F(PrivateTableTest, StakeSlidersCoverTheAffordableStakesAndStartAtTheLastTablesStake) {
    // max and start are slider positions, not chips: position 0 stands for a stake of 5, position
    // 3 for 50 and position 4 for 150. With 120 chips the 150 is out of reach, so max is 3.
    struct Case {
        long long chips;
        long long boot;
        int max;
        int start;
        const char* label;
    };
    const Case cases[] = {
        {120, 0, 3, 0, "5"},          // 5 to 50 chips
        {10000, 150, 7, 4, "150"},    // the stake of the last table
        {3, 0, 0, 0, "5"},            // nothing affordable: fixed at the first stake
        {100, 1000, 3, 3, "50"},      // the last table's stake is beyond the chips: clamped
        {10000, 5000, 7, 0, "5"},     // no stake that high: the slider keeps its value
    };
    for (const Case& c : cases) {
        // Packs both inputs into one number for the failure message: 10000 chips and a stake of
        // 150 give 1000000150.
        SCOPED_TRACE(c.chips * 100000 + c.boot);
        // Chips and last stake are set before the screen opens, because the slider's range and
        // starting position come from them.
        gs()._myDetail.chips = c.chips;
        gs()._tableInfo.boot_amount = c.boot;
        PrivateUI& screen = OpenPrivate();
        EXPECT_EQ(screen.Face(), "main");
        ASSERT_TRUE(Click("PrivateUI", "create"));
        Advance(0.4);
        EXPECT_EQ(screen.Face(), "create");
        // The two tabs have separate sliders, and both must get the same range and start.
        for (client::lobby::SliderBar* slider : {screen.betSlider, screen.betSliderDuece}) {
            EXPECT_EQ(slider->Value().min, 0.0f);
            EXPECT_EQ(slider->Value().max, static_cast<float>(c.max));
            EXPECT_EQ(slider->Value().value, static_cast<float>(c.start));
        }
        EXPECT_EQ(screen.betIndex, c.start);
        EXPECT_EQ(screen.betValueTxt->GetText()->text, c.label);
        EXPECT_EQ(screen.betValueTxtDuece->GetText()->text, c.label);
        // The slider never goes below 0 or beyond the affordable stakes.
        Click("PrivateUI", "stakeDown");
        // Ten steps up are more than the longest range of 7, so the last clicks push against the
        // upper end.
        for (int i = 0; i < 10; ++i) Click("PrivateUI", "stakeUp");
        EXPECT_EQ(screen.betIndex, c.max);
        screen.AlertClose();
        Advance(0.1);
    }
}

TEST_F(PrivateTableTest, CreateSendsTheChosenOptionsInOrderAndTheDeuceSwitchSwapsTheCards) {
    // Clicks are made in order on a freshly opened create face. The other fields are what the
    // request, and the two card pictures, must show afterwards.
    struct Case {
        std::vector<std::string> clicks;
        int bv;
        int rounds;
        bool joker;
        bool spades_deuce;
        std::vector<std::string> deuces;   // the pictures, higher first
    };
    // Two steps up go from 5 through 10 to 25. Flipping highDuece twice restores the first order
    // of the deuces. The buttons round2 and round3 stand for 4 and 5 rounds, not for their own
    // numbers.
    const Case cases[] = {
        {{}, 5, 1, false, true, {"k-2", "c-2"}},
        {{"tab1", "highDuece", "round2", "stakeUp", "stakeUp"}, 25, 4, true, false, {"c-2", "k-2"}},
        {{"tab1", "highDuece", "highDuece", "round3"}, 5, 5, true, true, {"k-2", "c-2"}},
        {{"stakeUp", "tab1", "tab0"}, 10, 1, false, true, {"k-2", "c-2"}},   // each tab keeps its own slider
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clicks.size());
        // Requests from the case before are dropped, so exactly one createPrivateTable can be
        // expected below.
        connection.sent.clear();
        // A last stake of 0 keeps the slider at its first position, so a case without stake clicks
        // sends 5.
        gs()._tableInfo.boot_amount = 0;
        PrivateUI& screen = OpenPrivate();
        Click("PrivateUI", "create");
        Advance(0.4);
        for (const std::string& click : c.clicks) ASSERT_TRUE(Click("PrivateUI", click)) << click;
        EXPECT_EQ(screen.cellImageList[0]->GetImage()->picture, c.deuces[0]);
        EXPECT_EQ(screen.cellImageList[1]->GetImage()->picture, c.deuces[1]);
        Click("PrivateUI", "playoptions");
        const auto sent = SentOf("createPrivateTable");
        ASSERT_EQ(sent.size(), 1u);
        const client::OrderedJSON& data = sent[0]["data"];
        // The JSON type keeps insertion order, so this comparison fails if a field is sent in
        // another place, not only if one is missing.
        EXPECT_EQ(Keys(data), (std::vector<std::string>{"bv", "gameType", "totalRound", "joker_deuces", "spades_deuce"}));
        // The number type is checked on its own because JSON comparison treats 5.0 as equal to 5,
        // and the slider values are floats.
        EXPECT_TRUE(data["bv"].is_number_integer());
        EXPECT_EQ(data["bv"], c.bv);
        EXPECT_EQ(data["gameType"], "solo");
        EXPECT_EQ(data["totalRound"], c.rounds);
        EXPECT_EQ(data["joker_deuces"], c.joker);
        EXPECT_EQ(data["spades_deuce"], c.spades_deuce);
        EXPECT_EQ(PrivateUI::Inst, nullptr);   // gone without waiting for the answer
        EXPECT_TRUE(client::PreLoader::Inst->IsShown());
        EXPECT_EQ(gs()._tableInfo._varient, client::Varient::solo);
        Advance(11);
    }
}

TEST_F(PrivateTableTest, JoinSendsTheCodeAsTypedAndNothingWhenTheFieldIsEmpty) {
    PrivateUI& screen = OpenPrivate();
    Click("PrivateUI", "join");
    Advance(0.4);
    EXPECT_EQ(screen.Face(), "join");
    // The field is still empty here: no request goes out and the screen stays open for another
    // try.
    Click("PrivateUI", "jointable");
    EXPECT_TRUE(SentOf("joinPrivateTable").empty());
    EXPECT_NE(PrivateUI::Inst, nullptr);
    // Closing the join face leads back to the main face and does not close the whole screen.
    Click("PrivateUI", "joinclose");
    Advance(0.4);
    EXPECT_EQ(screen.Face(), "main");
    Click("PrivateUI", "join");
    Advance(0.4);
    // The leading space and the mixed case are deliberate input: the code must reach the server
    // without trimming or a change of case.
    Type(*screen.joinCodeField, " ab2Cd9");
    Click("PrivateUI", "jointable");
    const auto sent = SentOf("joinPrivateTable");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["data"], client::OrderedJSON({{"code", " ab2Cd9"}}));
    EXPECT_EQ(PrivateUI::Inst, nullptr);
}

TEST_F(PrivateTableTest, TheCodePopupOpensOnlyForALoneHostAndCopiesAndSharesTheCode) {
    // Two players are already seated, so there is nobody to wait for and neither popup appears.
    Send("GT", PrivateTable(2));
    EXPECT_EQ(PlayerInvitation::Inst, nullptr);
    EXPECT_EQ(client::PlayerSearching::Inst, nullptr);
    // The pi given here replaces the four seats of the default record, leaving the local player
    // alone at a public table.
    Send("GT", Table(0, "normal", {{"pi", JSONObject::array({SeatEntry(0, kMe, "Me")})}}));
    EXPECT_EQ(PlayerInvitation::Inst, nullptr);   // a public table searches instead
    EXPECT_NE(client::PlayerSearching::Inst, nullptr);

    Send("GT", PrivateTable(1, "QW3RTY"));
    ASSERT_NE(PlayerInvitation::Inst, nullptr);
    EXPECT_EQ(PlayerInvitation::Inst->codeText->GetText()->text, "QW3RTY");
    EXPECT_TRUE(play->privateTableTxtBox->Active());
    EXPECT_EQ(play->privateTableTxt->text, "QW3RTY");
    Send("JT", SeatEntry(1, "friend", "Ben"));   // a second player does not close it
    // The clock moves on after the second player joins, so a delayed close would show up too.
    Advance(0.6);
    ASSERT_NE(PlayerInvitation::Inst, nullptr);

    ASSERT_TRUE(Click("PlayerInvitationUI", "copy"));
    EXPECT_EQ(fake_device->clipboard, "QW3RTY");
    EXPECT_EQ(fake_device->Toasts().back().text, "Private code coppied");
    // One click on copy does both jobs: it fills the clipboard and asks the device to share the
    // text.
    ASSERT_EQ(fake_device->shares.size(), 1u);
    const std::string& text = fake_device->shares[0].text;
    // rfind with position 0 finds a match only at the very start, so the opening of the text is
    // fixed here and whatever follows it is left open.
    EXPECT_EQ(text.rfind("Hey, Let's go! Use my private table code 'QW3RTY' and come on the game to play a private table with CLASSIC mode on 100 wager amount.", 0), 0u) << text;
    ASSERT_NE(client::ShareTextDialog::Inst, nullptr);   // no share sheet on this device: the text in a dialog
    EXPECT_EQ(client::ShareTextDialog::Inst->Text(), text);
    Click("ShareTextDialog", "close");

    // Clearing the table (here: the next table record) closes it.
    Send("GT", PrivateTable(2, "QW3RTY"));
    EXPECT_EQ(PlayerInvitation::Inst, nullptr);
}

TEST_F(PrivateTableTest, AWatcherHasTheMarkerAndNoViewerRefresh) {
    JSONObject table = Table(0);
    // Seat 0 now belongs to somebody else and no seat carries the local player's id, which makes
    // the client a watcher.
    table["pi"][0]["_id"] = "someone";
    Send("GT", table);
    // At a table where the player is seated, the viewer list is requested within 1.1 seconds, so
    // 12 seconds without a request shows that a watcher sends none.
    Advance(12);
    EXPECT_TRUE(play->spectatorObj->Active());
    EXPECT_FALSE(play->inviteBtnObj->Active());
    EXPECT_FALSE(play->viewerObj->Active());
    EXPECT_TRUE(SentOf("WatchingModeUserList").empty());
    const JSONObject state = app->GetAutomation().State();
    EXPECT_EQ(state["spectating"]["isWatcher"], true);
}

TEST_F(PrivateTableTest, BackgroundListsOnlyCountAndTheViewerButtonOpensTheList) {
    SeatFour(0);
    Advance(1.1);
    ASSERT_EQ(SentOf("WatchingModeUserList").size(), 1u);   // the background refresh
    // backgroundCall marks the awaited answer as a refresh. The answer then updates the count
    // without opening the list, and clears the flag.
    EXPECT_TRUE(play->backgroundCall);
    Send("WatchingModeUserList", JSONObject::array({{{"userName", "Zed"}}, {{"userName", "Yan"}}}));
    EXPECT_FALSE(viewers->IsOpen());
    EXPECT_FALSE(play->backgroundCall);
    Advance(2.1);
    EXPECT_EQ(play->viewerCountTxt->text, "2");

    // The button asks for the list with the flag down, so the next answer opens the list even when
    // it is empty.
    Click("PlayUI", "viewer");
    EXPECT_FALSE(play->backgroundCall);
    Send("WatchingModeUserList", JSONObject::array());
    EXPECT_TRUE(viewers->IsOpen());
    EXPECT_TRUE(viewers->ErrorText->Active());   // nobody watches
    Advance(0.4);
    Send("WatchingModeUserList", JSONObject::array({{{"userName", "Zed"}}}));
    EXPECT_FALSE(viewers->ErrorText->Active());
    Advance(0.4);
    // The second answer arrives while the list is open and fills it in place: the empty notice
    // goes and one row appears.
    ASSERT_EQ(viewers->viewerParent->ChildCount(), 1u);
    EXPECT_EQ(viewers->viewerParent->Child(0).FindChild("text")->GetText()->text, "Zed");
    ASSERT_TRUE(Click("ViewerUI", "close"));
    Advance(0.3);
    EXPECT_FALSE(viewers->IsOpen());
    Advance(2);
    // The counter follows the latest list, which had one name.
    EXPECT_EQ(play->viewerCountTxt->text, "1");
}

TEST_F(PrivateTableTest, TheWatchPopupAsksByNameAndTheTableRecordClosesIt) {
    SpectateUI& popup = SpectateUI::Open(app->ScreensLayer());
    Advance(1);
    // No name has been typed yet, so the click must send nothing.
    Click("SpectateUI", "join");
    EXPECT_TRUE(SentOf("watchingModeJoin").empty());
    Type(*popup.spectateField, "Guest1002");
    Click("SpectateUI", "join");
    const auto sent = SentOf("watchingModeJoin");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["data"], client::OrderedJSON({{"userName", "Guest1002"}}));
    SendError("watchingModeJoin", "Guest1002 is not online.");
    EXPECT_NE(SpectateUI::Inst, nullptr);   // the alert shows over the open popup
    JSONObject table = Table(0);
    // The local player is in none of the seats, as in the record of a table being watched.
    table["pi"][0]["_id"] = "someone";
    Send("GT", table);
    EXPECT_EQ(SpectateUI::Inst, nullptr);
    EXPECT_FALSE(popup.isShowAds);   // closed by the table: never an ad

    SpectateUI& again = SpectateUI::Open(app->ScreensLayer());
    Advance(1);
    Click("SpectateUI", "close");
    // Closing by the button sets isShowAds, unlike the close caused by the table record above.
    EXPECT_TRUE(again.isShowAds);
    EXPECT_EQ(SpectateUI::Inst, nullptr);
}

}  // namespace
}  // namespace tabletest
