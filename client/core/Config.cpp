/*
 * Turns the server's JSON object into a Config record, or refuses it as a whole. Single values go
 * through the GSHelpers readers, each with a default, while lists go through ReadArray under one
 * of three strictness rules. The first list that breaks its rule ends the reading, and the
 * half-filled record is dropped, so a caller never sees part of a configuration.
 */
#include "client/core/Config.h"

#include <limits>

#include <spdlog/spdlog.h>

#include "client/core/GSHelpers.h"

namespace client {
namespace {

// How strict a list is about its elements. The string "7" is refused by the first rule and read as
// 7 by the other two; the string "x" is refused by the first two and becomes 0 under the third.
enum class Elements {
    BareInteger,        // a JSON integer, nothing else
    IntegerOrQuoted,    // a JSON integer or a string holding one
    IntegerOrZero,      // as IntegerOrQuoted; anything else counts as 0
};

// Reads obj[key] as an array of integers into out. Returns false, with a log line, when the key holds
// something other than an array or an element breaks the rule; an absent key leaves out untouched.
template <typename Int>
bool ReadArray(const JSONObject& obj, const char* key, Elements rule, std::vector<Int>& out) {
    auto it = obj.find(key);
    if (it == obj.end()) return true;
    if (!it->is_array()) {
        spdlog::warn("[config] \"{}\" holds JSON of type {}, not an array: the configuration is rejected", key, it->type_name());
        return false;
    }
    // Collected apart and moved out only at the end, so a refused list leaves the caller's vector
    // as it was.
    std::vector<Int> values;
    values.reserve(it->size());
    for (std::size_t i = 0; i < it->size(); ++i) {
        const JSONObject& element = (*it)[i];
        long long value = 0;
        bool ok = false;
        if (element.is_number_integer()) {
            // An unsigned value above the signed maximum would wrap when converted:
            // 18446744073709551615 would turn into -1 and pass the range check below. It is
            // refused here first.
            ok = element.is_number_unsigned() ? element.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<long long>::max())
                                              : true;
            if (ok) value = element.get<long long>();
        } else if (rule != Elements::BareInteger && element.is_string()) {
            ok = GSHelpers::ParseIntText(GSHelpers::StripQuotes(GSHelpers::TextForm(element)), value);
        }
        // Checks against the target type: 3000000000 fits the long long list but is refused for an
        // int list.
        ok = ok && value >= std::numeric_limits<Int>::min() && value <= std::numeric_limits<Int>::max();
        if (!ok) {
            if (rule == Elements::IntegerOrZero) {
                // A zero is stored rather than the element skipped, so later ones keep their
                // positions: [5, "x", 7] becomes 5, 0, 7.
                values.push_back(0);
                continue;
            }
            spdlog::warn("[config] element {} of \"{}\" ({}) is not an integer{}: the configuration is rejected", i, key,
                         GSHelpers::TextForm(element), rule == Elements::BareInteger ? "" : " or an integer in quotes");
            return false;
        }
        values.push_back(static_cast<Int>(value));
    }
    out = std::move(values);
    return true;
}

}  // namespace

std::optional<Config> Config::FromJson(const JSONObject& obj) {
    if (!obj.is_object()) {
        spdlog::warn("[config] the configuration is JSON of type {}, not an object: rejected", obj.type_name());
        return std::nullopt;
    }
    Config config;
    config.IA = GSHelpers::checkINTParseAndGetValue(obj, "IA", 0);
    config.RA = GSHelpers::checkINTParseAndGetValue(obj, "RA", 0);
    config.gameRulelink = GSHelpers::checkSTRINGParseAndGetValue(obj, "gameRulelink", "");
    config.AV = GSHelpers::checkDOUBLEParseAndGetValue(obj, "av", 0);
    // The text is kept beside the number because "1.10" and "1.1" are equal as numbers. Only a
    // string keeps its trailing zero; a bare 1.10 is written out as 1.1. For any other type the
    // text stays "0".
    if (const auto av = obj.find("av"); av != obj.end()) {
        if (av->is_string()) config.avText = av->get<std::string>();
        else if (av->is_number()) config.avText = av->dump();
    }
    config.IV = GSHelpers::checkDOUBLEParseAndGetValue(obj, "iv", 0);
    config.avfd = GSHelpers::checkBOOLParseAndGetValue(obj, "avfd", false);
    config.ivfd = GSHelpers::checkBOOLParseAndGetValue(obj, "ivfd", false);
    config.WNRT = GSHelpers::checkINTParseAndGetValue(obj, "WNRT", 0);
    config.STT = GSHelpers::checkINTParseAndGetValue(obj, "STT", 0);
    config.BACKGROUND_IMG = GSHelpers::checkSTRINGParseAndGetValue(obj, "BACKGROUND_IMG", "");
    config.FRONTEND_LOG = GSHelpers::checkINTParseAndGetValue(obj, "FRONTEND_LOG", 0);
    config.MORE_GAME_URL = GSHelpers::checkSTRINGParseAndGetValue(obj, "MORE_GAME_URL", "");
    if (GSHelpers::HasKey(obj, "MAGIC_BONUS")) {
        if (!ReadArray(obj, "MAGIC_BONUS", Elements::BareInteger, config.MAGIC_BONUS)) return std::nullopt;
        // A missing MAGIC_TIME is no error here: ReadArray accepts it and the list stays empty.
        if (!ReadArray(obj, "MAGIC_TIME", Elements::BareInteger, config.MAGIC_TIME)) return std::nullopt;
    }
    if (GSHelpers::HasKey(obj, "PRIVATE_WAGER")) {
        // Read into a local list so that the optional is set only when the key is there; an empty
        // array gives an empty list, not nullopt.
        std::vector<int> wagers;
        if (!ReadArray(obj, "PRIVATE_WAGER", Elements::IntegerOrQuoted, wagers)) return std::nullopt;
        config.PRIVATE_WAGER = std::move(wagers);
    }
    // Needs no key check, since an absent key leaves the list empty. Bad elements become 0, so
    // only a value that is not an array, null included, rejects the configuration here.
    if (!ReadArray(obj, "DAILY_BONUS", Elements::IntegerOrZero, config.prize)) return std::nullopt;
    return config;
}

}  // namespace client
