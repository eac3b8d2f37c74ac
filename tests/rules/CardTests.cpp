#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "TestCards.h"
#include "rules/Card.h"

namespace rules {
namespace {

using test::C;
using test::Hand;
using test::Names;

TEST(Card, NamesParseToSuitAndRank) {
    const struct { const char* name; Suit suit; int rank; } cases[] = {
        {"k-14", Suit::k, 14}, {"c-2", Suit::c, 2}, {"l-10", Suit::l, 10},
        {"f-12", Suit::f, 12}, {"k-15", Suit::k, 15}, {"k-16", Suit::k, 16},
    };
    for (const auto& c : cases) {
        const auto card = ParseCard(c.name);
        ASSERT_TRUE(card) << c.name;
        EXPECT_EQ(card->suit, c.suit) << c.name;
        EXPECT_EQ(card->rank, c.rank) << c.name;
        EXPECT_EQ(CardName(*card), c.name);
    }
}

TEST(Card, MalformedNamesAreRefused) {
    for (const char* name : {"", "k", "k-", "k-1", "k-17", "x-3", "k-02", "k_3", "K-3", "k-3 ", "k-100", "kk-3",
                             "U", "k--3", "-k-3"}) {
        EXPECT_FALSE(ParseCard(name)) << '"' << name << '"';
    }
}

TEST(Card, HandSortsBySuitThenRank) {
    std::vector<Card> hand = Hand({"k-3", "l-14", "c-9", "l-2", "f-12", "c-3"});
    SortHand(hand);
    EXPECT_EQ(Names(hand), "l-2 l-14 c-3 c-9 f-12 k-3");

    std::vector<Card> deuces = Hand({"k-16", "k-14", "l-3", "k-15"});
    SortHand(deuces);
    EXPECT_EQ(Names(deuces), "l-3 k-14 k-15 k-16");
}

TEST(Card, DeckHoldsFiftyTwoDistinctCardsOfItsTable) {
    for (bool joker : {false, true}) {
        const std::vector<Card> deck = Deck(joker);
        EXPECT_EQ(deck.size(), 52u);
        EXPECT_EQ(std::set<Card>(deck.begin(), deck.end()).size(), 52u);
        EXPECT_TRUE(std::is_sorted(deck.begin(), deck.end()));
        EXPECT_EQ(CountSuit(deck, Suit::k), joker ? 14 : 13);
        EXPECT_EQ(CountSuit(deck, Suit::c), joker ? 12 : 13);
        EXPECT_EQ(CountSuit(deck, Suit::l), 13);
        for (const Card& card : deck) EXPECT_TRUE(InDeck(card, joker)) << CardName(card);
        EXPECT_EQ(InDeck(C("k-2"), joker), !joker);
        EXPECT_EQ(InDeck(C("c-2"), joker), !joker);
        EXPECT_EQ(InDeck(C("k-15"), joker), joker);
        EXPECT_EQ(InDeck(C("k-16"), joker), joker);
        EXPECT_TRUE(InDeck(C("l-2"), joker));
    }
    EXPECT_FALSE(InDeck(Card{Suit::l, 15}, true));
}

TEST(Card, PromotedDeucesFollowTheSpadesDeuceFlag) {
    const struct { const char* face; bool joker; bool spades_deuce; const char* table; } cases[] = {
        {"k-2", true, true, "k-16"},  {"c-2", true, true, "k-15"},
        {"k-2", true, false, "k-15"}, {"c-2", true, false, "k-16"},
        {"k-2", false, true, "k-2"},  {"c-2", false, false, "c-2"},
        {"l-2", true, true, "l-2"},   {"k-14", true, false, "k-14"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TableName(c.face, c.joker, c.spades_deuce), c.table) << c.face;
        if (c.joker) {
            EXPECT_EQ(FaceName(C(c.table), c.spades_deuce), c.face) << c.table;
        }
    }
}

TEST(Card, PartnersSitOpposite) {
    const std::pair<int, int> cases[] = {{0, 2}, {1, 3}, {2, 0}, {3, 1}};
    for (auto [seat, partner] : cases) EXPECT_EQ(PartnerSeat(seat), partner);
    EXPECT_EQ(NextSeat(3), 0);
}

TEST(Card, OnlySpades) {
    EXPECT_TRUE(IsOnlySpades({}));
    EXPECT_TRUE(IsOnlySpades(Hand({"k-5", "k-9"})));
    EXPECT_FALSE(IsOnlySpades(Hand({"k-5", "f-2"})));
}

}  // namespace
}  // namespace rules
