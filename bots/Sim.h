// A whole round with every hand known, on card masks, for playing sampled deals out fast. The search of
// the hard level builds one per sampled deal; nothing here is visible to a decision about a real table.
#pragma once

#include <array>

#include "bots/CardMask.h"
#include "rules/Bidding.h"
#include "rules/Scoring.h"

namespace bots {

struct SimRound {
    rules::Variant variant = rules::Variant::normal;
    int bag_point = 10;
    std::array<CardMask, rules::kSeats> hands{};
    std::array<int, rules::kSeats> bids{};             // every seat's bid; kNil for nil
    std::array<int, rules::kSeats> tricks{};
    std::array<rules::Totals, rules::kSeats> totals{};   // before the round
    std::array<int, rules::kSeats> trick_seat{};
    std::array<int, rules::kSeats> trick_bit{};
    int trick_len = 0;
    int leader = 0;
    int winning = 0;                                   // index of the winning card in the open trick
    bool spades_broken = false;

    bool Partnership() const { return rules::IsPartnership(variant); }
    bool Nil(int seat) const { return rules::IsNilBid(variant, bids[seat]); }
    int Turn() const { return (leader + trick_len) % rules::kSeats; }
    bool Over() const;
    CardMask Legal(int seat) const;
    void Play(int bit);                                // the card of the seat to play; closes full tricks
};

int RolloutChoice(const SimRound& round);              // the playout policy's card for the seat to play, -1: none
void PlayOut(SimRound& round);                         // plays the round to its end (or to an empty hand)

// Each seat's total points after the round: contract, overtricks, nil bonuses and the bag penalty.
std::array<int, rules::kSeats> TotalsAfter(const SimRound& round);

}  // namespace bots
