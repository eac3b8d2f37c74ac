#include <gtest/gtest.h>

#include "TestCards.h"
#include "rules/Play.h"

namespace rules {
namespace {

using test::C;
using test::Hand;
using test::Names;

TEST(Play, LegalPlaysFollowSuitAndSpadeLeadRule) {
    const struct {
        const char* what;
        std::vector<Card> hand;
        std::optional<Suit> led;
        bool broken;
        const char* legal;
    } cases[] = {
        {"lead, spades unbroken: no spades", Hand({"l-3", "c-9", "k-2", "k-14"}), std::nullopt, false, "l-3 c-9"},
        {"lead, spades broken: anything", Hand({"l-3", "k-2"}), std::nullopt, true, "l-3 k-2"},
        {"lead with only spades", Hand({"k-5", "k-9"}), std::nullopt, false, "k-5 k-9"},
        {"follow c holding c", Hand({"l-3", "c-9", "c-11", "k-2"}), Suit::c, false, "c-9 c-11"},
        {"void in c: anything, spades too", Hand({"l-3", "f-4", "k-2"}), Suit::c, false, "l-3 f-4 k-2"},
        {"follow a spade lead", Hand({"l-3", "k-2", "k-16"}), Suit::k, true, "k-2 k-16"},
        {"promoted deuce counts as a spade for the lead rule", Hand({"l-3", "k-15"}), std::nullopt, false, "l-3"},
        {"promoted deuce follows spades", Hand({"c-3", "k-15"}), Suit::k, true, "k-15"},
    };
    for (const auto& c : cases) EXPECT_EQ(Names(LegalPlays(c.hand, c.led, c.broken)), c.legal) << c.what;
}

TEST(Play, CheckPlayNamesTheBrokenRule) {
    const std::vector<Card> hand = Hand({"l-3", "c-9", "k-2"});
    const struct { std::optional<Suit> led; bool broken; const char* card; std::optional<PlayError> error; } cases[] = {
        {std::nullopt, false, "f-9", PlayError::NotInHand},
        {Suit::c, false, "l-3", PlayError::MustFollowSuit},
        {Suit::c, false, "k-2", PlayError::MustFollowSuit},
        {std::nullopt, false, "k-2", PlayError::SpadesNotBroken},
        {std::nullopt, true, "k-2", std::nullopt},
        {Suit::f, false, "k-2", std::nullopt},
        {Suit::c, false, "c-9", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckPlay(hand, c.led, c.broken, C(c.card)), c.error) << c.card;
    EXPECT_FALSE(PlayErrorMessage(PlayError::MustFollowSuit).empty());
}

std::vector<PlayedCard> Trick(int leader, std::initializer_list<const char*> names) {
    std::vector<PlayedCard> trick;
    int seat = leader;
    for (const char* name : names) {
        trick.push_back({seat, C(name)});
        seat = NextSeat(seat);
    }
    return trick;
}

TEST(Play, TrickGoesToHighestSpadeElseHighestOfLedSuit) {
    const struct { int leader; std::initializer_list<const char*> cards; int winner; } cases[] = {
        {0, {"l-10", "l-12", "k-3", "l-14"}, 2},   // a low spade trumps the led ace
        {1, {"l-5", "c-14", "f-14", "l-6"}, 0},    // off-suit aces never win
        {3, {"c-9", "c-2", "c-13", "c-12"}, 1},
        {2, {"k-14", "k-15", "k-16", "l-14"}, 0},  // promoted deuces are the top spades
        {0, {"f-3", "k-16", "k-15", "k-14"}, 1},
        {0, {"k-4", "k-3", "k-2", "l-14"}, 0},
    };
    for (const auto& c : cases) {
        const auto trick = Trick(c.leader, c.cards);
        EXPECT_EQ(TrickWinner(trick), c.winner) << *c.cards.begin();
        EXPECT_EQ(LedSuit(trick), trick.front().card.suit);
    }
    EXPECT_FALSE(LedSuit({}));
}

}  // namespace
}  // namespace rules
