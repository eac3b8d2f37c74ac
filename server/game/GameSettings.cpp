/*
 * Turns a JSON settings object into a checked GameSettings value, starting from the normal
 * defaults or from the much shorter timings used for quick runs. Small readers each look up one
 * key, check its type and range, and overwrite a field only when the value passes. FromJson chains
 * them, stopping at the first refusal, and then handles the values that need more than one simple
 * check: the key length, the private wagers, the deal time, the tables and the economy object. All
 * changes go to a local copy, so a refused input yields a reason and no partly filled settings. A
 * separate function works out the level of a table's computer seats from the table entry and these
 * settings.
 */
#include "server/game/GameSettings.h"

#include <cmath>

#include <spdlog/spdlog.h>

namespace server {

namespace {

using nlohmann::json;

// Each reader leaves `out` untouched when the key is missing and returns false with a reason when the
// value has the wrong type or range.
bool ReadSeconds(const json& j, const char* key, double* out, std::string* error) {
    const auto it = j.find(key);
    if (it == j.end()) return true;
    // The finite check is needed because a NaN compares false with both limits and would pass the
    // range tests. Both ends are allowed, and whole numbers are accepted as well as fractions.
    if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < 0 || it->get<double>() > 86400) {
        *error = std::string("\"") + key + "\" must be a number of seconds from 0 to 86400";
        return false;
    }
    *out = it->get<double>();
    return true;
}

// A decision's time cap: at most ten seconds, so a mistyped value cannot stall a table for long.
bool ReadMillis(const json& j, const char* key, double* out, std::string* error) {
    const auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < 0 || it->get<double>() > 10000) {
        *error = std::string("\"") + key + "\" must be a number of milliseconds from 0 to 10000";
        return false;
    }
    *out = it->get<double>();
    return true;
}

// The integer type follows from the field passed in. The final cast is unchecked, so the limits a
// caller gives must fit that type.
template <typename Int>
bool ReadInt(const json& j, const char* key, Int* out, long long min, long long max, std::string* error) {
    const auto it = j.find(key);
    if (it == j.end()) return true;
    // A number written as 5.0 is a float in JSON and is refused. An unsigned value too large for
    // long long turns negative here, for example 18446744073709551615 becomes -1, and is refused
    // because every caller's minimum is 0 or more.
    if (!it->is_number_integer() || it->get<long long>() < min || it->get<long long>() > max) {
        *error = std::string("\"") + key + "\" must be a whole number from " + std::to_string(min) + " to " +
                 std::to_string(max);
        return false;
    }
    *out = static_cast<Int>(it->get<long long>());
    return true;
}

// Only a JSON true or false counts; 0, 1 and "true" are refused.
bool ReadBool(const json& j, const char* key, bool* out, std::string* error) {
    const auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_boolean()) {
        *error = std::string("\"") + key + "\" must be true or false";
        return false;
    }
    *out = it->get<bool>();
    return true;
}

// The limit counts bytes, not characters, so a name with accented letters reaches it sooner than
// its length suggests.
bool ReadString(const json& j, const char* key, std::string* out, std::size_t max, std::string* error) {
    const auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_string() || it->get_ref<const std::string&>().size() > max) {
        *error = std::string("\"") + key + "\" must be a text of at most " + std::to_string(max) + " bytes";
        return false;
    }
    *out = it->get<std::string>();
    return true;
}

// Fills an entry that already holds its defaults. On failure the entry may be partly changed, so
// the caller must drop it. The reason does not say which table it concerns; the caller adds that.
bool ReadEntry(const json& j, TableEntry* entry, std::string* error) {
    if (!j.is_object()) {
        *error = "must be an object";
        return false;
    }
    // Seeded with the name of the entry's current variant, so a missing key goes through the same
    // parsing below as a given one.
    std::string variant(rules::VariantName(entry->variant));
    if (!ReadInt(j, "stake", &entry->stake, 0, 1'000'000'000'000LL, error) ||
        !ReadInt(j, "rounds", &entry->rounds, 1, 50, error) || !ReadString(j, "name", &entry->name, 64, error) ||
        !ReadString(j, "variant", &variant, 16, error) || !ReadBool(j, "joker_deuces", &entry->joker_deuces, error) ||
        !ReadInt(j, "bag_point", &entry->bag_point, 1, 100, error) || !ReadBool(j, "listed", &entry->listed, error)) {
        return false;
    }
    if (const auto level = j.find("bot_level"); level != j.end()) {
        // A value that is not a string becomes nullopt and takes the same refusal as an unknown
        // name. The check then narrows the parsed policies to the two that a table may name.
        // Without the key, bot_level stays unset and BotLevel chooses by stake.
        const auto policy = level->is_string() ? bots::ParsePolicy(level->get<std::string>()) : std::nullopt;
        if (!policy || (*policy != bots::Policy::easy && *policy != bots::Policy::hard)) {
            *error = "\"bot_level\" must be \"easy\" or \"hard\"";
            return false;
        }
        entry->bot_level = *policy;
    }
    const auto parsed = rules::ParseVariant(variant);
    if (!parsed) {
        *error = "\"variant\" must be one of normal, solo, mirror, whiz, suicide";
        return false;
    }
    entry->variant = *parsed;
    return true;
}

}  // namespace

std::vector<TableEntry> GameSettings::DefaultTables() {
    using rules::Variant;
    // The values are positional, in the order TableEntry declares its fields, so reordering or
    // inserting a field there means changing each row here.
    return {
        {0, 1, "Quick", Variant::normal, false, 10, false, std::nullopt},
        {0, 5, "Free", Variant::normal, false, 10, false, std::nullopt},
        {100, 5, "Classic", Variant::normal, false, 10, true, std::nullopt},
        {250, 3, "Solo", Variant::solo, false, 10, true, std::nullopt},
        {500, 5, "Mirror", Variant::mirror, false, 10, true, std::nullopt},
        {1000, 4, "Whiz", Variant::whiz, false, 10, true, std::nullopt},
        {2500, 5, "Suicide", Variant::suicide, false, 10, true, std::nullopt},
        {5000, 1, "High Stakes", Variant::normal, false, 5, true, std::nullopt},
    };
}

bots::Level GameSettings::BotLevel(const TableEntry& entry) const {
    bots::Level level;
    // An explicit level wins over the stake. Without one, a stake of 0 gives easy and a stake of
    // 100 gives hard.
    level.policy = entry.bot_level.value_or(entry.stake > 0 ? bots::Policy::hard : bots::Policy::easy);
    level.card_samples = bot_card_samples;
    level.bid_samples = bot_bid_samples;
    level.card_ms = bot_card_ms;
    level.bid_ms = bot_bid_ms;
    return level;
}

// Fields not set here keep their normal defaults. The deal time of 0.01 s survives only because
// FromJson skips its minimum for the fast profile.
GameSettings GameSettings::Fast() {
    GameSettings s;
    s.turn_seconds = 1;
    s.bid_seconds = 1;
    s.bot_wait_seconds = 0.05;
    s.bot_think_seconds = 0.002;
    s.round_timer_seconds = 0.05;
    s.boot_seconds = 0.01;
    s.deal_seconds = 0.01;
    s.trick_pause_seconds = 0.002;
    s.trick_collect_seconds = 0.002;
    s.scorecard_seconds = 0;
    s.winner_seconds = 0;
    s.reconnect_grace_seconds = 5;
    s.timer_jitter_seconds = 0.0005;
    s.accounts_per_address = 100000;
    s.private_bot_wait_seconds = 0.5;
    return s;
}

std::optional<GameSettings> GameSettings::FromJson(const json& j, bool fast, std::string* error) {
    std::string ignored;
    // Lets the code below write a reason without testing the pointer each time.
    if (!error) error = &ignored;
    GameSettings s = fast ? Fast() : GameSettings{};
    if (!j.is_object()) {
        *error = "the game settings must be a JSON object";
        return std::nullopt;
    }
    // The first refused key ends the chain, so the reason names that one only, in the order
    // written here. A key that nothing looks up is passed over silently.
    if (!ReadSeconds(j, "turn_seconds", &s.turn_seconds, error) || !ReadSeconds(j, "bid_seconds", &s.bid_seconds, error) ||
        !ReadSeconds(j, "bot_wait_seconds", &s.bot_wait_seconds, error) ||
        !ReadSeconds(j, "bot_think_seconds", &s.bot_think_seconds, error) ||
        !ReadSeconds(j, "round_timer_seconds", &s.round_timer_seconds, error) ||
        !ReadSeconds(j, "boot_seconds", &s.boot_seconds, error) || !ReadSeconds(j, "deal_seconds", &s.deal_seconds, error) ||
        !ReadSeconds(j, "trick_pause_seconds", &s.trick_pause_seconds, error) ||
        !ReadSeconds(j, "trick_collect_seconds", &s.trick_collect_seconds, error) ||
        !ReadInt(j, "scorecard_seconds", &s.scorecard_seconds, 0, 3600, error) ||
        !ReadInt(j, "winner_seconds", &s.winner_seconds, 0, 3600, error) ||
        !ReadSeconds(j, "reconnect_grace_seconds", &s.reconnect_grace_seconds, error) ||
        !ReadSeconds(j, "timer_jitter_seconds", &s.timer_jitter_seconds, error) ||
        !ReadInt(j, "starting_chips", &s.starting_chips, 0, 1'000'000'000'000LL, error) ||
        !ReadInt(j, "robot_chips", &s.robot_chips, 0, 1'000'000'000'000LL, error) ||
        !ReadInt(j, "max_request_bytes", &s.max_request_bytes, 256, 1 << 20, error) ||
        !ReadInt(j, "accounts_per_connection", &s.accounts_per_connection, 0, 1'000'000, error) ||
        !ReadInt(j, "accounts_per_address", &s.accounts_per_address, 0, 100'000'000, error) ||
        !ReadSeconds(j, "account_window_seconds", &s.account_window_seconds, error) ||
        !ReadInt(j, "bot_card_samples", &s.bot_card_samples, 1, 100'000, error) ||
        !ReadInt(j, "bot_bid_samples", &s.bot_bid_samples, 1, 100'000, error) ||
        !ReadMillis(j, "bot_card_ms", &s.bot_card_ms, error) || !ReadMillis(j, "bot_bid_ms", &s.bot_bid_ms, error) ||
        !ReadInt(j, "bot_threads", &s.bot_threads, 0, 64, error) ||
        !ReadInt(j, "bot_queue", &s.bot_queue, 1, 1'000'000, error) ||
        !ReadSeconds(j, "private_bot_wait_seconds", &s.private_bot_wait_seconds, error) ||
        !ReadInt(j, "private_bag_point", &s.private_bag_point, 1, 100, error) ||
        !ReadInt(j, "code_attempts", &s.code_attempts, 1, 1000, error) ||
        !ReadSeconds(j, "code_window_seconds", &s.code_window_seconds, error) ||
        !ReadString(j, "social_token_key", &s.social_token_key, 256, error) ||
        !ReadBool(j, "allow_unverified_social", &s.allow_unverified_social, error) ||
        !ReadInt(j, "feedback_max_chars", &s.feedback_max_chars, 1, 100000, error) ||
        !ReadSeconds(j, "feedback_interval_seconds", &s.feedback_interval_seconds, error) ||
        !ReadInt(j, "share_bonus_chips", &s.share_bonus_chips, 0, 1'000'000'000LL, error)) {
        return std::nullopt;
    }
    // ReadString checks only an upper limit, so the lower one is applied here: 7 bytes are
    // refused, 8 pass.
    if (s.social_token_key.size() < 8) {
        *error = "\"social_token_key\" must be a text of 8 to 256 bytes";
        return std::nullopt;
    }
    if (const auto it = j.find("private_wagers"); it != j.end()) {
        std::vector<std::int64_t> wagers;
        bool ok = it->is_array() && !it->empty() && it->size() <= 50;
        for (std::size_t i = 0; ok && i < it->size(); ++i) {
            const json& v = (*it)[i];
            // The type test must come first, since reading a non-number as an integer throws.
            // Likewise, the empty test guards back(). The order is strict, so 5, 10, 10 fails at
            // the third value because 10 is not above 10.
            ok = v.is_number_integer() && v.get<long long>() > 0 && v.get<long long>() <= 1'000'000'000'000LL &&
                 (wagers.empty() || v.get<long long>() > wagers.back());
            if (ok) wagers.push_back(v.get<std::int64_t>());
        }
        if (!ok) {
            *error = "\"private_wagers\" must be an ascending array of 1 to 50 whole numbers above 0";
            return std::nullopt;
        }
        s.private_wagers = std::move(wagers);
    }
    // The minimum is 52 * 0.15 + 1 = 8.8 s, so a setting of 5 becomes 8.8 while the default 9
    // stays. This is a correction, not a refusal.
    if (!fast && s.deal_seconds < kClientDealSeconds) {
        spdlog::warn("settings: \"deal_seconds\" {} s is shorter than the client's deal animation; using {} s",
                     s.deal_seconds, kClientDealSeconds);
        s.deal_seconds = kClientDealSeconds;
    }
    if (const auto it = j.find("tables"); it != j.end()) {
        if (!it->is_array() || it->empty() || it->size() > 100) {
            *error = "\"tables\" must be an array of 1 to 100 entries";
            return std::nullopt;
        }
        // A given list replaces the default tables instead of adding to them.
        s.tables.clear();
        for (std::size_t i = 0; i < it->size(); ++i) {
            // A fresh entry each time, so a missing key takes the default and not the previous
            // table's value.
            TableEntry entry;
            // The index counts from zero: a bad round count in the third entry is reported as
            // tables[2].
            if (!ReadEntry((*it)[i], &entry, error)) {
                *error = "tables[" + std::to_string(i) + "]: " + *error;
                return std::nullopt;
            }
            s.tables.push_back(entry);
        }
    }
    if (const auto it = j.find("economy"); it != j.end()) {
        if (!it->is_object()) {
            *error = "\"economy\" must be an object";
            return std::nullopt;
        }
        // Copied as it stands; only its being an object is checked here.
        s.economy = *it;
    }
    return s;
}

}  // namespace server
