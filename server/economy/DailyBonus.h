// The daily wheel's grant, made inside the login.
//
// At most one grant per account per calendar day in UTC. The account's row keeps the last day granted;
// a day at or before it grants nothing, so a second login, a restart or a clock moved back cannot grant
// twice (a clock moved back only delays the next grant until the stored day has passed).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/economy/EconomySettings.h"

#include "server/store/Sql.h"

namespace server::economy {

struct DailyGrant {
    std::int64_t amount = 0;   // daily_bonus[sector]
    int sector = 0;            // the wheel's sector the amount sits on
};

// Grants today's bonus when it is due: the sector is `sector_pick(n)` (0..n-1) of the n wheel amounts,
// credited through the ledger in one transaction with the stored day. nullopt: nothing due today (or the
// database refused; `*error` says so).
std::optional<DailyGrant> GrantDailyBonus(sql::Db& db, std::int64_t account_id, std::int64_t now,
                                          const EconomySettings& settings, int sector, std::string* error);

}  // namespace server::economy
