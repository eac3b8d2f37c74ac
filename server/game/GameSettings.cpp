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
    if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < 0 || it->get<double>() > 86400) {
        *error = std::string("\"") + key + "\" must be a number of seconds from 0 to 86400";
        return false;
    }
    *out = it->get<double>();
    return true;
}

template <typename Int>
bool ReadInt(const json& j, const char* key, Int* out, long long min, long long max, std::string* error) {
    const auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_number_integer() || it->get<long long>() < min || it->get<long long>() > max) {
        *error = std::string("\"") + key + "\" must be a whole number from " + std::to_string(min) + " to " +
                 std::to_string(max);
        return false;
    }
    *out = static_cast<Int>(it->get<long long>());
    return true;
}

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

bool ReadEntry(const json& j, TableEntry* entry, std::string* error) {
    if (!j.is_object()) {
        *error = "must be an object";
        return false;
    }
    std::string variant(rules::VariantName(entry->variant));
    if (!ReadInt(j, "stake", &entry->stake, 0, 1'000'000'000'000LL, error) ||
        !ReadInt(j, "rounds", &entry->rounds, 1, 50, error) || !ReadString(j, "name", &entry->name, 64, error) ||
        !ReadString(j, "variant", &variant, 16, error) || !ReadBool(j, "joker_deuces", &entry->joker_deuces, error) ||
        !ReadInt(j, "bag_point", &entry->bag_point, 1, 100, error) || !ReadBool(j, "listed", &entry->listed, error)) {
        return false;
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
    return {
        {0, 1, "Quick", Variant::normal, false, 10, false},
        {0, 5, "Free", Variant::normal, false, 10, false},
        {100, 5, "Classic", Variant::normal, false, 10, true},
        {250, 3, "Solo", Variant::solo, false, 10, true},
        {500, 5, "Mirror", Variant::mirror, false, 10, true},
        {1000, 4, "Whiz", Variant::whiz, false, 10, true},
        {2500, 5, "Suicide", Variant::suicide, false, 10, true},
        {5000, 1, "High Stakes", Variant::normal, false, 5, true},
    };
}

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
    return s;
}

std::optional<GameSettings> GameSettings::FromJson(const json& j, bool fast, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    GameSettings s = fast ? Fast() : GameSettings{};
    if (!j.is_object()) {
        *error = "the game settings must be a JSON object";
        return std::nullopt;
    }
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
        !ReadInt(j, "starting_chips", &s.starting_chips, 0, 1'000'000'000'000LL, error) ||
        !ReadInt(j, "robot_chips", &s.robot_chips, 0, 1'000'000'000'000LL, error) ||
        !ReadInt(j, "max_request_bytes", &s.max_request_bytes, 256, 1 << 20, error)) {
        return std::nullopt;
    }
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
        s.tables.clear();
        for (std::size_t i = 0; i < it->size(); ++i) {
            TableEntry entry;
            if (!ReadEntry((*it)[i], &entry, error)) {
                *error = "tables[" + std::to_string(i) + "]: " + *error;
                return std::nullopt;
            }
            s.tables.push_back(entry);
        }
    }
    return s;
}

}  // namespace server
