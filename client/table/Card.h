#pragma once
// The card model of the table: one CARD record per card of the fixed 52-card deck, the deck that turns the
// server's card names into those records, the tints of a card's face, and the per-seat round record.
//
// A card name is a suit letter, a hyphen and a decimal rank ("k-2", "k-14"). The suits, in hand order, are
// l, c, f and k; k is spades, the trump suit. On joker-and-deuces tables the deuces "k-2" and "c-2" are
// renamed "k-15"/"k-16" (which is which follows spades_deuce) and become the two highest spades; they keep
// their face pictures, which is why a card carries both its original and its current name.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/JSONObject.h"

namespace client {

// The numeric values order a hand and index nothing else.
enum class CardType : int { l = 0, c = 1, f = 2, k = 3 };   // k is spades

struct CARD {
    std::string card_sprite;            // picture key of the face: the original card name ("c-2")
    std::string originalName;           // the name printed on the face; set once when the deck is built
    int card_Index = 0;                 // 1-based slot in the local fan; 0 elsewhere
    std::string card_name;              // current name; differs from originalName only on deuces tables
    int card_value = 0;                 // rank parsed from card_name
    CardType card_type = CardType::f;   // suit parsed from card_name
    bool isHigh = false;                // on the table: the card currently winning the trick
    int _deckindex = 0;                 // on the table: screen position (0..3) of the seat that played it

    // card_name = name; the suit is the first of f, k, c found anywhere in the name (else l), tested in that
    // order; the rank is the number written from the third character on (0 when that is not a number).
    void setCardDetail(std::string_view name);
    bool IsSpade() const { return card_type == CardType::k; }
};

// Tints of a card's face as RRGGBBAA text (GSHelpers::HexToColor turns them into colours).
struct CardColor {
    std::string Normal = "FFFFFFFF";          // a playable card at rest
    std::string NormalDisable = "BABABAFF";   // a card that may not be played now
    std::string Selected = "A7FFFFFF";        // a card raised by a tap
    std::string Trump = "A7FFBDFF";           // a playable spade at rest
};
inline constexpr std::string_view kHighCardTint = "FFFFAAFF";   // the card winning the open trick

// A round's score line of one seat; the field order is the order of the score card's rows.
struct HandData {
    int Bid = 0;
    int Made = 0;
    int RoundBags = 0;
    int Bonus = 0;
    int RoundPoints = 0;
    int BagPenalty = 0;
    int TotalBags = 0;
    int TotalPoints = 0;

    HandData() = default;
    static HandData FromPrevious(const HandData& previous);   // keeps TotalBags and TotalPoints, zeroes the rest
    int GetIndexValue(int i) const;                           // field i in the order above; 0 outside 0..7
};

// One seat's record for the current round. The hand holds borrowed pointers into the deck, which lives as
// long as the table screen.
struct TableUserData {
    int Bid = 0;                        // this round's bid; -1 is nil; 0 until the seat bids
    int Made = 0;                       // tricks won this round
    int TotalBags = 0;                  // as last reported by the server
    int TotalPoints = 0;                // as last reported by the server
    bool bid_decide = false;            // the seat has bid this round
    bool isBidnil = false;              // Bid is -1
    HandData handDetail;
    std::vector<CARD*> player_cards;    // sorted hand; cards leave it when played
    int hiddenCards = 0;                // cards the server shows only as placeholders (another seat's hand)

    bool playerHaveK_1() const;         // holds "k-14", the ace of spades
    int spadeCount() const;             // cards of suit k in the hand
    bool RemoveCard(const CARD* card);  // false when the card was not in the hand
};

// The fixed deck. Built once; the order of the records carries no meaning and their addresses never change.
class CardDeck {
public:
    static constexpr std::size_t kSize = 52;

    CardDeck();                                                   // ShuffleCardAssign
    void ShuffleCardAssign();                                     // (re)builds the 52 records from the face names
    CARD* getCardFromDeck(std::string_view name);                 // the card whose current name is name, or null
    // Card names (array elements, surrounding double quotes removed) to sorted deck records. Placeholders
    // (names holding "U": another seat's cards) are counted in `hidden` when given; other elements that name
    // no card of the deck, and repeats, are left out with a log line. A non-array yields an empty hand.
    std::vector<CARD*> GetSortedJsonArr(const JSONObject& arr, int* hidden = nullptr);
    static std::vector<CARD*>& SortCardList(std::vector<CARD*>& cards);   // suit l, c, f, k; then rank
    // Names every card for a table: the deuces relabelled when joker_deuces, else the original names.
    void SetTableDeck(bool joker_deuces, bool spades_deuce);
    const std::array<CARD, kSize>& Cards() const { return cards_; }

private:
    std::array<CARD, kSize> cards_;
};

constexpr int GetPartnerSeatIndex(int si) { return ((si % 4) + 6) % 4; }   // 0<->2, 1<->3
bool isOnlySpade(const std::vector<CARD*>& cards);   // no card of l, c or f; true for an empty list

}  // namespace client
