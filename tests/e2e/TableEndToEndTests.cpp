// Whole games: the local server with its fast timings and headless clients that play their seat by
// themselves (--autoplay), each in its own data folder.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "Processes.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Five listed tables, one per variant, five rounds each.
constexpr const char* kVariantTables = R"({"game": {"tables": [
  {"stake": 0, "rounds": 1, "name": "Quick", "variant": "normal", "listed": false},
  {"stake": 100, "rounds": 5, "name": "Classic", "variant": "normal", "listed": true},
  {"stake": 200, "rounds": 5, "name": "Solo", "variant": "solo", "listed": true},
  {"stake": 300, "rounds": 5, "name": "Mirror", "variant": "mirror", "listed": true},
  {"stake": 400, "rounds": 5, "name": "Whiz", "variant": "whiz", "listed": true},
  {"stake": 500, "rounds": 5, "name": "Suicide", "variant": "suicide", "listed": true}]}})";

std::size_t Count(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

std::set<std::string> Words(const std::string& text) {
    std::set<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.insert(w);
    return words;
}

std::string After(const std::string& line, const std::string& marker) {
    const auto at = line.find(marker);
    return at == std::string::npos ? std::string() : line.substr(at + marker.size());
}

TEST(TableEndToEnd, AutoplayClientsPlayAFiveRoundGameInEachVariant) {
    TempDir dir{"e2e-table"};
    Server server(dir.Path(), kVariantTables);
    ASSERT_TRUE(server.Started()) << ReadFile(dir.Path() / "server.err");

    const std::map<std::string, std::string> variants = {
        {"100", "normal"}, {"200", "solo"}, {"300", "mirror"}, {"400", "whiz"}, {"500", "suicide"}};
    std::vector<ChildProcess> clients;
    for (const auto& [stake, variant] : variants) {
        const auto base = dir.Path() / ("client-" + stake);
        clients.push_back(StartProcess(
            SPADES_CLIENT_PATH,
            ClientArgs(server, base, {"--games", "1", "--table", stake, "--speed", "10", "--log-level", "warn", "--level",
                                      stake == "300" ? "easy" : "hard"}),
            base.string() + ".out", base.string() + ".err"));
    }
    std::size_t i = 0;
    for (const auto& [stake, variant] : variants) {
        const auto base = dir.Path() / ("client-" + stake);
        const std::optional<int> status = clients[i++].Wait(180s);
        const std::vector<std::string> lines = Lines(base.string() + ".out");
        const std::string trace = ReadFile(base.string() + ".out") + ReadFile(base.string() + ".err");
        ASSERT_TRUE(status.has_value()) << variant << " did not finish\n" << trace;
        EXPECT_EQ(*status, 0) << variant << "\n" << trace;
        EXPECT_EQ(Count(lines, "table "), 1u) << variant;
        EXPECT_NE(ReadFile(base.string() + ".out").find(" " + variant + " stake " + stake + " rounds 5 seat "), std::string::npos)
            << variant;
        EXPECT_EQ(Count(lines, "deal round "), 5u) << variant;
        EXPECT_EQ(Count(lines, "trick won by "), 65u) << variant;
        EXPECT_EQ(Count(lines, "round "), 5u) << variant;
        EXPECT_EQ(Count(lines, "winner "), 1u) << variant;
        ASSERT_FALSE(lines.empty()) << variant;
        EXPECT_EQ(lines.back(), "done 1 game") << variant;
        // It played its own seat: some of its cards went out by its own touch, not the server's time-out.
        std::size_t own = 0;
        for (const std::string& l : lines)
            if (l.rfind("play ", 0) == 0 && l.find("* ") != std::string::npos && l.find("(auto)") == std::string::npos) ++own;
        EXPECT_GT(own, 30u) << variant;
        // Every deal holds 13 cards.
        for (const std::string& l : lines) {
            if (l.rfind("deal round ", 0) == 0) {
                EXPECT_EQ(Words(After(l, " hand ")).size(), 13u) << l;
            }
        }
    }
}

TEST(TableEndToEnd, AClientKilledMidRoundComesBackToItsHandAndFinishesTheGame) {
    TempDir dir{"e2e-table"};
    // Turns long enough that the absent seat's round does not run away while the client restarts.
    Server server(dir.Path(), R"({"game": {"turn_seconds": 4, "bid_seconds": 4, "reconnect_grace_seconds": 30}})");
    ASSERT_TRUE(server.Started()) << ReadFile(dir.Path() / "server.err");
    const auto data = dir.Path() / "client";

    // The first run plays into the second round of a five-round game and is killed there.
    ChildProcess first = StartProcess(SPADES_CLIENT_PATH,
                                      ClientArgs(server, data, {"--games", "1", "--table", "playnow", "--speed", "10", "--log-level", "warn"}),
                                      dir.Path() / "first.out", dir.Path() / "first.err");
    const std::optional<std::string> deal = WaitForLine(dir.Path() / "first.out", "deal round 2 hand ", 120s);
    ASSERT_TRUE(deal.has_value()) << ReadFile(dir.Path() / "first.out") << ReadFile(dir.Path() / "first.err");
    first.Signal(SIGKILL);
    ASSERT_TRUE(first.Wait(10s).has_value());
    const std::set<std::string> dealt = Words(After(*deal, " hand "));

    // The second run, with the same data folder, logs in again, rejoins and restores the round.
    ChildProcess second = StartProcess(SPADES_CLIENT_PATH, ClientArgs(server, data, {"--games", "1", "--speed", "10", "--log-level", "warn"}),
                                      dir.Path() / "second.out", dir.Path() / "second.err");
    const std::optional<std::string> restore = WaitForLine(dir.Path() / "second.out", "restore round ", 60s);
    ASSERT_TRUE(restore.has_value()) << ReadFile(dir.Path() / "second.out") << ReadFile(dir.Path() / "second.err");
    EXPECT_NE(restore->find("restore round 2 hand "), std::string::npos) << *restore;
    const std::set<std::string> held = Words(After(*restore, " hand "));
    EXPECT_FALSE(held.empty()) << *restore;
    for (const std::string& card : held) EXPECT_TRUE(dealt.count(card)) << card << " was not dealt to this seat";

    const std::optional<int> status = second.Wait(180s);
    ASSERT_TRUE(status.has_value()) << ReadFile(dir.Path() / "second.out");
    EXPECT_EQ(*status, 0) << ReadFile(dir.Path() / "second.out") << ReadFile(dir.Path() / "second.err");
    const std::vector<std::string> lines = Lines(dir.Path() / "second.out");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(Count(lines, "winner "), 1u);
    EXPECT_GE(Count(lines, "deal round "), 3u);   // rounds 3 to 5 were dealt after the return
    EXPECT_EQ(lines.back(), "done 1 game");
}

TEST(TableEndToEnd, AutoplayThatCannotFindItsTableExitsWithAnError) {
    TempDir dir{"e2e-table"};
    Server server(dir.Path(), "");
    ASSERT_TRUE(server.Started()) << ReadFile(dir.Path() / "server.err");
    ChildProcess client = StartProcess(SPADES_CLIENT_PATH,
                                      ClientArgs(server, dir.Path() / "client", {"--games", "1", "--table", "999999", "--speed", "10", "--log-level", "warn"}),
                                      dir.Path() / "client.out", dir.Path() / "client.err");
    const std::optional<int> status = client.Wait(60s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 1);
    const std::vector<std::string> lines = Lines(dir.Path() / "client.out");
    ASSERT_FALSE(lines.empty()) << ReadFile(dir.Path() / "client.err");
    EXPECT_EQ(lines.back(), "error no table with the stake 999999 in the wager list");
}

}  // namespace
}  // namespace e2e
