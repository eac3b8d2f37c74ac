// Turns, cards on the table, the high card, collecting tricks, the turn ring and refused cards.

#include "TableFixture.h"

#include "client/core/AlertUI.h"
#include "client/core/GS.h"

namespace tabletest {
namespace {

class TrickTest : public TableTest {
protected:
    // The sent messages are cleared last, so Sent() in a test holds only what that test caused.
    void Start(const std::vector<std::string>& cards = kHand13) {
        SeatFour(0);
        play->DealingCard(Deal(0, cards)["s"], true, true);
        Advance(0.2);
        connection.Clear();
    }
    // Lists the playable cards in hand order, so tests can compare the result with a fixed list.
    std::vector<std::string> Usable() const {
        std::vector<std::string> names;
        for (const client::CardCell* view : play->UserCards)
            if (view->IsPlayable()) names.push_back(view->Name());
        return names;
    }
    std::vector<std::string> TableCards() const {
        std::vector<std::string> names;
        for (const client::CardCell* view : play->_4DeckCardlist) names.push_back(view->Name());
        return names;
    }
};

TEST_F(TrickTest, FollowingTheLeadLimitsTheHandToThatSuit) {
    Start();
    Send("UTS", {{"nt", 3}, {"turnTime", 15}});
    // The hand holds c-3, c-7 and c-11, and these alone stay playable. Rank plays no part: c-3 is
    // allowed although it cannot beat c-5.
    Send("throwCard", {{"si", 3}, {"card", "c-5"}, {"auto", 0}});
    Send("UTS", {{"nt", 0}, {"turnTime", 15}});
    EXPECT_EQ(Usable(), (std::vector<std::string>{"c-3", "c-7", "c-11"}));
    EXPECT_EQ(fake_device->vibrations, 1);   // the local turn vibrates once; the other seat's turn did not
}

TEST_F(TrickTest, HighCardFollowsTheTrick) {
    Start();
    const std::pair<int, const char*> plays[] = {{1, "l-10"}, {2, "l-12"}, {3, "k-2"}};
    const char* expected_high[] = {"l-10", "l-12", "k-2"};
    for (std::size_t i = 0; i < 3; ++i) {
        Send("throwCard", {{"si", plays[i].first}, {"card", plays[i].second}});
        // The state is read after each card because the high card has to move at once: l-12 beats
        // l-10, then k-2, the lowest spade, beats both.
        const JSONObject state = play->AutomationState();
        EXPECT_EQ(state["highCard"], expected_high[i]) << i;
    }
    Send("UTS", {{"nt", 0}, {"turnTime", 15}});
    // l-14 is the highest card of the led suit but does not beat a spade, so k-2 keeps the mark.
    // The loop also checks that l-10 and l-12 lost theirs when they were beaten.
    play->UserPickThrowCard("l-14");
    EXPECT_EQ(TableCards(), (std::vector<std::string>{"l-10", "l-12", "k-2", "l-14"}));
    for (const client::CardCell* view : play->_4DeckCardlist) {
        const bool high = view->Name() == "k-2";
        EXPECT_EQ(view->_card->isHigh, high) << view->Name();
        EXPECT_EQ(view->card_Img->tint, high ? client::GS::HexToColor("FFFFAAFF") : engine::Color::White()) << view->Name();
    }
    EXPECT_TRUE(play->isSpadesBroken);   // the first spade of the round, played by another seat
}

TEST_F(TrickTest, TheFirstSpadeShowsTheBadgeAndLaterSpadesOnlyLand) {
    Start();
    // The badge is not there at 0.2 s, is there and enlarged at 0.4 s, and by 2.1 s rests at
    // _brokenRef in its normal size.
    Send("throwCard", {{"si", 1}, {"card", "k-4"}});
    Advance(0.2);
    EXPECT_FALSE(play->_spadeBrokeObj);
    Advance(0.2);
    ASSERT_TRUE(play->_spadeBrokeObj);
    EXPECT_GT(play->_spadeBrokeObj->scale.x, 3.0f);   // five times its size, punched
    Advance(1.7);
    EXPECT_EQ(play->_spadeBrokeObj->position, play->_brokenRef);
    EXPECT_FLOAT_EQ(play->_spadeBrokeObj->scale.x, 1.0f);
    // Kept so that the check after the second spade can tell the same badge from a newly made one.
    const engine::NodeHandle badge = play->_spadeBrokeObj;
    Send("throwCard", {{"si", 2}, {"card", "k-9"}});
    Advance(0.5);
    EXPECT_EQ(play->_spadeBrokeObj, badge);
}

TEST_F(TrickTest, AWonTrickSlidesToTheWinnerAndIsGoneASecondLater) {
    Start();
    client::SPlayer& winner = *play->FindSeat(2);
    // Bid and tricks made are set by hand so that the label starts at "1/4" and the won trick has
    // to bring it to "2/4".
    winner.PlayerBidResult(4, false);
    winner.userInfo.Made = 1;
    winner.UpdateBidUI();
    EXPECT_EQ(winner.playerBidTxt->text, "1/4");
    for (auto [si, card] : std::vector<std::pair<int, const char*>>{{1, "f-2"}, {2, "f-12"}, {3, "f-5"}}) {
        Send("throwCard", {{"si", si}, {"card", card}});
    }
    Send("UTS", {{"nt", 0}, {"turnTime", 15}});
    play->UserPickThrowCard("f-4");
    Send("throwCard", {{"si", 0}, {"card", "f-4"}, {"auto", 0}});
    // Handles are taken before "handWon" because that message empties _4DeckCardlist while the
    // cards are still moving. A handle tests false once its node is gone, where a plain pointer
    // would dangle.
    std::vector<engine::NodeHandle> views;
    for (client::CardCell* view : play->_4DeckCardlist) views.push_back(view->Handle());
    Send("handWon", {{"si", 2}, {"handWon", 2}});
    EXPECT_TRUE(play->_4DeckCardlist.empty());   // the next trick may start at once
    EXPECT_EQ(winner.playerBidTxt->text, "2/4");
    // At 0.95 s the cards have reached the winner but still exist. The next step, to 1.05 s,
    // passes the moment they are removed.
    Advance(0.95);
    for (const engine::NodeHandle& view : views) {
        ASSERT_TRUE(view);
        EXPECT_NEAR(view->position.x, winner.position.x, 2.0f);
        EXPECT_NEAR(view->position.y, winner.position.y, 2.0f);
    }
    Advance(0.1);
    for (const engine::NodeHandle& view : views) EXPECT_FALSE(view);
}

TEST_F(TrickTest, ATrickWonBySeatNobodyHoldsIsCollectedToTheMiddle) {
    Start();
    Send("throwCard", {{"si", 1}, {"card", "f-2"}});
    // No seat has number 7, so there is no winner to slide to, and the message has no count
    // either. The card must still leave the table, or it would be part of the next trick.
    Send("handWon", {{"si", 7}});
    Advance(1.05);
    EXPECT_TRUE(play->_4DeckCardlist.empty());
}

TEST_F(TrickTest, TurnRingFillsOverTheConfiguredTimeAndSwingsNearTheEnd) {
    Start();
    Send("UTS", {{"nt", 1}, {"turnTime", 5}});
    client::SPlayer& seat = *play->FindSeat(1);
    Advance(15.0);
    EXPECT_NEAR(seat.RingFill(), 0.5f, 0.01f);   // the ring spans STT (30 s), not the turn's 5 s
    EXPECT_EQ(seat.RingColor(), (engine::Color{1.0f, 0.0f, 0.0f, 1.0f}));
    // That makes 22 s of 30, a fill of about 0.73, where the colour has left plain red. The next
    // step reaches 30.1 s, past the end, so ring and timer must both have stopped.
    Advance(7.0);
    EXPECT_GT(seat.RingFill(), 0.7f);
    EXPECT_NE(seat.RingColor(), (engine::Color{1.0f, 0.0f, 0.0f, 1.0f}));
    Advance(8.1);
    EXPECT_FALSE(seat.turnRing->Active());
    EXPECT_FALSE(seat.TimerRunning());

    Send("UTS", {{"nt", 2}, {"turnTime", 5}});
    Advance(1.0);
    EXPECT_TRUE(play->FindSeat(2)->turnRing->Active());
    // Seat 2's ring has run for just 1 s of its 30, so it is this call that has to hide it.
    play->OnTimerStart("", 1);
    for (const client::SPlayer* other : play->playersData) EXPECT_FALSE(other->turnRing->Active());
}

TEST_F(TrickTest, WithOneCardLeftTheTurnPlaysItWithoutATouch) {
    Start({"f-9"});
    // The turn message alone makes the client send the last card. It has also left the hand
    // already, before the server answers.
    Send("UTS", {{"nt", 0}, {"turnTime", 15}});
    ASSERT_EQ(Sent(), (std::vector<std::string>{"throwCard"}));
    EXPECT_EQ(LastSentData()["card"], "f-9");
    EXPECT_TRUE(play->UserCards.empty());
}

TEST_F(TrickTest, TouchesWaitForTheServersAnswerToAPlayedCard) {
    Start();
    Send("UTS", {{"nt", 0}, {"turnTime", 15}});
    // Playing a card switches gameEventSystem off until the server answers, so the click below
    // finds nothing to press and a second card cannot go out in the same turn.
    play->UserPickThrowCard("f-8");
    EXPECT_FALSE(play->gameEventSystem);
    EXPECT_FALSE(input().ClickNode(*play->UserCards.front()));
    Send("throwCard", {{"si", 0}, {"card", "f-8"}, {"auto", 0}});
    EXPECT_TRUE(play->gameEventSystem);
    EXPECT_EQ(TableCards(), (std::vector<std::string>{"f-8"}));   // the echo adds nothing
    EXPECT_FALSE(play->AwaitingThrowAnswer());
}

TEST_F(TrickTest, ARefusedCardGoesBackIntoTheHandAndTheTurnStaysPlayable) {
    Start();
    Send("throwCard", {{"si", 3}, {"card", "l-5"}});
    Send("UTS", {{"nt", 0}, {"turnTime", 15}});
    // The client acts before the answer: the card lies on the table and spades count as broken. A
    // refusal therefore has to undo both, as well as the block on touches.
    play->UserPickThrowCard("k-6");   // the player holds l cards: the server refuses a spade
    EXPECT_TRUE(play->isSpadesBroken);
    SendError("throwCard", "You must follow the suit that was led.");
    EXPECT_EQ(client::AlertUI::Inst->ShownText(), "You must follow the suit that was led.");
    EXPECT_TRUE(play->gameEventSystem);
    EXPECT_FALSE(play->isSpadesBroken);
    EXPECT_EQ(TableCards(), (std::vector<std::string>{"l-5"}));
    // The card has to return to its old place between k-3 and k-10, not to the end of the hand.
    // The position check below confirms that the cards are back in their slots.
    EXPECT_EQ(HandNames(), kHand13);
    EXPECT_TRUE(play->isMyTurn);
    // l-5 still leads the trick, so the returned hand is limited to the l cards again and the turn
    // goes on.
    EXPECT_EQ(Usable(), (std::vector<std::string>{"l-2", "l-9", "l-14"}));
    for (std::size_t i = 0; i < 13; ++i) EXPECT_EQ(play->UserCards[i]->position, play->userCardRef[i].position);
    EXPECT_EQ(play->LocalSeat()->userInfo.player_cards.size(), 13u);
}

TEST_F(TrickTest, AnUnknownCardFromTheServerChangesNothing) {
    Start();
    // The name matches no card in the deck. For the local seat this gives a toast and leaves the
    // hand at 13, and for seat 2 below nothing is laid on the table.
    Send("throwCard", {{"si", 0}, {"card", "z-99"}, {"auto", 1}});
    EXPECT_EQ(fake_device->Toasts().back().text, "Invalid card!");
    Send("throwCard", {{"si", 2}, {"card", "z-99"}});
    EXPECT_TRUE(play->_4DeckCardlist.empty());
    EXPECT_EQ(play->UserCards.size(), 13u);
}

}  // namespace
}  // namespace tabletest
