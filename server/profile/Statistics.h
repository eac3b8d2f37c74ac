// Games played and won per player and kind of play (partner games, solo games), kept in the table
// player_stats. Written with each game's payout (Store::SetOutcomeWriter) or, for a game without a
// pot, by a unit of its own. Everything here runs on the store's thread.
#pragma once

#include <cstdint>
#include <vector>

#include "server/store/Store.h"

#include "server/store/Sql.h"

namespace server::profile {

struct PlayCounts {
    std::int64_t played = 0;
    std::int64_t won = 0;
};

struct Statistics {
    PlayCounts partner;
    PlayCounts solo;
};

bool CreateStatisticsSchema(sql::Db& db);
// Adds one game to each seat's counts. false when a write failed (the caller's transaction rolls back).
bool RecordOutcomes(sql::Db& db, const std::vector<SeatOutcome>& outcomes);
Statistics ReadStatistics(sql::Db& db, std::int64_t account_id);   // zeros for a player without games

}  // namespace server::profile
