// The score card and the winner screen.

#include "TableFixture.h"

#include "client/core/UIRegistry.h"
#include "client/table/SoloScoreUI.h"
#include "client/table/WinUI.h"

namespace tabletest {
namespace {

// Feeds round results and game results to the table and reads back the texts of the score card and
// the winner screen. Points builds one seat's line for soloroundResult, and Winners does the same
// job for the userWinner message. Both screens count down on the manual clock and close
// themselves, so the tests step time to either side of a change. The total is passed as raw JSON
// so that malformed values can be tried as well.
JSONObject Points(int si, JSONObject total, int points = 0, int bags = 0) {
    return {{"si", si}, {"points", points}, {"bags", bags}, {"total", std::move(total)}};
}

TEST_F(TableTest, ScoreCardCountsDownAndClosesItself) {
    SeatFour(0);
    Send("soloroundResult", {{"userPoint", {Points(0, {12}), Points(1, {3}), Points(2, {12}), Points(3, {3})}},
                             {"winner", false},
                             {"SCORECARD_TIMER", 5}});
    client::SoloScoreUI& card = *play->soloScore;
    EXPECT_TRUE(card.IsShown());
    EXPECT_FALSE(card.ContinueButtonShown());
    std::vector<std::string> lines;
    // The text is read before each step, at 0, 1, 2, 3 and 4 seconds. It still says 5 after one
    // second, so the readings run 5, 5, 4, 3, 2, and the card is gone by 5.05.
    for (int i = 0; i < 5; ++i) {
        lines.push_back(card.ContinueText());
        Advance(1.0);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"New round starting in 5 seconds.", "New round starting in 5 seconds.",
                                               "New round starting in 4 seconds.", "New round starting in 3 seconds.",
                                               "New round starting in 2 seconds."}));
    Advance(0.05);
    EXPECT_FALSE(card.IsShown());
}

TEST_F(TableTest, ScoreCardBeforeTheGamesEndAndWithoutCountdown) {
    SeatFour(0);
    Send("soloroundResult", {{"userPoint", JSONObject::array()}, {"winner", true}, {"SCORECARD_TIMER", 3}});
    EXPECT_EQ(play->soloScore->ContinueText(), "Winner declare in 3 seconds.");
    // Without SCORECARD_TIMER there is no countdown: the continue button appears, and the card
    // stays until it is clicked.
    Send("soloroundResult", {{"userPoint", JSONObject::array()}});
    EXPECT_TRUE(play->soloScore->ContinueButtonShown());
    EXPECT_EQ(play->soloScore->ContinueText(), "");
    Advance(10.0);
    EXPECT_TRUE(play->soloScore->IsShown());
    EXPECT_TRUE(client::UIRegistry::Inst->Click("SoloScoreUI", "continue"));
    EXPECT_FALSE(play->soloScore->IsShown());
}

TEST_F(TableTest, ScoreLinesWriteRoundsTotalsAndStoreTheSeatsTotals) {
    // Three rounds give each line three round columns, followed by the total.
    Send("GT", Table(0, "normal", {{"totalRound", 3}}));
    // Seat 0 adds up to 12 - 3.5 + 20 = 28.5, and fractions are written with two decimals. Seat 1
    // has its number in a string, still counted, for 7 + 1 = 8. Rounds without a value show a
    // dash, and seats 2 and 3 have no usable list at all.
    Send("soloroundResult", {{"userPoint", {Points(0, {12, -3.5, 20}, 28, 2), Points(1, {"7", 1}), Points(2, {}), Points(3, "x")}}});
    const auto texts = [&](int line) {
        std::vector<std::string> out;
        for (const engine::Text* text : play->soloScore->soloPlayerlist[static_cast<std::size_t>(line)]->scoreTexts)
            out.push_back(text->text);
        return out;
    };
    EXPECT_EQ(texts(0), (std::vector<std::string>{"12", "-3.50", "20", "28.50"}));
    EXPECT_EQ(texts(1), (std::vector<std::string>{"7", "1", "-", "8"}));
    EXPECT_EQ(texts(2), (std::vector<std::string>{"-", "-", "-", "0"}));
    EXPECT_EQ(play->soloScore->soloPlayerlist[0]->playernameTxt->text, "Ava");
    // The seat's stored total is the points field, 28, and not the 28.50 summed from the rounds.
    EXPECT_EQ(play->FindSeat(0)->userInfo.TotalPoints, 28);
    EXPECT_EQ(play->FindSeat(0)->userInfo.TotalBags, 2);
}

class WinnerTest : public TableTest {
protected:
    // Takes pairs of seat and chips won. Each winner also gets a balance of 9000, which the client
    // stores as that player's chips.
    JSONObject Winners(std::vector<std::pair<int, long long>> seats) {
        JSONObject user = JSONObject::array();
        for (auto [si, chips] : seats) user.push_back({{"si", si}, {"userWinnerChips", chips}, {"chips", 9000}});
        return {{"user", user}, {"pv", 400}};
    }
};

TEST_F(WinnerTest, WinnerLoserAndSpectatorTexts) {
    struct Case {
        const char* label;
        bool spectator;
        std::vector<std::pair<int, long long>> winners;
        const char* result;
        // The local player sits in seat 0 and wins by being listed, even with 0 chips. Seat 7 does
        // not exist, so that case counts as a loss. A spectator sees both winners' names but one
        // share of 200, not the sum of 400.
        const char* amount;
    } const cases[] = {
        {"local winner", false, {{0, 1500}, {2, 1500}}, "YOU WIN", "+ 1,500"},
        {"local winner at a free table", false, {{0, 0}, {2, 0}}, "YOU WIN", "+ 0"},
        {"local loser", false, {{1, 200}, {3, 200}}, "YOU LOSE", "- 100"},
        {"no readable winner", false, {{7, 200}}, "YOU LOSE", "- 100"},
        {"spectator", true, {{1, 200}, {3, 200}}, "Ben Dan WON THE GAME", "+ 200"},
    };
    for (const Case& c : cases) {
        JSONObject table = Table(0);
        if (c.spectator) table["pi"][0]["_id"] = "someone";
        Send("GT", table);
        Send("userWinner", Winners(c.winners));
        ASSERT_NE(client::WinUI::Inst, nullptr) << c.label;
        EXPECT_EQ(client::WinUI::Inst->ResultText(), c.result) << c.label;
        EXPECT_EQ(client::WinUI::Inst->AmountText(), c.amount) << c.label;
        // The blast runs only for a local win. The std::string makes this a comparison of the text
        // and not of two pointers.
        EXPECT_EQ(play->blast.Alive(), std::string(c.result) == "YOU WIN") << c.label;
        client::WinUI::Inst->Hide();
        EXPECT_FALSE(play->blast.Alive()) << c.label;
        Advance(0.1);
    }
}

TEST_F(WinnerTest, CountsDownFromTwoBelowTheConfiguredWaitAndCloses) {
    SeatFour(0);
    Send("userWinner", Winners({{0, 200}}));
    EXPECT_EQ(client::WinUI::Inst->CountDownText(), "New game starting in 8 seconds.");
    EXPECT_EQ(play->FindSeat(0)->_player.chips, 9000);
    // The countdown starts at 8, so 7.05 seconds later it shows 1, and one more second closes the
    // screen.
    Advance(7.05);
    EXPECT_EQ(client::WinUI::Inst->CountDownText(), "New game starting in 1 seconds.");
    Advance(1.0);
    EXPECT_EQ(client::WinUI::Inst, nullptr);
}

TEST_F(WinnerTest, ExitLeavesTheTable) {
    SeatFour(0);
    Send("userWinner", Winners({{1, 200}}));
    connection.Clear();
    EXPECT_TRUE(client::UIRegistry::Inst->Click("WinUI", "exit"));
    // Exit sends exactly one message and closes the screen at once, with no answer from the
    // server.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"leaveTable"}));
    EXPECT_EQ(client::WinUI::Inst, nullptr);
}

TEST_F(WinnerTest, TheNextDealHidesTheWinnerScreen) {
    SeatFour(0);
    Send("userWinner", Winners({{1, 200}}));
    Send("SDC", Deal(0, kHand13));
    EXPECT_EQ(client::WinUI::Inst, nullptr);
    // The clock has not moved since the deal message, so the hand is filled and the winner screen
    // gone as soon as the message is handled.
    EXPECT_EQ(play->UserCards.size(), 13u);
}

}  // namespace
}  // namespace tabletest
