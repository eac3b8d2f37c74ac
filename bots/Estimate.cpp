#include "bots/Estimate.h"

namespace bots {

double EstimateTricks(CardMask hand, bool joker_deuces) {
    using rules::Suit;
    auto holds = [hand](Suit suit, int rank) { return (hand & MaskOf(rules::Card{suit, rank})) != 0; };
    double tricks = 0;
    for (Suit suit : {Suit::l, Suit::c, Suit::f}) {
        const int length = Count(hand & SuitMask(suit));
        if (length == 0) continue;
        const bool long_suit = length >= 6;
        if (holds(suit, rules::kAce)) tricks += long_suit ? 0.7 : 1.0;
        if (holds(suit, 13) && length >= 2) tricks += long_suit ? 0.3 : 0.7;
        if (holds(suit, 12) && length >= 3 && length <= 4) tricks += 0.3;
    }
    const int spades = Count(hand & kSpadeMask);
    // Spades from the top: the top one is a trick, the next needs one guard, the one after two.
    const int top = joker_deuces ? 16 : rules::kAce;
    if (holds(rules::kSpades, top)) tricks += 1.0;
    if (holds(rules::kSpades, top - 1) && spades >= 2) tricks += 0.8;
    if (holds(rules::kSpades, top - 2) && spades >= 3) tricks += 0.5;
    if (spades > 3) tricks += spades - 3;   // long trumps win once the others run out
    if (spades >= 3) {
        for (Suit suit : {Suit::l, Suit::c, Suit::f}) {
            const int length = Count(hand & SuitMask(suit));
            if (length == 0) tricks += 0.5;
            if (length == 1) tricks += 0.25;
        }
    }
    return tricks;
}

}  // namespace bots
