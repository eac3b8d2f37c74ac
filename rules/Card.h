// Cards, suits, names and the order of a hand.
//
// A card name is a suit letter, a hyphen and a decimal rank: "k-14" is the ace of spades. The suit letters
// in hand order are l, c, f, k; k is spades, the trump suit. Ordinary ranks run 2..14. On joker-and-deuces
// tables two deuces are promoted to the two highest spades and are named "k-15" and "k-16": suit k then
// has 14 cards and suit c 12, and the names "k-2" and "c-2" do not occur.
#pragma once

#include <compare>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rules {

enum class Suit : int { l = 0, c = 1, f = 2, k = 3 };   // k is spades
constexpr Suit kSpades = Suit::k;

constexpr int kMinRank = 2;
constexpr int kAce = 14;
constexpr int kMaxRank = 16;        // 15 and 16: the promoted deuces of joker-and-deuces tables
constexpr int kHandSize = 13;
constexpr int kSeats = 4;

struct Card {
    Suit suit = Suit::l;
    int rank = kMinRank;

    // Hand order: suits l, c, f, k, then rank ascending. Equal cards do not occur in one deck.
    friend constexpr auto operator<=>(const Card&, const Card&) = default;
};

char SuitLetter(Suit suit);
std::string CardName(Card card);                             // "k-14"
std::optional<Card> ParseCard(std::string_view name);        // nullopt: not a card name (ranks 2..16 only)
bool InDeck(Card card, bool joker_deuces);                   // the card exists on such a table
std::vector<Card> Deck(bool joker_deuces);                   // the 52 cards of such a table, in hand order
void SortHand(std::vector<Card>& hand);                      // hand order, in place
bool Holds(std::span<const Card> hand, Card card);
int CountSuit(std::span<const Card> hand, Suit suit);
bool IsOnlySpades(std::span<const Card> hand);               // true for an empty hand as well

// The deuce relabelling of joker-and-deuces tables, for whoever draws faces. `face` is the name printed on
// the face image ("k-2"); the result is the name the server uses at such a table. With `spades_deuce` the
// deuce of spades is the higher promoted card ("k-16") and the deuce of suit c the lower ("k-15"); without
// it the two swap. Every other face keeps its name, and nothing changes when `joker_deuces` is false.
std::string TableName(std::string_view face, bool joker_deuces, bool spades_deuce);
std::string FaceName(Card card, bool spades_deuce);          // the face image of a table card; inverse of TableName

constexpr int PartnerSeat(int seat) { return (seat + 2) % kSeats; }
constexpr int NextSeat(int seat) { return (seat + 1) % kSeats; }

}  // namespace rules
