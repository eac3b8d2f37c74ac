// Round scoring, the game's winners and the split of the pot.
//
// Per side (a partnership, or one seat in solo): the contract is the sum of the side's bids that are not
// nil. Made (the non-nil bidders took at least the contract): 10 x contract + 1 per overtrick, and every
// overtrick is a bag. Set: -10 x contract, no bags. Each nil bidder scores +100 when taking no trick and
// -100 otherwise, and every trick a nil bidder takes is a bag that never counts toward the partner's
// contract. A contract of 0 (a bid of 0 in normal or solo) is always made, so each of its tricks is one
// point and one bag. Every `bag_point` accumulated bags cost 100 points and the count drops by
// `bag_point`; a `bag_point` of 0 or less turns the penalty off.
//
// Partnership variants score per team: both partners' lines carry the team's figures. Solo scores every
// seat alone.
#pragma once

#include <array>
#include <vector>

#include "rules/Bidding.h"
#include "rules/Card.h"

namespace rules {

// One round's score line of a seat, in the order of the score card's rows.
struct ScoreLine {
    int bid = 0;            // the side's contract (nil bids count 0)
    int made = 0;           // tricks the side took this round, nil bidders' included
    int round_bags = 0;     // bags taken this round
    int bonus = 0;          // nil bonuses and penalties (+100 / -100 each)
    int round_points = 0;   // contract points, overtricks and bonus, before the bag penalty
    int bag_penalty = 0;    // 0, or -100 for each time the bags reached bag_point
    int total_bags = 0;     // bags carried after the penalty
    int total_points = 0;   // the running total after this round

    int Change() const { return round_points + bag_penalty; }   // what this round added to the total
    friend bool operator==(const ScoreLine&, const ScoreLine&) = default;
};

struct Totals {
    int points = 0;
    int bags = 0;
    friend bool operator==(const Totals&, const Totals&) = default;
};

struct RoundInput {
    Variant variant = Variant::normal;
    std::array<int, kSeats> bids{};                 // per seat, kNil for nil
    std::array<int, kSeats> tricks{};               // tricks each seat took; they add up to 13
    std::array<Totals, kSeats> before{};            // totals before the round; partners carry equal totals
    int bag_point = 10;
};

// The two steps of a side's round, for ScoreRound and for callers that score many rounds quickly.
struct ContractScore {
    int points = 0;   // contract points and overtricks
    int bags = 0;     // overtricks and the nil bidders' tricks
};
// `contract` and `contract_tricks` are the non-nil bidders' bids and tricks, `nil_tricks` the nil bidders'.
constexpr ContractScore ScoreContract(int contract, int contract_tricks, int nil_tricks) {
    ContractScore score;
    if (contract_tricks >= contract) {
        score.bags = contract_tricks - contract;
        score.points = 10 * contract + score.bags;
    } else {
        score.points = -10 * contract;
    }
    score.bags += nil_tricks;
    return score;
}
struct BagCarry {
    int total_bags = 0;   // carried after the penalty
    int penalty = 0;      // 0, or -100 for each time the bags reached bag_point
};
// The bags a side holds after a round (`total_bags`, before the penalty) and what they cost.
constexpr BagCarry CarryBags(int total_bags, int bag_point) {
    BagCarry carry{total_bags, 0};
    if (bag_point > 0) {
        while (carry.total_bags >= bag_point) {
            carry.penalty -= 100;
            carry.total_bags -= bag_point;
        }
    }
    return carry;
}

std::array<ScoreLine, kSeats> ScoreRound(const RoundInput& round);

// The seats with the highest total, ascending. Partners always share a total, so they win together.
std::vector<int> GameWinners(const std::array<int, kSeats>& total_points);

// The pot shared equally among the winners. A remainder of an uneven split goes one chip at a time to the
// winners in ascending seat order. Seats that did not win get 0; the shares add up to the pot.
std::array<long long, kSeats> SplitPot(long long pot, const std::vector<int>& winners);

}  // namespace rules
