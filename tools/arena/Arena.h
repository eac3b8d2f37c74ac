// Duplicate matches between two computer players: every deal set is played twice, with the two players
// swapping sides, so neither gains from the cards. The result for one seed is the same on every run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "bots/Level.h"
#include "bots/Match.h"

namespace arena {

struct ArenaOptions {
    bots::Level a;                          // plays seats 0 and 2 in the first game of a pair
    bots::Level b;
    bots::MatchRules rules;
    int deal_sets = 100;                    // each is played twice
    std::uint64_t seed = 1;
    int threads = 1;
    std::function<void(int done, int total)> progress;   // called now and then from the calling thread
};

// What one player did over all its games.
struct SideFigures {
    double wins = 0;                        // games won; a shared win counts by share
    long long rounds = 0;                   // side-rounds played
    long long points = 0;                   // what the rounds added to the total, bag penalties included
    long long bags = 0;
    long long nils_bid = 0;
    long long nils_made = 0;
    long long contracts = 0;                // side-rounds with a contract above 0
    long long contracts_made = 0;
    bots::DecisionTime card_time;
    bots::DecisionTime bid_time;
};

struct ArenaResult {
    long long games = 0;
    SideFigures a;
    SideFigures b;
    long long refused = 0;                  // moves the rules refused; 0 for a sound player
};

ArenaResult RunArena(const ArenaOptions& options);

// The win rate of `a` with a 95% Wilson interval, in percent.
struct Interval {
    double rate = 0, low = 0, high = 0;
};
Interval WinInterval(double wins, long long games);

std::string Report(const ArenaOptions& options, const ArenaResult& result);

}  // namespace arena
