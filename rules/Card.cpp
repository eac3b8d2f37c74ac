/*
 * Converts cards to and from their names, builds the deck for either kind of table and answers
 * simple questions about a hand. InDeck decides which cards exist, and Deck filters every suit and
 * rank through it. TableName and FaceName translate between printed deuces and their promoted
 * names, and must stay inverses of each other.
 */
#include "rules/Card.h"

#include <algorithm>

namespace rules {

char SuitLetter(Suit suit) {
    switch (suit) {
        case Suit::l: return 'l';
        case Suit::c: return 'c';
        case Suit::f: return 'f';
        case Suit::k: return 'k';
    }
    return '?';
}

std::string CardName(Card card) {
    std::string name(1, SuitLetter(card.suit));
    name += '-';
    name += std::to_string(card.rank);
    return name;
}

std::optional<Card> ParseCard(std::string_view name) {
    // Three or four characters leave one or two digits, so the rank sum below cannot overflow.
    if (name.size() < 3 || name.size() > 4 || name[1] != '-') return std::nullopt;
    Card card;
    switch (name[0]) {
        case 'l': card.suit = Suit::l; break;
        case 'c': card.suit = Suit::c; break;
        case 'f': card.suit = Suit::f; break;
        case 'k': card.suit = Suit::k; break;
        default: return std::nullopt;
    }
    const std::string_view digits = name.substr(2);
    // Refusing a leading zero gives each card a single spelling: "k-02" fails where "k-2" parses.
    // ParseCard does not check the suit against ranks 15 and 16, so "l-15" parses and only InDeck
    // rejects it.
    if (digits[0] == '0') return std::nullopt;
    int rank = 0;
    for (char ch : digits) {
        if (ch < '0' || ch > '9') return std::nullopt;
        rank = rank * 10 + (ch - '0');
    }
    if (rank < kMinRank || rank > kMaxRank) return std::nullopt;
    card.rank = rank;
    return card;
}

bool InDeck(Card card, bool joker_deuces) {
    if (card.rank < kMinRank || card.rank > kMaxRank) return false;
    if (card.rank > kAce) return joker_deuces && card.suit == kSpades;
    // The two promoted deuces leave their old places, or they would be in the deck twice.
    if (joker_deuces && card.rank == 2 && (card.suit == kSpades || card.suit == Suit::c)) return false;
    return true;
}

std::vector<Card> Deck(bool joker_deuces) {
    std::vector<Card> deck;
    deck.reserve(52);
    for (Suit suit : {Suit::l, Suit::c, Suit::f, Suit::k}) {
        for (int rank = kMinRank; rank <= kMaxRank; ++rank) {
            const Card card{suit, rank};
            // Both decks come to 52: with promoted deuces the suits l, c, f and k hold 13, 12, 13
            // and 14 cards. The loop order already gives hand order, so no sort is needed.
            if (InDeck(card, joker_deuces)) deck.push_back(card);
        }
    }
    return deck;
}

void SortHand(std::vector<Card>& hand) { std::sort(hand.begin(), hand.end()); }

bool Holds(std::span<const Card> hand, Card card) {
    return std::find(hand.begin(), hand.end(), card) != hand.end();
}

int CountSuit(std::span<const Card> hand, Suit suit) {
    return static_cast<int>(std::count_if(hand.begin(), hand.end(), [suit](Card c) { return c.suit == suit; }));
}

bool IsOnlySpades(std::span<const Card> hand) {
    return std::all_of(hand.begin(), hand.end(), [](Card c) { return c.suit == kSpades; });
}

std::string TableName(std::string_view face, bool joker_deuces, bool spades_deuce) {
    if (joker_deuces) {
        if (face == "k-2") return spades_deuce ? "k-16" : "k-15";
        if (face == "c-2") return spades_deuce ? "k-15" : "k-16";
    }
    return std::string(face);
}

std::string FaceName(Card card, bool spades_deuce) {
    // Ranks 15 and 16 occur only on joker-and-deuces tables, so the card itself shows that a swap
    // is due.
    if (card.suit == kSpades && card.rank == 16) return spades_deuce ? "k-2" : "c-2";
    if (card.suit == kSpades && card.rank == 15) return spades_deuce ? "c-2" : "k-2";
    return CardName(card);
}

}  // namespace rules
