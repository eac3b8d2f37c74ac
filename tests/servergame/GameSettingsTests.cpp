/*
 * Feeds JSON to GameSettings::FromJson and checks which settings come out or which error is
 * reported. Missing keys fall back to the normal or the fast profile, given values replace them,
 * and a wrong type or range makes the whole result empty with an error that names the key. The
 * last test follows the settings one step further, to the strength of the computer players that
 * BotLevel derives for a table.
 */
#include <gtest/gtest.h>

#include "server/game/GameSettings.h"

namespace server {
namespace {

using nlohmann::json;

TEST(GameSettings, MissingKeysKeepTheProfileDefaults) {
    std::string error;
    // An empty object is valid input; the second argument selects the profile that fills the gaps.
    const auto normal = GameSettings::FromJson(json::object(), false, &error);
    ASSERT_TRUE(normal) << error;
    EXPECT_EQ(normal->turn_seconds, GameSettings{}.turn_seconds);
    EXPECT_EQ(normal->tables.size(), GameSettings::DefaultTables().size());
    const auto fast = GameSettings::FromJson(json::object(), true, &error);
    ASSERT_TRUE(fast) << error;
    EXPECT_EQ(fast->bot_wait_seconds, GameSettings::Fast().bot_wait_seconds);
    // If both profiles had the same wait, the checks above would pass even with the fast flag
    // ignored.
    EXPECT_LT(fast->bot_wait_seconds, normal->bot_wait_seconds);
}

// The bid turn must not come while the client still deals: a short deal pause is raised to the client's
// animation, except in the fast profile that tests and load runs use.
TEST(GameSettings, ADealPauseShorterThanTheDealAnimationIsRaised) {
    // Covers a value below the limit, exactly on it and above it: 5.0 becomes 8.8, while 8.8 and
    // 12.0 stay. In the fast profile 0.5 stays 0.5.
    const struct {
        double given;
        bool fast;
        double expected;
    } cases[] = {
        {5.0, false, GameSettings::kClientDealSeconds},
        {8.8, false, 8.8},
        {12.0, false, 12.0},
        {0.5, true, 0.5},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto s = GameSettings::FromJson(json{{"deal_seconds", c.given}}, c.fast, &error);
        ASSERT_TRUE(s) << error;
        EXPECT_DOUBLE_EQ(s->deal_seconds, c.expected) << c.given << (c.fast ? " fast" : "");
    }
    // The first case compares with the constant itself and would follow any change to it. This
    // line pins the number, so a change has to be made here too.
    EXPECT_DOUBLE_EQ(GameSettings::kClientDealSeconds, 8.8);
}

TEST(GameSettings, ValuesAndTablesAreRead) {
    // Whole numbers and fractions are both read where a setting allows them, as 20 and 0.5 show.
    // The second table gives just its stake, to test the defaults within an entry.
    const json j = json::parse(R"({
        "turn_seconds": 20, "winner_seconds": 12, "starting_chips": 900, "reconnect_grace_seconds": 0.5,
        "private_wagers": [20, 40], "private_bot_wait_seconds": 7, "code_attempts": 3, "code_window_seconds": 30,
        "accounts_per_connection": 1, "accounts_per_address": 0, "account_window_seconds": 60,
        "tables": [{"stake": 50, "rounds": 3, "name": "Night", "variant": "whiz", "joker_deuces": true,
                    "bag_point": 7, "listed": false}, {"stake": 10}]
    })");
    std::string error;
    const auto s = GameSettings::FromJson(j, false, &error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->turn_seconds, 20);
    EXPECT_EQ(s->winner_seconds, 12);
    EXPECT_EQ(s->starting_chips, 900);
    EXPECT_EQ(s->reconnect_grace_seconds, 0.5);
    EXPECT_EQ(s->private_wagers, (std::vector<std::int64_t>{20, 40}));
    EXPECT_EQ(s->private_bot_wait_seconds, 7);
    EXPECT_EQ(s->code_attempts, 3);
    EXPECT_EQ(s->code_window_seconds, 30);
    EXPECT_EQ(s->accounts_per_connection, 1);
    // Zero is accepted here, while the refusal test below shows that -1 is not.
    EXPECT_EQ(s->accounts_per_address, 0);
    EXPECT_EQ(s->account_window_seconds, 60);
    // The given list replaces the default tables and is not added to them. The size is asserted
    // because the lines below index into it.
    ASSERT_EQ(s->tables.size(), 2u);
    EXPECT_EQ(s->tables[0].stake, 50);
    EXPECT_EQ(s->tables[0].rounds, 3);
    EXPECT_EQ(s->tables[0].name, "Night");
    EXPECT_EQ(s->tables[0].variant, rules::Variant::whiz);
    EXPECT_TRUE(s->tables[0].joker_deuces);
    EXPECT_EQ(s->tables[0].bag_point, 7);
    EXPECT_FALSE(s->tables[0].listed);
    EXPECT_EQ(s->tables[1].variant, rules::Variant::normal);   // an entry's missing keys take defaults too
    EXPECT_EQ(s->tables[1].rounds, TableEntry{}.rounds);
}

TEST(GameSettings, WrongTypesAndRangesAreRefusedWithTheKey) {
    // Each text breaks one rule, and names is a piece the error must contain. Some limits show
    // just by contrast: 2.5 is refused for scorecard_seconds though other times take fractions,
    // true is not a number, Solo fails for its capital letter, and wagers must be positive and
    // rising, so [10, 5] is refused. An entry that is no object is reported by its index, as
    // tables[0].
    const struct { const char* text; const char* names; } cases[] = {
        {R"({"turn_seconds": "30"})", "turn_seconds"},
        {R"({"turn_seconds": -1})", "turn_seconds"},
        {R"({"scorecard_seconds": 2.5})", "scorecard_seconds"},
        {R"({"starting_chips": true})", "starting_chips"},
        {R"({"accounts_per_address": -1})", "accounts_per_address"},
        {R"({"accounts_per_connection": 1.5})", "accounts_per_connection"},
        {R"({"tables": []})", "tables"},
        {R"({"tables": {"stake": 1}})", "tables"},
        {R"({"tables": [{"variant": "Solo"}]})", "variant"},
        {R"({"tables": [{"rounds": 0}]})", "rounds"},
        {R"({"tables": [{"bag_point": 0}]})", "bag_point"},
        {R"({"tables": [{"stake": -5}]})", "stake"},
        {R"({"tables": [7]})", "tables[0]"},
        {R"({"tables": [{"bot_level": "legacy"}]})", "bot_level"},
        {R"({"tables": [{"bot_level": 2}]})", "bot_level"},
        {R"({"bot_card_samples": 0})", "bot_card_samples"},
        {R"({"bot_card_ms": 20000})", "bot_card_ms"},
        {R"([1, 2])", "object"},
        {R"({"private_wagers": [10, 5]})", "private_wagers"},
        {R"({"private_wagers": [0, 5]})", "private_wagers"},
        {R"({"private_wagers": []})", "private_wagers"},
        {R"({"private_wagers": [5, "10"]})", "private_wagers"},
        {R"({"code_attempts": 0})", "code_attempts"},
    };
    for (const auto& c : cases) {
        // A new string for each case, so an error left by the one before cannot satisfy the
        // search.
        std::string error;
        EXPECT_FALSE(GameSettings::FromJson(json::parse(c.text), false, &error)) << c.text;
        EXPECT_NE(error.find(c.names), std::string::npos) << c.text << " -> " << error;
    }
}

// Paid tables play hard and free ones easy unless an entry names its level; the budget is the settings'.
TEST(GameSettings, ComputerSeatsPlayTheLevelOfTheirTable) {
    // The four tables pair each default with its opposite: paid and free without a level, then
    // paid made easy and free made hard.
    const json j = json::parse(R"({
        "bot_card_samples": 40, "bot_bid_samples": 80, "bot_card_ms": 20, "bot_bid_ms": 0,
        "tables": [{"stake": 100}, {"stake": 0}, {"stake": 100, "bot_level": "easy"}, {"stake": 0, "bot_level": "hard"}]
    })");
    std::string error;
    const auto s = GameSettings::FromJson(j, false, &error);
    ASSERT_TRUE(s) << error;
    // In the order of the tables above, so the index links each result to its entry.
    const bots::Policy expected[] = {bots::Policy::hard, bots::Policy::easy, bots::Policy::easy, bots::Policy::hard};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(s->BotLevel(s->tables[i]).policy, expected[i]) << i;
    // The samples and times come from the top of the settings, not from the table entry. A bid
    // time of 0 is accepted and passed on as it is.
    const bots::Level level = s->BotLevel(s->tables[0]);
    EXPECT_EQ(level.card_samples, 40);
    EXPECT_EQ(level.bid_samples, 80);
    EXPECT_EQ(level.card_ms, 20);
    EXPECT_EQ(level.bid_ms, 0);
    // The built-in tables must follow the same rule: a stake above 0 plays hard, a free table
    // easy.
    for (const TableEntry& entry : GameSettings::DefaultTables()) {
        EXPECT_EQ(GameSettings{}.BotLevel(entry).policy, entry.stake > 0 ? bots::Policy::hard : bots::Policy::easy) << entry.name;
    }
}

}  // namespace
}  // namespace server
