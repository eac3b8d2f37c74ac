// The deal, the fan, and the touches on the local hand.

#include "TableFixture.h"

#include "client/table/TableLayout.h"

namespace tabletest {
namespace {

// Checks the local hand by driving the table through server messages or a direct DealingCard call,
// then moving the manual clock and injecting taps and swipes. Results are read from the card views
// in UserCards, from the fan slots in userCardRef, and from what went out on the fake connection.
// Playing a card needs seats first, then a deal, then a turn, so DealAndTurn runs these in that
// order and waits 0.2 seconds before the turn. View returns a live card view, whose state can be
// read again after the clock moves.
class HandTest : public TableTest {
protected:
    // Four seats, the local player in seat 0, a quick deal of `cards` with the hand face up, and the
    // local player's playing turn.
    void DealAndTurn(const std::vector<std::string>& cards) {
        SeatFour(0);
        JSONObject s = Deal(0, cards)["s"];
        play->DealingCard(s, true, true);
        Advance(0.2);
        Send("UTS", {{"nt", 0}, {"turnTime", 15}});
    }
    client::CardCell& View(const std::string& name) {
        client::CardCell* view = play->FindHandCard(name);
        EXPECT_NE(view, nullptr) << name;
        return *view;
    }
};

TEST_F(HandTest, AnimatedDealFillsTheFanAndEndsAfterEightPointEightSeconds) {
    SeatFour(0);
    Send("SDC", Deal(0, kHand13));
    EXPECT_EQ(play->WaitingText(), "Dealing the cards.");
    // Three opponents with 13 card backs each make 39 flying cards.
    EXPECT_EQ(play->allOpponentCards.size(), 39u);
    // The two steps bracket the end of the deal: at 8.7 seconds it still runs, at 8.85 it is over.
    Advance(8.7);
    EXPECT_EQ(play->WaitingText(), "Dealing the cards.");
    EXPECT_TRUE(play->allOpponentCards.empty());   // every card back reached its seat and went
    Advance(0.15);
    EXPECT_EQ(play->WaitingText(), "Bid Selecting.");
    ASSERT_EQ(play->UserCards.size(), 13u);
    for (std::size_t i = 0; i < 13; ++i) {
        const client::CardCell& view = *play->UserCards[i];
        // card_Index counts from 1, while the loop and the fan slots count from 0.
        EXPECT_EQ(view._card->card_Index, static_cast<int>(i) + 1);
        EXPECT_EQ(view.position, play->userCardRef[i].position) << i;
        EXPECT_FLOAT_EQ(view.rotation.z, play->userCardRef[i].rotation) << i;
        EXPECT_FLOAT_EQ(view.scale.x, 1.0f) << i;
        EXPECT_EQ(view.Name(), kHand13[i]);
    }
}

// A fast table may start the play before the deal's animation ends: the bidding's prompt, due at the
// animation's end, must not come up over the trick.
TEST_F(HandTest, APlayTurnBeforeTheDealAnimationEndsKeepsTheBiddingPromptAway) {
    SeatFour(0);
    Send("SDC", Deal(0, kHand13));
    Advance(2.0);
    Send("UTS", {{"nt", 1}, {"turnTime", 15}});
    EXPECT_EQ(play->WaitingText(), "");
    // The clock now stands at 10 seconds, past the 8.8 at which the deal would have brought up the
    // bidding prompt.
    Advance(8.0);
    EXPECT_EQ(play->WaitingText(), "");
    EXPECT_FLOAT_EQ(play->deckCardRef[4]->scale.x, 0.0f);   // the deck went as it does after a deal
}

TEST_F(HandTest, QuickDealLaysTheHandOutAtOnceWithoutFlyingCards) {
    SeatFour(0);
    play->DealingCard(Deal(0, kHand13)["s"], true, true);
    EXPECT_TRUE(play->allOpponentCards.empty());
    ASSERT_EQ(play->UserCards.size(), 13u);
    Advance(0.2);
    for (std::size_t i = 0; i < 13; ++i) {
        EXPECT_TRUE(play->UserCards[i]->isFaceUp);
        EXPECT_EQ(play->UserCards[i]->position, play->userCardRef[i].position);
    }
}

TEST_F(HandTest, FanStaysCentredAsCardsLeave) {
    DealAndTurn(kHand13);
    play->UserPickThrowCard("l-2");
    ASSERT_EQ(play->UserCards.size(), 12u);
    // Twelve cards start at slot 0, since half of the one free slot rounds down to 0.
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(play->UserCards[i]->position, play->userCardRef[i].position);
    for (const char* name : {"l-9", "l-14", "c-3", "c-7", "c-11", "f-4", "f-8", "f-13", "k-3"}) {
        Send("throwCard", {{"si", 0}, {"card", name}, {"auto", 1}});
    }
    // One card thrown by hand and nine by the server leave three of 13. They start at slot (13 -
    // 3) / 2 = 5 and fill 5, 6 and 7 around the middle slot 6.
    ASSERT_EQ(play->UserCards.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(play->UserCards[i]->position, play->userCardRef[5 + i].position);
        EXPECT_EQ(play->UserCards[i]->_card->card_Index, static_cast<int>(6 + i));
    }
}

TEST_F(HandTest, TapRaisesOneCardAndLowersTheOthers) {
    DealAndTurn(kHand13);
    client::CardCell& first = View("c-3");
    client::CardCell& second = View("c-7");
    const float rest = first.cardinitY;
    input().ClickNode(first);
    Advance(0.2);
    EXPECT_TRUE(first.isCardUp);
    EXPECT_FLOAT_EQ(first.position.y, rest + client::layout::kCardUpFactor);
    input().ClickNode(second);
    Advance(0.2);
    EXPECT_FALSE(first.isCardUp);
    EXPECT_FLOAT_EQ(first.position.y, rest);
    EXPECT_TRUE(second.isCardUp);
    // With the 0.2 seconds before it, this puts the taps on the second card 0.7 seconds apart. A
    // gap under 0.4 would play the card instead of lowering it.
    Advance(0.5);
    input().ClickNode(second);
    Advance(0.2);
    EXPECT_FALSE(second.isCardUp);
}

TEST_F(HandTest, TwoTapsWithinFourTenthsOfASecondPlayTheCard) {
    // The gaps lie on either side of the 0.4 second limit: 0.3 plays the card, 0.5 only lowers it
    // again.
    const std::pair<double, bool> cases[] = {{0.3, true}, {0.5, false}};
    for (auto [gap, plays] : cases) {
        DealAndTurn(kHand13);
        connection.Clear();
        client::CardCell& view = View("c-7");
        input().ClickNode(view);
        Advance(gap);
        input().ClickNode(view);
        EXPECT_EQ(Sent() == std::vector<std::string>{"throwCard"}, plays) << gap;
        EXPECT_EQ(play->FindHandCard("c-7") == nullptr, plays) << gap;
        // The local player leaves so that the next case can seat the table and deal afresh.
        Send("leaveTable", {{"uid", kMe}, {"chips", 1}});
    }
}

TEST_F(HandTest, ASwipePlaysAPlayableCardOnly) {
    DealAndTurn(kHand13);
    connection.Clear();
    // Leading with spades not broken: a spade may not be played, anything else may.
    input().EndDrag(View("k-6"));
    EXPECT_TRUE(connection.sent.empty());
    input().EndDrag(View("f-8"));
    ASSERT_EQ(Sent(), (std::vector<std::string>{"throwCard"}));
    EXPECT_EQ(LastSentData()["card"], "f-8");
    EXPECT_FALSE(play->gameEventSystem);
}

TEST_F(HandTest, DuringTheDealTouchesRaiseNothing) {
    SeatFour(0);
    Send("SDC", Deal(0, kHand13));
    // Two seconds into an animation of 8.8, cards are already in the hand but the deal is still
    // running.
    Advance(2.0);
    ASSERT_FALSE(play->UserCards.empty());
    input().Enter(*play->UserCards.front());
    input().ClickNode(*play->UserCards.front());
    Advance(0.2);
    EXPECT_FALSE(play->UserCards.front()->isCardUp);
}

TEST_F(HandTest, TheHintToastShowsAtMostFiveTimesEver) {
    DealAndTurn(kHand13);
    int hints = 0;
    for (int tap = 0; tap < 200; ++tap) {
        input().ClickNode(View("c-7"));
        // Half a second between taps keeps them from counting as a double tap, so c-7 stays in the
        // hand for all 200.
        Advance(0.5);
    }
    for (const auto& toast : fake_device->Toasts()) hints += toast.text == "Double tap or Swipe to throw card." ? 1 : 0;
    EXPECT_EQ(hints, 5);
    // The number of hints shown is kept in the preferences under showCount, which is what holds
    // the limit of five.
    EXPECT_EQ(gs().GetPrefs().GetInt("showCount", 0), 5);
}

TEST_F(HandTest, QuickRoundLabel) {
    Send("GT", Table(0, "normal", {{"totalRound", 1}}));
    Send("SDC", Deal(0, kHand13));
    EXPECT_EQ(play->tableRoundTxt->text, "Quick Round");
    Send("GT", Table(0));
    Send("SDC", Deal(0, kHand13, 2));
    // With more than one round, the label takes its number from the deal message, here 2.
    EXPECT_EQ(play->tableRoundTxt->text, "Round: 2");
}

}  // namespace
}  // namespace tabletest
