/*
 * Pays the chips for one rewarded video and counts it against the account's daily limit. Reading
 * the row, the credit, the new count and the commit share one transaction, and the result says
 * paid only after the commit has succeeded.
 */
#include "server/economy/FreeChips.h"

#include "server/economy/EconomyDb.h"
#include "server/store/Sql.h"

namespace server::economy {

VideoResult PayRewardedVideo(sql::Db& db, std::int64_t account_id, std::int64_t now, const EconomySettings& settings) {
    VideoResult result;
    if (settings.video_bonus <= 0 || settings.video_daily_limit <= 0) {
        result.refusal = "Free chips for videos are not offered on this server.";
        return result;
    }
    sql::Transaction tx(db);
    std::optional<AccountRow> row = tx.begun() ? ReadRow(db, account_id) : std::nullopt;
    if (!row) {
        result.refusal = "The free chips could not be paid. Please try again.";
        return result;
    }
    const std::int64_t today = UtcDay(now);
    // Only a later day resets the count. If day 20000 is stored and the clock falls back to 19999,
    // the old count carries on.
    if (today > row->video_day) {
        row->video_day = today;
        row->video_count = 0;
    }
    if (row->video_count >= settings.video_daily_limit) {
        result.refusal = "You have had today's free chips for videos. Come back tomorrow!";
        return result;
    }
    // With a limit of 10, a stored 9 becomes 10 and left_today is 0; the next call that day is
    // refused.
    ++row->video_count;
    const std::optional<std::int64_t> balance =
        Credit(db, account_id, settings.video_bonus, "bonus", "rewarded video") ? Balance(db, account_id) : std::nullopt;
    if (!balance || !WriteRow(db, account_id, *row) || !tx.Commit()) {
        result.refusal = "The free chips could not be paid. Please try again.";
        return result;
    }
    result.paid = true;
    result.amount = settings.video_bonus;
    result.balance = *balance;
    result.left_today = static_cast<int>(settings.video_daily_limit - row->video_count);
    return result;
}

}  // namespace server::economy
