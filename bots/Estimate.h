// Likely tricks of a hand, counted the way a bidder counts: aces, guarded kings and queens, top spades and
// spade length, short side suits with spades to ruff.
#pragma once

#include <span>

#include "bots/CardMask.h"
#include "rules/Card.h"

namespace bots {

double EstimateTricks(CardMask hand, bool joker_deuces);
inline double EstimateTricks(std::span<const rules::Card> hand, bool joker_deuces) {
    return EstimateTricks(MaskOf(hand), joker_deuces);
}

}  // namespace bots
