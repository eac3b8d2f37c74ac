// How much a card is worth keeping: spades above every other suit, then rank; and the cheapest and the
// dearest card of a set by that measure.
#pragma once

#include <algorithm>
#include <vector>

#include "rules/Card.h"

namespace bots {

inline int Power(rules::Card card) { return (card.suit == rules::kSpades ? 100 : 0) + card.rank; }

// `cards` is not empty.
inline rules::Card Cheapest(const std::vector<rules::Card>& cards) {
    return *std::min_element(cards.begin(), cards.end(), [](rules::Card a, rules::Card b) { return Power(a) < Power(b); });
}

// `cards` is not empty.
inline rules::Card Dearest(const std::vector<rules::Card>& cards) {
    return *std::max_element(cards.begin(), cards.end(), [](rules::Card a, rules::Card b) { return Power(a) < Power(b); });
}

}  // namespace bots
