/*
 * Holds the SQL behind the economy: its tables, the chip movements with their ledger rows, and one
 * row of counters per account. The functions open no transaction of their own; the caller opens
 * one around them and commits only when every step has succeeded. A counter row is read whole,
 * changed in memory and written back whole.
 */
#include "server/economy/EconomyDb.h"

#include <ctime>


#include "server/store/Sql.h"

namespace server::economy {
namespace {

// The accounts and ledger tables these refer to are not created here. An order or a withdrawal
// needs a ledger_id, so its chips have to be debited before its row can be inserted.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS economy_accounts(
  account_id INTEGER PRIMARY KEY REFERENCES accounts(id),
  daily_day INTEGER NOT NULL,
  collect_index INTEGER NOT NULL,
  collect_at INTEGER NOT NULL,
  video_day INTEGER NOT NULL,
  video_count INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS shop_orders(
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  product_id TEXT NOT NULL,
  price INTEGER NOT NULL,
  price_type TEXT NOT NULL,
  product_size TEXT NOT NULL,
  product_color TEXT NOT NULL,
  full_name TEXT NOT NULL,
  country TEXT NOT NULL,
  address TEXT NOT NULL,
  city TEXT NOT NULL,
  state TEXT NOT NULL,
  postal_code TEXT NOT NULL,
  telephone TEXT NOT NULL,
  ledger_id INTEGER NOT NULL REFERENCES ledger(id),
  created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS withdrawals(
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  option_id INTEGER NOT NULL,
  chips INTEGER NOT NULL,
  amount INTEGER NOT NULL,
  status TEXT NOT NULL,
  ledger_id INTEGER NOT NULL REFERENCES ledger(id),
  created INTEGER NOT NULL);
)sql";

// The amount is positive for credits and debits alike; the kind tells which way the chips went.
bool AddLedger(sql::Db& db, const char* kind, std::int64_t account_id, std::int64_t amount, const std::string& reason,
               std::int64_t* ledger_id = nullptr) {
    sql::Statement st(db, "INSERT INTO ledger(kind, account_id, pot_id, amount, reason, created) VALUES(?,?,NULL,?,?,?)");
    st.Bind(1, std::string(kind)).Bind(2, account_id).Bind(3, amount).Bind(4, reason).Bind(5, static_cast<std::int64_t>(std::time(nullptr)));
    if (!st.Run()) return false;
    if (ledger_id) *ledger_id = st.LastInsertId();
    return true;
}

}  // namespace

bool EnsureSchema(sql::Db& db, std::string* error) { return sql::ExecSchema(db, kSchema, error); }

// 86399 is day 0 and 86400 day 1; on the other side, -1 and -86400 are both day -1 and -86401 is
// day -2.
std::int64_t UtcDay(std::int64_t unix_seconds) {
    // Floor division, so that times before 1970 still fall on their own day.
    return unix_seconds >= 0 ? unix_seconds / 86400 : -((-unix_seconds + 86399) / 86400);
}

// The check on Changes() makes an unknown account a failure instead of a ledger row without a
// balance behind it. A false may come after the balance was already changed, so the caller must
// then not commit.
bool Credit(sql::Db& db, std::int64_t account_id, std::int64_t amount, const char* kind, const std::string& reason) {
    if (amount <= 0) return false;
    sql::Statement st(db, "UPDATE accounts SET chips = chips + ? WHERE id = ?");
    st.Bind(1, amount).Bind(2, account_id);
    return st.Run() && st.Changes() == 1 && AddLedger(db, kind, account_id, amount, reason);
}

DebitResult Debit(sql::Db& db, std::int64_t account_id, std::int64_t amount, const char* kind, const std::string& reason,
                  std::int64_t* ledger_id) {
    if (amount <= 0) return DebitResult::failed;
    // The balance is tested and lowered in one statement, so it cannot go below zero. With 500
    // chips and an amount of 600 no row matches, which is reported as short_of_chips.
    sql::Statement st(db, "UPDATE accounts SET chips = chips - ? WHERE id = ? AND chips >= ?");
    st.Bind(1, amount).Bind(2, account_id).Bind(3, amount);
    if (!st.Run()) return DebitResult::failed;
    if (st.Changes() != 1) return DebitResult::short_of_chips;
    if (!AddLedger(db, kind, account_id, amount, reason, ledger_id)) return DebitResult::failed;
    return DebitResult::done;
}

std::optional<std::int64_t> Balance(sql::Db& db, std::int64_t account_id) {
    sql::Statement st(db, "SELECT chips FROM accounts WHERE id = ?");
    st.Bind(1, account_id);
    if (!st.Row()) return std::nullopt;
    return st.Int(0);
}

std::optional<AccountRow> ReadRow(sql::Db& db, std::int64_t account_id) {
    sql::Statement st(db, "SELECT daily_day, collect_index, collect_at, video_day, video_count FROM economy_accounts "
                          "WHERE account_id = ?");
    st.Bind(1, account_id);
    const int step = st.Step();
    // No row yet means a fresh account with the default values, and nothing is inserted here. A
    // failed read has to stay apart from that: taken for a fresh account, it would make a daily
    // bonus already granted look due again.
    if (step == sql::Statement::kDone) return AccountRow{};
    if (step != sql::Statement::kRow) return std::nullopt;
    // The columns fill AccountRow by position, so the SELECT and the struct's fields must keep the
    // same order.
    return AccountRow{st.Int(0), st.Int(1), st.Int(2), st.Int(3), st.Int(4)};
}

// Inserts or replaces all the counters at once. Pass a row that came from ReadRow in the same
// transaction, or the counters of the other features are overwritten with stale or default values.
bool WriteRow(sql::Db& db, std::int64_t account_id, const AccountRow& row) {
    sql::Statement st(db, "INSERT INTO economy_accounts(account_id, daily_day, collect_index, collect_at, video_day, video_count) "
                          "VALUES(?,?,?,?,?,?) ON CONFLICT(account_id) DO UPDATE SET daily_day = excluded.daily_day, "
                          "collect_index = excluded.collect_index, collect_at = excluded.collect_at, "
                          "video_day = excluded.video_day, video_count = excluded.video_count");
    st.Bind(1, account_id).Bind(2, row.daily_day).Bind(3, row.collect_index).Bind(4, row.collect_at).Bind(5, row.video_day).Bind(6, row.video_count);
    return st.Run();
}

}  // namespace server::economy
