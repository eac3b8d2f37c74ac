// How a computer player plays: its policy and, for the searching level, its budget.
#pragma once

#include <optional>
#include <string_view>

namespace bots {

enum class Policy : int {
    random = 0,   // a uniformly random legal card and allowed bid: the floor
    legacy = 1,   // rules of thumb without nil defence: the arena's baseline (the server's former player)
    easy = 2,     // rules of thumb with nil defence, nil cover and seat-aware play
    hard = 3,     // samples the hidden cards consistent with the view and plays each deal out
};

std::string_view PolicyName(Policy policy);                   // "random", "legacy", "easy", "hard"
std::optional<Policy> ParsePolicy(std::string_view name);     // exact lower-case names only

struct Level {
    Policy policy = Policy::hard;
    int card_samples = 128;      // hard: deals sampled per card decision, each played out once per candidate
    int bid_samples = 256;       // hard: deals sampled per bid decision, each played out once per candidate bid
    double card_ms = 50;         // hard: time cap of a card decision in milliseconds; 0: samples only
    double bid_ms = 100;         // hard: time cap of a bid decision in milliseconds; 0: samples only
};

}  // namespace bots
