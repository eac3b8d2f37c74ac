// A set of cards as 64 bits: bit 16 x suit + rank - 2. Each suit has a 16-bit lane; spades hold the promoted
// deuces as ranks 15 and 16 at its top, so "the highest card of a suit" is the highest bit of its lane.
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "rules/Card.h"

namespace bots {

using CardMask = std::uint64_t;

constexpr int BitOf(rules::Card card) { return 16 * static_cast<int>(card.suit) + card.rank - rules::kMinRank; }
constexpr CardMask MaskOf(rules::Card card) { return CardMask{1} << BitOf(card); }
constexpr rules::Card CardOf(int bit) { return rules::Card{static_cast<rules::Suit>(bit / 16), bit % 16 + rules::kMinRank}; }
constexpr CardMask SuitMask(rules::Suit suit) { return CardMask{0xFFFF} << (16 * static_cast<int>(suit)); }
constexpr CardMask kSpadeMask = SuitMask(rules::kSpades);

inline CardMask MaskOf(std::span<const rules::Card> cards) {
    CardMask mask = 0;
    for (rules::Card card : cards) mask |= MaskOf(card);
    return mask;
}

inline int Count(CardMask mask) { return std::popcount(mask); }
inline int LowestBit(CardMask mask) { return std::countr_zero(mask); }           // mask must not be empty
inline int HighestBit(CardMask mask) { return 63 - std::countl_zero(mask); }     // mask must not be empty

// Cards of `mask` in the suit of `card` that rank above it.
inline CardMask Above(CardMask mask, rules::Card card) {
    const CardMask higher = ~((CardMask{2} << BitOf(card)) - 1);
    return mask & SuitMask(card.suit) & higher;
}

inline std::vector<rules::Card> CardsOf(CardMask mask) {
    std::vector<rules::Card> cards;
    while (mask) {
        cards.push_back(CardOf(LowestBit(mask)));
        mask &= mask - 1;
    }
    return cards;
}

}  // namespace bots
