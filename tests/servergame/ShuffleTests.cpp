#include <map>

#include <gtest/gtest.h>

#include "server/game/GameServer.h"

namespace server {
namespace {

using rules::Card;

Card C(const char* name) { return rules::ParseCard(name).value(); }

// 24 orders of four cards over 24000 shuffles: each expected 1000 times, standard deviation about 31.
// A band of +-250 (8 deviations) cannot fail by chance in practice, and catches the classic biased
// shuffles (swapping with any position, or a modulo-biased draw), which miss by several hundred.
TEST(SecureShuffle, AllOrdersOfFourCardsAreEquallyLikely) {
    const std::vector<rules::Card> start = {C("l-2"), C("c-3"), C("f-4"), C("k-5")};
    std::map<std::vector<rules::Card>, int> seen;
    for (int i = 0; i < 24000; ++i) {
        std::vector<rules::Card> deck = start;
        SecureShuffle(deck);
        ++seen[deck];
    }
    EXPECT_EQ(seen.size(), 24u);
    for (const auto& [order, count] : seen) EXPECT_NEAR(count, 1000, 250);
    std::vector<rules::Card> a = rules::Deck(false), b = rules::Deck(false);
    SecureShuffle(a);
    SecureShuffle(b);
    EXPECT_NE(a, b) << "two deals in a row";
}

}  // namespace
}  // namespace server
