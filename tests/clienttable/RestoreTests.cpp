// A table record after a reconnection brings back the stage the table is in.

#include "TableFixture.h"

#include "client/table/BidSelectionUI.h"
#include "client/table/SoloScoreUI.h"

namespace tabletest {
namespace {

// Sends one table record describing a game already under way and checks that the client rebuilds
// the matching stage from it: a trick, the bidding, a deal, a countdown or a finished game. InPlay
// builds the record with the local player in seat 1, so seat numbers and screen positions differ
// and a mix-up shows. TableCards reads the trick in the order the client laid it out, which
// decides the suit to follow.
class RestoreTest : public TableTest {
protected:
    // The table record of a game in progress: the local player in seat 1 holding `mine`.
    JSONObject InPlay(const std::string& tst, const std::vector<std::string>& mine, JSONObject extra) {
        JSONObject d = Table(1, "normal", {{"tst", tst}, {"round", 2}, {"pv", 400}, {"cd", 3}});
        for (int si = 0; si < 4; ++si) {
            JSONObject cards = JSONObject::array();
            // The other seats get as many cards as the local player, but hidden ones, written as
            // U.
            for (const auto& c : mine) cards.push_back(si == 1 ? JSONObject(c) : JSONObject("U"));
            d["pi"][static_cast<std::size_t>(si)]["cards"] = cards;
        }
        // The extra fields are written last, so they replace a default of the same name.
        for (auto& [key, value] : extra.items()) d[key] = value;
        return d;
    }
    std::vector<std::string> TableCards() const {
        std::vector<std::string> names;
        for (const client::CardCell* view : play->_4DeckCardlist) names.push_back(view->Name());
        return names;
    }
};

TEST_F(RestoreTest, MidTrickReturnsToTheSameHandBidsCardsTurnAndScores) {
    const std::vector<std::string> mine = {"l-3", "l-9", "c-4", "k-5", "k-11"};
    // ath is indexed by seat, with U for a seat that has not played. Seat 0 played l-7 and seat 3
    // played l-12; starting from lead 3, the order is 3, 0 and then the local seat 1.
    JSONObject d = InPlay("RoundStarted", mine,
                          {{"tos", 1}, {"userTurnTimer", 9}, {"lead", 3}, {"spadeBreak", 1},
                           {"ath", {"l-7", "U", "U", "l-12"}},
                           {"userPoint", {{{"si", 0}, {"points", 40}, {"bags", 1}, {"total", {40}}},
                                          {{"si", 1}, {"points", 55}, {"bags", 0}, {"total", {55}}},
                                          {{"si", 2}, {"points", 40}, {"bags", 1}, {"total", {40}}},
                                          {{"si", 3}, {"points", 55}, {"bags", 0}, {"total", {55}}}}}});
    const int bids[] = {3, 4, -1, 2};
    const int won[] = {2, 3, 0, 2};
    for (int si = 0; si < 4; ++si) {
        d["pi"][static_cast<std::size_t>(si)]["isBid"] = 1;
        d["pi"][static_cast<std::size_t>(si)]["bid"] = bids[si];
        d["pi"][static_cast<std::size_t>(si)]["handWon"] = won[si];
    }
    // The flag is raised before the record arrives, and handling the record must lower it again.
    gs().isRejoin = true;
    Send("GT", d);
    Advance(0.2);

    EXPECT_FALSE(gs().isRejoin);
    EXPECT_EQ(gs()._myDetail.si, 1);
    // The seats are turned so that the local player's seat 1 takes position 0 on the screen.
    EXPECT_EQ(play->FindSeat(1)->posSeatIndex, 0);
    EXPECT_EQ(HandNames(), mine);
    for (const client::CardCell* view : play->UserCards) EXPECT_TRUE(view->isFaceUp);
    // Seat 3 led: its card comes first, so the lead is l and the player must follow it.
    EXPECT_EQ(TableCards(), (std::vector<std::string>{"l-12", "l-7"}));
    EXPECT_EQ(play->AutomationState()["highCard"], "l-12");
    EXPECT_TRUE(play->isMyTurn);
    std::vector<std::string> usable;
    for (const client::CardCell* view : play->UserCards)
        if (view->IsPlayable()) usable.push_back(view->Name());
    // The hand holds two cards of the led suit l, so c-4 and the spades stay unplayable although
    // spades are broken.
    EXPECT_EQ(usable, (std::vector<std::string>{"l-3", "l-9"}));
    // The text is tricks won over the bid: seat 0 has 2 of 3. A bid of -1 is written as 0, so seat
    // 2 shows 0/0.
    EXPECT_EQ(play->FindSeat(0)->playerBidTxt->text, "2/3");
    EXPECT_EQ(play->FindSeat(2)->playerBidTxt->text, "0/0");
    EXPECT_EQ(play->FindSeat(1)->userInfo.TotalPoints, 55);
    EXPECT_TRUE(play->isSpadesBroken);
    ASSERT_TRUE(play->_spadeBrokeObj);
    EXPECT_EQ(play->_spadeBrokeObj->position, play->_brokenRef);
    EXPECT_EQ(play->PotValue(), 400);
    EXPECT_EQ(gs().DEALER_SI, 3);
    EXPECT_TRUE(play->FindSeat(1)->turnRing->Active());

    // And the game carries on from there.
    connection.Clear();
    // Two taps 0.1 seconds apart count as a double tap and play the card.
    input().ClickNode(*play->FindHandCard("l-9"));
    Advance(0.1);
    input().ClickNode(*play->FindHandCard("l-9"));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"throwCard"}));
}

TEST_F(RestoreTest, WithoutTheLeadTheCardsFollowTheTurnOrder) {
    JSONObject d = InPlay("RoundStarted", {"l-3", "c-4"}, {{"tos", 1}, {"ath", {"c-9", "U", "l-2", "l-8"}}});
    Send("GT", d);
    // Seat 1 is on turn and has no card down, so the trick is read from the seat after it: seat 2
    // l-2, seat 3 l-8, seat 0 c-9.
    EXPECT_EQ(TableCards(), (std::vector<std::string>{"l-2", "l-8", "c-9"}));
}

TEST_F(RestoreTest, DuringBiddingTheHandAndThePanelComeBack) {
    const std::vector<std::string> mine = {"l-3", "l-9", "c-4", "k-5", "k-14"};
    JSONObject d = InPlay("MakeCallBid", mine, {{"tos", 1}, {"userTurnTimer", 12}});
    d["pi"][0]["isBid"] = 1;
    d["pi"][0]["bid"] = 4;
    d["pi"][3]["isBid"] = 1;
    d["pi"][3]["bid"] = 2;
    Send("GT", d);
    Advance(0.5);
    EXPECT_EQ(HandNames(), mine);
    EXPECT_EQ(play->FindSeat(3)->playerBidTxt->text, "0/2");
    ASSERT_NE(client::BidSelectionUI::Inst, nullptr);
    EXPECT_TRUE(client::BidSelectionUI::Inst->OptionsShown());
    // The partner (seat 3) bid 2: 12 and 13 are gone; holding the ace, 0 is too.
    client::BidSelectionUI::Inst->OnUIClick("see");
    // The index is the bid itself, from 0 to 13. The two partners cannot win more than 13 tricks,
    // so a partner's bid of 2 leaves 11 as the highest.
    const auto usable = client::BidSelectionUI::Inst->UsableBids();
    for (int n = 0; n < 14; ++n) EXPECT_EQ(usable[static_cast<std::size_t>(n)], n >= 1 && n <= 11) << n;
}

TEST_F(RestoreTest, OtherStages) {
    Send("GT", InPlay("winnerDeclare", {}, {{"ap", 3}}));
    // The record carries a pot of 400, but once the winner is declared the pot shows 0.
    EXPECT_EQ(play->PotValue(), 0);
    EXPECT_NE(play->WaitingText(), "Wait for next round to start..");
    // The same stage with ap at 4 instead of 3 brings up the waiting text.
    Send("GT", InPlay("winnerDeclare", {}, {{"ap", 4}}));
    EXPECT_EQ(play->WaitingText(), "Wait for next round to start..");

    Send("GT", InPlay("RoundTimerStarted", {}, {{"Timer", 3}}));
    EXPECT_EQ(play->WaitingText(), "Game Starting in 3 Second..");
    EXPECT_EQ(play->PotValue(), 400);

    // A reconnection during the deal lays the cards out at once, with no card backs flying to the
    // opponents.
    Send("GT", InPlay("StartDealingCard", {"f-2", "f-3"}, JSONObject::object()));
    EXPECT_EQ(HandNames(), (std::vector<std::string>{"f-2", "f-3"}));
    EXPECT_TRUE(play->allOpponentCards.empty());
}

}  // namespace
}  // namespace tabletest
