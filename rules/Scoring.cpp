/*
 * Turns the bids and tricks of a round into score lines, finds the winners of a game and divides
 * the pot. ScoreRound groups the seats into sides, two partners or a single player, and ScoreSide
 * scores each side from its earlier totals.
 */
#include "rules/Scoring.h"

#include <algorithm>

namespace rules {

namespace {

struct Side {
    std::vector<int> seats;
};

ScoreLine ScoreSide(const RoundInput& round, const Side& side) {
    ScoreLine line;
    int contract = 0;
    int contract_tricks = 0;
    int nil_tricks = 0;
    for (int seat : side.seats) {
        const int bid = round.bids[seat];
        const int tricks = round.tricks[seat];
        line.made += tricks;
        if (IsNilBid(round.variant, bid)) {
            nil_tricks += tricks;
            // Each nil is settled by its own bidder's tricks. With bids of nil and 4 and tricks of
            // 1 and 5, the bonus is -100, the contract 4, its tricks 5 and the nil tricks 1.
            line.bonus += tricks == 0 ? 100 : -100;
        } else {
            contract += bid;
            contract_tricks += tricks;
        }
    }
    const ContractScore score = ScoreContract(contract, contract_tricks, nil_tricks);

    // One seat's totals stand for the side, so partners must enter the round with equal totals;
    // ScoreRound keeps this up by giving both the same line.
    const Totals& before = round.before[side.seats.front()];
    line.bid = contract;
    line.round_bags = score.bags;
    line.round_points = score.points + line.bonus;
    const BagCarry carry = CarryBags(before.bags + score.bags, round.bag_point);
    line.total_bags = carry.total_bags;
    line.bag_penalty = carry.penalty;
    // The bag penalty is added to the total only and is not part of round_points.
    line.total_points = before.points + line.round_points + line.bag_penalty;
    return line;
}

}  // namespace

std::array<ScoreLine, kSeats> ScoreRound(const RoundInput& round) {
    std::array<ScoreLine, kSeats> lines;
    if (IsPartnership(round.variant)) {
        for (int first : {0, 1}) {
            const ScoreLine line = ScoreSide(round, Side{{first, PartnerSeat(first)}});
            lines[first] = line;
            lines[PartnerSeat(first)] = line;
        }
    } else {
        for (int seat = 0; seat < kSeats; ++seat) lines[seat] = ScoreSide(round, Side{{seat}});
    }
    return lines;
}

std::vector<int> GameWinners(const std::array<int, kSeats>& total_points) {
    const int best = *std::max_element(total_points.begin(), total_points.end());
    std::vector<int> winners;
    for (int seat = 0; seat < kSeats; ++seat) {
        // Ties all win, so partners with equal totals come out together.
        if (total_points[seat] == best) winners.push_back(seat);
    }
    return winners;
}

std::array<long long, kSeats> SplitPot(long long pot, const std::vector<int>& winners) {
    std::array<long long, kSeats> shares{};
    if (pot <= 0) return shares;
    std::vector<int> sorted;
    for (int seat : winners) {
        if (seat >= 0 && seat < kSeats) sorted.push_back(seat);
    }
    std::sort(sorted.begin(), sorted.end());
    // A repeated seat would raise the divisor and leave part of the pot unpaid.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted.empty()) return shares;
    const long long n = static_cast<long long>(sorted.size());
    long long remainder = pot % n;
    for (int seat : sorted) {
        // The lowest seats take the remainder one by one, so the shares add up to the pot: 11
        // between seats 0 and 2 gives 6 and 5.
        shares[seat] = pot / n + (remainder > 0 ? 1 : 0);
        if (remainder > 0) --remainder;
    }
    return shares;
}

}  // namespace rules
