#include <gtest/gtest.h>

#include "bots/Hard.h"
#include "bots/Rng.h"
#include "bots/Sim.h"
#include "tests/bots/Fixture.h"

namespace bots {
namespace {

using test::C;
using test::Hand;
using test::Plays;

// The playouts score rounds the way the table does, nil bonuses, bags and the bag penalty included.
TEST(SimRound, TotalsMatchTheRoundScoring) {
    Rng rng(9);
    for (int i = 0; i < 3000; ++i) {
        SimRound r;
        r.variant = static_cast<rules::Variant>(rng.Below(5));
        r.bag_point = static_cast<int>(rng.Below(12));   // 0: no penalty
        int left = rules::kHandSize;
        rules::RoundInput input;
        input.variant = r.variant;
        input.bag_point = r.bag_point;
        for (int s = 0; s < 4; ++s) {
            r.bids[s] = static_cast<int>(rng.Below(8)) - 1;
            r.tricks[s] = s == 3 ? left : static_cast<int>(rng.Below(static_cast<std::uint32_t>(left + 1)));
            left -= r.tricks[s];
            input.bids[s] = r.bids[s];
            input.tricks[s] = r.tricks[s];
        }
        for (int side = 0; side < 4; ++side) {
            const rules::Totals before{static_cast<int>(rng.Below(600)) - 200, static_cast<int>(rng.Below(12))};
            const int partner = rules::IsPartnership(r.variant) ? rules::PartnerSeat(side) : side;
            if (rules::IsPartnership(r.variant) && side >= 2) continue;
            r.totals[side] = r.totals[partner] = before;
            input.before[side] = input.before[partner] = before;
        }
        const auto lines = rules::ScoreRound(input);
        const auto totals = TotalsAfter(r);
        for (int s = 0; s < 4; ++s) ASSERT_EQ(totals[s], lines[s].total_points) << "case " << i << " seat " << s;
    }
}

// Sampled deals give each seat its count of unseen cards and respect every void it has shown.
TEST(HiddenHands, SamplesFitWhatTheSeatHasSeen) {
    // Seat 1 showed out of hearts, seat 3 out of clubs; seat 2 has played to the open trick.
    const auto history = Plays({{0, "l-14"}, {1, "c-2"}, {2, "l-3"}, {3, "l-4"}, {0, "c-14"}, {1, "c-3"}, {2, "c-4"}, {3, "l-5"}});
    SeatView view = test::View(Hand({"l-10", "l-11", "c-10", "c-11", "f-2", "f-3", "f-4", "k-10", "k-11", "k-12"}),
                               Plays({{1, "f-14"}, {2, "f-13"}}), {5, 3, 3, 2}, {2, 0, 0, 0}, history);
    view.seat = 3;
    view.hand = Hand({"l-6", "f-5", "f-6", "f-7", "f-8", "f-9", "k-2", "k-3", "k-4", "k-5", "k-6"});
    const ViewFacts facts = Derive(view);
    Rng rng(4);
    for (int i = 0; i < 500; ++i) {
        const auto hands = SampleHiddenHands(view, true, rng);
        ASSERT_EQ(hands[3], facts.own);
        CardMask all = hands[3];
        for (int s = 0; s < 3; ++s) {
            ASSERT_EQ(Count(hands[s]), facts.hand_sizes[s]) << s;
            ASSERT_EQ(hands[s] & ~facts.unseen, 0u) << "only unseen cards";
            ASSERT_EQ(all & hands[s], 0u) << "no card twice";
            all |= hands[s];
        }
        ASSERT_EQ(hands[1] & SuitMask(rules::Suit::l), 0u) << "seat 1 showed out of hearts";
    }
    EXPECT_EQ(facts.hand_sizes, (std::array<int, 4>{11, 10, 10, 11}));
}

TEST(HiddenHands, MirrorBidsTellTheSpades) {
    SeatView view = test::View(Hand({"k-2", "k-3", "l-2", "l-3", "l-4", "l-5", "l-6", "l-7", "l-8", "l-9", "l-10", "l-11", "l-12"}), {},
                               {2, 0, 4, 7});
    view.variant = rules::Variant::mirror;
    view.bids[1] = rules::kNil;
    Rng rng(8);
    for (int i = 0; i < 200; ++i) {
        const auto hands = SampleHiddenHands(view, true, rng);
        EXPECT_EQ(Count(hands[1] & kSpadeMask), 0);
        EXPECT_EQ(Count(hands[2] & kSpadeMask), 4);
        EXPECT_EQ(Count(hands[3] & kSpadeMask), 7);
    }
}

// Without a time cap a decision depends on the view, the level and the generator's seed only.
TEST(HardPlayer, IsRepeatableForASeed) {
    const Level level{Policy::hard, 32, 32, 0, 0};
    const SeatView view = test::View(Hand({"l-2", "l-9", "l-13", "c-4", "c-12", "f-7", "k-3", "k-11"}), Plays({{3, "l-5"}}),
                                     {3, 4, 2, 3}, {1, 1, 2, 1});
    for (std::uint64_t seed = 1; seed <= 5; ++seed) {
        Rng first(seed), second(seed);
        EXPECT_EQ(HardCard(view, level, first), HardCard(view, level, second));
        EXPECT_EQ(first.Next(), second.Next());
    }
}

// A view whose counts do not add up (a client that missed events) still gets a legal card and a bid.
TEST(HardPlayer, CopesWithAViewWhoseCountsDoNotAddUp) {
    const Level level{Policy::hard, 16, 16, 0, 0};
    SeatView view = test::View(Hand({"l-2", "l-9", "c-4", "k-3"}), Plays({{3, "c-5"}}), {3, 4, 2, 3}, {0, 0, 0, 0});
    view.history = Plays({{0, "l-14"}, {1, "l-13"}});   // not whole tricks
    Rng rng(2);
    EXPECT_EQ(rules::CardName(HardCard(view, level, rng)), "c-4");
    view.trick.clear();
    view.tricks = {6, 6, 0, 0};   // 12 tricks claimed, 4 cards in hand: the others hold fewer than the pool
    const rules::Card card = HardCard(view, level, rng);
    EXPECT_TRUE(rules::Holds(view.hand, card));
    SeatView bid = test::View(Hand({"l-2", "l-9", "c-4"}), {}, {std::nullopt, 4, std::nullopt, 3});
    const int chosen = HardBid(bid, level, rng);
    EXPECT_TRUE(rules::AllowedBids(rules::Variant::normal, bid.hand, std::nullopt).Allows(chosen)) << chosen;
}

}  // namespace
}  // namespace bots
