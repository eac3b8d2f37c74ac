/*
 * Checks what a player is told and what can be inferred from it. The first test listens in on
 * games run by PlayGame and compares each view with the four real hands, which the callback
 * receives beside it. The second feeds a handwritten position to Derive and checks the voids, hand
 * sizes and unseen cards worked out from the plays.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "bots/Match.h"
#include "tests/bots/Fixture.h"

namespace bots {
namespace {

using test::C;
using test::Hand;
using test::Plays;

// Every view handed to a player over whole games: its cards are the seat's own hand and the cards already
// played, never a card another seat still holds, and the seats of the history match the rules' order.
TEST(SeatView, CarriesNoCardAnotherSeatStillHolds) {
    long long views = 0;
    for (rules::Variant variant : {rules::Variant::normal, rules::Variant::solo, rules::Variant::mirror,
                                   rules::Variant::whiz, rules::Variant::suicide}) {
        MatchRules match;
        match.variant = variant;
        match.rounds = 2;
        match.joker_deuces = variant == rules::Variant::whiz;
        const std::array<Level, 4> levels{Level{Policy::easy}, Level{Policy::legacy}, Level{Policy::random}, Level{Policy::easy}};
        PlayGame(match, levels, 7, 7, [&](const SeatView& view, const std::array<std::vector<rules::Card>, 4>& hands) {
            ++views;
            ASSERT_EQ(view.hand, hands[view.seat]);
            for (int other = 0; other < 4; ++other) {
                if (other == view.seat) continue;
                for (rules::Card card : hands[other]) {
                    for (const auto* list : {&view.history, &view.trick}) {
                        ASSERT_TRUE(std::none_of(list->begin(), list->end(), [card](const rules::PlayedCard& p) { return p.card == card; }))
                            << rules::CardName(card) << " is still in seat " << other << "'s hand";
                    }
                    ASSERT_FALSE(rules::Holds(view.hand, card));
                }
            }
            // This leaves the callback for one view, not the test; without a finished card there
            // is no leader for WithSeats to start from.
            if (view.history.empty()) return;
            std::vector<rules::Card> cards;
            for (const rules::PlayedCard& p : view.history) cards.push_back(p.card);
            // Only the first leader and the bare cards go in, so later leaders must come from
            // working out who won each trick.
            const auto rebuilt = WithSeats(view.history.front().seat, cards);
            for (std::size_t i = 0; i < cards.size(); ++i) ASSERT_EQ(rebuilt[i].seat, view.history[i].seat) << i;
        });
    }
    // The checks sit inside a callback, so they would pass unnoticed if it hardly ran; this bound
    // rules that out.
    EXPECT_GT(views, 400);
}

TEST(SeatView, VoidsAndHandSizesFollowFromThePlays) {
    // Seat 2 discarded on a heart lead, seat 3 led a spade before spades were broken.
    const auto history = Plays({{1, "l-5"}, {2, "c-3"}, {3, "l-9"}, {0, "l-2"}, {3, "k-4"}, {0, "k-9"}, {1, "k-2"}, {2, "k-3"}});
    SeatView view = test::View(Hand({"c-5", "f-7"}), Plays({{0, "c-5"}}), {3, 3, 3, 3}, {1, 0, 0, 1}, history);
    view.trick.clear();
    view.trick = Plays({{1, "f-2"}});
    view.hand = Hand({"c-5", "f-7", "f-9"});
    const ViewFacts facts = Derive(view);
    EXPECT_NE(facts.voids[2] & SuitMask(rules::Suit::l), 0u);
    EXPECT_EQ(facts.voids[2] & SuitMask(rules::Suit::c), 0u);
    EXPECT_EQ(facts.voids[3] & kSpadeMask, 0u);
    EXPECT_EQ(facts.voids[3] & ~kSpadeMask, ~kSpadeMask) << "a spade lead before spades were broken shows only spades";
    // Seat 1 led hearts, followed to the spade and then led "f-2", none of which rules out a suit.
    EXPECT_EQ(facts.voids[1], 0u);
    // Seats 2 and 3 have played two cards, 13 - 2 = 11; seat 1 has a third in the open trick,
    // leaving 10. Seat 0 counts its own three.
    EXPECT_EQ(facts.hand_sizes, (std::array<int, 4>{3, 10, 11, 11}));
    EXPECT_EQ(Count(facts.unseen), 52 - 8 - 1 - 3);
    EXPECT_EQ(facts.played_by[2], MaskOf(C("c-3")) | MaskOf(C("k-3")));
}

}  // namespace
}  // namespace bots
