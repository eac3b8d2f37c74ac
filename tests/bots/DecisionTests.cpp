/*
 * Checks the cards and bids that the easy, legacy and hard players choose in positions set up by
 * hand. The card tests walk a table of positions and compare card names; the bid tests compare a
 * bid with nil, with the trick estimate or with another bid of the same hand. A card is written as
 * suit letter and rank, with k as the trump suit and 14 as the ace. The number lists given to View
 * run in seat order: first the bids, where -1 is nil, then the tricks taken so far.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "bots/Easy.h"
#include "bots/Estimate.h"
#include "bots/Hard.h"
#include "bots/Legacy.h"
#include "tests/bots/Fixture.h"

namespace bots {
namespace {

using rules::kNil;
using test::C;
using test::Hand;
using test::Plays;
using test::View;

// `expected` holds the text that rules::CardName gives for the right card, so a mismatch prints
// two readable names, and `what` says which position failed.
struct CardCase {
    const char* what;
    SeatView view;
    const char* expected;
};

// Seat 0 decides in every case; seats 0 and 2 are partners.
TEST(EasyPlayer, DefendsNilsCoversItsPartnerAndCountsTheSeatsToPlay) {
    // A finished trick in which seat 1 played the ace of l. With it gone, the partner's l-13 in
    // the case that uses this history is the highest l left, and no later l can beat it.
    const auto ace_gone = Plays({{1, "l-14"}, {2, "l-3"}, {3, "l-4"}, {0, "l-6"}});
    // The bids set the aim of each case: {3, -1, 4, 3} puts the nil on opponent seat 1, {4, 3, -1,
    // 3} on the partner. In the first case l-9 stays under the nil's l-10, while l-13 would take
    // the trick and rescue the nil. In the two contract cases seats 0 and 2 have their 2 + 2
    // tricks; the trump k-5 is spent just where the opponents hold 2 of the 8 they bid, not where
    // they already have 6 of 6.
    CardCase cases[] = {
        {"opponent nil taking the trick: stay under it", View(Hand({"l-2", "l-9", "l-13"}), Plays({{3, "l-5"}, {1, "l-10"}}), {3, -1, 4, 3}),
         "l-9"},
        {"opponent nil taking the trick, void: no trump, shed the highest side card",
         View(Hand({"c-9", "f-4", "k-3"}), Plays({{3, "l-5"}, {1, "l-10"}}), {3, -1, 4, 3}), "c-9"},
        {"opponent nil plays after: keep the card to beat low", View(Hand({"l-3", "l-8", "l-13"}), Plays({{3, "l-4"}}), {3, -1, 4, 3}),
         "l-3"},
        {"lead to set a nil: the lowest card", View(Hand({"c-2", "l-14", "f-9", "k-5"}), {}, {3, -1, 4, 3}), "c-2"},
        {"lead to set a nil: not into a suit it has shown a void in",
         View(Hand({"c-2", "f-5", "f-9", "l-13"}), {}, {3, -1, 4, 3}, {1, 0, 0, 0},
              Plays({{0, "c-14"}, {1, "f-2"}, {2, "c-3"}, {3, "c-4"}})),
         "f-5"},
        {"partner's nil to play after: win high", View(Hand({"l-2", "l-13", "l-14"}), Plays({{3, "l-5"}}), {4, 3, -1, 3}), "l-14"},
        {"partner's nil winning, last to play: take it with the cheapest winner",
         View(Hand({"l-2", "l-13", "l-14"}), Plays({{1, "l-5"}, {2, "l-12"}, {3, "l-7"}}), {4, 3, -1, 3}), "l-13"},
        {"partner's sure winner: no trump on it", View(Hand({"k-2", "c-5", "f-9"}), Plays({{2, "l-13"}, {3, "l-7"}}), {4, 3, 4, 3},
                                                        {0, 1, 0, 0}, ace_gone),
         "c-5"},
        {"second seat with higher cards out: play low", View(Hand({"l-3", "l-12", "c-4"}), Plays({{3, "l-5"}}), {4, 3, 4, 3}), "l-3"},
        {"second seat with the master: win", View(Hand({"l-3", "l-12", "c-4"}), Plays({{3, "l-5"}}), {4, 3, 4, 3}, {0, 1, 0, 0},
                                                  Plays({{1, "l-14"}, {2, "l-13"}, {3, "l-4"}, {0, "l-6"}})),
         "l-12"},
        {"both contracts made: no trump spent on a bag, the high side card goes",
         View(Hand({"k-5", "c-12", "f-3"}), Plays({{1, "l-9"}, {2, "l-4"}, {3, "l-13"}}), {2, 3, 2, 3}, {2, 3, 2, 3}), "c-12"},
        {"own contract made, the opponents' still open: trump to set them",
         View(Hand({"k-5", "c-12", "f-3"}), Plays({{1, "l-9"}, {2, "l-4"}, {3, "l-13"}}), {2, 5, 2, 3}, {2, 1, 2, 1}), "k-5"},
        {"needing tricks, last: win with the cheapest card", View(Hand({"l-11", "l-13", "l-14"}), Plays({{1, "l-10"}, {2, "l-2"}, {3, "l-4"}}),
                                                                  {4, 3, 4, 3}),
         "l-11"},
        {"own nil: duck with the highest card that loses", View(Hand({"l-3", "l-9", "l-13"}), Plays({{1, "l-10"}}), {-1, 3, 4, 3}), "l-9"},
    };
    for (const CardCase& c : cases) EXPECT_EQ(rules::CardName(EasyCard(c.view)), c.expected) << c.what;
}

// The baseline plays by its own rules, the missing nil defence included.
TEST(LegacyPlayer, KeepsItsChoices) {
    // The first two positions also stand in the EasyPlayer table with other answers: l-9 there
    // against l-13 here, and l-3 against l-12. A change that makes the two players share a rule
    // would show up in them.
    CardCase cases[] = {
        {"overtakes a nil's card", View(Hand({"l-2", "l-9", "l-13"}), Plays({{3, "l-5"}, {1, "l-10"}}), {3, -1, 4, 3}), "l-13"},
        {"second seat wins cheaply", View(Hand({"l-3", "l-12", "c-4"}), Plays({{3, "l-5"}}), {4, 3, 4, 3}), "l-12"},
        {"trump while needing tricks", View(Hand({"c-9", "f-4", "k-8", "k-3"}), Plays({{1, "l-14"}}), {4, 3, 4, 3}), "k-3"},
        {"partner has it as the last to play", View(Hand({"l-9", "l-13"}), Plays({{1, "l-5"}, {2, "l-14"}, {3, "l-7"}}), {4, 3, 4, 3}),
         "l-9"},
        {"own nil forced to win as last: shed the highest", View(Hand({"l-12", "l-13"}), Plays({{1, "l-10"}, {2, "l-2"}, {3, "l-4"}}),
                                                                {-1, 3, 4, 3}),
         "l-13"},
        {"leading while needing tricks: cash a side ace", View(Hand({"c-3", "l-14", "k-5"}), {}, {4, 3, 4, 3}), "l-14"},
    };
    for (const CardCase& c : cases) EXPECT_EQ(rules::CardName(LegacyCard(c.view)), c.expected) << c.what;
    // Seats 0 and 2 bid 2 + 2 and have taken 2 + 2, so one more trick would be a bag. The view is
    // checked twice, and the first check has to come before the bag totals are raised.
    SeatView near = View(Hand({"l-2", "l-9", "l-14"}), Plays({{1, "l-10"}}), {2, 3, 2, 3}, {2, 1, 2, 1});
    EXPECT_EQ(rules::CardName(LegacyCard(near)), "l-14") << "bags far: still takes the trick";
    // Partners share a score, so both seats' totals are set alike. With this change alone the
    // answer moves from l-14, which beats the l-10 on the table, to l-9, the highest card that
    // loses to it.
    near.totals[0].bags = near.totals[2].bags = 8;
    EXPECT_EQ(rules::CardName(LegacyCard(near)), "l-9") << "bags near the penalty: ducks";
}

// Seat 0 plays last in these three positions, so its own card settles who wins the trick and one
// answer is clearly right.
TEST(HardPlayer, PlaysTheClearCards) {
    const Level level{Policy::hard, 64, 64, 0, 0};
    CardCase cases[] = {
        {"partner's nil winning, last to play: take it",
         View(Hand({"l-2", "l-13", "l-14", "c-3"}), Plays({{1, "l-5"}, {2, "l-12"}, {3, "l-7"}}), {4, 3, -1, 3}), "l-13"},
        {"opponent nil taking the trick, last to play: let it", View(Hand({"l-2", "l-13", "c-3", "f-4"}),
                                                                    Plays({{1, "l-10"}, {2, "l-5"}, {3, "l-7"}}), {3, -1, 4, 3}),
         "l-2"},
        {"own nil: never win a trick it can duck", View(Hand({"l-3", "l-13", "c-3", "f-4"}), Plays({{1, "l-10"}, {2, "l-5"}, {3, "l-7"}}),
                                                       {-1, 3, 4, 3}),
         "l-3"},
    };
    for (const CardCase& c : cases) {
        // A new generator with the same seed for each case keeps a result independent of the cases
        // before it, so rows can be added or moved freely.
        Rng rng(5);
        EXPECT_EQ(rules::CardName(HardCard(c.view, level, rng)), c.expected) << c.what;
    }
}

TEST(HardPlayer, BidsNilOnAHandThatMakesItAndNotOnOneThatFails) {
    const Level level{Policy::hard, 64, 160, 0, 0};
    // Seat 0 bids third, after its partner's 4 and the right-hand opponent's 3.
    SeatView nil_hand = View(Hand({"l-2", "l-3", "l-4", "l-6", "c-2", "c-3", "c-5", "c-7", "f-2", "f-3", "f-5", "k-2", "k-3"}), {},
                             {std::nullopt, std::nullopt, 4, 3});
    SeatView strong = View(Hand({"l-14", "l-13", "c-14", "c-9", "f-14", "f-4", "k-14", "k-13", "k-11", "k-7", "k-3", "l-2", "f-3"}), {},
                           {std::nullopt, std::nullopt, 4, 3});
    // A weak hand with one guarded risk: the lone high spade that other players can force out.
    SeatView risky = View(Hand({"l-2", "l-3", "l-4", "l-6", "c-2", "c-3", "c-5", "c-7", "f-2", "f-3", "f-5", "k-14", "k-3"}), {},
                          {std::nullopt, std::nullopt, 4, 3});
    // One generator serves the four bids below in turn, so adding or moving a call can change the
    // random draws behind the later ones. The checks therefore ask for nil, no nil or a minimum,
    // not an exact contract.
    Rng rng(3);
    EXPECT_EQ(HardBid(nil_hand, level, rng), kNil);
    const int strong_bid = HardBid(strong, level, rng);
    EXPECT_NE(strong_bid, kNil);
    EXPECT_GE(strong_bid, 4);
    // This hand is nil_hand with k-14 in place of k-2; that one card has to turn the bid away from
    // nil.
    EXPECT_NE(HardBid(risky, level, rng), kNil) << "the ace of spades always takes a trick";
    // With the partner already on nil, a second nil is not bid on a hand that can carry a contract.
    SeatView after_nil = strong;
    // The copy differs from `strong` in the partner's bid alone, nil instead of 4.
    after_nil.bids[2] = kNil;
    EXPECT_NE(HardBid(after_nil, level, rng), kNil);
}

TEST(EasyPlayer, BidsLookAtTheOtherBidsAndTheBags) {
    // No card here is above a 10 and the two trumps are k-2 and k-4, so nil is expected until the
    // partner has bid it too.
    const auto weak = Hand({"l-2", "l-5", "l-7", "l-9", "c-3", "c-4", "c-8", "c-10", "f-2", "f-6", "f-9", "k-2", "k-4"});
    const auto fair = Hand({"l-14", "l-13", "l-3", "c-14", "c-5", "c-4", "f-9", "f-6", "f-3", "k-12", "k-8", "k-5", "k-2"});
    EXPECT_EQ(EasyBid(View(weak, {}, {})), kNil);
    EXPECT_NE(EasyBid(View(weak, {}, {std::nullopt, 3, -1, 4})), kNil) << "no nil beside a nil partner";
    const int alone = EasyBid(View(fair, {}, {}));
    // Compared with the estimator's rounded value instead of a fixed number, so retuning
    // EstimateTricks does not break this check; it pins that EasyBid makes no adjustment when no
    // other bid is known.
    EXPECT_EQ(alone, static_cast<int>(std::lround(EstimateTricks(fair, false))));
    // The other seats bid 6 + 4 + 5 = 15, more than the 13 tricks of a deal, so the same hand has
    // to bid strictly less than it does alone.
    EXPECT_LT(EasyBid(View(fair, {}, {std::nullopt, 6, 4, 5})), alone) << "a table that already claims 15 tricks";
    SeatView bags = View(fair, {}, {});
    bags.totals[0].bags = bags.totals[2].bags = 8;
    // A higher bid turns would-be bags into contract tricks, so with 8 bags the bid may rise or
    // stay the same but must not drop.
    EXPECT_GE(EasyBid(bags), alone);
}

}  // namespace
}  // namespace bots
