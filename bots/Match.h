// Whole games between computer players with every hand dealt from a seed: the arena's and the tests'
// table. Each decision gets the SeatView of its seat and nothing else.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "bots/Level.h"
#include "bots/SeatView.h"

namespace bots {

struct MatchRules {
    rules::Variant variant = rules::Variant::normal;
    bool joker_deuces = false;
    int bag_point = 10;
    int rounds = 5;
};

struct DecisionTime {
    long long count = 0;
    double total_us = 0;
    double max_us = 0;
    void Add(double us);
};

struct RoundRecord {
    std::array<int, rules::kSeats> bids{};
    std::array<int, rules::kSeats> tricks{};
    std::array<rules::ScoreLine, rules::kSeats> lines{};
};

struct GameRecord {
    std::vector<RoundRecord> rounds;
    std::array<int, rules::kSeats> points{};            // final totals
    std::array<DecisionTime, rules::kSeats> card_time{};
    std::array<DecisionTime, rules::kSeats> bid_time{};
    int refused = 0;                                    // moves the rules refused (replaced by a legal one)
};

// Called before every decision with the view handed to the player and, for checks, the real hands.
using ViewHook = std::function<void(const SeatView& view, const std::array<std::vector<rules::Card>, rules::kSeats>& hands)>;

// One game. The deals depend on `deal_seed` only, so two games with one seed and the seats' players
// swapped play the same cards; `play_seed` seeds the players' generators.
GameRecord PlayGame(const MatchRules& rules, const std::array<Level, rules::kSeats>& levels, std::uint64_t deal_seed,
                    std::uint64_t play_seed, const ViewHook& hook = {});

}  // namespace bots
