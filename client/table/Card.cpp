/*
 * Holds the card records of a table and turns the server's card names into pointers to them.
 * CardDeck builds 52 records, SetTableDeck names them for the table's variant, and
 * GetSortedJsonArr then looks names up and returns a sorted hand. Hands borrow the deck's records,
 * so two references to one card are the same pointer and can be compared as such. Suit and rank
 * are derived from the current name in setCardDetail, which must run whenever that name changes.
 */
#include "client/table/Card.h"

#include <algorithm>
#include <charconv>
#include <random>

#include <spdlog/spdlog.h>

#include "client/core/GSHelpers.h"

namespace client {

// The argument must not be a view of this card's own card_name, since that string is replaced
// before the view is read. SetTableDeck passes originalName, which is a separate string.
void CARD::setCardDetail(std::string_view name) {
    card_name = std::string(name);
    if (name.find('f') != std::string_view::npos) card_type = CardType::f;
    else if (name.find('k') != std::string_view::npos) card_type = CardType::k;
    else if (name.find('c') != std::string_view::npos) card_type = CardType::c;
    else card_type = CardType::l;
    card_value = 0;
    // "k-14" leaves "14" and gives 14. A name of two characters or fewer, or one with anything
    // after the digits, keeps the 0 set above.
    if (name.size() > 2) {
        const std::string_view digits = name.substr(2);
        int value = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (ec == std::errc() && end == digits.data() + digits.size()) card_value = value;
    }
}

HandData HandData::FromPrevious(const HandData& previous) {
    HandData next;
    next.TotalBags = previous.TotalBags;
    next.TotalPoints = previous.TotalPoints;
    return next;
}

int HandData::GetIndexValue(int i) const {
    switch (i) {
        case 0: return Bid;
        case 1: return Made;
        case 2: return RoundBags;
        case 3: return Bonus;
        case 4: return RoundPoints;
        case 5: return BagPenalty;
        case 6: return TotalBags;
        case 7: return TotalPoints;
        default: return 0;
    }
}

// Looks for the name and not for the highest spade: a deuce renamed "k-15" or "k-16" outranks the
// ace but does not count here.
bool TableUserData::playerHaveK_1() const {
    return std::any_of(player_cards.begin(), player_cards.end(),
                       [](const CARD* card) { return card->card_name == "k-14"; });
}

int TableUserData::spadeCount() const {
    // The suit is that of the current name, so a "c-2" renamed to a k card is counted as a spade.
    return static_cast<int>(std::count_if(player_cards.begin(), player_cards.end(),
                                          [](const CARD* card) { return card->IsSpade(); }));
}

bool TableUserData::RemoveCard(const CARD* card) {
    const auto it = std::find(player_cards.begin(), player_cards.end(), card);
    if (it == player_cards.end()) return false;
    // Erasing closes the gap and keeps the others in order, so a sorted hand needs no new sort.
    player_cards.erase(it);
    return true;
}

CardDeck::CardDeck() { ShuffleCardAssign(); }

// Four suits of thirteen ranks fill the 52 slots exactly. Records are overwritten in place, so a
// pointer kept from before a rebuild stays valid but may then name another card.
void CardDeck::ShuffleCardAssign() {
    static constexpr char kSuits[] = {'l', 'c', 'f', 'k'};
    std::size_t i = 0;
    for (char suit : kSuits) {
        for (int rank = 2; rank <= 14; ++rank) {
            std::string name(1, suit);
            name += '-';
            name += std::to_string(rank);
            CARD card;
            card.card_sprite = name;
            card.originalName = name;
            card.setCardDetail(name);
            cards_[i++] = std::move(card);
        }
    }
    // Nothing depends on the order; shuffled all the same, so that no caller comes to rely on one.
    std::shuffle(cards_.begin(), cards_.end(), std::mt19937(std::random_device{}()));
}

// Searches by current name. On a deuces table "c-2" therefore finds nothing, while "k-16" finds
// one of the two deuces.
CARD* CardDeck::getCardFromDeck(std::string_view name) {
    for (CARD& card : cards_) {
        if (card.card_name == name) return &card;
    }
    return nullptr;
}

// For example, ["k-3", "U", "l-9", "k-3"] sets hidden to 1, logs the repeat and returns l-9, k-3.
std::vector<CARD*> CardDeck::GetSortedJsonArr(const JSONObject& arr, int* hidden) {
    std::vector<CARD*> hand;
    // Reset before the early return, so a caller's count is 0 and not stale when no array arrived.
    if (hidden) *hidden = 0;
    if (!arr.is_array()) {
        // A null hand is passed over quietly; other non-array values are logged.
        if (!arr.is_null()) spdlog::warn("[table] a hand arrived as a {} value, not an array: no cards", arr.type_name());
        return hand;
    }
    for (const JSONObject& element : arr) {
        const std::string name = GSHelpers::StripQuotes(GSHelpers::TextForm(element));
        if (name.find('U') != std::string::npos) {
            if (hidden) ++*hidden;
            continue;
        }
        CARD* card = getCardFromDeck(name);
        if (!card) {
            spdlog::warn("[table] the hand names \"{}\", which is no card of this table's deck: left out", name);
        } else if (std::find(hand.begin(), hand.end(), card) != hand.end()) {
            spdlog::warn("[table] the hand names \"{}\" twice: kept once", name);
        } else {
            hand.push_back(card);
        }
    }
    if (hand.size() > 1) SortCardList(hand);
    return hand;
}

std::vector<CARD*>& CardDeck::SortCardList(std::vector<CARD*>& cards) {
    // Suit decides before rank, so f-14 comes before k-2.
    std::stable_sort(cards.begin(), cards.end(), [](const CARD* a, const CARD* b) {
        if (a->card_type != b->card_type) return static_cast<int>(a->card_type) < static_cast<int>(b->card_type);
        return a->card_value < b->card_value;
    });
    return cards;
}

void CardDeck::SetTableDeck(bool joker_deuces, bool spades_deuce) {
    for (CARD& card : cards_) {
        // Tests the original name, so the call can be repeated with other settings. With
        // spades_deuce, k-2 becomes k-16 and c-2 becomes k-15; without it the two swap. With
        // joker_deuces off, the last branch restores both.
        if (joker_deuces && card.originalName == "k-2") card.setCardDetail(spades_deuce ? "k-16" : "k-15");
        else if (joker_deuces && card.originalName == "c-2") card.setCardDetail(spades_deuce ? "k-15" : "k-16");
        else card.setCardDetail(card.originalName);
        card.isHigh = false;
        card.card_Index = 0;
        card._deckindex = 0;
    }
}

bool isOnlySpade(const std::vector<CARD*>& cards) {
    return std::all_of(cards.begin(), cards.end(), [](const CARD* card) { return card->IsSpade(); });
}

}  // namespace client
