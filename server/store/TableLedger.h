// The chip movements of one table's game, as units of work for the store's thread (StoreThread.h).
//
// A table runs on its own strand and never waits for the disk: it posts these and carries on when the
// completion comes back. The pot's id lives in a PotCell that only the store's thread reads or writes,
// so that units posted before the pot's id has reached the table (a leaver's forfeit, a settlement for
// the house) still name the right pot: the store's thread runs units in the order they were posted.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/store/Store.h"

namespace server {

struct PotCell {
    std::int64_t id = 0;   // 0: no pot (not opened yet, or it could not be opened)
};

constexpr int kTableSeats = 4;

struct BootOutcome {
    bool pot_opened = false;
    std::string error;
    std::int64_t pot = 0;   // the pot's amount after every seat's boot or house stake
    std::array<BootResult, kTableSeats> results{};   // for the seats with an account
    std::array<std::int64_t, kTableSeats> balances{};   // after the boot (or as they are, when not paid)
};

// Opens the game's pot and takes every seat's boot: `accounts[seat]` > 0 pays from that account; 0 (a
// computer player) and an account short of chips are staked by the house.
BootOutcome CollectBoots(Store& store, PotCell& cell, const std::string& table_id, const std::string& qid,
                         std::int64_t stake, const std::array<std::int64_t, kTableSeats>& accounts);

struct PayoutOutcome {
    bool paid = false;
    bool retry = false;   // the database failed (rather than the shares): worth another attempt
    std::string error;
    std::map<std::int64_t, std::int64_t> balances;   // of the accounts asked for, after the payout
};

// Pays the game's pot out (SettlePot) and reads the balances of `accounts`. A cell without a pot
// (a game played without chips) counts as not paid, with nothing to retry.
// `outcomes`: the players' statistics, written in the payout's own transaction.
PayoutOutcome PayOut(Store& store, const PotCell& cell, const std::vector<PotShare>& shares,
                     const std::string& reason, const std::vector<std::int64_t>& accounts,
                     const std::vector<SeatOutcome>& outcomes = {});

// Gives the whole pot to the house (every human left a running game) and empties the cell.
void SettleForHouse(Store& store, PotCell& cell, const std::string& reason);

// The current balances of the accounts that exist.
std::map<std::int64_t, std::int64_t> Balances(Store& store, const std::vector<std::int64_t>& accounts);

}  // namespace server
