// What one seat may see of a round, and what follows from it.
//
// A computer player decides from a SeatView alone: its own hand, the bids, the cards played so far with
// who played them, the tricks taken, the scores and bags before the round, and the table's rules. The
// other seats' hands are not in the type, so no decision can read them.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "bots/CardMask.h"
#include "rules/Bidding.h"
#include "rules/Card.h"
#include "rules/Play.h"
#include "rules/Scoring.h"

namespace bots {

struct SeatView {
    rules::Variant variant = rules::Variant::normal;
    bool joker_deuces = false;                          // two deuces promoted to spades 15 and 16
    int bag_point = 10;                                 // bags that cost 100 points; 0 or less: no penalty
    int round = 1;                                      // this round, 1-based
    int rounds = 5;                                     // rounds in the game
    int seat = 0;                                       // the deciding seat
    std::vector<rules::Card> hand;                      // the seat's own cards
    std::array<std::optional<int>, rules::kSeats> bids{};   // nullopt while a seat has not bid; kNil for nil
    std::vector<rules::PlayedCard> history;             // this round's finished tricks, four cards each, in order
    std::vector<rules::PlayedCard> trick;               // the open trick, lead first
    bool spades_broken = false;
    std::array<int, rules::kSeats> tricks{};            // tricks taken this round
    std::array<rules::Totals, rules::kSeats> totals{};  // points and bags before this round
};
// After a reconnection the history may start late (whole tricks still); decisions then know less but stay
// legal.

// The seat of every card of a round's plays in order, from the first lead: a trick's winner leads the next.
std::vector<rules::PlayedCard> WithSeats(int first_leader, std::span<const rules::Card> plays);

// Facts a decision derives from the view. All of them are public knowledge or the seat's own.
struct ViewFacts {
    CardMask own = 0;                                   // the seat's hand
    CardMask unseen = 0;                                // cards in the deck that the seat has not seen
    std::array<CardMask, rules::kSeats> voids{};        // suits a seat has shown it no longer holds (whole lanes)
    std::array<int, rules::kSeats> hand_sizes{};        // cards each seat still holds
    std::array<CardMask, rules::kSeats> played_by{};    // this round's cards each seat has played
};

ViewFacts Derive(const SeatView& view);

bool IsLiveNil(const SeatView& view, int seat);         // bid nil and has taken no trick yet
bool IsNilSeat(const SeatView& view, int seat);         // bid nil (0 counts as nil in whiz and suicide)
std::vector<rules::Card> LegalCards(const SeatView& view);   // never empty for a non-empty hand

}  // namespace bots
