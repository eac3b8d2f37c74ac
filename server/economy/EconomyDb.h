// The economy's own tables and the chip movements it makes, on the store's connection.
//
// Everything here runs on the store's thread, inside Store::WithDb. Every chip movement is a ledger
// row written in the same transaction as the balance it changes, with the store's ledger kinds:
// 'bonus' brings chips in (daily wheel, collect, rewarded video); 'shop_order' and 'withdrawal' take
// them out (sinks, see Store.cpp), so that balances + open pots = grants - sinks keeps holding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/store/Sql.h"

namespace server::economy {

// Creates the economy's tables when missing. false with SQLite's reason in `*error`.
bool EnsureSchema(sql::Db& db, std::string* error);

// The calendar day of a Unix time in UTC: the economy's days start at 00:00 UTC.
std::int64_t UtcDay(std::int64_t unix_seconds);

// Adds `amount` (> 0) to the account's balance with a ledger row of `kind`. Call inside a transaction.
bool Credit(sql::Db& db, std::int64_t account_id, std::int64_t amount, const char* kind, const std::string& reason);
enum class DebitResult { done, short_of_chips, failed };
// Takes `amount` (> 0) from the balance when it holds that much; `*ledger_id` receives the ledger row.
DebitResult Debit(sql::Db& db, std::int64_t account_id, std::int64_t amount, const char* kind, const std::string& reason,
                  std::int64_t* ledger_id);
std::optional<std::int64_t> Balance(sql::Db& db, std::int64_t account_id);

// The account's economy row, made with its defaults when missing.
struct AccountRow {
    std::int64_t daily_day = -1;       // the last UTC day a daily bonus was granted for
    std::int64_t collect_index = 0;    // the interval of the collect cycle running now
    std::int64_t collect_at = 0;       // Unix time from which that collect pays; 0: not started
    std::int64_t video_day = -1;       // the UTC day video_count counts
    std::int64_t video_count = 0;      // rewarded videos paid on video_day
};
std::optional<AccountRow> ReadRow(sql::Db& db, std::int64_t account_id);
bool WriteRow(sql::Db& db, std::int64_t account_id, const AccountRow& row);

}  // namespace server::economy
