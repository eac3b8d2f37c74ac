// The computer player: a bid from counting likely tricks, and a card from what its seat can see.
//
// A computer player sees what a player at its seat sees: its own hand, the cards played so far this
// round, the bids and the tricks taken. The same choices play for a human whose turn timed out.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "rules/Bidding.h"
#include "rules/Card.h"
#include "rules/Play.h"

namespace server {

struct BotView {
    rules::Variant variant = rules::Variant::normal;
    bool joker_deuces = false;
    int seat = 0;
    std::vector<rules::Card> hand;
    std::vector<rules::PlayedCard> trick;               // the open trick, lead first
    bool spades_broken = false;
    std::array<std::optional<int>, rules::kSeats> bids{};   // nullopt while a seat has not bid
    std::array<int, rules::kSeats> tricks{};            // tricks taken this round
    std::vector<rules::Card> played;                    // every card played this round, the open trick's too
    int side_bags = 0;                                  // the seat's side's total bags before this round
    int bag_point = 10;
};

// Likely tricks of a hand: aces, guarded kings and queens, top spades and spade length.
double EstimateTricks(const std::vector<rules::Card>& hand, bool joker_deuces);

// A bid the variant allows for this hand. Mirror tables get the mirror bid.
int ChooseBid(rules::Variant variant, const std::vector<rules::Card>& hand, std::optional<int> partner_bid,
              bool joker_deuces);

// A legal card for the view's seat. The hand must not be empty.
rules::Card ChooseCard(const BotView& view);

}  // namespace server
