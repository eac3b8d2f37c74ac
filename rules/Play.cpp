/*
 * Decides whether a card may be played and which card takes a trick. CheckPlay holds the rules,
 * and LegalPlays runs it over the whole hand. The caller supplies the led suit and whether spades
 * are broken, as no state is kept here.
 */
#include "rules/Play.h"

#include <cassert>

namespace rules {

std::optional<PlayError> CheckPlay(std::span<const Card> hand, std::optional<Suit> led, bool spades_broken,
                                   Card card) {
    if (!Holds(hand, card)) return PlayError::NotInHand;
    if (led) {
        // Suits are compared as stored, so a promoted deuce of suit c counts as a spade here and
        // does not follow a c lead.
        if (card.suit != *led && CountSuit(hand, *led) > 0) return PlayError::MustFollowSuit;
        return std::nullopt;
    }
    if (card.suit == kSpades && !spades_broken && !IsOnlySpades(hand)) return PlayError::SpadesNotBroken;
    return std::nullopt;
}

std::vector<Card> LegalPlays(std::span<const Card> hand, std::optional<Suit> led, bool spades_broken) {
    std::vector<Card> legal;
    for (Card card : hand) {
        if (!CheckPlay(hand, led, spades_broken, card)) legal.push_back(card);
    }
    return legal;
}

std::string_view PlayErrorMessage(PlayError error) {
    switch (error) {
        case PlayError::NotInHand: return "That card is not in your hand.";
        case PlayError::MustFollowSuit: return "You must follow the suit that was led.";
        case PlayError::SpadesNotBroken: return "Spades cannot be led until they are broken.";
    }
    return "That card cannot be played now.";
}

std::optional<Suit> LedSuit(std::span<const PlayedCard> trick) {
    if (trick.empty()) return std::nullopt;
    return trick.front().card.suit;
}

bool Beats(Card challenger, Card winning) {
    if (challenger.suit == winning.suit) return challenger.rank > winning.rank;
    // An off-suit card that is no spade never wins, whatever its rank.
    return challenger.suit == kSpades;
}

int WinningIndex(std::span<const PlayedCard> trick) {
    assert(!trick.empty());
    int best = 0;
    for (int i = 1; i < static_cast<int>(trick.size()); ++i) {
        // Comparing with the best card so far is enough: in f-9, f-12, k-2, f-14 the best index
        // goes 0, 1, 2 and stays at 2.
        if (Beats(trick[i].card, trick[best].card)) best = i;
    }
    return best;
}

int TrickWinner(std::span<const PlayedCard> trick) { return trick[WinningIndex(trick)].seat; }

}  // namespace rules
