/*
 * Tests the card rules without a running client: parsing names, sorting hands, relabelling the
 * deck for joker tables, and the small seat and score helpers. A CardDeck owns no screen state
 * here, so each test builds its own and reads cards back by name. A card name is a suit letter, a
 * dash and a rank, and sorted hands run l, c, f, k with ranks rising inside each suit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/table/Card.h"

namespace {

using client::CARD;
using client::CardDeck;
using client::CardType;
using client::JSONObject;

// Keeps the order of the cards, so comparing the result checks sorting as well as content. Every
// pointer must be non-null.
std::vector<std::string> Names(const std::vector<CARD*>& cards) {
    std::vector<std::string> names;
    for (const CARD* card : cards) names.push_back(card->card_name);
    return names;
}

// Ranks above 14 are valid because relabelled deuces use them. A rank that is no number keeps its
// suit and gets the value 0.
TEST(CardModel, NamesParseToSuitAndRank) {
    struct Case {
        const char* name;
        CardType type;
        int value;
    } const cases[] = {{"k-14", CardType::k, 14}, {"c-2", CardType::c, 2}, {"l-10", CardType::l, 10},
                       {"f-7", CardType::f, 7},   {"k-16", CardType::k, 16}, {"k-x", CardType::k, 0}};
    for (const Case& c : cases) {
        CARD card;
        card.setCardDetail(c.name);
        EXPECT_EQ(card.card_name, c.name);
        EXPECT_EQ(card.card_type, c.type) << c.name;
        EXPECT_EQ(card.card_value, c.value) << c.name;
    }
}

TEST(CardModel, HandSortsBySuitThenRankAndSkipsWhatIsNoCard) {
    CardDeck deck;
    const JSONObject hand = {"k-3", "l-14", "c-9", "l-2", "f-12", "c-3", "\"x-1\"", "U", "c-9"};
    int hidden = 0;
    // Six of the nine entries remain: the second c-9, the quoted x-1 and U are left out, yet
    // hidden counts just one.
    EXPECT_EQ(Names(deck.GetSortedJsonArr(hand, &hidden)),
              (std::vector<std::string>{"l-2", "l-14", "c-3", "c-9", "f-12", "k-3"}));
    EXPECT_EQ(hidden, 1);
    // Input that is not an array gives an empty hand.
    EXPECT_TRUE(deck.GetSortedJsonArr(JSONObject("k-3")).empty());
}

// With both flags set, k-2 becomes k-16 and c-2 becomes k-15, so both sort above k-14 and their
// old names no longer find a card.
TEST(CardModel, DeucesAreRelabelledForJokerTablesAndRestoredAfter) {
    CardDeck deck;
    deck.SetTableDeck(true, true);
    ASSERT_NE(deck.getCardFromDeck("k-16"), nullptr);
    EXPECT_EQ(deck.getCardFromDeck("k-16")->originalName, "k-2");
    EXPECT_EQ(deck.getCardFromDeck("k-15")->originalName, "c-2");
    EXPECT_EQ(deck.getCardFromDeck("k-2"), nullptr);
    EXPECT_EQ(Names(deck.GetSortedJsonArr({"k-16", "k-14", "k-15", "c-3"})),
              (std::vector<std::string>{"c-3", "k-14", "k-15", "k-16"}));

    // Clearing the second flag swaps the two deuces: c-2 is now the highest card and k-2 comes
    // just below it.
    deck.SetTableDeck(true, false);
    EXPECT_EQ(deck.getCardFromDeck("k-16")->originalName, "c-2");
    EXPECT_EQ(deck.getCardFromDeck("k-15")->card_sprite, "k-2");

    deck.SetTableDeck(false, false);
    EXPECT_EQ(deck.getCardFromDeck("k-15"), nullptr);
    EXPECT_EQ(deck.getCardFromDeck("c-2")->card_type, CardType::c);
    EXPECT_EQ(deck.getCardFromDeck("k-2")->card_value, 2);
}

TEST(CardModel, OnlySpadesAndPartnerSeats) {
    CardDeck deck;
    // An empty hand counts as only spades.
    EXPECT_TRUE(client::isOnlySpade({}));
    EXPECT_TRUE(client::isOnlySpade(deck.GetSortedJsonArr({"k-5", "k-9"})));
    EXPECT_FALSE(client::isOnlySpade(deck.GetSortedJsonArr({"k-5", "f-2"})));
    // Partners sit two seats apart around four: (3 + 2) % 4 = 1.
    const int partners[][2] = {{0, 2}, {1, 3}, {2, 0}, {3, 1}};
    for (const auto& p : partners) EXPECT_EQ(client::GetPartnerSeatIndex(p[0]), p[1]);
}

TEST(CardModel, ScoreLineCarriesTotalsIntoTheNextRound) {
    // Bid and Made are set to non-zero values so that a plain copy would be noticed; only the
    // totals, 3 bags and 141 points, may carry over.
    client::HandData last;
    last.Bid = 4;
    last.Made = 5;
    last.TotalBags = 3;
    last.TotalPoints = 141;
    const client::HandData next = client::HandData::FromPrevious(last);
    EXPECT_EQ(next.GetIndexValue(0), 0);
    EXPECT_EQ(next.GetIndexValue(1), 0);
    EXPECT_EQ(next.GetIndexValue(6), 3);
    EXPECT_EQ(next.GetIndexValue(7), 141);
}

}  // namespace
