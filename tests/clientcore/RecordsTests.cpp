// Player, table and configuration records: defaults for missing keys, whole-record rejection.
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "client/core/Config.h"
#include "client/core/PlayerDetail.h"
#include "client/core/TableInfo.h"

using client::Config;
using client::JSONObject;
using client::PlayerDetail;
using client::TableInfo;
using client::Varient;

// Keys and members differ in name: name fills username and pp fills profilePicUrl. Numbers sent as
// text are converted, so "2" becomes 2 and "1500" becomes 1500, while pp stays text.
TEST(PlayerDetail, ReadsItsKeysWithDefaults) {
    const auto full = PlayerDetail::FromJson(JSONObject::parse(
        R"({"_id":"u1","si":"2","name":"Ann","pp":"3","chips":"1500","isRobot":true,"email":"x@y","fid":"f"})"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->_id, "u1");
    EXPECT_EQ(full->si, 2);
    EXPECT_EQ(full->username, "Ann");
    EXPECT_EQ(full->profilePicUrl, "3");
    EXPECT_EQ(full->chips, 1500);
    EXPECT_TRUE(full->isRobo);
    EXPECT_EQ(full->email, "");   // the login answer fills these, never a player object
    EXPECT_EQ(full->fb_id, "");

    // An object without the other keys is still a valid player, so each missing key falls back by
    // itself instead of failing the record.
    const auto bare = PlayerDetail::FromJson(JSONObject::parse(R"({"isRobot":"true"})"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->username, "lumenbay");
    EXPECT_EQ(bare->si, 0);
    EXPECT_EQ(bare->chips, 0);
    EXPECT_FALSE(bare->isRobo);   // the string "true" is not the literal

    // The fallback name belongs to FromJson: a default-constructed player has an empty username. A
    // default JSON value and an array are no record at all and give no player, unlike an object
    // that lacks keys.
    EXPECT_EQ(PlayerDetail{}.username, "");
    EXPECT_FALSE(PlayerDetail::FromJson(JSONObject()));
    EXPECT_FALSE(PlayerDetail::FromJson(JSONObject::array()));
}

// Two sets of defaults exist and must not be merged. A TableInfo made without a record plays 5
// rounds, while one read from an empty object plays 1; the boot amount, current round and variant
// agree in both.
TEST(TableInfo, DefaultsDifferBetweenNoRecordAndAnEmptyRecord) {
    const TableInfo none;
    EXPECT_EQ(none.totalRound, 5);
    EXPECT_EQ(none.boot_amount, 10);
    EXPECT_EQ(none.round, 1);
    EXPECT_EQ(none._varient, Varient::normal);
    EXPECT_FALSE(none.joker_deuces || none.spades_deuce || none.isQuick);

    const auto empty = TableInfo::FromJson(JSONObject::object());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->totalRound, 1);
    EXPECT_EQ(empty->boot_amount, 10);
    EXPECT_EQ(empty->round, 1);
    EXPECT_EQ(empty->_varient, Varient::normal);
}

// The boot amount arrives as text under tblBootedAmount and is read as 250. An explicit totalRound
// of 0 takes a different path from a missing one, which gives 1.
TEST(TableInfo, ReadsTheTableKeys) {
    const auto t = TableInfo::FromJson(JSONObject::parse(
        R"({"_id":"t9","tblBootedAmount":"250","joker_deuces":true,"spades_deuce":true,"round":3,"totalRound":0,"gameType":"whiz"})"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->_id, "t9");
    EXPECT_EQ(t->boot_amount, 250);
    EXPECT_TRUE(t->joker_deuces);
    EXPECT_TRUE(t->spades_deuce);
    EXPECT_EQ(t->round, 3);
    EXPECT_EQ(t->totalRound, 5);   // 0 from the server means five rounds
    EXPECT_EQ(t->_varient, Varient::whiz);
}

// A missing gameType means normal, but one that is present must match a name exactly, including
// case and spaces, or the whole table is refused. Null counts as present here, so it is refused
// too.
TEST(TableInfo, GameTypeMustBeOneOfTheFiveNames) {
    const std::pair<const char*, std::optional<Varient>> cases[] = {
        {R"("normal")", Varient::normal}, {R"("solo")", Varient::solo}, {R"("mirror")", Varient::mirror},
        {R"("whiz")", Varient::whiz}, {R"("suicide")", Varient::suicide},
        {R"("Solo")", std::nullopt}, {R"("SOLO")", std::nullopt}, {R"("normal ")", std::nullopt}, {R"("")", std::nullopt},
        {"1", std::nullopt}, {"null", std::nullopt}, {R"("partner")", std::nullopt},
    };
    for (const auto& [type, expected] : cases) {
        // Each case is JSON text, so the quotes inside the raw strings matter: "solo" in quotes
        // becomes a string, while 1 and null become a number and a null.
        JSONObject data = {{"gameType", JSONObject::parse(type)}};
        const auto table = TableInfo::FromJson(data);
        ASSERT_EQ(table.has_value(), expected.has_value()) << type;
        // The assertion above also passes when both sides are empty, so the variant is compared
        // only when there is a table; expected then holds a value as well.
        if (table) {
            EXPECT_EQ(table->_varient, *expected) << type;
        }
    }
    // A bare string is refused even though its text is a valid game type, because the record
    // itself has to be an object.
    EXPECT_FALSE(TableInfo::FromJson(JSONObject("normal")));
}

// An empty object is a valid configuration. PRIVATE_WAGER is tested for presence and not for
// emptiness, which keeps "not sent" apart from a list that was sent.
TEST(Config, MissingKeysTakeTheirDefaults) {
    const auto c = Config::FromJson(JSONObject::object());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->IA, 0);
    EXPECT_EQ(c->AV, 0);
    EXPECT_FALSE(c->avfd);
    EXPECT_TRUE(c->MAGIC_BONUS.empty());
    EXPECT_TRUE(c->MAGIC_TIME.empty());
    EXPECT_FALSE(c->PRIVATE_WAGER);   // the default wagers stay
    EXPECT_TRUE(c->prize.empty());
    EXPECT_FALSE(c->ShowsLogViewer());
}

// Numbers may come bare or as text, so "2" gives 2 and "2.25" gives 2.25, but a flag must be a
// literal: avfd is true and ivfd, sent as the string "true", stays false. Wager text may have
// spaces around it, so " 25 " gives 25.
TEST(Config, ReadsEveryKey) {
    const auto c = Config::FromJson(JSONObject::parse(R"({
        "IA": 1, "RA": "2", "gameRulelink": "http://r", "av": 1.5, "iv": "2.25", "avfd": true, "ivfd": "true",
        "WNRT": 12, "STT": 30, "BACKGROUND_IMG": "http://bg", "FRONTEND_LOG": 1, "MORE_GAME_URL": "http://m",
        "MAGIC_BONUS": [10, 20], "MAGIC_TIME": [60, 3600], "PRIVATE_WAGER": [5, "10", " 25 "],
        "DAILY_BONUS": [100, "200", "x", 2.5, null, 5000000000]})"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->IA, 1);
    EXPECT_EQ(c->RA, 2);
    EXPECT_EQ(c->gameRulelink, "http://r");
    EXPECT_DOUBLE_EQ(c->AV, 1.5);
    EXPECT_DOUBLE_EQ(c->IV, 2.25);
    EXPECT_TRUE(c->avfd);
    EXPECT_FALSE(c->ivfd);
    EXPECT_EQ(c->WNRT, 12);
    EXPECT_EQ(c->STT, 30);
    EXPECT_EQ(c->BACKGROUND_IMG, "http://bg");
    EXPECT_TRUE(c->ShowsLogViewer());
    EXPECT_EQ(c->MORE_GAME_URL, "http://m");
    EXPECT_EQ(c->MAGIC_BONUS, (std::vector<int>{10, 20}));
    EXPECT_EQ(c->MAGIC_TIME, (std::vector<int>{60, 3600}));
    EXPECT_EQ(c->PRIVATE_WAGER, (std::vector<int>{5, 10, 25}));
    // DAILY_BONUS forgives bad elements: "x", 2.5 and null each become 0 and keep their place, so
    // six elements in give six prizes out and later positions do not shift. The last amount does
    // not fit in 32 bits, hence long long.
    EXPECT_EQ(c->prize, (std::vector<long long>{100, 200, 0, 0, 0, 5'000'000'000}));
}

// The flag is compared as a number: 1, "1" and 1.0 all show the viewer, while 2, 0 and the literal
// true do not.
TEST(Config, LogViewerShowsOnlyForOne) {
    const std::pair<const char*, bool> cases[] = {{"1", true}, {R"("1")", true}, {"2", false}, {"0", false}, {"true", false}, {"1.0", true}};
    for (auto [value, shows] : cases) {
        const auto c = Config::FromJson(JSONObject{{"FRONTEND_LOG", JSONObject::parse(value)}});
        ASSERT_TRUE(c) << value;
        EXPECT_EQ(c->ShowsLogViewer(), shows) << value;
    }
}

TEST(Config, MagicTimeIsReadOnlyWithMagicBonus) {
    const auto without = Config::FromJson(JSONObject::parse(R"({"MAGIC_TIME": [60, "bad", 1.5]})"));
    ASSERT_TRUE(without);   // not read, so not judged either
    EXPECT_TRUE(without->MAGIC_TIME.empty());

    // The presence of MAGIC_BONUS is what counts, not its content: an empty bonus array is enough
    // for the times to be read.
    const auto with = Config::FromJson(JSONObject::parse(R"({"MAGIC_BONUS": [], "MAGIC_TIME": [60]})"));
    ASSERT_TRUE(with);
    EXPECT_EQ(with->MAGIC_TIME, (std::vector<int>{60}));
}

// Each text has one fault, and one fault is enough to lose the whole configuration. Wagers accept
// text such as "10" but it must be a whole number, so "2.5" fails. A null PRIVATE_WAGER is a
// fault, not a missing key. DAILY_BONUS forgives its elements but must still be an array.
TEST(Config, ABadArrayElementRejectsTheWholeConfiguration) {
    const char* rejected[] = {
        R"({"MAGIC_BONUS": [1, "2"]})",          // bonus elements must be bare integers
        R"({"MAGIC_BONUS": [1.5]})",
        R"({"MAGIC_BONUS": [true]})",
        R"({"MAGIC_BONUS": [1], "MAGIC_TIME": ["60"]})",
        R"({"MAGIC_BONUS": [1], "MAGIC_TIME": [3000000000]})",   // outside 32 bits
        R"({"MAGIC_BONUS": 5})",                 // not an array
        R"({"PRIVATE_WAGER": [5, "x"]})",
        R"({"PRIVATE_WAGER": [5, 2.5]})",
        R"({"PRIVATE_WAGER": [5, null]})",
        R"({"PRIVATE_WAGER": [5, "2.5"]})",
        R"({"PRIVATE_WAGER": [[5]]})",
        R"({"PRIVATE_WAGER": "5"})",
        R"({"PRIVATE_WAGER": null})",
        R"({"DAILY_BONUS": {"a": 1}})",
    };
    for (const char* text : rejected) EXPECT_FALSE(Config::FromJson(JSONObject::parse(text))) << text;
    // The top level must be an object: an array and a default JSON value are refused, while the
    // empty object is accepted with defaults.
    EXPECT_FALSE(Config::FromJson(JSONObject::array()));
    EXPECT_FALSE(Config::FromJson(JSONObject()));
}
