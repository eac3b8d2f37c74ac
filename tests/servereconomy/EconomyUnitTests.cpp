// The economy's settings, the more-games answer and the texts it builds.
#include <gtest/gtest.h>

#include "server/economy/CollectTimer.h"
#include "server/economy/EconomySettings.h"
#include "server/economy/MoreGamesRoute.h"
#include "server/economy/Ticker.h"

namespace server::economy {
namespace {

using nlohmann::json;

// PrepareEconomy writes the client configuration's values into the economy object, and FromJson is
// then given that object alone. The economy starts out empty here, so the wheel and the cycle have
// to pass through the first call to reach s.
TEST(EconomySettings, TheWheelAndTheCollectCycleComeFromTheClientConfiguration) {
    json economy = json::object();
    nlohmann::ordered_json config = {
        {"DAILY_BONUS", {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}}, {"MAGIC_TIME", {60}}, {"MAGIC_BONUS", {700}}};
    std::string error;
    ASSERT_TRUE(PrepareEconomy(economy, config, &error)) << error;
    const auto s = EconomySettings::FromJson(economy, &error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->daily_bonus.size(), 12u);
    EXPECT_EQ(s->daily_bonus[2], 30);
    EXPECT_EQ(s->collect_seconds, (std::vector<std::int64_t>{60}));
    EXPECT_EQ(s->collect_bonus, (std::vector<std::int64_t>{700}));

    struct Refused {
        json economy;
        nlohmann::ordered_json config;
        const char* reason;
    };
    // These rows are refused by PrepareEconomy itself, before FromJson is called. That includes
    // shop, video_daily_limit and more_games, which the rows set in the economy and not in the
    // configuration. The first row fails although its configuration is empty: daily_bonus may not
    // be set in the economy at all.
    const Refused refused[] = {
        {json{{"daily_bonus", {1}}}, {}, "economy.daily_bonus comes from config.DAILY_BONUS; set it there"},
        {json::object(), {{"DAILY_BONUS", {1, 2, 3}}}, "config.DAILY_BONUS must hold 12 amounts, one per sector of the wheel"},
        {json::object(), {{"MAGIC_TIME", {60, 120}}, {"MAGIC_BONUS", {1}}},
         "collect_seconds and collect_bonus (MAGIC_TIME and MAGIC_BONUS) must have the same length"},
        {json::object(), {{"MAGIC_TIME", {0}}, {"MAGIC_BONUS", {1}}}, "collect_seconds must hold integers of at least 1"},
        {json{{"shop", {{{"id", "a"}, {"chip_price", 0}}}}}, {}, "shop[0]: chip_price must be between 1 and 1000000000000"},
        {json{{"shop", {{{"id", "a"}, {"chip_price", 5}}, {{"id", "a"}, {"chip_price", 6}}}}}, {},
         "shop: the id \"a\" is used twice"},
        {json{{"video_daily_limit", "ten"}}, {}, "video_daily_limit must be an integer"},
        {json{{"more_games", {{{"name", "X"}}}}}, {}, "more_games[0]: link is required"},
    };
    for (const Refused& r : refused) {
        // PrepareEconomy takes the economy by reference and may change it, while the table is
        // const, so each row works on a copy. The fresh why keeps one row's reason from passing
        // for the next one's.
        json e = r.economy;
        std::string why;
        EXPECT_FALSE(PrepareEconomy(e, r.config, &why)) << r.reason;
        EXPECT_EQ(why, r.reason);
    }
}

TEST(MoreGames, TheAnswerListsTheConfiguredGamesForTheRightTokenOnly) {
    EconomySettings s;
    s.more_games = {{"Hearts", "https://img.invalid/h.png", "https://store.invalid/h"}, {"Rummy", "", "https://store.invalid/r"}};
    // The token is taken from the settings, so this request stays valid if their default changes.
    const json good = json::parse(MoreGamesAnswer("game=vantorel_multiplayer&det=11&token=" + s.more_games_token + "&method=post", s));
    EXPECT_EQ(good["error"], false);
    ASSERT_EQ(good["data"].size(), 2u);
    EXPECT_EQ(good["data"][0]["name"], "Hearts");
    EXPECT_EQ(good["data"][1]["link"], "https://store.invalid/r");
    // A wrong token, no token, a form that cannot be decoded and an empty body get the same kind
    // of answer: still valid JSON, with error true and no data key.
    for (const char* body : {"game=x&det=11&token=wrong&method=post", "game=x&det=11", "token=%zz", ""}) {
        const json bad = json::parse(MoreGamesAnswer(body, s));
        EXPECT_EQ(bad["error"], true) << body;
        EXPECT_FALSE(bad.contains("data")) << body;
    }
    // A plus becomes a space, %2F and %3D become a slash and an equals sign, a name without an
    // equals sign gets an empty value, and the pair with an empty name does not spoil the rest. A
    // cut-off escape such as %4 fails the whole form.
    const auto form = ParseForm("a=1+2&b=%2Fx%3D&c&=v");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->at("a"), "1 2");
    EXPECT_EQ(form->at("b"), "/x=");
    EXPECT_EQ(form->at("c"), "");
    EXPECT_FALSE(ParseForm("a=%4"));
}

TEST(EconomyTexts, StampsAndTimesLeftAreWrittenAsTheClientReadsThem) {
    EXPECT_EQ(UtcStamp(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(UtcStamp(1714558830), "2024-05-01T10:20:30.000Z");
    // 245 seconds are 4 * 60 + 5. The hours field appears at 3600, and zero still shows both
    // minutes and seconds.
    EXPECT_EQ(FormatLeft(245), "04:05");
    EXPECT_EQ(FormatLeft(3600), "01:00:00");
    EXPECT_EQ(FormatLeft(0), "00:00");
    EXPECT_EQ(WinnerMessage("Riley", 1200), "Riley won 1200 chips!");
}

}  // namespace
}  // namespace server::economy
