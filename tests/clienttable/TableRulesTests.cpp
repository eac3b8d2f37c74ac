/*
 * Checks the table's rule functions on plain data, without starting a client: which bids are
 * offered, how the hand is centred, which cards may be played, which card leads a trick and how
 * scores are written. Most tests walk a table of cases and print the case's label or input when
 * one fails. The bid tests pass a rule through Usable to get a list of numbers, and the card tests
 * look up their cards by name in a CardDeck.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/table/TableRules.h"

namespace {

using client::CARD;
using client::CardDeck;
using client::JSONObject;
using client::Varient;

// Turns the flags of the 14 buttons, bids 0 to 13, into a list of bids, so flags set at 0 and 3
// give {0, 3} and a failure prints readable numbers.
std::vector<int> Usable(const client::BidButtonRule& rule) {
    std::vector<int> bids;
    const auto usable = client::UsableBidButtons(rule);
    for (int n = 0; n < 14; ++n)
        if (usable[static_cast<std::size_t>(n)]) bids.push_back(n);
    return bids;
}

// Both ends are included: Range(1, 9) holds nine bids.
std::vector<int> Range(int from, int to) {
    std::vector<int> out;
    for (int n = from; n <= to; ++n) out.push_back(n);
    return out;
}

TEST(BidRule, EachVariantOffersItsBids) {
    CardDeck deck;
    const JSONObject withAce = {"k-14", "k-2", "l-5"};
    const JSONObject threeSpades = {"k-3", "k-4", "k-5", "l-5", "c-6"};
    const JSONObject aceAndFive = {"k-14", "k-3", "k-4", "k-5", "k-6", "l-5"};
    const JSONObject noAce = {"l-5", "c-6"};
    // A partner value counts only when partnerBid is true, so 0 with false means no bid yet, while
    // 0 with true is a real bid of none. Holding k-14 removes the bid of 0. In normal play the top
    // is 13 less the partner's bid, here 13 - 4 = 9, and the -1 of a nil partner must not raise
    // it. Whiz allows the number of spades held, or 0 without the ace. Suicide allows 0, or 4 and
    // up, depending on the partner.
    struct Case {
        const char* label;
        Varient varient;
        JSONObject hand;
        bool partnerBid;
        int partner;
        std::vector<int> usable;
    } const cases[] = {
        {"normal, partner 4, ace", Varient::normal, withAce, true, 4, Range(1, 9)},
        {"normal, partner not yet, no ace", Varient::normal, noAce, false, 0, Range(0, 12)},
        {"normal, partner nil", Varient::normal, noAce, true, -1, Range(0, 12)},
        {"solo, ace", Varient::solo, withAce, false, 0, Range(1, 13)},
        {"whiz, 3 spades, no ace", Varient::whiz, threeSpades, false, 0, {0, 3}},
        {"whiz, ace and 5 spades", Varient::whiz, aceAndFive, false, 0, {5}},
        {"suicide, partner 5", Varient::suicide, noAce, true, 5, {0}},
        {"suicide, partner 0", Varient::suicide, noAce, true, 0, Range(4, 13)},
        {"suicide, partner not yet, no ace", Varient::suicide, noAce, false, 0,
         {0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        {"suicide, partner not yet, ace", Varient::suicide, withAce, false, 0, Range(4, 13)},
    };
    for (const Case& c : cases) {
        client::TableUserData own;
        own.player_cards = deck.GetSortedJsonArr(c.hand);
        client::TableUserData partner;
        partner.bid_decide = c.partnerBid;
        partner.Bid = c.partner;
        const auto rule = client::ChooseBidButtons(c.varient, own, partner);
        ASSERT_TRUE(rule) << c.label;
        EXPECT_EQ(Usable(*rule), c.usable) << c.label;
        EXPECT_EQ(rule->withOptions, c.varient == Varient::normal) << c.label;
    }
    // This variant has no bid buttons to choose, so the result is empty and a caller has to test
    // it before use.
    EXPECT_FALSE(client::ChooseBidButtons(Varient::mirror, {}, {}));
}

TEST(BidRule, AnOutOfRangePartnerBidStaysInsideTheButtons) {
    client::TableUserData partner;
    partner.bid_decide = true;
    // 13 minus this bid would be far below zero. It has to be limited as if it were 13, which
    // leaves a top bid of 0 and keeps the button list within its 14 entries.
    partner.Bid = 2'000'000'000;
    const auto rule = client::ChooseBidButtons(Varient::normal, {}, partner);
    ASSERT_TRUE(rule);
    EXPECT_LE(rule->tmpBtnList.size(), 14u);
    EXPECT_EQ(Usable(*rule), std::vector<int>{0});   // as for a partner who bid all 13
}

// The offset is half the number of missing cards, rounded down: 10 cards give (13 - 10) / 2 = 1,
// and an empty hand gives 6.
TEST(FanLayout, HandStaysCentredAsItShrinks) {
    const std::pair<int, int> cases[] = {{13, 0}, {12, 0}, {11, 1}, {10, 1}, {9, 2}, {8, 2}, {7, 3},
                                         {6, 3},  {5, 4},  {4, 4},  {3, 5},  {2, 5}, {1, 6}, {0, 6}};
    for (auto [n, offset] : cases) EXPECT_EQ(client::FanOffset(n), offset) << n;
}

// The flags in usable match the cards of hand by index.
struct PlayCase {
    const char* label;
    JSONObject hand;
    JSONObject trick;
    bool myTurn;
    bool broken;
    std::vector<bool> usable;
};

// Spades cannot lead until they are broken, unless the hand holds nothing else. A follower must
// play the led suit if he has it, and may otherwise play any card, spades included. Out of turn
// every card stays usable, even those that would not follow suit.
TEST(UsableCards, FollowSuitAndSpadesLeads) {
    const PlayCase cases[] = {
        {"leading, spades not broken", {"l-3", "c-9", "k-4", "k-12"}, JSONObject::array(), true, false, {true, true, false, false}},
        {"leading, spades broken", {"l-3", "k-4"}, JSONObject::array(), true, true, {true, true}},
        {"leading with only spades", {"k-4", "k-12"}, JSONObject::array(), true, false, {true, true}},
        {"following c holding c", {"l-3", "c-2", "c-9", "k-4"}, {"c-5"}, true, false, {false, true, true, false}},
        {"following c holding none", {"l-3", "f-9", "k-4"}, {"c-5", "c-12"}, true, false, {true, true, true}},
        {"not my turn", {"l-3", "c-2", "k-4"}, {"c-5"}, false, false, {true, true, true}},
    };
    for (const PlayCase& c : cases) {
        CardDeck deck;
        std::vector<CARD*> hand;
        for (const JSONObject& name : c.hand) hand.push_back(deck.getCardFromDeck(name.get<std::string>()));
        std::vector<CARD*> trick;
        for (const JSONObject& name : c.trick) trick.push_back(deck.getCardFromDeck(name.get<std::string>()));
        EXPECT_EQ(client::UsableCards(hand, trick, c.myTurn, c.broken), c.usable) << c.label;
    }
}

TEST(TrickLead, HighestSpadeOrHighestOfTheLedSuit) {
    CardDeck deck;
    CARD* high = nullptr;
    // The plays build on each other: l-12 beats l-10, f-14 is off suit, k-3 beats the led suit as
    // a spade, l-14 cannot beat a spade, and k-2 is a lower spade. The first play meets a null
    // high card and has to take the lead.
    const std::pair<const char*, bool> plays[] = {{"l-10", true}, {"l-12", true}, {"f-14", false}, {"k-3", true}, {"l-14", false}, {"k-2", false}};
    for (auto [name, takes] : plays) {
        CARD* card = deck.getCardFromDeck(name);
        EXPECT_EQ(client::TakesTrickLead(*card, high), takes) << name;
        if (takes) high = card;
    }
    EXPECT_EQ(high->card_name, "k-3");
}

TEST(ScoreText, RoundScoresAndTotals) {
    // Whole numbers print without decimals and others with two, whether they come as numbers or as
    // text. Unreadable text and null count as 0, and -0.001 rounds to "0.00" without a minus sign.
    struct Case {
        JSONObject entry;
        const char* text;
        double value;
    } const cases[] = {{12, "12", 12},         {-3.5, "-3.50", -3.5}, {"20", "20", 20},    {"7.25", "7.25", 7.25},
                       {"abc", "0", 0},        {nullptr, "0", 0},     {12.0, "12", 12},     {-0.001, "0.00", 0}};
    for (const Case& c : cases) {
        // Starting at 99 shows that the function writes the value even for entries it cannot read,
        // where it must become 0.
        double value = 99;
        EXPECT_EQ(client::ScoreCellText(c.entry, value), c.text) << c.entry.dump();
        EXPECT_DOUBLE_EQ(value, c.value) << c.entry.dump();
    }
    EXPECT_EQ(client::ScoreTotalText(28.5), "28.50");
    EXPECT_EQ(client::ScoreTotalText(28.0), "28");
    EXPECT_EQ(client::ScoreTotalText(-100.0), "-100");
}

}  // namespace
