/*
 * Plays bot games from fixed seeds and checks properties that must hold whatever cards are dealt:
 * no refused move, a full count of tricks, results that do not depend on the thread count, and an
 * even split between identical players. The first test drives PlayGame directly and reads its
 * record; the arena tests compare the totals RunArena gives for sides a and b. The last test
 * checks the interval arithmetic alone.
 */
#include <gtest/gtest.h>

#include "bots/Match.h"
#include "tools/arena/Arena.h"

namespace bots {
namespace {

// Whole games of every policy in every variant, with and without the promoted deuces: the rules never
// have to refuse a move.
TEST(Players, MakeOnlyMovesTheRulesAllow) {
    const Level hard{Policy::hard, 6, 6, 0, 0};
    const Level levels[] = {Level{Policy::random}, Level{Policy::legacy}, Level{Policy::easy}, hard};
    for (int variant = 0; variant < 5; ++variant) {
        for (bool joker : {false, true}) {
            for (int seat0 = 0; seat0 < 4; ++seat0) {
                MatchRules match;
                match.variant = static_cast<rules::Variant>(variant);
                match.joker_deuces = joker;
                match.rounds = 2;
                // Rotating the list puts each policy in each seat once: seat0 = 1 seats legacy,
                // easy, hard, random.
                const std::array<Level, 4> seats{levels[seat0], levels[(seat0 + 1) % 4], levels[(seat0 + 2) % 4], levels[(seat0 + 3) % 4]};
                // The seed differs for each of the 40 combinations: variant 2, seat0 3 with joker
                // gives 100 + 16 + 6 + 1 = 123.
                const GameRecord game = PlayGame(match, seats, 100 + variant * 8 + seat0 * 2 + joker, 3);
                EXPECT_EQ(game.refused, 0) << rules::VariantName(match.variant) << (joker ? " joker" : "") << " " << seat0;
                ASSERT_EQ(game.rounds.size(), 2u);
                int tricks = 0;
                for (int t : game.rounds[1].tricks) tricks += t;
                EXPECT_EQ(tricks, 13);
            }
        }
    }
}

TEST(Arena, IsDeterministicForASeedWhateverTheThreads) {
    arena::ArenaOptions options;
    options.a = Level{Policy::hard, 4, 4, 0, 0};
    options.b = Level{Policy::legacy};
    options.deal_sets = 12;
    options.rules.rounds = 2;
    options.seed = 21;
    options.threads = 1;
    const arena::ArenaResult one = arena::RunArena(options);
    options.threads = 3;
    const arena::ArenaResult three = arena::RunArena(options);
    // Each deal set is played twice, so 12 sets make 24 games.
    EXPECT_EQ(one.games, 24);
    EXPECT_EQ(one.a.wins, three.a.wins);
    EXPECT_EQ(one.a.points, three.a.points);
    EXPECT_EQ(one.b.nils_made, three.b.nils_made);
    EXPECT_EQ(one.a.wins + one.b.wins, 24.0);
    options.seed = 22;
    const arena::ArenaResult other = arena::RunArena(options);
    EXPECT_NE(one.a.points + one.b.points * 1000, other.a.points + other.b.points * 1000) << "another seed, other deals";
}

// The same player on both sides wins half of the duplicate games exactly: each deal set is played from
// both sides.
TEST(Arena, DuplicateGamesCancelTheCards) {
    arena::ArenaOptions options;
    options.a = Level{Policy::legacy};
    options.b = Level{Policy::legacy};
    options.deal_sets = 40;
    const arena::ArenaResult result = arena::RunArena(options);
    EXPECT_DOUBLE_EQ(result.a.wins, 40.0);
    EXPECT_EQ(result.a.points, result.b.points);
}

TEST(Arena, WinIntervalIsWilsons) {
    const arena::Interval half = arena::WinInterval(50, 100);
    EXPECT_NEAR(half.rate, 50.0, 1e-9);
    EXPECT_NEAR(half.low, 40.4, 0.1);
    EXPECT_NEAR(half.high, 59.6, 0.1);
    // With no wins the interval must still have width: 1.96² / (20 + 1.96²) is about 16.1%.
    const arena::Interval none = arena::WinInterval(0, 20);
    EXPECT_EQ(none.low, 0.0);
    EXPECT_NEAR(none.high, 16.1, 0.1);
}

}  // namespace
}  // namespace bots
