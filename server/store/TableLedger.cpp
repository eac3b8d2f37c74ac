/*
 * Moves one game's chips between player accounts, the house and the pot, from the boots to the
 * payout. CollectBoots opens the pot and leaves its id in the PotCell; PayOut and SettleForHouse
 * take the id from that cell, so they have to run after it, and they treat 0 as no pot. Failures
 * reach the caller through the outcome structs or go to the log.
 */
#include "server/store/TableLedger.h"

#include <spdlog/spdlog.h>

namespace server {

BootOutcome CollectBoots(Store& store, PotCell& cell, const std::string& table_id, const std::string& qid,
                         std::int64_t stake, const std::array<std::int64_t, kTableSeats>& accounts) {
    BootOutcome out;
    out.results.fill(BootResult::failed);
    // Cleared before the open, so that a failed OpenPot cannot leave an earlier pot's id for
    // PayOut or SettleForHouse to act on.
    cell.id = 0;
    const auto pot = store.OpenPot(table_id, &out.error);
    if (!pot) return out;
    cell.id = *pot;
    out.pot_opened = true;
    for (int seat = 0; seat < kTableSeats; ++seat) {
        const std::int64_t account = accounts[seat];
        if (account > 0) {
            std::int64_t balance = 0;
            out.results[seat] = store.CollectBoot(*pot, account, stake, "boot " + qid, &balance);
            if (out.results[seat] == BootResult::collected) {
                out.balances[seat] = balance;
                continue;
            }
            const auto found = store.FindAccount(account);
            out.balances[seat] = found ? found->chips : 0;
        }
        // Reached by a seat without an account and by one whose boot was not collected, so the
        // house stakes both: with a stake of 50 and one player short of chips, three boots of 50
        // are joined by a house stake of 50.
        std::string error;
        if (!store.StakeHouse(*pot, stake, "house stake " + qid, &error) && !store.RetryPending()) {
            spdlog::error("table {}: house stake failed: {}", table_id, error);
        }
    }
    out.pot = store.PotAmount(*pot).value_or(0);
    return out;
}

PayoutOutcome PayOut(Store& store, const PotCell& cell, const std::vector<PotShare>& shares,
                     const std::string& reason, const std::vector<std::int64_t>& accounts,
                     const std::vector<SeatOutcome>& outcomes) {
    PayoutOutcome out;
    if (cell.id == 0) {
        out.error = "no pot";
    } else {
        out.paid = store.SettlePot(cell.id, shares, reason, &out.error, outcomes);
        if (!out.paid) {
            // Shares that do not match the pot are refused for good; with sound shares the disk failed.
            std::int64_t total = 0;
            // Against a pot of 100, shares of 60 and 40 allow a retry; 60 and 30, or 110 and -10,
            // do not, since the same shares would be refused again.
            bool sound = true;
            for (const PotShare& share : shares) {
                sound = sound && share.amount >= 0;
                total += share.amount;
            }
            const auto pot = store.PotAmount(cell.id);
            out.retry = sound && pot && *pot == total;
        }
    }
    out.balances = Balances(store, accounts);
    return out;
}

void SettleForHouse(Store& store, PotCell& cell, const std::string& reason) {
    if (cell.id == 0) return;
    const auto amount = store.PotAmount(cell.id);
    std::string error;
    if (amount && !store.SettlePot(cell.id, {PotShare{0, *amount}}, reason, &error) && !store.RetryPending()) {
        spdlog::error("settling the abandoned pot {} failed: {}", cell.id, error);
    }
    cell.id = 0;
}

std::map<std::int64_t, std::int64_t> Balances(Store& store, const std::vector<std::int64_t>& accounts) {
    std::map<std::int64_t, std::int64_t> out;
    for (const std::int64_t account : accounts) {
        // Computer players' zeros are skipped. An account that is not found gets no entry rather
        // than a balance of 0, and one listed twice gives a single entry.
        if (account <= 0) continue;
        if (const auto found = store.FindAccount(account)) out[account] = found->chips;
    }
    return out;
}

}  // namespace server
