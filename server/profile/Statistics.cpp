/*
 * Keeps one row of counters per account and adds finished games to it with upserts, so a first
 * game and a later one take the same path. Each write moves the counters of one kind of play and
 * the totals in a single statement, so played stays the sum of partner_played and solo_played, and
 * won likewise. The table has to be created before games are recorded or read. Reading touches
 * only the per-kind columns.
 */
#include "server/profile/Statistics.h"

#include "server/store/Sql.h"

namespace server::profile {

bool CreateStatisticsSchema(sql::Db& db) {
    // won and played are the totals of both kinds, kept for the top-winners board's index.
    return sql::ExecSchema(db, R"sql(
CREATE TABLE IF NOT EXISTS player_stats(
  account_id INTEGER PRIMARY KEY REFERENCES accounts(id),
  partner_played INTEGER NOT NULL DEFAULT 0,
  partner_won INTEGER NOT NULL DEFAULT 0,
  solo_played INTEGER NOT NULL DEFAULT 0,
  solo_won INTEGER NOT NULL DEFAULT 0,
  played INTEGER NOT NULL DEFAULT 0,
  won INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS player_stats_winners ON player_stats(won DESC, played ASC, account_id ASC);
)sql");
}

bool RecordOutcomes(sql::Db& db, const std::vector<SeatOutcome>& outcomes) {
    for (const SeatOutcome& o : outcomes) {
        // A seat whose id is zero or negative has no account to count for. It is skipped without
        // failing the batch.
        if (o.account_id <= 0) continue;
        const std::int64_t won = o.won ? 1 : 0;
        // ?2 serves both as the first value and as the increment. With 3 solo games played and 1
        // won, a loss binds 0 and gives 4 and 1, a win binds 1 and gives 4 and 2.
        sql::Statement st(db, o.partners
                                  ? "INSERT INTO player_stats(account_id, partner_played, partner_won, played, won)"
                                    " VALUES(?1, 1, ?2, 1, ?2) ON CONFLICT(account_id) DO UPDATE SET"
                                    " partner_played = player_stats.partner_played + 1, partner_won = player_stats.partner_won + ?2,"
                                    " played = player_stats.played + 1, won = player_stats.won + ?2"
                                  : "INSERT INTO player_stats(account_id, solo_played, solo_won, played, won)"
                                    " VALUES(?1, 1, ?2, 1, ?2) ON CONFLICT(account_id) DO UPDATE SET"
                                    " solo_played = player_stats.solo_played + 1, solo_won = player_stats.solo_won + ?2,"
                                    " played = player_stats.played + 1, won = player_stats.won + ?2");
        st.Bind(1, o.account_id).Bind(2, won);
        if (!st.Run()) return false;
    }
    return true;
}

Statistics ReadStatistics(sql::Db& db, std::int64_t account_id) {
    Statistics s;
    sql::Statement st(db, "SELECT partner_played, partner_won, solo_played, solo_won FROM player_stats WHERE account_id = ?");
    st.Bind(1, account_id);
    if (st.Row()) {
        s.partner = {st.Int(0), st.Int(1)};
        s.solo = {st.Int(2), st.Int(3)};
    }
    return s;
}

}  // namespace server::profile
