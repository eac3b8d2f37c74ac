// The autoplay's view of its seat, read from the table and the round's events, and its touches.

#include "TableFixture.h"

#include <algorithm>

#include "client/autoplay/AutoPlayer.h"
#include "client/core/UIRegistry.h"
#include "client/table/BidSelectionUI.h"

namespace tabletest {
namespace {

// Feeds table messages to a seated AutoPlayer and checks the view of the game it builds from them,
// then the bid it makes from such a view. Messages go in through Send, the clock is advanced so
// that the table can process them, and SeatView(*play) gives the hand, bids, tricks, history and
// current trick. The player is created after the table fixture and watches from seat 0. What it
// prints is collected in lines.
class AutoPlayerTest : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        client::AutoPlayOptions options;
        options.games = 0;
        options.print = [this](const std::string& line) { lines.push_back(line); };
        autoplay = std::make_unique<client::AutoPlayer>(*app, std::move(options));
    }
    // The player was built from *app and prints into lines, so it is destroyed first, while both
    // still exist.
    void TearDown() override {
        autoplay.reset();
        TableTest::TearDown();
    }
    // Marks the throw as auto only for seat 0, the seat the player holds.
    void Throw(int si, const char* card) { Send("throwCard", {{"si", si}, {"card", card}, {"auto", si == 0 ? 1 : 0}}); }

    std::unique_ptr<client::AutoPlayer> autoplay;
    std::vector<std::string> lines;
};

TEST_F(AutoPlayerTest, ItsViewHoldsItsHandTheBidsAndThePlaysWithTheirSeats) {
    SeatFour(0);
    Send("SDC", Deal(0, kHand13));
    Advance(9.0);
    // Bids arrive in the order of seats 1, 2, 3, 0, while view.bids is indexed by seat, so it
    // reads 5, 3, -1, 4.
    const std::pair<int, int> bids[] = {{1, 3}, {2, -1}, {3, 4}, {0, 5}};
    for (auto [si, bid] : bids) Send("selectedBid", {{"si", si}, {"bid", bid}});
    Throw(1, "l-5");
    Throw(2, "l-3");
    Throw(3, "c-2");   // seat 3 shows out of hearts
    Throw(0, "l-14");
    // Ends the first trick: its four plays become history, and the two throws that follow form the
    // open trick.
    Send("handWon", {{"si", 0}});
    Advance(3.0);
    Throw(0, "c-3");
    Throw(1, "c-9");

    const bots::SeatView view = autoplay->SeatView(*play);
    EXPECT_EQ(view.seat, 0);
    EXPECT_EQ(view.variant, rules::Variant::normal);
    // Seat 0 has thrown l-14 and c-3, which leaves 11 of its 13 cards.
    EXPECT_EQ(view.hand.size(), 11u);
    EXPECT_FALSE(rules::Holds(view.hand, rules::Card{rules::Suit::l, 14}));
    EXPECT_EQ(view.bids, (std::array<std::optional<int>, 4>{5, 3, -1, 4}));
    EXPECT_EQ(view.tricks, (std::array<int, 4>{1, 0, 0, 0}));
    ASSERT_EQ(view.history.size(), 4u);
    const int seats[] = {1, 2, 3, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(view.history[static_cast<std::size_t>(i)].seat, seats[i]) << i;
    ASSERT_EQ(view.trick.size(), 2u);
    EXPECT_EQ(view.trick[0].seat, 0);
    EXPECT_EQ(view.trick[1].seat, 1);
    EXPECT_EQ(rules::CardName(view.trick[1].card), "c-9");
    const bots::ViewFacts facts = bots::Derive(view);
    // Seat 3 answered the lead l-5 with c-2, so it must be void in suit l.
    EXPECT_NE(facts.voids[3] & bots::SuitMask(rules::Suit::l), 0u);
    // Seats 0 and 1 have played twice, 13 - 2 = 11. Seats 2 and 3 have played once, 13 - 1 = 12.
    EXPECT_EQ(facts.hand_sizes, (std::array<int, 4>{11, 11, 12, 12}));
}

// A restore in mid-trick: the log waits for the next trick, so the history never splits a trick.
TEST_F(AutoPlayerTest, AfterARestoreTheHistoryStartsWithTheNextTrick) {
    // Back in a trick that seats 0 and 1 began before the connection was lost.
    JSONObject d = Table(0, "normal", {{"tst", "RoundStarted"}, {"tos", 2}, {"lead", 0}, {"ath", {"l-2", "l-7", "U", "U"}}});
    // Only seat 0's cards are given by name, the others as "U". l-2 is left out because ath
    // already has it on the table.
    for (int si = 0; si < 4; ++si) {
        JSONObject cards = JSONObject::array();
        for (const std::string& c : kHand13) {
            if (c != "l-2") cards.push_back(si == 0 ? JSONObject(c) : JSONObject("U"));
        }
        d["pi"][static_cast<std::size_t>(si)]["cards"] = cards;
        d["pi"][static_cast<std::size_t>(si)]["isBid"] = 1;
        d["pi"][static_cast<std::size_t>(si)]["bid"] = 3;
    }
    Send("GT", d);
    Advance(0.5);
    // Seats 2 and 3 complete the restored trick. The player sees these two plays but not the two
    // before them.
    Throw(2, "l-8");
    Throw(3, "l-10");
    Send("handWon", {{"si", 3}});
    Advance(3.0);
    for (auto [si, card] : {std::pair{3, "c-4"}, {0, "c-7"}, {1, "c-5"}, {2, "c-6"}}) Throw(si, card);
    Send("handWon", {{"si", 0}});
    Advance(3.0);
    Throw(0, "l-9");
    const bots::SeatView view = autoplay->SeatView(*play);
    // Six plays were seen before the last lead, but only the four of the second trick count. The
    // half-seen trick is left out entirely.
    ASSERT_EQ(view.history.size(), 4u);
    EXPECT_EQ(view.history.front().seat, 3);
    EXPECT_EQ(rules::CardName(view.history.front().card), "c-4");
    ASSERT_EQ(view.trick.size(), 1u);
    EXPECT_EQ(rules::CardName(view.trick.front().card), "l-9");
}

TEST_F(AutoPlayerTest, BidsNilOnTheNilButtonForAHandThatCannotWin) {
    SeatFour(0);
    // Thirteen cards, none above a 7, so that nil is the natural bid.
    const std::vector<std::string> weak = {"l-2", "l-3", "l-4", "l-6", "c-2", "c-3", "c-5", "c-7", "f-2", "f-3", "f-5", "k-2", "k-3"};
    Send("SDC", Deal(0, weak));
    Advance(9.0);
    Send("selectedBid", {{"si", 2}, {"bid", 4}});
    Send("selectedBid", {{"si", 3}, {"bid", 3}});
    // Forgets earlier traffic, so that whatever is sent from here on is the answer to BTS.
    connection.Clear();
    Send("BTS", {{"nt", 0}, {"timer", 15}});
    // Waits at most 40 x 0.05 = 2 s and stops at the first message, so the test does not depend on
    // the exact delay of the touch.
    for (int i = 0; i < 40 && connection.sent.empty(); ++i) Advance(0.05);   // it looks once a frame
    ASSERT_EQ(Sent(), (std::vector<std::string>{"selectedBid"}));
    // Nil goes out as -1, not as 0.
    EXPECT_EQ(LastSentData()["bid"], -1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("error")), 0);
}

}  // namespace
}  // namespace tabletest
