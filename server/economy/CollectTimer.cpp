/*
 * Keeps each account on a repeating cycle of waiting times, where every interval has its own wait
 * and its own payment. Both entry points read the account's row in a transaction, let Normalise
 * repair or start the cycle, and then work on the repaired row. What is stored is the Unix time of
 * the next payment; the seconds left are worked out from it on each call.
 */
#include "server/economy/CollectTimer.h"

#include <cstdio>

#include "server/economy/EconomyDb.h"
#include "server/store/Sql.h"

namespace server::economy {
namespace {

// Brings the row's cycle into a sane state at `now`; true when the row changed.
bool Normalise(AccountRow& row, std::int64_t now, const EconomySettings& settings) {
    const auto n = static_cast<std::int64_t>(settings.collect_seconds.size());
    bool changed = false;
    // An index outside the list, as after the settings were shortened, restarts the cycle at its
    // first interval. The list itself must not be empty, which both callers check first.
    if (row.collect_index < 0 || row.collect_index >= n) {
        row.collect_index = 0;
        row.collect_at = 0;
        changed = true;
    }
    const std::int64_t interval = settings.collect_seconds[static_cast<std::size_t>(row.collect_index)];
    // With an interval of 300 and now at 1000, a stored 5000 lies beyond 1300 and becomes 1300. A
    // stored 900 stays: it is merely due.
    if (row.collect_at == 0 || row.collect_at > now + interval) {
        row.collect_at = now + interval;
        changed = true;
    }
    return changed;
}

CollectState StateOf(const AccountRow& row, std::int64_t now) {
    return CollectState{row.collect_index, row.collect_at > now ? row.collect_at - now : 0};
}

}  // namespace

std::string FormatLeft(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    // Hours appear only when they are not zero: 3905 seconds give "01:05:05", 305 give "05:05".
    const long long h = (seconds / 3600) % 24, m = (seconds / 60) % 60, s = seconds % 60;
    char text[16];
    if (h == 0) {
        std::snprintf(text, sizeof text, "%02lld:%02lld", m, s);
    } else {
        std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", h, m, s);
    }
    return text;
}

std::optional<CollectState> CollectStateAt(sql::Db& db, std::int64_t account_id, std::int64_t now,
                                           const EconomySettings& settings, std::string* error) {
    if (settings.collect_seconds.empty()) return std::nullopt;
    sql::Transaction tx(db);
    std::optional<AccountRow> row = tx.begun() ? ReadRow(db, account_id) : std::nullopt;
    if (!row) {
        if (error) *error = sql::ErrorOf(db);
        return std::nullopt;
    }
    if (Normalise(*row, now, settings) && (!WriteRow(db, account_id, *row) || !tx.Commit())) {
        if (error) *error = sql::ErrorOf(db);
        return std::nullopt;
    }
    return StateOf(*row, now);
}

CollectResult Collect(sql::Db& db, std::int64_t account_id, std::int64_t now, const EconomySettings& settings) {
    CollectResult result;
    if (settings.collect_seconds.empty()) {
        result.refusal = "Free chips on a timer are not offered on this server.";
        return result;
    }
    sql::Transaction tx(db);
    std::optional<AccountRow> row = tx.begun() ? ReadRow(db, account_id) : std::nullopt;
    if (!row) {
        result.refusal = "The free chips could not be collected. Please try again.";
        return result;
    }
    const bool changed = Normalise(*row, now, settings);
    if (now < row->collect_at) {
        result.next = StateOf(*row, now);
        result.refusal = "Your free chips are not ready yet: " + FormatLeft(result.next.seconds_left) + " left.";
        // A cycle that was just started or repaired is stored even though nothing is paid.
        // Otherwise the next call would start it again from its own time, and the wait would never
        // run down.
        if (changed && WriteRow(db, account_id, *row)) tx.Commit();
        return result;
    }
    const auto index = static_cast<std::size_t>(row->collect_index);
    const std::int64_t amount = settings.collect_bonus[index];
    const std::size_t next = (index + 1) % settings.collect_seconds.size();
    row->collect_index = static_cast<std::int64_t>(next);
    // The next wait counts from this collect, not from when it fell due, so time missed does not
    // add up to several payments.
    row->collect_at = now + settings.collect_seconds[next];
    // Credit refuses an amount of 0, so an interval that pays nothing goes round it and still
    // advances the cycle.
    const bool credited = amount == 0 || Credit(db, account_id, amount, "bonus", "timed collect");
    const std::optional<std::int64_t> balance = credited ? Balance(db, account_id) : std::nullopt;
    if (!balance || !WriteRow(db, account_id, *row) || !tx.Commit()) {
        result.refusal = "The free chips could not be collected. Please try again.";
        return result;
    }
    result.paid = true;
    result.amount = amount;
    result.balance = *balance;
    result.next = StateOf(*row, now);
    return result;
}

}  // namespace server::economy
