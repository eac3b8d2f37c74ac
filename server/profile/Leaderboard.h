// The two boards: top chip holders and top winners, each read through an index so that they stay quick
// with many accounts. Store's thread.
#pragma once

#include <nlohmann/json.hpp>

#include "server/store/Sql.h"

namespace server::profile {

inline constexpr int kBoardRows = 50;

bool CreateLeaderboardSchema(sql::Db& db);
// [{_id, userName, pp, chips}] by chips, highest first (ties: the older account first).
nlohmann::ordered_json TopEarners(sql::Db& db, int rows = kBoardRows);
// [{_id, userName, pp, chips, classicStatus {gamePlayed, gameWon, winratio}}] of players with a finished
// game, by games won, then by fewer games played; the figures are both kinds of play together, winratio
// the whole percentage won.
nlohmann::ordered_json TopWinners(sql::Db& db, int rows = kBoardRows);

}  // namespace server::profile
