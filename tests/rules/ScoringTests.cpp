#include <gtest/gtest.h>

#include "rules/Scoring.h"

namespace rules {

// Readable failures: the eight figures in score card order.
void PrintTo(const ScoreLine& l, std::ostream* os) {
    *os << "{bid " << l.bid << ", made " << l.made << ", bags " << l.round_bags << ", bonus " << l.bonus
        << ", points " << l.round_points << ", penalty " << l.bag_penalty << ", total bags " << l.total_bags
        << ", total " << l.total_points << "}";
}

namespace {

ScoreLine Line(int bid, int made, int round_bags, int bonus, int round_points, int bag_penalty, int total_bags,
               int total_points) {
    return ScoreLine{bid, made, round_bags, bonus, round_points, bag_penalty, total_bags, total_points};
}

TEST(Scoring, PartnershipRounds) {
    const struct {
        const char* what;
        std::array<int, 4> bids;
        std::array<int, 4> tricks;
        std::array<Totals, 4> before;
        ScoreLine team0;   // seats 0 and 2
        ScoreLine team1;   // seats 1 and 3
    } cases[] = {
        {"both made, one overtrick", {3, 4, 2, 3}, {3, 4, 3, 3}, {},
         Line(5, 6, 1, 0, 51, 0, 1, 51), Line(7, 7, 0, 0, 70, 0, 0, 70)},
        {"set", {5, 2, 4, 2}, {4, 3, 4, 2}, {},
         Line(9, 8, 0, 0, -90, 0, 0, -90), Line(4, 5, 1, 0, 41, 0, 1, 41)},
        {"nil made beside a made contract", {-1, 3, 4, 3}, {0, 5, 5, 3}, {},
         Line(4, 5, 1, 100, 141, 0, 1, 141), Line(6, 8, 2, 0, 62, 0, 2, 62)},
        {"nil failed: its tricks are bags and do not help the partner", {-1, 4, 4, 4}, {2, 4, 3, 4}, {},
         Line(4, 5, 2, -100, -140, 0, 2, -140), Line(8, 8, 0, 0, 80, 0, 0, 80)},
        {"overtricks cross bag_point", {2, 4, 2, 4}, {5, 4, 2, 2}, {Totals{200, 8}, Totals{}, Totals{200, 8}, Totals{}},
         Line(4, 7, 3, 0, 43, -100, 1, 143), Line(8, 6, 0, 0, -80, 0, 0, -80)},
        {"penalty at exactly bag_point", {2, 4, 2, 3}, {4, 4, 1, 4}, {Totals{200, 9}, Totals{}, Totals{200, 9}, Totals{}},
         Line(4, 5, 1, 0, 41, -100, 0, 141), Line(7, 8, 1, 0, 71, 0, 1, 71)},
    };
    for (const auto& c : cases) {
        const auto lines = ScoreRound(RoundInput{Variant::normal, c.bids, c.tricks, c.before, 10});
        EXPECT_EQ(lines[0], c.team0) << c.what;
        EXPECT_EQ(lines[2], c.team0) << c.what;
        EXPECT_EQ(lines[1], c.team1) << c.what;
        EXPECT_EQ(lines[3], c.team1) << c.what;
        EXPECT_EQ(lines[0].total_points, c.before[0].points + lines[0].Change()) << c.what;
    }
}

TEST(Scoring, BagPenaltyRollsTheCountOver) {
    const struct { int before_bags; int round_bags; int bag_point; int penalty; int after; } cases[] = {
        {9, 1, 10, -100, 0}, {9, 3, 10, -100, 2}, {8, 1, 10, 0, 9},
        {0, 5, 2, -200, 1},  {4, 5, 5, -100, 4},  {7, 6, 0, 0, 13},
    };
    for (const auto& c : cases) {
        // Team 0 bids 0 + 0 in normal (a zero contract), so every trick it takes is a bag.
        RoundInput round{Variant::normal, {0, 13, 0, 0}, {c.round_bags, 13 - c.round_bags, 0, 0}, {}, c.bag_point};
        round.before[0] = round.before[2] = Totals{0, c.before_bags};
        const auto lines = ScoreRound(round);
        EXPECT_EQ(lines[0].round_bags, c.round_bags);
        EXPECT_EQ(lines[0].bag_penalty, c.penalty) << c.before_bags << "+" << c.round_bags << "/" << c.bag_point;
        EXPECT_EQ(lines[0].total_bags, c.after) << c.before_bags << "+" << c.round_bags << "/" << c.bag_point;
        EXPECT_EQ(lines[0].total_points, c.round_bags + c.penalty);
    }
}

TEST(Scoring, VariantsScoreTheirOwnWay) {
    // Solo: each seat alone.
    {
        const auto lines = ScoreRound(RoundInput{Variant::solo, {3, 0, 5, 4}, {4, 2, 3, 4}, {}, 10});
        EXPECT_EQ(lines[0], Line(3, 4, 1, 0, 31, 0, 1, 31));
        EXPECT_EQ(lines[1], Line(0, 2, 2, 0, 2, 0, 2, 2));   // a zero contract, not a nil
        EXPECT_EQ(lines[2], Line(5, 3, 0, 0, -50, 0, 0, -50));
        EXPECT_EQ(lines[3], Line(4, 4, 0, 0, 40, 0, 0, 40));
    }
    // Whiz and suicide: the bid 0 is a nil.
    for (Variant variant : {Variant::whiz, Variant::suicide}) {
        const auto lines = ScoreRound(RoundInput{variant, {0, 5, 6, 0}, {0, 6, 6, 1}, {}, 10});
        EXPECT_EQ(lines[0], Line(6, 6, 0, 100, 160, 0, 0, 160)) << VariantName(variant);
        EXPECT_EQ(lines[1], Line(5, 7, 2, -100, -49, 0, 2, -49)) << VariantName(variant);
    }
    // Mirror: a seat without spades bids nil.
    {
        const auto lines = ScoreRound(RoundInput{Variant::mirror, {-1, 3, 5, 2}, {1, 3, 6, 3}, {}, 10});
        EXPECT_EQ(lines[0], Line(5, 7, 2, -100, -49, 0, 2, -49));
        EXPECT_EQ(lines[1], Line(5, 6, 1, 0, 51, 0, 1, 51));
    }
}

TEST(Scoring, WinnersAndPotSplit) {
    const struct { std::array<int, 4> totals; std::vector<int> winners; long long pot; std::array<long long, 4> shares; } cases[] = {
        {{120, 80, 120, 80}, {0, 2}, 400, {200, 0, 200, 0}},
        {{-20, 30, -20, 30}, {1, 3}, 401, {0, 201, 0, 200}},
        {{50, 50, 50, 50}, {0, 1, 2, 3}, 400, {100, 100, 100, 100}},
        {{10, 90, 90, 90}, {1, 2, 3}, 100, {0, 34, 33, 33}},
        {{10, 90, 5, 0}, {1}, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GameWinners(c.totals), c.winners);
        const auto shares = SplitPot(c.pot, c.winners);
        EXPECT_EQ(shares, c.shares);
        EXPECT_EQ(shares[0] + shares[1] + shares[2] + shares[3], c.pot);
    }
    EXPECT_EQ(SplitPot(10, {3, 3, 9}), (std::array<long long, 4>{0, 0, 0, 10}));
}

}  // namespace
}  // namespace rules
