// The searching player. For a card it samples deals of the unseen cards that fit everything its seat has
// seen (the voids shown by failing to follow, a spade lead before spades were broken, spade counts told by
// mirror and whiz bids) and weighs each deal by how well it explains the other seats' bids; it then plays
// every candidate card out to the end of the round in every deal with a fast playout policy and keeps the
// card of the best weighted outcome. For a bid it does the same over candidate bids, nil included, with
// the later bidders bidding by rules of thumb. Outcomes are the score after the round, bags and the bag
// penalty included, against the other side; in the last round the chance of winning the game comes first.
//
// The budget is a number of sampled deals per decision, cut short by a time cap when one is set; without
// a cap a decision is a pure function of the view, the level and the random generator's state.
#pragma once

#include "bots/Level.h"
#include "bots/Rng.h"
#include "bots/SeatView.h"

namespace bots {

rules::Card HardCard(const SeatView& view, const Level& level, Rng& rng);
int HardBid(const SeatView& view, const Level& level, Rng& rng);

// One deal of the unseen cards to the other seats as the search samples it (the deciding seat's entry is
// its own hand): each seat gets as many cards as it holds, none of a suit it has shown a void in and, on
// mirror and whiz tables, the spades its bid told, whenever the view allows such a deal.
std::array<CardMask, rules::kSeats> SampleHiddenHands(const SeatView& view, bool use_voids, Rng& rng);

}  // namespace bots
