/*
 * Credits the amount on the wheel's chosen sector and stores the day in the same transaction, so
 * that neither is kept without the other.
 */
#include "server/economy/DailyBonus.h"

#include "server/economy/EconomyDb.h"
#include "server/store/Sql.h"

namespace server::economy {

std::optional<DailyGrant> GrantDailyBonus(sql::Db& db, std::int64_t account_id, std::int64_t now,
                                          const EconomySettings& settings, int sector, std::string* error) {
    if (settings.daily_bonus.empty() || sector < 0 || static_cast<std::size_t>(sector) >= settings.daily_bonus.size()) {
        return std::nullopt;
    }
    const std::int64_t today = UtcDay(now);
    sql::Transaction tx(db);
    if (!tx.begun()) {
        if (error) *error = sql::ErrorOf(db);
        return std::nullopt;
    }
    std::optional<AccountRow> row = ReadRow(db, account_id);
    // A new account's daily_day is -1, below any day since 1970, so its first login is due.
    if (!row || today <= row->daily_day) return std::nullopt;
    DailyGrant grant{settings.daily_bonus[static_cast<std::size_t>(sector)], sector};
    row->daily_day = today;
    // A sector worth 0 is not credited, as Credit would refuse it, but it still uses up the day.
    const bool paid = grant.amount == 0 || Credit(db, account_id, grant.amount, "bonus", "daily bonus");
    if (!paid || !WriteRow(db, account_id, *row) || !tx.Commit()) {
        if (error) *error = sql::ErrorOf(db);
        return std::nullopt;
    }
    return grant;
}

}  // namespace server::economy
