// Whatever the server sends, the table keeps working.

#include "TableFixture.h"

#include <algorithm>

#include "client/core/Automation.h"

namespace tabletest {
namespace {

// Feeds the client wrong types, seats out of range and missing fields in the middle of a game,
// then proves the table still works by seating and dealing again. A second test reads the same
// table through the automation interface and plays a card with its text commands. Both use the
// shared fixture, so a message goes through the client's own receive path and a played card ends
// up in the fake connection's sent list.
TEST_F(TableTest, MalformedTableMessagesAreAbandonedAndPlayGoesOn) {
    SeatFour(0);
    Send("SDC", Deal(0, kHand13));
    Advance(9.0);
    const std::pair<const char*, JSONObject> messages[] = {
        {"GT", "not an object"},
        {"GT", {{"gameType", "poker"}, {"pi", JSONObject::array()}}},
        {"GT", {{"gameType", "normal"}, {"pi", "x"}, {"userPoint", 5}, {"tst", "RoundStarted"}, {"ath", 3}}},
        {"JT", {{"si", 9}, {"_id", "x"}}},
        {"JT", {{"si", -4}}},
        {"CBV", {{"s", "0,1"}}},
        {"SDC", {{"s", {1, "two", nullptr, {{"si", "0"}, {"cards", 7}}}}}},
        {"BTS", {{"nt", "zz"}}},
        {"selectedBid", {{"si", 12}, {"bid", "many"}}},
        {"mirrorBid", {{"mirrorBid", {1, 2}}}},
        {"UTS", {{"nt", 99}, {"turnTime", "soon"}}},
        {"throwCard", JSONObject::array()},
        {"throwCard", {{"si", 2}}},
        {"handWon", {{"si", {1, 2}}}},
        {"RTS", {{"rts", -5}}},
        {"soloroundResult", {{"userPoint", {1, "x", {{"total", {{{"a", 1}}}}}}}, {"SCORECARD_TIMER", "x"}}},
        {"userWinner", {{"user", {{{"si", 0}, {"userWinnerChips", "lots"}}, 5}}}},
        {"buyGift", {{"from", 0}, {"to", 1}, {"gift", 4000}}},
        {"leaveTable", {{"uid", 5}}},
    };
    for (const auto& [en, data] : messages) {
        // The envelope is well formed and marked as a success, so only the data inside it is bad.
        gs().OnReceiveData({{"en", en}, {"status", "success"}, {"data", data}});
        // A little time passes after each message so that timers or animations it may have started
        // also run.
        Advance(0.05);
    }
    gs().OnReceiveData({{"en", "throwCard"}, {"status", "success"}});   // no data at all
    Advance(2.0);

    // Still a working table: a fresh record seats four and a deal fills the hand.
    SeatFour(0);
    Send("SDC", Deal(0, kHand13));
    Advance(9.0);
    // All 13 cards must arrive, so nothing left over from the bad messages may block or add to the
    // new hand.
    EXPECT_EQ(play->UserCards.size(), 13u);
    EXPECT_EQ(play->playersData.size(), 4u);
}

TEST_F(TableTest, AutomationSeesTheTableAndTouchesCards) {
    SeatFour(0);
    play->DealingCard(Deal(0, kHand13)["s"], true, true);
    Advance(0.2);
    // Seat 0 gets the turn, which the state reports and which the double tap below needs to play
    // its card.
    Send("UTS", {{"nt", 0}, {"turnTime", 15}});
    const JSONObject state = client::Automation::Inst->State()["table"];
    EXPECT_EQ(state["variant"], "normal");
    EXPECT_EQ(state["seats"].size(), 4u);
    EXPECT_EQ(state["seats"][0]["name"], "Ava");
    EXPECT_TRUE(state["seats"][0]["turn"].get<bool>());
    EXPECT_EQ(state["hand"].size(), 13u);
    EXPECT_EQ(state["hand"][0]["name"], "l-2");
    EXPECT_FALSE(state["hand"][12]["usable"].get<bool>());   // k-14 may not lead before spades break

    std::vector<std::string> answers;
    client::Automation::Inst->SetSink([&](const std::string& line) { answers.push_back(line); });
    client::Automation::Inst->HandleLine(R"({"cmd":"card","name":"c-7","action":"doubletap"})");
    client::Automation::Inst->HandleLine(R"({"cmd":"card","name":"z-1","action":"tap"})");
    // The sink holds a reference to the local answers vector, so it is removed before that vector
    // goes out of scope.
    client::Automation::Inst->SetSink({});
    const auto has = [&](const std::string& text) {
        return std::any_of(answers.begin(), answers.end(), [&](const std::string& a) { return a.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(has(R"("action":"doubletap")"));
    // The quotes around z-1 appear escaped because the error text sits inside a JSON string.
    EXPECT_TRUE(has(R"(no card \"z-1\" in the hand)"));
    // The automated double tap ends in the same throwCard message as a player's own touch.
    EXPECT_EQ(Sent().back(), "throwCard");
    EXPECT_EQ(LastSentData()["card"], "c-7");
}

}  // namespace
}  // namespace tabletest
