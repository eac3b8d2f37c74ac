// The server's settings file: defaults, overrides, warnings for unknown keys, refusals for bad values.
#include <gtest/gtest.h>

#include "server/app/ServerSettings.h"
#include "wire/LocalDefaults.h"

namespace server {
namespace {

using nlohmann::json;

// The text must be valid JSON, since json::parse throws otherwise; broken files are tested with
// the real program instead. Either output pointer may be null when the test has no use for it.
std::optional<ServerSettings> Parse(const char* text, bool fast = false, std::vector<std::string>* warnings = nullptr,
                                    std::string* error = nullptr) {
    return ParseServerSettings(json::parse(text), fast, warnings, error);
}

TEST(ServerSettings, DefaultsServeEveryClientConfigKeyInTheClientsOrder) {
    const auto settings = Parse("{}");
    ASSERT_TRUE(settings);
    std::vector<std::string> keys;
    for (const auto& [key, value] : settings->config.items()) keys.push_back(key);
    // Comparing the lists whole checks names and order at once, and a missing or an additional key
    // fails too.
    const std::vector<std::string> expected = {"IA",   "RA",  "gameRulelink",   "av",           "iv",
                                               "avfd", "ivfd", "WNRT",          "STT",          "BACKGROUND_IMG",
                                               "FRONTEND_LOG", "MORE_GAME_URL", "MAGIC_BONUS", "MAGIC_TIME",
                                               "PRIVATE_WAGER", "DAILY_BONUS"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(settings->config["PRIVATE_WAGER"].dump(), "[5,10,25,50,150,300,500,1000]");
    EXPECT_EQ(settings->config["DAILY_BONUS"].size(), 12u) << "the bonus wheel has twelve sectors";
    EXPECT_EQ(settings->key, wire::kDefaultKey);
    EXPECT_EQ(settings->iv, wire::kDefaultIv);
    EXPECT_FALSE(settings->encrypt);
    EXPECT_EQ(settings->net.ping_interval_ms, 25000);
    EXPECT_EQ(settings->net.ping_timeout_ms, 20000);
    // The default equals the ping interval and the ping timeout together: 25000 + 20000 = 45000.
    EXPECT_EQ(settings->net.connect_timeout_ms, 45000);
    EXPECT_EQ(settings->net.max_payload, 1000000u);
    // config_given lists what the file itself set, so an empty file leaves it empty although
    // config is full of defaults.
    EXPECT_TRUE(settings->config_given.empty());
}

TEST(ServerSettings, FileValuesReplaceDefaultsAndKeepTheKeyOrder) {
    // DAILY_BONUS stands first in this file but must stay last in the result, because values are
    // replaced in place within the default order.
    const auto settings = Parse(R"({
        "net": {"ping_interval_ms": 1500, "queue_max_messages": 10, "threads": 2},
        "crypto": {"key": "0123456789abcdef", "iv": "fedcba9876543210", "encrypt": true},
        "config": {"DAILY_BONUS": [1, 2], "STT": 30, "av": 1.5, "avfd": true, "gameRulelink": "x"},
        "game": {"turn_seconds": 3}
    })");
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->net.ping_interval_ms, 1500);
    EXPECT_EQ(settings->net.queue_max_messages, 10u);
    EXPECT_EQ(settings->net.threads, 2);
    EXPECT_EQ(settings->net.ping_timeout_ms, 20000) << "keys not named keep their default";
    EXPECT_EQ(settings->key, "0123456789abcdef");
    EXPECT_TRUE(settings->encrypt);
    // The full text also shows that an array is replaced and not merged: DAILY_BONUS shrinks from
    // twelve entries to [1,2], while lists the file leaves out, such as MAGIC_TIME, stay whole.
    EXPECT_EQ(settings->config.dump(),
              R"({"IA":0,"RA":0,"gameRulelink":"x","av":1.5,"iv":0,"avfd":true,"ivfd":false,"WNRT":10,"STT":30,)"
              R"("BACKGROUND_IMG":"","FRONTEND_LOG":0,"MORE_GAME_URL":"","MAGIC_BONUS":[500,1000,2000],)"
              R"("MAGIC_TIME":[300,900,3600],"PRIVATE_WAGER":[5,10,25,50,150,300,500,1000],"DAILY_BONUS":[1,2]})");
    EXPECT_EQ(settings->config_given, (std::set<std::string>{"DAILY_BONUS", "STT", "av", "avfd", "gameRulelink"}));
    // The game section is handed on as parsed, without being checked against known names here.
    EXPECT_EQ(settings->game, json::parse(R"({"turn_seconds": 3})"));
}

// Three layers apply in order: built-in defaults, then the fast values, then the file. So 777 wins
// over the fast interval, while the ping timeout, which the file leaves out, keeps its fast value.
TEST(ServerSettings, FastShortensTimingsButTheFileStillDecides) {
    const auto fast = Parse("{}", true);
    ASSERT_TRUE(fast);
    EXPECT_EQ(fast->net.ping_interval_ms, FastNetSettings().ping_interval_ms);
    EXPECT_LT(fast->net.connect_timeout_ms, NetSettings().connect_timeout_ms);
    const auto fast_with_file = Parse(R"({"net": {"ping_interval_ms": 777}})", true);
    ASSERT_TRUE(fast_with_file);
    EXPECT_EQ(fast_with_file->net.ping_interval_ms, 777);
    EXPECT_EQ(fast_with_file->net.ping_timeout_ms, FastNetSettings().ping_timeout_ms);
}

TEST(ServerSettings, UnknownKeysWarnAndChangeNothing) {
    std::vector<std::string> warnings;
    const auto settings = Parse(R"({"net": {"pingInterval": 5}, "extra": {}, "config": {"XYZ": 1},
                                    "crypto": {"mode": "cbc"}})",
                                false, &warnings);
    ASSERT_TRUE(settings);
    // One warning for each unknown name, at the top level or inside a section. An unknown key
    // alone does not refuse the file.
    ASSERT_EQ(warnings.size(), 4u);
    // Joined into one text so that the test does not depend on the order of the warnings.
    const std::string all = warnings[0] + warnings[1] + warnings[2] + warnings[3];
    for (const char* name : {"net.pingInterval", "\"extra\"", "config.XYZ", "crypto.mode"}) {
        EXPECT_NE(all.find(name), std::string::npos) << name;
    }
    EXPECT_FALSE(settings->config.contains("XYZ"));
    // "pingInterval" resembles ping_interval_ms but must not be taken for it, so the default
    // stays.
    EXPECT_EQ(settings->net.ping_interval_ms, 25000);
}

TEST(ServerSettings, WrongTypesAndRangesRefuseTheWholeFile) {
    struct Case {
        const char* document;
        const char* named;   // the error names the offending setting
    };
    // Values are not converted: "25000" is no number, 1 is no boolean and true is no integer. The
    // ranges are tested at their edges: 0 threads, a negative size, 18446744073709551615 (the
    // largest uint64), and an IV of 15 bytes, one short of the AES block. A wrong type names the
    // exact field, such as crypto.iv, while a wrong length names only the section.
    const Case cases[] = {
        {R"([])", "object"},
        {R"({"net": 5})", "net"},
        {R"({"game": []})", "game"},
        {R"({"net": {"ping_interval_ms": "25000"}})", "net.ping_interval_ms"},
        {R"({"net": {"ping_timeout_ms": 1.5}})", "net.ping_timeout_ms"},
        {R"({"net": {"threads": 0}})", "net.threads"},
        {R"({"net": {"max_payload": -1}})", "net.max_payload"},
        {R"({"net": {"queue_max_bytes": 18446744073709551615}})", "net.queue_max_bytes"},
        {R"({"net": {"connect_timeout_ms": true}})", "net.connect_timeout_ms"},
        {R"({"crypto": {"key": "short"}})", "crypto"},
        {R"({"crypto": {"iv": 5}})", "crypto.iv"},
        {R"({"crypto": {"iv": "only-fifteen-ch"}})", "crypto"},
        {R"({"crypto": {"encrypt": "on"}})", "crypto.encrypt"},
        {R"({"config": {"STT": "15"}})", "config.STT"},
        {R"({"config": {"IA": 1.5}})", "config.IA"},
        {R"({"config": {"avfd": 1}})", "config.avfd"},
        {R"({"config": {"av": "1.5 beta"}})", "config.av"},
        {R"({"config": {"av": true}})", "config.av"},
        {R"({"config": {"gameRulelink": null}})", "config.gameRulelink"},
        {R"({"config": {"MAGIC_TIME": [1, "2"]}})", "config.MAGIC_TIME"},
        {R"({"config": {"PRIVATE_WAGER": 5}})", "config.PRIVATE_WAGER"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Parse(c.document, false, nullptr, &error)) << c.document;
        // A substring is enough, so the wording of an error can change as long as it still names
        // the setting.
        EXPECT_NE(error.find(c.named), std::string::npos) << c.document << " -> " << error;
    }
}

}  // namespace
}  // namespace server
