/*
 * Checks the computer player's bids and card choices against the rules module, first over random
 * deals and then in fixed situations, and checks that the server's shuffle is even. The random
 * tests draw hands from a seeded generator and accept whatever the rules allow, while the fixed
 * ones spell out their cards and expect a certain card, bid or range. ChooseCard is given nothing
 * but a BotView, so a test has to bring the hand, trick, bids, trick counts and played cards in it
 * up to date before each call.
 */
#include <algorithm>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "server/game/Bot.h"
#include "server/game/GameServer.h"

namespace server {
namespace {

using rules::Card;
using rules::Variant;

// A name that does not parse makes value() throw, so a typo in a test stops it instead of playing
// some other card.
Card C(const char* name) { return rules::ParseCard(name).value(); }

// The cards stay in the order written; unlike the hands from Deal they are not sorted.
std::vector<Card> Hand(std::initializer_list<const char*> names) {
    std::vector<Card> hand;
    for (const char* n : names) hand.push_back(C(n));
    return hand;
}

// Seat s gets the 13 cards from position 13 * s, so seat 2 holds positions 26 to 38 and the deck
// must have at least 52 cards. The generator is passed by reference so that successive deals
// differ.
std::array<std::vector<Card>, 4> Deal(std::mt19937& rng, bool joker) {
    std::vector<Card> deck = rules::Deck(joker);
    std::shuffle(deck.begin(), deck.end(), rng);
    std::array<std::vector<Card>, 4> hands;
    for (int s = 0; s < 4; ++s) {
        hands[s].assign(deck.begin() + 13 * s, deck.begin() + 13 * (s + 1));
        rules::SortHand(hands[s]);
    }
    return hands;
}

TEST(Bot, BidsAreAlwaysOnesTheVariantAllows) {
    std::mt19937 rng(11);
    for (int deal = 0; deal < 300; ++deal) {
        const bool joker = deal % 2 == 1;
        const auto hands = Deal(rng, joker);
        for (Variant v : {Variant::normal, Variant::solo, Variant::whiz, Variant::suicide}) {
            // The partner has either not bid yet or has bid 0, -1, 3 or 9. With 300 deals and four
            // variants that makes 6000 bids, each checked against the same hand and partner bid it
            // was chosen from.
            for (std::optional<int> partner : {std::optional<int>(), std::optional<int>(0), std::optional<int>(-1),
                                               std::optional<int>(3), std::optional<int>(9)}) {
                const int bid = ChooseBid(v, hands[0], partner, joker);
                EXPECT_TRUE(rules::AllowedBids(v, hands[0], partner).Allows(bid))
                    << rules::VariantName(v) << " bid " << bid;
            }
        }
        // Mirror is kept out of the loop because its bid follows from the hand alone, so it can be
        // compared with one exact value.
        EXPECT_EQ(ChooseBid(Variant::mirror, hands[1], std::nullopt, joker), rules::MirrorBid(hands[1]));
    }
}

// Whole rounds played by four computer players: every card they choose is legal.
TEST(Bot, PlaysAreAlwaysLegal) {
    std::mt19937 rng(12);
    for (int game = 0; game < 200; ++game) {
        // The remainders by 3, 5 and 4 pick the deck, the variant and the first leader. They share
        // no factor, so 60 games go through every combination and 200 games do so more than three
        // times.
        const bool joker = game % 3 == 0;
        const Variant variant = static_cast<Variant>(game % 5);
        auto hands = Deal(rng, joker);
        BotView view;
        view.variant = variant;
        view.joker_deuces = joker;
        for (int s = 0; s < 4; ++s) {
            // Seats bid in order from 0 to 3, so the first of two partners finds the other's entry
            // still empty and the second one sees a real bid.
            const std::optional<int> partner = rules::IsPartnership(variant) ? view.bids[rules::PartnerSeat(s)] : std::nullopt;
            view.bids[s] = ChooseBid(variant, hands[s], partner, joker);
        }
        int leader = game % 4;
        for (int t = 0; t < 13; ++t) {
            view.trick.clear();
            for (int k = 0; k < 4; ++k) {
                // Play goes round from the leader: with leader 2 the seats are 2, 3, 0, 1.
                const int seat = (leader + k) % 4;
                view.seat = seat;
                view.hand = hands[seat];
                const Card card = ChooseCard(view);
                // CheckPlay returns an objection, so an empty result means the card is legal. This
                // has to be an ASSERT: a card that is not in the hand would make find return
                // end(), and erasing end() is undefined. The check also comes before the card
                // joins the trick, since the led suit must be that of the cards already down.
                ASSERT_FALSE(rules::CheckPlay(hands[seat], rules::LedSuit(view.trick), view.spades_broken, card))
                    << rules::CardName(card) << " game " << game;
                hands[seat].erase(std::find(hands[seat].begin(), hands[seat].end(), card));
                view.trick.push_back({seat, card});
                view.played.push_back(card);
                // Set only after the check, so the first spade is itself judged with spades still
                // unbroken.
                if (card.suit == rules::kSpades) view.spades_broken = true;
            }
            // The winner is a seat, not a position within the trick, so it can lead the next trick
            // and index the trick counts directly.
            leader = rules::TrickWinner(view.trick);
            ++view.tricks[leader];
        }
    }
}

TEST(Bot, CardChoicesFollowTheSituation) {
    const struct {
        const char* what;
        std::vector<Card> hand;
        std::vector<rules::PlayedCard> trick;
        // Indexed by seat. The player under test sits at seat 0 with the partner at seat 2, and -1
        // is a nil bid, so {4, 3, -1, 3} means that the partner bid nil.
        std::array<std::optional<int>, 4> bids;
        std::array<int, 4> tricks;
        // The two rows with the contract made differ in this value alone: with 2 bags the ace
        // takes the trick, with 8 the nine ducks under the ten.
        int side_bags;
        const char* expected;
    } cases[] = {
        {"needing tricks: win with the lowest winning card", Hand({"l-11", "l-13", "l-14"}), {{1, C("l-10")}},
         {4, 3, 4, 3}, {}, 0, "l-11"},
        {"trick lost: follow with the cheapest card", Hand({"l-3", "l-9"}), {{1, C("l-14")}}, {4, 3, 4, 3}, {}, 0, "l-3"},
        {"void while needing tricks: trump with the lowest spade", Hand({"c-9", "f-4", "k-8", "k-3"}), {{1, C("l-14")}},
         {4, 3, 4, 3}, {}, 0, "k-3"},
        {"void without spades: discard the cheapest", Hand({"c-9", "f-4"}), {{1, C("l-14")}}, {4, 3, 4, 3}, {}, 0, "f-4"},
        {"partner has it as the last to play: play low", Hand({"l-9", "l-13"}),
         {{1, C("l-5")}, {2, C("l-14")}, {3, C("l-7")}}, {4, 3, 4, 3}, {}, 0, "l-9"},
        {"own nil: duck with the highest card that loses", Hand({"l-3", "l-9", "l-13"}), {{1, C("l-10")}},
         {-1, 3, 4, 3}, {}, 0, "l-9"},
        {"own nil, forced to win as last: shed the highest", Hand({"l-12", "l-13"}),
         {{1, C("l-10")}, {2, C("l-2")}, {3, C("l-4")}}, {-1, 3, 4, 3}, {}, 0, "l-13"},
        {"partner's nil winning: take it away", Hand({"l-2", "l-13", "l-14"}),
         {{1, C("l-5")}, {2, C("l-12")}, {3, C("l-7")}}, {4, 3, -1, 3}, {}, 0, "l-13"},
        {"partner's nil to play after: win high", Hand({"l-2", "l-13", "l-14"}), {{3, C("l-5")}}, {4, 3, -1, 3}, {}, 0,
         "l-14"},
        {"contract made, bags far: still take the trick", Hand({"l-2", "l-9", "l-14"}), {{1, C("l-10")}}, {2, 3, 2, 3},
         {2, 1, 2, 1}, 2, "l-14"},
        {"contract made, bags near the penalty: duck", Hand({"l-2", "l-9", "l-14"}), {{1, C("l-10")}}, {2, 3, 2, 3},
         {2, 1, 2, 1}, 8, "l-9"},
        {"leading while needing tricks: cash a side ace", Hand({"c-3", "l-14", "k-5"}), {}, {4, 3, 4, 3}, {}, 0, "l-14"},
        {"leading as a nil: the lowest card", Hand({"c-3", "l-14", "f-2"}), {}, {-1, 3, 4, 3}, {}, 0, "f-2"},
    };
    for (const auto& c : cases) {
        BotView view;
        view.seat = 0;
        view.hand = c.hand;
        view.trick = c.trick;
        view.bids = c.bids;
        view.tricks = c.tricks;
        view.side_bags = c.side_bags;
        // Cards of the current trick count as played too, just as in the whole rounds above.
        for (const auto& p : c.trick) view.played.push_back(p.card);
        EXPECT_EQ(rules::CardName(ChooseCard(view)), c.expected) << c.what;
    }
}

TEST(Bot, BidsCountLikelyTricks) {
    const auto strong = Hand({"l-14", "l-13", "c-14", "c-13", "f-14", "k-14", "k-13", "k-12", "k-10", "k-9", "k-3",
                              "l-2", "f-3"});
    const auto weak = Hand({"l-2", "l-5", "l-7", "l-9", "c-3", "c-4", "c-8", "c-10", "f-2", "f-6", "f-9", "k-2", "k-4"});
    // Estimates are held to bounds, not exact values, so their weights can be tuned as long as the
    // bids below still come out.
    EXPECT_GE(EstimateTricks(strong, false), 8.0);
    EXPECT_LT(EstimateTricks(weak, false), 0.8);
    EXPECT_GE(ChooseBid(Variant::normal, strong, std::nullopt, false), 8);
    EXPECT_EQ(ChooseBid(Variant::normal, weak, std::nullopt, false), rules::kNil);
    EXPECT_NE(ChooseBid(Variant::normal, weak, rules::kNil, false), rules::kNil) << "no double nil";
    EXPECT_EQ(ChooseBid(Variant::whiz, weak, std::nullopt, false), 0);
    // A whiz bid is either nil or the number of spades held, and the strong hand has six: k-14,
    // k-13, k-12, k-10, k-9 and k-3.
    EXPECT_EQ(ChooseBid(Variant::whiz, strong, std::nullopt, false), 6);
    EXPECT_EQ(ChooseBid(Variant::suicide, weak, std::nullopt, false), 0);
    EXPECT_GE(ChooseBid(Variant::suicide, strong, std::nullopt, false), 8);
    // The same hand bids at least 8 when the partner has not bid. In suicide one of the partners
    // has to go nil, so the partner's 5 leaves only 0.
    EXPECT_EQ(ChooseBid(Variant::suicide, strong, 5, false), 0) << "forced by the partner";
    // On joker-and-deuces tables the ace of spades is only the third spade.
    EXPECT_GE(EstimateTricks(Hand({"k-16", "k-15"}), true), 1.8);
    // Both sides hold the same two cards, so the flag alone must lower the estimate.
    EXPECT_LT(EstimateTricks(Hand({"k-14", "l-2"}), true), EstimateTricks(Hand({"k-14", "l-2"}), false));
}

}  // namespace
}  // namespace server

namespace server {
namespace {

// 24 orders of four cards over 24000 shuffles: each expected 1000 times, standard deviation about 31.
// A band of +-250 (8 deviations) cannot fail by chance in practice, and catches the classic biased
// shuffles (swapping with any position, or a modulo-biased draw), which miss by several hundred.
TEST(SecureShuffle, AllOrdersOfFourCardsAreEquallyLikely) {
    // The four cards must differ from each other, or fewer than 4! = 24 orders could be told
    // apart.
    const std::vector<rules::Card> start = {C("l-2"), C("c-3"), C("f-4"), C("k-5")};
    std::map<std::vector<rules::Card>, int> seen;
    for (int i = 0; i < 24000; ++i) {
        std::vector<rules::Card> deck = start;
        SecureShuffle(deck);
        ++seen[deck];
    }
    // The loop below visits only orders that turned up, so an order that never came would go
    // unnoticed without this count.
    EXPECT_EQ(seen.size(), 24u);
    for (const auto& [order, count] : seen) EXPECT_NEAR(count, 1000, 250);
    std::vector<rules::Card> a = rules::Deck(false), b = rules::Deck(false);
    SecureShuffle(a);
    SecureShuffle(b);
    // Two fair shuffles of 52 cards agree with a chance of one in 52!, so equal decks mean that
    // the shuffle repeats itself.
    EXPECT_NE(a, b) << "two deals in a row";
}

}  // namespace
}  // namespace server
