#include <gtest/gtest.h>

#include "GameHarness.h"

namespace server::test {
namespace {

// The production set-up: real timers, a thread pool, and workers for the paid tables' hard computer
// players. Several tables play at once, each on its own strand, while the lobby seats players; every
// game still follows the rules and the chips balance.
TEST(ThreadedGame, SeveralTablesPlayAtOnceOnAThreadPool) {
    GameSettings s = GameSettings::Fast();
    s.tables = VariantSettings().tables;
    s.turn_seconds = 30;   // the scripted players answer at once; no turn should ever run out
    s.bid_seconds = 30;
    Harness h(s, ":memory:", {}, Harness::Clock::steady);
    h.Workers(2, 64);
    const struct { std::int64_t stake; int players; } groups[] = {{100, 4}, {100, 2}, {200, 1}, {300, 1}, {400, 3}, {500, 1}};
    std::vector<ScriptedClient*> players;
    unsigned seed = 500;
    for (const auto& g : groups) {
        for (int i = 0; i < g.players; ++i) {
            ScriptedClient& c = h.AddClient("t" + std::to_string(players.size()), seed++);
            players.push_back(&c);
        }
    }
    std::size_t next = 0;
    for (const auto& g : groups) {
        for (int i = 0; i < g.players; ++i, ++next) {
            players[next]->join_after_login = std::make_pair(g.stake, 5);
            players[next]->Login();
        }
    }
    ASSERT_TRUE(h.RunThreads(4, [&] {
        return std::all_of(players.begin(), players.end(), [](ScriptedClient* c) { return !c->winners.empty(); });
    }, std::chrono::seconds(20))) << [&] {
        std::string state;
        for (ScriptedClient* c : players) {
            state += c->did + ": " + std::to_string(c->inbox.size()) + " messages, last " +
                     (c->inbox.empty() ? std::string("-") : c->inbox.back().dump().substr(0, 120)) + "\n";
        }
        return state;
    }();
    std::set<std::string> tables;
    for (ScriptedClient* c : players) {
        for (const std::string& fault : c->faults) ADD_FAILURE() << c->did << ": " << fault;
        for (const Message& error : c->errors) ADD_FAILURE() << c->did << " was refused: " << error.dump();
        EXPECT_GE(c->rounds_checked, 5) << c->did;   // a table that finished first may have begun its next game
        tables.insert(c->table_id);
    }
    EXPECT_EQ(tables.size(), 6u);
    h.ExpectLedgerBalanced();
}

}  // namespace
}  // namespace server::test
