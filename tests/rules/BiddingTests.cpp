/*
 * Checks the bidding rules variant by variant: which bids a hand may make, which bids count as
 * nil, and what is bid for the player in mirror. Hands are built from a spade count and an ace
 * flag, passed to the rules, and the resulting list is flattened to text so that a table row can
 * state it in one string. The tests share no state and can run in any order.
 */
#include <string>

#include <gtest/gtest.h>

#include "TestCards.h"
#include "rules/Bidding.h"

namespace rules {
namespace {

using test::Hand;

// {-1, 1, 2} becomes "-1 1 2" and an empty list becomes "", so comparing the text checks the order
// of the bids as well as their values.
std::string Text(const std::vector<int>& bids) {
    std::string text;
    for (int bid : bids) text += (text.empty() ? "" : " ") + std::to_string(bid);
    return text;
}

// Thirteen cards: `spades` spades (with or without the ace) filled up with other suits.
std::vector<Card> HandWith(int spades, bool ace) {
    // HandWith(3, true) gives the ace, 2 and 3 of k, then 2 to 11 of l. The spade loop has no
    // upper limit on rank, so without the ace a caller must not ask for more spades than there are
    // ranks below it.
    std::vector<Card> hand;
    if (ace && spades > 0) hand.push_back(Card{Suit::k, kAce});
    for (int rank = 2; static_cast<int>(hand.size()) < spades; ++rank) hand.push_back(Card{Suit::k, rank});
    for (Suit suit : {Suit::l, Suit::c, Suit::f}) {
        for (int rank = 2; rank <= kAce && hand.size() < 13; ++rank) hand.push_back(Card{suit, rank});
    }
    return hand;
}

TEST(Bidding, AllowedBidsPerVariant) {
    // In normal a partner's bid caps one's own at 13 minus it: 4 leaves up to 9, and 13 leaves
    // only nil. Holding the ace rules out a bid of 0. Whiz allows 0 or the exact spade count, and
    // suicide makes one partner bid 0 and the other at least 4.
    const struct {
        const char* what;
        Variant variant;
        int spades;
        bool ace;
        std::optional<int> partner;
        const char* allowed;
    } cases[] = {
        {"normal, partner bid 4, with the ace", Variant::normal, 3, true, 4, "-1 1 2 3 4 5 6 7 8 9"},
        {"normal, partner not yet, no ace", Variant::normal, 3, false, std::nullopt, "-1 0 1 2 3 4 5 6 7 8 9 10 11 12"},
        {"normal, partner nil restricts nothing", Variant::normal, 3, true, kNil, "-1 1 2 3 4 5 6 7 8 9 10 11 12 13"},
        {"normal, partner bid 13, with the ace", Variant::normal, 3, true, 13, "-1"},
        {"solo with the ace", Variant::solo, 3, true, std::nullopt, "1 2 3 4 5 6 7 8 9 10 11 12 13"},
        {"solo ignores the partner", Variant::solo, 3, false, 9, "0 1 2 3 4 5 6 7 8 9 10 11 12"},
        {"whiz, 3 spades without the ace", Variant::whiz, 3, false, std::nullopt, "0 3"},
        {"whiz, 5 spades with the ace", Variant::whiz, 5, true, std::nullopt, "5"},
        {"whiz, no spades", Variant::whiz, 0, false, std::nullopt, "0"},
        {"suicide, partner bid 5", Variant::suicide, 3, false, 5, "0"},
        {"suicide, partner bid 0", Variant::suicide, 3, false, 0, "4 5 6 7 8 9 10 11 12 13"},
        {"suicide, first, no ace", Variant::suicide, 3, false, std::nullopt, "0 4 5 6 7 8 9 10 11 12 13"},
        {"suicide, first, with the ace", Variant::suicide, 3, true, std::nullopt, "4 5 6 7 8 9 10 11 12 13"},
        {"mirror: the server bids", Variant::mirror, 4, true, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto hand = HandWith(c.spades, c.ace);
        ASSERT_EQ(hand.size(), 13u) << c.what;
        const BidOptions options = AllowedBids(c.variant, hand, c.partner);
        EXPECT_EQ(Text(options.List()), c.allowed) << c.what;
        EXPECT_EQ(options.server_bids, c.variant == Variant::mirror) << c.what;
        // 14 and -2 lie just outside the widest range, -1 to 13, and are refused in each variant.
        EXPECT_FALSE(options.Allows(14)) << c.what;
        EXPECT_FALSE(options.Allows(-2)) << c.what;
    }
}

TEST(Bidding, NilMeaningAndMirrorBids) {
    // The number that means nil depends on the variant: -1 in normal and mirror, 0 in whiz and
    // suicide. A 0 in normal or solo is an ordinary bid.
    const struct { Variant variant; int bid; bool nil; } cases[] = {
        {Variant::normal, -1, true}, {Variant::normal, 0, false}, {Variant::solo, 0, false},
        {Variant::whiz, 0, true},    {Variant::suicide, 0, true}, {Variant::mirror, -1, true},
        {Variant::whiz, 3, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsNilBid(c.variant, c.bid), c.nil) << VariantName(c.variant) << c.bid;

    // A hand without spades bids kNil and not 0; otherwise the bid is the number of spades,
    // whatever the size of the hand.
    EXPECT_EQ(MirrorBid(HandWith(0, false)), kNil);
    EXPECT_EQ(MirrorBid(HandWith(6, true)), 6);
    EXPECT_EQ(MirrorBid(Hand({"k-15", "k-16", "l-3"})), 2);
}

TEST(Bidding, VariantNamesAreExactLowerCase) {
    for (Variant v : {Variant::normal, Variant::solo, Variant::mirror, Variant::whiz, Variant::suicide}) {
        EXPECT_EQ(ParseVariant(VariantName(v)), v);
    }
    EXPECT_FALSE(ParseVariant("Solo"));
    EXPECT_FALSE(ParseVariant(""));
    // Pins the enumerator's number, so reordering the variants fails here.
    EXPECT_EQ(static_cast<int>(Variant::suicide), 4);
}

}  // namespace
}  // namespace rules
