// The hard computer player deciding on worker threads: its move comes back to the table, the turn's
// time-out waits for it, a move that comes too late is dropped, and a full queue decides on the spot.
#include <future>

#include <gtest/gtest.h>

#include "GameHarness.h"
#include "server/game/WorkerPool.h"

namespace server::test {
namespace {

// Paid tables play the hard level; one round and a small budget keep the tests quick.
GameSettings HardSettings() {
    GameSettings s = VariantSettings();
    s.bot_card_samples = 8;
    s.bot_bid_samples = 8;
    s.bot_card_ms = 0;
    s.bot_bid_ms = 0;
    for (TableEntry& entry : s.tables) entry.rounds = 1;
    return s;
}

// Holds a pool's only worker until Release(), so that decisions wait in its queue.
class Gate {
public:
    explicit Gate(WorkerPool& pool) {
        auto started = std::make_shared<std::promise<void>>();
        auto running = started->get_future();
        EXPECT_TRUE(pool.TryPost([started, open = open_future_] {
            started->set_value();
            open.wait();
        }));
        running.wait();   // the worker holds the gate now; the queue is empty
    }
    ~Gate() { Release(); }
    void Release() {
        if (released_) return;
        released_ = true;
        open_.set_value();
    }

private:
    std::promise<void> open_;
    std::shared_future<void> open_future_ = open_.get_future().share();
    bool released_ = false;
};

ScriptedClient& Seated(Harness& h, const std::string& did, std::int64_t stake, unsigned seed) {
    ScriptedClient& c = h.AddClient(did, seed);
    c.Login();
    h.Drain();
    c.Join(stake, 1);
    h.Drain();
    EXPECT_FALSE(c.table_id.empty()) << did;
    return c;
}

// Moves of one kind ("selectedBid", "throwCard") a client saw for a seat, with their "auto" marks.
std::vector<int> AutoMarks(const ScriptedClient& c, const std::string& en, int seat) {
    std::vector<int> marks;
    for (const Message& m : c.inbox) {
        if (m["en"] != en || m["status"] != "success" || m["data"]["si"] != seat) continue;
        marks.push_back(m["data"].contains("auto") ? m["data"]["auto"].get<int>() : 0);
    }
    return marks;
}

void ExpectNoFaults(const ScriptedClient& c) {
    for (const std::string& fault : c.faults) ADD_FAILURE() << c.did << ": " << fault;
    for (const Message& error : c.errors) ADD_FAILURE() << c.did << " was refused: " << error.dump();
}

// Fires every waiting timer: the table stalls on a decision it waits for, so this ends.
void FireAll(Harness& h) {
    while (h.timers.FireNext()) h.Drain();
}

TEST(WorkerDecisions, TheTurnWaitsForTheWorkersMoveAndTheGamePlaysOn) {
    Harness h(HardSettings());
    WorkerPool& pool = h.Workers(1, 8);
    h.wait_for_workers = false;
    std::optional<Gate> gate(pool);
    ScriptedClient& human = Seated(h, "alone", 100, 7);
    // The first computer turn asks the worker, which is held.
    ASSERT_TRUE(h.RunUntil([&] { return pool.Queued() == 1; }));
    const Message* turn = human.Last("BTS");
    ASSERT_NE(turn, nullptr);
    const int seat = (*turn)["data"]["nt"].get<int>();
    ASSERT_NE(seat, human.seat);
    // Its turn runs out meanwhile: the time-out neither asks again nor bids in its place.
    FireAll(h);
    EXPECT_EQ(pool.Queued(), 1u);
    EXPECT_TRUE(AutoMarks(human, "selectedBid", seat).empty());

    gate.reset();
    h.wait_for_workers = true;
    h.Drain();
    // The worker's bid is the computer's own, not a time-out's.
    EXPECT_EQ(AutoMarks(human, "selectedBid", seat), std::vector<int>{0});
    ASSERT_TRUE(h.RunUntil([&] { return !human.winners.empty(); }));
    ExpectNoFaults(human);
    EXPECT_EQ(human.rounds_checked, 1);
    h.ExpectLedgerBalanced();
}

TEST(WorkerDecisions, AMoveThatComesAfterThePlayerActedIsDropped) {
    Harness h(HardSettings());
    WorkerPool& pool = h.Workers(1, 8);
    ScriptedClient& human = Seated(h, "slow", 100, 11);
    human.paused = true;
    h.wait_for_workers = true;
    ASSERT_TRUE(h.RunUntil([&] { return human.turn == ScriptedClient::Turn::bid; }));
    h.wait_for_workers = false;
    std::optional<Gate> gate(pool);
    // The human's bid time runs out: the server's move for the seat waits for the held worker...
    FireAll(h);
    ASSERT_EQ(pool.Queued(), 1u);
    ASSERT_TRUE(AutoMarks(human, "selectedBid", human.seat).empty());
    // ...and the human bids before it comes. The table takes the human's bid and moves on.
    human.Act();
    h.Drain();
    EXPECT_EQ(AutoMarks(human, "selectedBid", human.seat), std::vector<int>{0});

    gate.reset();
    h.wait_for_workers = true;
    h.Drain();
    EXPECT_EQ(AutoMarks(human, "selectedBid", human.seat), std::vector<int>{0}) << "the late move was taken";
    human.paused = false;
    ASSERT_TRUE(h.RunUntil([&] { return !human.winners.empty(); }));
    ExpectNoFaults(human);
    h.ExpectLedgerBalanced();
}

TEST(WorkerDecisions, AMoveForATableThatClosedIsDroppedAndTheServerGoesOn) {
    Harness h(HardSettings());
    WorkerPool& pool = h.Workers(1, 8);
    h.wait_for_workers = false;
    std::optional<Gate> gate(pool);
    ScriptedClient& human = Seated(h, "leaver", 100, 13);
    const std::string first_table = human.table_id;
    ASSERT_TRUE(h.RunUntil([&] { return pool.Queued() == 1; }));
    // The only human leaves: the table closes with a computer's decision still waiting.
    human.Send("leaveTable", Json::object());
    h.Drain();
    ASSERT_NE(human.Last("leaveTable"), nullptr);
    const std::size_t seen = human.inbox.size();

    gate.reset();
    h.wait_for_workers = true;
    h.Drain();
    EXPECT_EQ(human.inbox.size(), seen) << "the closed table still spoke: " << human.inbox.back().dump();
    // The same player sits down again and plays a whole game.
    human.table_id.clear();
    human.Join(100, 1);
    h.Drain();
    EXPECT_NE(human.table_id, first_table);
    ASSERT_TRUE(h.RunUntil([&] { return !human.winners.empty(); }));
    ExpectNoFaults(human);
    h.ExpectLedgerBalanced();
}

TEST(WorkerDecisions, AFullQueueDecidesAtTheTable) {
    Harness h(HardSettings());
    WorkerPool& pool = h.Workers(1, 1);
    h.wait_for_workers = false;
    std::optional<Gate> gate(pool);
    ScriptedClient& first = Seated(h, "first", 100, 17);
    ASSERT_TRUE(h.RunUntil([&] { return pool.Queued() == 1; }));
    // A second table's computers find the queue full and bid at once, while the first table waits.
    ScriptedClient& second = Seated(h, "second", 200, 19);
    const auto computer_bids = [&] {
        std::size_t bids = 0;
        for (int seat = 0; seat < 4; ++seat) {
            if (seat != second.seat) bids += AutoMarks(second, "selectedBid", seat).size();
        }
        return bids;
    };
    ASSERT_TRUE(h.RunUntil([&] { return computer_bids() >= 3; }));
    EXPECT_EQ(AutoMarks(second, "selectedBid", (second.seat + 1) % 4), std::vector<int>{0});
    EXPECT_EQ(pool.Queued(), 1u);
    EXPECT_EQ(first.Count("selectedBid"), 0) << "the first table did not wait for its worker";

    gate.reset();
    h.wait_for_workers = true;
    ASSERT_TRUE(h.RunUntil([&] { return !first.winners.empty() && !second.winners.empty(); }));
    ExpectNoFaults(first);
    ExpectNoFaults(second);
    h.ExpectLedgerBalanced();
}

}  // namespace
}  // namespace server::test
