// Which cards may be played, and who wins a trick.
//
// Follow the led suit when you can. A spade may not be led before spades are broken (a spade has been
// played this round) unless the hand holds nothing but spades. A player who cannot follow may play any
// card, a spade included, and that spade breaks spades. The trick goes to the highest spade, or when no
// spade was played to the highest card of the led suit; the promoted deuces are simply spades 15 and 16.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "rules/Card.h"

namespace rules {

struct PlayedCard {
    int seat = 0;
    Card card;
};

enum class PlayError {
    NotInHand,          // the card is not in the player's hand
    MustFollowSuit,     // the player holds the led suit and played another
    SpadesNotBroken,    // a spade lead before spades are broken, with other suits in hand
};

// `led`: the suit of the trick's first card, nullopt when the player leads.
std::optional<PlayError> CheckPlay(std::span<const Card> hand, std::optional<Suit> led, bool spades_broken,
                                   Card card);
std::vector<Card> LegalPlays(std::span<const Card> hand, std::optional<Suit> led, bool spades_broken);
std::string_view PlayErrorMessage(PlayError error);   // a sentence for the player

std::optional<Suit> LedSuit(std::span<const PlayedCard> trick);   // nullopt for an empty trick
bool Beats(Card challenger, Card winning);   // `challenger`, played later, takes the trick from `winning`
int WinningIndex(std::span<const PlayedCard> trick);   // index into a non-empty trick
int TrickWinner(std::span<const PlayedCard> trick);    // the winning seat of a non-empty trick

}  // namespace rules
