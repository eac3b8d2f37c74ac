// Seating, the countdown, the boot and pot, and the table record's deck and popups.

#include "TableFixture.h"

#include "client/core/AlertUI.h"
#include "client/lobby/DashboardUI.h"
#include "client/lobby/PlayerSearching.h"
#include "client/table/SoloScoreUI.h"

namespace tabletest {
namespace {

// The expected positions follow (si - own + 4) % 4. With the local player in seat 2, seat 2 lands
// on position 0, seat 3 on position 1 and seat 0 on position 2.
TEST_F(TableTest, SeatsAreShownAroundTheLocalPlayer) {
    SeatFour(2);
    ASSERT_EQ(play->playersData.size(), 4u);
    const int expected[] = {2, 3, 0, 1};   // seat numbers 0..3 at these screen positions
    for (int si = 0; si < 4; ++si) {
        // FindSeat takes the server's seat number, while posSeatIndex and _4userRef count screen
        // positions. The two agree only when the local player sits in seat 0.
        const client::SPlayer* seat = play->FindSeat(si);
        ASSERT_NE(seat, nullptr);
        EXPECT_EQ(seat->posSeatIndex, expected[si]) << si;
        EXPECT_EQ(seat->position, play->_4userRef[static_cast<std::size_t>(expected[si])]->position) << si;
        // The right-hand seat shows its labels on its left, towards the middle.
        EXPECT_EQ(seat->leftObj->Active(), expected[si] == 3) << si;
    }
    EXPECT_TRUE(play->IsShown());
    EXPECT_EQ(gs().currentState, client::UIState::Play);
    EXPECT_FALSE(play->spectatorObj->Active());
    EXPECT_TRUE(play->viewerObj->Active());
}

TEST_F(TableTest, ASpectatorSeesEverySeatAtItsOwnNumber) {
    JSONObject table = Table(0);
    // Seat 0 was the entry that carried the local player's id. Overwriting it leaves a record in
    // which the client finds no seat of its own, and that is what makes it a spectator.
    table["pi"][0]["_id"] = "someone";
    Send("GT", table);
    for (int si = 0; si < 4; ++si) EXPECT_EQ(play->FindSeat(si)->posSeatIndex, si);
    EXPECT_TRUE(play->spectatorObj->Active());
    EXPECT_FALSE(play->inviteBtnObj->Active());
    EXPECT_FALSE(play->viewerObj->Active());
}

TEST_F(TableTest, HeaderShowsRulesRoundAndBags) {
    // Table() merges these keys over its defaults, so round 3 replaces round 1, while
    // "joker_deuces" is added and decides the mode text.
    Send("GT", Table(0, "normal", {{"round", 3}, {"joker_deuces", true}}));
    EXPECT_EQ(play->Mode->text, "JOKER & DEUCES");
    EXPECT_EQ(play->tableRoundTxt->text, "Round: 3");
    EXPECT_EQ(play->bagPointTxt->text, "Bag Amount : 10");
    EXPECT_FALSE(play->chatBtnObj->Active());
    EXPECT_FALSE(play->privateTableTxtBox->Active());
}

TEST_F(TableTest, JoinForATakenSeatChangesNothing) {
    JSONObject table = Table(0);
    // Table() pushes the seats in order, so array index 3 is seat 3. Removing it leaves a gap that
    // a later "JT" can fill.
    table["pi"].erase(3);
    Send("GT", table);
    ASSERT_NE(client::PlayerSearching::Inst, nullptr);   // a public table with three players searches
    EXPECT_EQ(play->WaitingText(), "Searching for a player..");
    // Ben still holds seat 1, so this entry has to be dropped whole: neither the number of players
    // nor the name in the seat may change.
    Send("JT", SeatEntry(1, "intruder", "Eve"));
    EXPECT_EQ(play->playersData.size(), 3u);
    EXPECT_EQ(play->FindSeat(1)->_player.username, "Ben");
    // Seat 3 is free, so the same message is accepted here. Its empty-seat marker then has to
    // disappear, and _4userRef[3] is the right one because the local player in seat 0 makes seat
    // numbers and positions equal.
    Send("JT", SeatEntry(3, "robot-3", "Dan"));
    EXPECT_EQ(play->playersData.size(), 4u);
    EXPECT_FALSE(play->_4userRef[3]->Active());
}

TEST_F(TableTest, AFullTableOpensNoSearchPopup) {
    SeatFour(0);
    EXPECT_EQ(client::PlayerSearching::Inst, nullptr);
}

TEST_F(TableTest, SeatsShowTheirPlayersPictures) {
    SeatFour(0);
    const struct {
        int si;
        const char* pp;
        bool robot;
        const char* picture;
    } cases[] = {
        {1, "7", false, "avatar-7"},      // a built-in avatar by number
        {2, "robot3", true, "robot"},     // a computer player's built-in picture
        {3, "", false, nullptr},          // no picture: the one shown stays
    };
    // The fields are set directly and ImageUpdate is called by hand, so the choice of picture is
    // checked without a server message.
    for (const auto& c : cases) {
        client::SPlayer* seat = play->FindSeat(c.si);
        ASSERT_NE(seat, nullptr);
        // Read before the fields change, so that the case with an empty picture can be compared
        // with what the seat was showing.
        const std::string before = seat->profilePic->GetImage()->picture;
        seat->_player.profilePicUrl = c.pp;
        seat->_player.isRobo = c.robot;
        seat->ImageUpdate();
        EXPECT_EQ(seat->profilePic->GetImage()->picture, c.picture ? c.picture : before) << c.pp;
    }
}

TEST_F(TableTest, LeavingPlayersAreRemovedOrHandedToTheComputer) {
    SeatFour(0);
    // With isComputer 1 the seat stays occupied and takes the computer's name and picture. With 0,
    // as for seat 2 below, the player is removed, the empty-seat marker returns and the search
    // popup opens.
    Send("leaveTable", {{"uid", "robot-1"}, {"si", 1}, {"isComputer", 1}, {"chips", 0}});
    EXPECT_EQ(play->FindSeat(1)->_player.username, "Computer");
    EXPECT_EQ(play->FindSeat(1)->profilePic->GetImage()->picture, "computer");
    Send("leaveTable", {{"uid", "robot-2"}, {"si", 2}, {"isComputer", 0}});
    EXPECT_EQ(play->FindSeat(2), nullptr);
    EXPECT_TRUE(play->_4userRef[2]->Active());
    EXPECT_NE(client::PlayerSearching::Inst, nullptr);

    // The uid is the local player's own, so the whole table is cleared and not just one seat. The
    // chips go to the account details, and the message needs no "si".
    Send("leaveTable", {{"uid", kMe}, {"chips", 4321}});
    EXPECT_TRUE(play->playersData.empty());
    EXPECT_EQ(gs()._myDetail.chips, 4321);
    EXPECT_EQ(gs().lastOpenedScreen, "Dashboard");
    EXPECT_FALSE(play->IsShown());
}

TEST_F(TableTest, CountdownCountsDownThenCollectsTheBoot) {
    SeatFour(0);
    Send("RTS", {{"rts", 5}, {"qid", "t1-1"}});
    EXPECT_EQ(gs().qId, "t1-1");
    std::vector<std::string> shown;
    // The text is read before each one-second step, so the list runs from 5 down to 1. The fifth
    // step ends the count, and the line has changed to the boot message by the time the loop is
    // left.
    for (int i = 0; i < 5; ++i) {
        shown.push_back(play->WaitingText());
        Advance(1.0);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Game Starting in 5 Second..", "Game Starting in 4 Second..",
                                               "Game Starting in 3 Second..", "Game Starting in 2 Second..",
                                               "Game Starting in 1 Second.."}));
    EXPECT_EQ(play->WaitingText(), "Collecting boot amount ..");
    EXPECT_FALSE(play->BackButtonUsable());
    // The count reaches 2 after 3 s, so the button is due at 8 s. The loop used 5 s, which puts
    // this check at 7.9 s and the next at 8.1 s.
    Advance(2.9);   // the button returns 5 s after the countdown reached 2
    EXPECT_FALSE(play->BackButtonUsable());
    Advance(0.2);
    EXPECT_TRUE(play->BackButtonUsable());
}

TEST_F(TableTest, CountdownWithAnEmptySeatKeepsSearching) {
    JSONObject table = Table(0);
    table["pi"].erase(3);
    Send("GT", table);
    // With three seats filled the start message must not begin a countdown. The search text stays
    // and the player can still leave.
    Send("RTS", {{"rts", 5}});
    EXPECT_EQ(play->WaitingText(), "Searching for a player..");
    EXPECT_TRUE(play->BackButtonUsable());
}

TEST_F(TableTest, BootCollectionFillsThePot) {
    JSONObject table = Table(0);
    table["pi"][2]["chips"] = 0;
    Send("GT", table);
    // "s" lists the seats that pay. The string "2" counts as seat 2 and "x" is skipped, so four
    // boots of 100 make a pot of 400, seat 2 included although it has no chips. "cd" names the
    // dealer's seat.
    Send("CBV", {{"qid", "t1-1"}, {"cd", 3}, {"bv", 100}, {"s", {0, 1, "2", 3, "x"}}});
    EXPECT_EQ(play->FindSeat(0)->_player.chips, 4900);
    EXPECT_EQ(play->FindSeat(2)->_player.chips, 0);   // no chips: nothing to take, the chip still flies
    EXPECT_TRUE(play->FindSeat(3)->DealerShown());
    EXPECT_FALSE(play->FindSeat(0)->DealerShown());
    // At 1.6 s the centre chip is already visible, but the pot is read only at 2.2 s, when the
    // boots have been added.
    Advance(1.6);
    EXPECT_TRUE(play->centerChip->Active());
    Advance(0.6);
    EXPECT_EQ(play->PotValue(), 400);
    EXPECT_EQ(play->tableAmountTxt->text, "400");
    play->UpdatePotValue(0, false);
    EXPECT_FALSE(play->centerChip->Active());
}

// The server sends the local player's balance after the boot ("UC") before "CBV"; another server may send
// it after, or not at all. The local seat shows 4,900 at a 100-chip table in every order.
TEST_F(TableTest, LocalSeatPaysTheBootOnceWhicheverOrderTheBalanceComes) {
    auto& dashboard = app->Add<client::DashboardUI>(app->ScreensLayer(), gs());
    (void)dashboard;
    // Each order has to end with exactly one boot taken: 5000 - 100 = 4900. Taking it twice would
    // show 4,800, and missing it 5,000.
    const JSONObject boot = {{"qid", "t1-1"}, {"cd", 3}, {"bv", 100}, {"s", {0, 1, 2, 3}}};
    enum class Order { BalanceFirst, BootFirst, NoBalance };
    for (Order order : {Order::BalanceFirst, Order::BootFirst, Order::NoBalance}) {
        SCOPED_TRACE(static_cast<int>(order));
        // One client serves all three passes, and the pass before left 4900 here, so the balance
        // has to be put back before the seats are filled.
        gs()._myDetail.chips = 5000;
        SeatFour(0);
        Send("UC", {{"chips", 5000}});   // a balance from before the game: the boot is still to be taken
        Send("RTS", {{"rts", 5}, {"qid", "t1-1"}});
        Advance(5.0);
        // This balance already has the boot taken off, so the "CBV" that follows must not subtract
        // another 100. In the BootFirst order the late balance must replace the seat's amount, not
        // reduce it again.
        if (order == Order::BalanceFirst) Send("UC", {{"chips", 4900}});
        Send("CBV", boot);
        if (order == Order::BootFirst) Send("UC", {{"chips", 4900}});
        EXPECT_EQ(play->LocalSeat()->_player.chips, 4900);
        EXPECT_EQ(play->LocalSeat()->playerChipTxtRight->text, "4,900");
        EXPECT_EQ(play->FindSeat(1)->_player.chips, 4900);   // the others pay from their table record
        // Outlasts the collection, which fills the pot at about 2.2 s in
        // BootCollectionFillsThePot, so that it does not run on into the next pass.
        Advance(3.0);
        play->ClearPlayTable();
    }
}

TEST_F(TableTest, TableRecordRelabelsTheDeucesAndALaterOneRestoresThem) {
    // With these options the deck renames k-2 to k-15 and c-2 to k-16. Lookups then need the new
    // name, while originalName keeps the old one.
    Send("GT", Table(0, "normal", {{"joker_deuces", true}, {"spades_deuce", false}}));
    ASSERT_NE(play->Deck().getCardFromDeck("k-15"), nullptr);
    EXPECT_EQ(play->Deck().getCardFromDeck("k-15")->originalName, "k-2");
    EXPECT_EQ(play->Deck().getCardFromDeck("k-16")->originalName, "c-2");
    // The deck outlives a table record, so a record without the option has to undo the renaming.
    // Otherwise k-2 and c-2 could not be found at the next table.
    Send("GT", Table(0));
    EXPECT_NE(play->Deck().getCardFromDeck("k-2"), nullptr);
    EXPECT_NE(play->Deck().getCardFromDeck("c-2"), nullptr);
    EXPECT_EQ(play->Deck().getCardFromDeck("k-16"), nullptr);
}

TEST_F(TableTest, AnErrorTableRecordClearsTheTable) {
    SeatFour(0);
    // An error answer to "GT" both empties the seats that were filled before and shows the
    // server's own text to the player.
    SendError("GT", "That table has finished.");
    EXPECT_TRUE(play->playersData.empty());
    EXPECT_EQ(client::AlertUI::Inst->ShownText(), "That table has finished.");
}

TEST_F(TableTest, ScoreButtonNeedsFourSeats) {
    JSONObject table = Table(0);
    table["pi"].erase(3);
    Send("GT", table);
    play->OnUIClick("score");
    ASSERT_FALSE(fake_device->Toasts().empty());
    EXPECT_EQ(fake_device->Toasts().back().text, "Not enough data to show!");
    EXPECT_EQ(fake_device->Toasts().back().length_code, 2);
    // The join fills the last seat, after which the same button opens the score card instead of a
    // toast.
    Send("JT", SeatEntry(3, "robot-3", "Dan"));
    play->OnUIClick("score");
    EXPECT_TRUE(play->soloScore->IsShown());
    EXPECT_TRUE(play->soloScore->ContinueButtonShown());
}

TEST_F(TableTest, BackButtonAsksBeforeLeavingAndSendsLeaveTable) {
    SeatFour(0);
    // The button by itself only opens the question. "leaveTable" goes out once the alert's "leave"
    // choice is made.
    play->OnUIClick("back");
    EXPECT_TRUE(client::AlertUI::Inst->ConfirmationShown());
    client::AlertUI::Inst->OnAlertBtnClick("leave");
    EXPECT_EQ(Sent().back(), "leaveTable");
}

}  // namespace
}  // namespace tabletest
