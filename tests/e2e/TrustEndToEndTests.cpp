// Faults around whole games: a network stall longer than the ping timeout (through a loopback fault
// proxy), another process holding the database during play, and an autoplay client with too few chips.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>

#include "Processes.h"
#include "tests/support/FaultProxy.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Collects the blank-separated words that follow " hand " into a set, so two hand lines can be
// compared whatever order their cards are printed in. A line without the marker gives an empty
// set.
std::set<std::string> HandAfter(const std::string& line) {
    std::set<std::string> words;
    const auto at = line.find(" hand ");
    if (at == std::string::npos) return words;
    // The marker is six characters long with its two blanks, so reading starts at the first card.
    std::istringstream in(line.substr(at + 6));
    for (std::string w; in >> w;) words.insert(w);
    return words;
}

// Counts the lines that begin with the prefix. Giving rfind a start position of 0 makes it look at
// the beginning of the line only, so the same text further along does not count.
std::size_t CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// One GET /ping on a fresh connection; the answer's body, or nothing after `timeout`.
std::optional<std::string> Ping(int port, std::chrono::milliseconds timeout) {
    // Close-on-exec keeps the descriptor from leaking into child processes.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    // Splits the limit into whole seconds and microseconds: 3000 ms gives 3 and 0, 1500 ms gives 1
    // and 500000. The limit holds for each blocking call, not for the whole exchange.
    timeval tv{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // Connection: close asks the server to hang up after its answer, and that hang-up is what
        // ends the receive loop below without waiting for the timeout.
        const std::string request = "GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would end the whole test process.
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            char buffer[1024];
            // An answer may arrive in several pieces. The loop stops at 0, when the peer has
            // closed, and at -1, on a timeout or an error; what came before is kept and judged
            // below.
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    // A failed connect or send leaves the answer empty, so it falls through to the nullopt return
    // along with other statuses and cut-off headers.
    const auto body = answer.find("\r\n\r\n");
    if (answer.rfind("HTTP/1.1 200", 0) != 0 || body == std::string::npos) return std::nullopt;
    return answer.substr(body + 4);
}

// The player has 50 chips and the single table asks for 100; one bonus of 10 would still give only
// 60. The client must see that it cannot play and exit by itself with status 2 and a reason,
// instead of asking again without end.
TEST(TrustEndToEnd, AutoplayWithTooFewChipsForAnyTableEndsWithItsOwnStatus) {
    TempDir dir{"e2e-trust"};
    // A daily bonus too small to bring the balance up to the stake.
    Server server(dir.Path(), R"({"config": {"DAILY_BONUS": [10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10]}, "game": {"starting_chips": 50, "tables": [
      {"stake": 100, "rounds": 1, "name": "Classic", "variant": "normal", "listed": true}]}})");
    ASSERT_TRUE(server.Started()) << ReadFile(dir.Path() / "server.err");
    ChildProcess client = StartProcess(SPADES_CLIENT_PATH,
                                       ClientArgs(server, dir.Path() / "client", {"--games", "1", "--table", "100", "--speed", "10", "--log-level", "warn"}),
                                       dir.Path() / "client.out", dir.Path() / "client.err");
    // An empty status means the client was still running after a minute, which is how endless
    // retrying would show here.
    const std::optional<int> status = client.Wait(60s);
    ASSERT_TRUE(status.has_value()) << "still retrying\n" << ReadFile(dir.Path() / "client.out");
    EXPECT_EQ(*status, 2);
    const std::vector<std::string> lines = Lines(dir.Path() / "client.out");
    ASSERT_FALSE(lines.empty()) << ReadFile(dir.Path() / "client.err");
    EXPECT_EQ(lines.back(), "error too few chips for any table: 50 chips, the table needs 100");
}

// Freezes the proxy in the middle of a hand, lets the server play on for the silent seat, then
// compares the hand the client is given back with the cards it held when the stall began.
TEST(TrustEndToEnd, AClientStalledPastThePingTimeoutResumesTheSameHandTheServerPlayedOn) {
    TempDir dir{"e2e-trust"};
    // Turns of two seconds: the server plays the silent seat a few times during the stall, and the round
    // is still on when the client is back.
    Server server(dir.Path(), R"({"game": {"turn_seconds": 2, "bid_seconds": 2, "reconnect_grace_seconds": 60}})");
    ASSERT_TRUE(server.Started()) << ReadFile(dir.Path() / "server.err");
    testsupport::FaultProxy proxy(server.Port());
    ASSERT_GT(proxy.Port(), 0);
    // Game socket, config and reachability check all go through the proxy, so the stall silences
    // the three of them together and the client finds no way around it.
    const std::string url = "http://127.0.0.1:" + std::to_string(proxy.Port());
    std::vector<std::string> args{"--headless", "--autoplay", "--data-dir", (dir.Path() / "client").string(),
                                  "--socket-url", url, "--config-url", url + "/config", "--internet-check-url", url + "/ping",
                                  "--games", "1", "--table", "playnow", "--speed", "10", "--log-level", "warn"};
    ChildProcess client = StartProcess(SPADES_CLIENT_PATH, args, dir.Path() / "client.out", dir.Path() / "client.err");
    const auto out = dir.Path() / "client.out";
    // The whole deal line is kept, since it is used twice below: to find where this round starts
    // in the log, and as the source of the dealt hand.
    const std::optional<std::string> deal = WaitForLine(out, "deal round 2 hand ", 120s);
    ASSERT_TRUE(deal.has_value()) << ReadFile(out) << ReadFile(dir.Path() / "client.err");
    // Stall once the client has played a card of its own in this round.
    std::vector<std::string> before;
    const auto until = Clock::now() + 30s;
    for (;;) {
        before = Lines(out);
        // If the deal line is not found, the range below is empty, nothing matches and the loop
        // simply polls again.
        const auto at = std::find(before.begin(), before.end(), *deal);
        if (std::any_of(at, before.end(), [](const std::string& l) { return l.rfind("play ", 0) == 0 && l.find("* ") != std::string::npos; }))
            break;
        ASSERT_LT(Clock::now(), until) << ReadFile(out);
        std::this_thread::sleep_for(20ms);
    }
    proxy.SetStalled(true);
    // The log is read again after the stall is set, because the client may have played another
    // card between the last poll and this point. Working from the older copy would leave that card
    // in the expected hand.
    before = Lines(out);
    const auto deal_at = std::find(before.begin(), before.end(), *deal);
    std::set<std::string> held_at_stall = HandAfter(*deal);
    // Takes the client's own plays out of the dealt hand. Starting at the deal line keeps plays of
    // round 1 out, and lines without the "* " mark are other seats' cards.
    for (auto it = deal_at; it != before.end(); ++it) {
        if (it->rfind("play ", 0) != 0 || it->find("* ") == std::string::npos) continue;
        // Skips the two characters of the mark; the first word after them is the card.
        std::istringstream words(it->substr(it->find("* ") + 2));
        std::string card;
        words >> card;
        held_at_stall.erase(card);
    }
    // Longer than the server's ping interval and timeout together (2 s + 2 s with --fast).
    std::this_thread::sleep_for(7s);
    proxy.SetStalled(false);

    const std::optional<std::string> restore = WaitForLine(out, "restore round ", 60s);
    ASSERT_TRUE(restore.has_value()) << ReadFile(out) << ReadFile(dir.Path() / "client.err");
    // The restored hand must belong to round 2, the round that was stalled; a later round would
    // make the comparison of hands below meaningless.
    EXPECT_NE(restore->find("restore round 2 hand "), std::string::npos) << *restore;
    // Two checks work together here. Each restored card must be one held at the stall, so the hand
    // is the same one, and there must be fewer of them, so at least one was played meanwhile. With
    // 12 cards held at the stall, 11 of those pass, while the same 12 or a newly dealt hand fail.
    const std::set<std::string> held = HandAfter(*restore);
    for (const std::string& card : held) EXPECT_TRUE(held_at_stall.count(card)) << card << " was not in the hand";
    EXPECT_LT(held.size(), held_at_stall.size()) << "the server played the seat while the client was silent";
    EXPECT_GE(proxy.Accepted(), 2) << "the client came back on a new connection";

    // Coming back is not enough: the client must also play the rest of the game and exit normally.
    const std::optional<int> status = client.Wait(180s);
    ASSERT_TRUE(status.has_value()) << ReadFile(out);
    EXPECT_EQ(*status, 0) << ReadFile(out) << ReadFile(dir.Path() / "client.err");
    const std::vector<std::string> lines = Lines(out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "done 1 game");
}

// A slow link (every chunk delayed) and a cut of every connection mid-game: the client comes back to its
// table and finishes the game.
TEST(TrustEndToEnd, ADelayedAndCutConnectionStillFinishesTheGame) {
    TempDir dir{"e2e-trust"};
    Server server(dir.Path(), R"({"game": {"turn_seconds": 3, "bid_seconds": 3, "reconnect_grace_seconds": 60}})");
    ASSERT_TRUE(server.Started()) << ReadFile(dir.Path() / "server.err");
    testsupport::FaultProxy proxy(server.Port());
    ASSERT_GT(proxy.Port(), 0);
    // Set before the client starts, so its very first requests are already slowed down.
    proxy.SetDelay(20ms);
    const std::string url = "http://127.0.0.1:" + std::to_string(proxy.Port());
    std::vector<std::string> args{"--headless", "--autoplay", "--data-dir", (dir.Path() / "client").string(),
                                  "--socket-url", url, "--config-url", url + "/config", "--internet-check-url", url + "/ping",
                                  "--games", "1", "--table", "playnow", "--speed", "10", "--log-level", "warn"};
    ChildProcess client = StartProcess(SPADES_CLIENT_PATH, args, dir.Path() / "client.out", dir.Path() / "client.err");
    const auto out = dir.Path() / "client.out";
    ASSERT_TRUE(WaitForLine(out, "deal round 2 hand ", 120s)) << ReadFile(out) << ReadFile(dir.Path() / "client.err");
    // Taken just before the cut, so a higher count later proves that a connection was opened
    // afterwards.
    const int before = proxy.Accepted();
    proxy.Cut();
    // No round number is asked for, since the game may have moved on by the time the client is
    // back at its table.
    const std::optional<std::string> restore = WaitForLine(out, "restore round ", 60s);
    ASSERT_TRUE(restore.has_value()) << ReadFile(out) << ReadFile(dir.Path() / "client.err");
    EXPECT_GT(proxy.Accepted(), before);
    const std::optional<int> status = client.Wait(180s);
    ASSERT_TRUE(status.has_value()) << ReadFile(out);
    EXPECT_EQ(*status, 0) << ReadFile(out) << ReadFile(dir.Path() / "client.err");
    const std::vector<std::string> lines = Lines(out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "done 1 game");
}

// Holds an exclusive lock on the server's database from the middle of the first game until well
// after its end, while checking that tricks are still won and /ping still answers. Once the lock
// is released, both games must turn out to be paid, with no refund.
TEST(TrustEndToEnd, AnOutsideDatabaseLockNeitherStopsPlayNorVoidsThePayout) {
    TempDir dir{"e2e-trust"};
    Server server(dir.Path(), R"({"game": {"tables": [
      {"stake": 100, "rounds": 1, "name": "Classic", "variant": "normal", "listed": true}]}})");
    ASSERT_TRUE(server.Started()) << ReadFile(dir.Path() / "server.err");
    const auto out = dir.Path() / "client.out";
    ChildProcess client = StartProcess(SPADES_CLIENT_PATH,
                                       ClientArgs(server, dir.Path() / "client", {"--games", "2", "--table", "100", "--speed", "10", "--log-level", "warn"}),
                                       out, dir.Path() / "client.err");
    // The lock must not be taken before the first game is dealt, as the test is about play under
    // way, not about joining a table.
    ASSERT_TRUE(WaitForLine(out, "deal round 1 hand ", 120s)) << ReadFile(out) << ReadFile(dir.Path() / "client.err");

    // Another process takes the database for longer than SQLite's old five-second wait.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir.Path() / "server" / "spades.db").c_str(), &db), SQLITE_OK);
    // The server may be in the middle of a write of its own. With the busy timeout the statement
    // below waits up to five seconds for its turn instead of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    // EXCLUSIVE takes the lock right away; a plain BEGIN would hold nothing until the first read
    // or write.
    ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    const std::size_t tricks_before = CountPrefix(Lines(out), "trick won by ");
    std::vector<double> latencies_ms;
    // Held until the game has ended and its payout has waited for longer than SQLite's old 5 s.
    const auto give_up = Clock::now() + 60s;
    // Stays empty while the game runs and is set once, when the round's scores appear.
    std::optional<Clock::time_point> held_until;
    // Runs in two phases: first until the game ends, then for six more seconds. The empty time
    // guarantees at least one pass, and the 60 second limit covers both phases.
    while (!held_until || Clock::now() < *held_until) {
        ASSERT_LT(Clock::now(), give_up) << "the game did not reach its end while the database was held\n" << ReadFile(out);
        // The table plays a single round, so the scores of round 1 mark the end of the game, the
        // moment its payout falls due.
        if (!held_until && CountPrefix(Lines(out), "round 1 scores ") > 0) held_until = Clock::now() + 6s;
        const auto start = Clock::now();
        // A server that waited for the database on the thread answering /ping would miss this
        // limit, because three seconds is less than the six the lock is held after the game.
        const auto body = Ping(server.Port(), 3000ms);
        ASSERT_TRUE(body.has_value()) << "/ping did not answer while the database was held";
        EXPECT_EQ(*body, "ok");
        latencies_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        std::this_thread::sleep_for(100ms);
    }
    // The client's log only grows, so the unsigned subtraction cannot wrap.
    const std::size_t tricks_during = CountPrefix(Lines(out), "trick won by ") - tricks_before;
    // Must be read before the COMMIT: once the lock is gone the payout may be written at any
    // moment, and a winner line would then be right.
    EXPECT_EQ(CountPrefix(Lines(out), "winner "), 0u) << "a payout was announced before it was written";
    // Nothing was changed in this transaction, so the COMMIT only gives the lock back.
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // The median and the maximum below are read by position and need the sorted order. The list is
    // never empty here, as each pass of the loop adds a value or ends the test.
    std::sort(latencies_ms.begin(), latencies_ms.end());
    std::cout << "/ping during the outside lock: " << latencies_ms.size() << " answers, median "
              << latencies_ms[latencies_ms.size() / 2] << " ms, max " << latencies_ms.back() << " ms\n";
    EXPECT_GT(tricks_during, 0u) << "the game stood still while the database was held";

    const std::optional<int> status = client.Wait(180s);
    ASSERT_TRUE(status.has_value()) << ReadFile(out);
    EXPECT_EQ(*status, 0) << ReadFile(out) << ReadFile(dir.Path() / "client.err");
    // One winner line for each of the two games, so the first payout was delayed and not dropped.
    EXPECT_EQ(CountPrefix(Lines(out), "winner "), 2u) << ReadFile(out);
    // The server is stopped and waited for before its logs and database are read, so nothing is
    // still being written to them.
    server.Proc().Signal(SIGTERM);
    ASSERT_TRUE(server.Proc().Wait(20s).has_value());
    EXPECT_EQ(ReadFile(dir.Path() / "server.err").find("payout failed"), std::string::npos) << ReadFile(dir.Path() / "server.err");
    EXPECT_EQ(ReadFile(dir.Path() / "server.out").find("payout failed"), std::string::npos);

    // Both games were paid out of their pots; nothing was left for a refund.
    ASSERT_EQ(sqlite3_open((dir.Path() / "server" / "spades.db").c_str(), &db), SQLITE_OK);
    // Returns the first column of the first row, or -1 if the statement cannot be prepared or
    // gives no row. No expected count is -1, so a broken query fails the test and cannot pass for
    // a zero.
    auto count = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        std::int64_t n = -1;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
        // Finalizing a null statement does nothing, so this line also fits a failed prepare.
        sqlite3_finalize(st);
        return n;
    };
    EXPECT_EQ(count("SELECT COUNT(*) FROM pots WHERE open = 0"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM pots WHERE open = 1"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ledger WHERE kind = 'refund'"), 0);
    // A pot can have several ledger rows, so pots are counted and not rows: each of the two must
    // have been paid to a player or taken by the house.
    EXPECT_EQ(count("SELECT COUNT(DISTINCT pot_id) FROM ledger WHERE kind IN ('payout', 'house_take')"), 2);
    sqlite3_close(db);
}

}  // namespace
}  // namespace e2e
