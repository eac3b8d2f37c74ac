// Both leaderboards over 100,000 accounts with statistics. The baseline is the same query with its index
// refused (NOT INDEXED), i.e. a scan and a sort of every row; the ratio is what the index saves.
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "server/profile/Leaderboard.h"
#include "server/profile/Statistics.h"
#include "server/store/Sql.h"
#include "server/store/Store.h"

namespace {

// Fills an in-memory database once with synthetic accounts and statistics, then times two
// leaderboard queries on it, each against a hand-written scan that returns as many rows. The four
// benchmarks share the one store and only read from it, so their order does not change what they
// measure.
constexpr int kAccounts = 100000;

// The static is built on the first call and kept for the run. Callers fetch it before their timed
// loop, so filling is never part of a measurement.
server::Store& Filled() {
    static std::unique_ptr<server::Store> store = [] {
        auto s = server::Store::Open(":memory:", nullptr);
        s->WithDb([](server::sql::Db& db) {
            server::profile::CreateStatisticsSchema(db);
            server::profile::CreateLeaderboardSchema(db);
            // One transaction spans all 200,000 inserts, which spares a commit per row.
            server::sql::Transaction tx(db);
            // The fixed seed gives the same rows on every run, so figures stay comparable.
            std::mt19937 rng(7);
            for (int i = 1; i <= kAccounts; ++i) {
                const std::string id = std::to_string(i);
                server::sql::Statement a(db, "INSERT INTO accounts(public_id, kind, external_id, name, chips, created, last_login)"
                                             " VALUES(?, 'guest', ?, ?, ?, 0, 0)");
                a.Bind(1, "p" + id).Bind(2, "d" + id).Bind(3, "Player" + id).Bind(4, static_cast<std::int64_t>(rng() % 1000000));
                a.Run();
                // won is drawn after played and never exceeds it: played 9 and a draw of 25 give
                // 25 % 10 = 5. With played 0 it is 0 and nothing is drawn.
                const std::int64_t played = rng() % 200, won = played ? rng() % (played + 1) : 0;
                server::sql::Statement s2(db, "INSERT INTO player_stats(account_id, partner_played, partner_won, played, won)"
                                              " VALUES(?, ?, ?, ?, ?)");
                // LastInsertId ties the statistics to the account just inserted, so a.Run() has to
                // come first.
                s2.Bind(1, a.LastInsertId()).Bind(2, played).Bind(3, won).Bind(4, played).Bind(5, won);
                s2.Run();
            }
            tx.Commit();
            return 0;
        });
        return s;
    }();
    return *store;
}

// Steps through the whole result and reads column 0 of each row, adding 1 when it is not negative.
std::int64_t Rows(server::sql::Db& db, const char* query) {
    server::sql::Statement st(db, query);
    std::int64_t n = 0;
    while (st.Row()) n += st.Int(0) >= 0;
    return n;
}

void TopEarnersIndexed(benchmark::State& state) {
    server::Store& store = Filled();
    for (auto _ : state) {
        auto board = store.WithDb([](server::sql::Db& db) { return server::profile::TopEarners(db); });
        benchmark::DoNotOptimize(board);
        if (board.size() != 50) state.SkipWithError("the board is not full");
    }
}

void TopEarnersScan(benchmark::State& state) {
    server::Store& store = Filled();
    for (auto _ : state) {
        const auto n = store.WithDb([](server::sql::Db& db) {
            return Rows(db, "SELECT chips, public_id, name, picture FROM accounts NOT INDEXED ORDER BY chips DESC, id ASC LIMIT 50");
        });
        benchmark::DoNotOptimize(n);
    }
}

void TopWinnersIndexed(benchmark::State& state) {
    server::Store& store = Filled();
    for (auto _ : state) {
        auto board = store.WithDb([](server::sql::Db& db) { return server::profile::TopWinners(db); });
        benchmark::DoNotOptimize(board);
        if (board.size() != 50) state.SkipWithError("the board is not full");
    }
}

void TopWinnersScan(benchmark::State& state) {
    server::Store& store = Filled();
    for (auto _ : state) {
        const auto n = store.WithDb([](server::sql::Db& db) {
            // NOT INDEXED applies to player_stats alone; the join may still look accounts up by
            // id.
            return Rows(db, "SELECT s.won, a.public_id FROM player_stats AS s NOT INDEXED JOIN accounts AS a ON a.id = s.account_id"
                            " WHERE s.played > 0 ORDER BY s.won DESC, s.played ASC, s.account_id ASC LIMIT 50");
        });
        benchmark::DoNotOptimize(n);
    }
}

BENCHMARK(TopEarnersScan)->Unit(benchmark::kMicrosecond);
BENCHMARK(TopEarnersIndexed)->Unit(benchmark::kMicrosecond);
BENCHMARK(TopWinnersScan)->Unit(benchmark::kMicrosecond);
BENCHMARK(TopWinnersIndexed)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
