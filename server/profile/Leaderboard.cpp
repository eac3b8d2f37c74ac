/*
 * Reads both boards from the database into JSON arrays, one object per row in the order of the
 * query. The two queries put public id, name, picture and chips into the same first four columns,
 * so PlayerRow serves both, and TopWinners adds its figures from the columns after them. Nothing
 * is cached between calls. On SQLite CreateLeaderboardSchema must have run before TopEarners,
 * whose query names the index.
 */
#include "server/profile/Leaderboard.h"

#include "server/store/Sql.h"

namespace server::profile {
namespace {

// A board's row from the first four columns of `st`: public id, name, picture, chips.
nlohmann::ordered_json PlayerRow(const sql::Statement& st) {
    nlohmann::ordered_json row;
    row["_id"] = st.Text(0);
    row["userName"] = st.Text(1);
    row["pp"] = st.Text(2);
    row["chips"] = st.Int(3);
    return row;
}

}  // namespace

// The index has the columns and directions of TopEarners' ORDER BY, so the first rows can be read
// off it without sorting all accounts.
bool CreateLeaderboardSchema(sql::Db& db) {
    return sql::ExecSchema(db, "CREATE INDEX IF NOT EXISTS accounts_richest ON accounts(chips DESC, id ASC);");
}

nlohmann::ordered_json TopEarners(sql::Db& db, int rows) {
    nlohmann::ordered_json board = nlohmann::ordered_json::array();
    // SQLite is told which index to walk; PostgreSQL's planner finds it.
    sql::Statement st(db, sql::Dialect(db,
                                       "SELECT public_id, name, picture, chips FROM accounts INDEXED BY accounts_richest"
                                       " ORDER BY chips DESC, id ASC LIMIT ?",
                                       "SELECT public_id, name, picture, chips FROM accounts ORDER BY chips DESC, id ASC LIMIT ?"));
    st.Bind(1, static_cast<std::int64_t>(rows));
    while (st.Row()) {
        nlohmann::ordered_json row = PlayerRow(st);
        board.push_back(std::move(row));
    }
    return board;
}

// With equal wins the player with fewer games ranks higher: 10 won of 12 comes before 10 of 20.
// The account id then fixes the order.
nlohmann::ordered_json TopWinners(sql::Db& db, int rows) {
    nlohmann::ordered_json board = nlohmann::ordered_json::array();
    sql::Statement st(db, sql::Dialect(db,
                                       "SELECT a.public_id, a.name, a.picture, a.chips, s.played, s.won"
                                       " FROM player_stats AS s INDEXED BY player_stats_winners JOIN accounts AS a ON a.id = s.account_id"
                                       " WHERE s.played > 0 ORDER BY s.won DESC, s.played ASC, s.account_id ASC LIMIT ?",
                                       "SELECT a.public_id, a.name, a.picture, a.chips, s.played, s.won"
                                       " FROM player_stats AS s JOIN accounts AS a ON a.id = s.account_id"
                                       " WHERE s.played > 0 ORDER BY s.won DESC, s.played ASC, s.account_id ASC LIMIT ?"));
    st.Bind(1, static_cast<std::int64_t>(rows));
    while (st.Row()) {
        nlohmann::ordered_json row = PlayerRow(st);
        const std::int64_t played = st.Int(4), won = st.Int(5);
        nlohmann::ordered_json status;
        status["gamePlayed"] = played;
        status["gameWon"] = won;
        // Multiplying first keeps the whole-number division from losing the ratio: 2 won of 3
        // gives 200 / 3 = 66, whereas 2 / 3 would give 0.
        status["winratio"] = played > 0 ? won * 100 / played : 0;
        row["classicStatus"] = std::move(status);
        board.push_back(std::move(row));
    }
    return board;
}

}  // namespace server::profile
