// The bidding turn and the bid panel.

#include "TableFixture.h"

#include "client/core/UIRegistry.h"
#include "client/table/BidSelectionUI.h"

namespace tabletest {
namespace {

// Plays one bidding turn with the local player in seat 0. A BTS message gives the turn to the seat
// in nt, and a selectedBid goes out when the player bids and comes in when the server announces a
// bid.
class BidTest : public TableTest {
protected:
    // Time passes after the deal so that the turn starts on a dealt hand, and again after BTS for
    // the panel to appear. The connection is cleared between the two, so Sent() lists only what
    // the turn itself causes.
    void DealAndBidTurn(const std::string& gameType, const std::vector<std::string>& cards = kHand13) {
        SeatFour(0, gameType);
        Send("SDC", Deal(0, cards));
        Advance(9.0);
        connection.Clear();
        Send("BTS", {{"nt", 0}, {"timer", 15}});
        Advance(0.4);
    }
    // True means that the press reached a button, not that it had an effect, so tests also look at
    // what was sent.
    bool Click(const std::string& button) { return client::UIRegistry::Inst->Click("BidSelectionUI", button); }
};

TEST_F(BidTest, NormalTableOffersSeeOrNilFirst) {
    DealAndBidTurn("normal");
    ASSERT_NE(client::BidSelectionUI::Inst, nullptr);
    EXPECT_TRUE(client::BidSelectionUI::Inst->OptionsShown());
    EXPECT_FALSE(client::BidSelectionUI::Inst->SelectionShown());
    EXPECT_TRUE(Click("5"));               // the bid row is not out yet: the press does nothing
    EXPECT_TRUE(connection.sent.empty());
    EXPECT_TRUE(Click("see"));
    Advance(0.4);
    EXPECT_TRUE(client::BidSelectionUI::Inst->SelectionShown());
    EXPECT_TRUE(Click("0"));               // holding the ace of spades: 0 is not a bid for this hand
    EXPECT_TRUE(connection.sent.empty());
    Click("5");
    Click("6");                            // one bid per turn
    ASSERT_EQ(Sent(), (std::vector<std::string>{"selectedBid"}));
    EXPECT_EQ(LastSentData()["bid"], 5);
    Advance(0.4);
    EXPECT_EQ(client::BidSelectionUI::Inst, nullptr);
}

// Nil is available at the first step, without pressing "see", and travels as -1, which keeps it
// apart from a bid of 0.
TEST_F(BidTest, NilSendsMinusOne) {
    DealAndBidTurn("normal");
    Click("nil");
    ASSERT_EQ(Sent(), (std::vector<std::string>{"selectedBid"}));
    EXPECT_EQ(LastSentData()["bid"], -1);
    Advance(0.4);
    EXPECT_EQ(client::BidSelectionUI::Inst, nullptr);
}

TEST_F(BidTest, WhizOffersOnlyTheSpadeCount) {
    DealAndBidTurn("whiz");
    ASSERT_NE(client::BidSelectionUI::Inst, nullptr);
    EXPECT_TRUE(client::BidSelectionUI::Inst->SelectionShown());   // no "see"/"nil" step
    const auto usable = client::BidSelectionUI::Inst->UsableBids();
    // The index is the bid itself, 0 to 13, and only entry 4 may be true for this hand.
    for (int n = 0; n < 14; ++n) EXPECT_EQ(usable[static_cast<std::size_t>(n)], n == 4) << n;   // ace and 4 spades
}

TEST_F(BidTest, OtherSeatsBidWithASpeechLabelOnly) {
    DealAndBidTurn("normal");
    Send("BTS", {{"nt", 1}, {"timer", 15}});
    EXPECT_EQ(fake_device->Toasts().back().text, "Ben selecting bid!");
    Send("selectedBid", {{"si", 1}, {"bid", 4}});
    client::SPlayer& seat = *play->FindSeat(1);
    // The label is at full size 0.3 s after the bid and has shrunk to nothing by 0.3 + 1.3 = 1.6
    // s.
    Advance(0.3);
    EXPECT_EQ(seat.playerBidSelectTxt->text, "I Bid 4");
    EXPECT_FLOAT_EQ(seat.bidSelectObj->scale.x, 1.0f);
    EXPECT_EQ(seat.playerBidTxt->text, "0/4");
    Advance(1.3);
    EXPECT_FLOAT_EQ(seat.bidSelectObj->scale.x, 0.0f);
    Send("selectedBid", {{"si", 2}, {"bid", -1}});
    EXPECT_EQ(play->FindSeat(2)->playerBidSelectTxt->text, "I Bid Nil");
    // A nil bid of -1 is written as 0, so this text looks like a bid of 0 and isBidnil carries the
    // difference.
    EXPECT_EQ(play->FindSeat(2)->playerBidTxt->text, "0/0");
    EXPECT_TRUE(play->FindSeat(2)->userInfo.isBidnil);
}

TEST_F(BidTest, TheConfirmedLocalBidClosesThePanelAndTheCardsStayUsable) {
    DealAndBidTurn("solo");
    for (const client::CardCell* view : play->UserCards) EXPECT_TRUE(view->IsPlayable());   // the flip re-marks them
    // No button was pressed: the server's message alone has to close the panel.
    Send("selectedBid", {{"si", 0}, {"bid", 3}});
    Advance(0.4);
    EXPECT_EQ(client::BidSelectionUI::Inst, nullptr);
    EXPECT_EQ(play->LocalSeat()->playerBidTxt->text, "0/3");
}

TEST_F(BidTest, MirrorTablesOpenNoPanelAndShowTheServersBids) {
    DealAndBidTurn("mirror");
    // On a mirror table Inst exists although no panel is open, so a null check is not enough and
    // IsPanelOpen has to be asked.
    ASSERT_NE(client::BidSelectionUI::Inst, nullptr);
    EXPECT_FALSE(client::BidSelectionUI::Inst->IsPanelOpen());
    EXPECT_FALSE(play->UserCards.front()->isFaceUp);
    // Seat 9 does not exist. Its entry must be passed over while the other two take effect, and
    // the hand, face down until now, turns over.
    Send("mirrorBid", {{"mirrorBid", {{{"si", 0}, {"bid", 4}}, {{"si", 1}, {"bid", -1}}, {{"si", 9}, {"bid", 2}}}}});
    EXPECT_EQ(play->FindSeat(0)->playerBidTxt->text, "0/4");
    EXPECT_EQ(play->FindSeat(1)->playerBidSelectTxt->text, "I Bid Nil");
    Advance(0.2);
    EXPECT_TRUE(play->UserCards.front()->isFaceUp);
}

}  // namespace
}  // namespace tabletest
