/*
 * Turns the economy's JSON section into checked C++ values and refuses the whole section at the
 * first bad one. PrepareEconomy copies the three lists shared with the client configuration into
 * the section, then runs FromJson over the result as a check. FromJson starts from the struct's
 * defaults and lets small readers overwrite them key by key. The readers share one convention: a
 * missing optional key succeeds and leaves the output alone, while a bad value returns false with
 * the reason in error.
 */
#include "server/economy/EconomySettings.h"

namespace server::economy {
namespace {

using nlohmann::json;

// A null error pointer is allowed and drops the reason. The constant false lets a reader refuse in
// a single return statement.
bool Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

// min and max are inclusive and are tested only when the key is present. max must be non-negative
// and below the int64 maximum, because it is cast to unsigned and may have 1 added.
bool ReadInt(const json& j, const char* key, std::int64_t min, std::int64_t max, std::int64_t* out, std::string* error) {
    const auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_number_integer()) return Fail(error, std::string(key) + " must be an integer");
    // A number above the int64 range would turn negative in get<int64_t>, so a large unsigned
    // value is compared as unsigned and replaced by max + 1, which the range test refuses. With
    // max 1000, 18446744073709551615 becomes 1001 instead of -1.
    const std::int64_t v = it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(max)
                               ? max + 1
                               : it->get<std::int64_t>();
    if (v < min || v > max) {
        return Fail(error, std::string(key) + " must be between " + std::to_string(min) + " and " + std::to_string(max));
    }
    *out = v;
    return true;
}

// max counts bytes, so a UTF-8 letter outside ASCII uses up more than one. A required text must be
// present and non-empty; an optional one may be empty.
bool ReadText(const json& j, const char* key, std::size_t max, bool required, std::string* out, std::string* error) {
    const auto it = j.find(key);
    if (it == j.end()) return !required || Fail(error, std::string(key) + " is required");
    if (!it->is_string() || it->get<std::string>().size() > max) {
        return Fail(error, std::string(key) + " must be a text of at most " + std::to_string(max) + " bytes");
    }
    *out = it->get<std::string>();
    if (required && out->empty()) return Fail(error, std::string(key) + " must not be empty");
    return true;
}

bool ReadTexts(const json& j, const char* key, std::size_t max_items, std::vector<std::string>* out, std::string* error) {
    const auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_array() || it->size() > max_items) {
        return Fail(error, std::string(key) + " must be an array of at most " + std::to_string(max_items) + " texts");
    }
    // A list in the settings replaces the previous one instead of extending it, so an empty array
    // gives an empty list.
    out->clear();
    for (const json& e : *it) {
        if (!e.is_string() || e.get<std::string>().empty() || e.get<std::string>().size() > 512) {
            return Fail(error, std::string(key) + " must hold non-empty texts of at most 512 bytes");
        }
        out->push_back(e.get<std::string>());
    }
    return true;
}

bool ReadAmounts(const json& j, const char* key, std::int64_t min, std::vector<std::int64_t>* out, std::string* error) {
    const auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_array() || it->empty() || it->size() > 100) {
        return Fail(error, std::string(key) + " must be an array of 1 to 100 integers");
    }
    out->clear();
    for (const json& e : *it) {
        // An unsigned value past the int64 range wraps to a negative number here and fails the
        // test against min, which the callers set to 0 or 1.
        if (!e.is_number_integer() || e.get<std::int64_t>() < min || e.get<std::int64_t>() > 1'000'000'000'000LL) {
            return Fail(error, std::string(key) + " must hold integers of at least " + std::to_string(min));
        }
        out->push_back(e.get<std::int64_t>());
    }
    return true;
}

template <class T, class Reader>
bool ReadObjects(const json& j, const char* key, std::size_t max_items, std::vector<T>* out, Reader read, std::string* error) {
    const auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_array() || it->size() > max_items) {
        return Fail(error, std::string(key) + " must be an array of at most " + std::to_string(max_items) + " entries");
    }
    out->clear();
    for (std::size_t i = 0; i < it->size(); ++i) {
        T item;
        // This reason stands when the entry is not an object; otherwise the reader overwrites it.
        // A chip_price of 0 in the third product is reported as "shop[2]: chip_price must be
        // between 1 and 1000000000000".
        std::string why = "must be an object";
        if (!(*it)[i].is_object() || !read((*it)[i], &item, &why)) {
            return Fail(error, std::string(key) + "[" + std::to_string(i) + "]: " + why);
        }
        out->push_back(std::move(item));
    }
    return true;
}

bool ReadProduct(const json& j, ShopProduct* p, std::string* error) {
    return ReadText(j, "id", 64, true, &p->id, error) && ReadText(j, "description", 1000, false, &p->description, error) &&
           ReadInt(j, "chip_price", 1, 1'000'000'000'000LL, &p->chip_price, error) &&
           ReadInt(j, "rdp_price", 0, 1'000'000'000'000LL, &p->rdp_price, error) &&
           ReadTexts(j, "images", 20, &p->images, error) && ReadTexts(j, "sizes", 20, &p->sizes, error) &&
           ReadTexts(j, "colors", 20, &p->colors, error);
}

bool ReadWithdrawal(const json& j, WithdrawalOption* w, std::string* error) {
    return ReadInt(j, "id", 1, 1'000'000'000, &w->id, error) &&
           ReadInt(j, "chips", 1, 1'000'000'000'000LL, &w->chips, error) &&
           ReadInt(j, "amount", 1, 1'000'000'000LL, &w->amount, error);
}

bool ReadGame(const json& j, PromotedGame* g, std::string* error) {
    return ReadText(j, "name", 64, true, &g->name, error) && ReadText(j, "icon", 512, false, &g->icon, error) &&
           ReadText(j, "link", 512, true, &g->link, error);
}

}  // namespace

// The pointer refers into shop, so it is valid only while that vector is unchanged and the
// settings object lives. FromJson refuses repeated product ids, so in settings it returned the
// first match is the only one.
const ShopProduct* EconomySettings::FindProduct(const std::string& id) const {
    for (const ShopProduct& p : shop)
        if (p.id == id) return &p;
    return nullptr;
}

const WithdrawalOption* EconomySettings::FindWithdrawal(std::int64_t id) const {
    for (const WithdrawalOption& w : withdrawals)
        if (w.id == id) return &w;
    return nullptr;
}

std::optional<EconomySettings> EconomySettings::FromJson(const json& economy, std::string* error) {
    EconomySettings s;
    if (!economy.is_object()) {
        Fail(error, "economy must be an object");
        return std::nullopt;
    }
    // ReadInt writes 64-bit values, so the two int fields go through locals that start at their
    // defaults. Both are capped at 1000, so narrowing them afterwards loses nothing.
    std::int64_t video_limit = s.video_daily_limit;
    std::int64_t ticker = s.ticker_size;
    // The && chain stops at the first refusal, so error keeps that key's reason and later keys are
    // not read.
    const bool ok = ReadAmounts(economy, "daily_bonus", 0, &s.daily_bonus, error) &&
                    ReadAmounts(economy, "collect_seconds", 1, &s.collect_seconds, error) &&
                    ReadAmounts(economy, "collect_bonus", 0, &s.collect_bonus, error) &&
                    ReadInt(economy, "video_bonus", 0, 1'000'000'000LL, &s.video_bonus, error) &&
                    ReadInt(economy, "video_daily_limit", 0, 1000, &video_limit, error) &&
                    ReadInt(economy, "ticker_size", 1, 1000, &ticker, error) &&
                    ReadObjects(economy, "shop", 200, &s.shop, ReadProduct, error) &&
                    ReadObjects(economy, "withdrawals", 50, &s.withdrawals, ReadWithdrawal, error) &&
                    ReadObjects(economy, "more_games", 50, &s.more_games, ReadGame, error) &&
                    ReadText(economy, "more_games_token", 256, false, &s.more_games_token, error);
    if (!ok) return std::nullopt;
    s.video_daily_limit = static_cast<int>(video_limit);
    s.ticker_size = static_cast<int>(ticker);
    // The lengths are compared with the defaults already in place: a section that gives only
    // collect_seconds, with two entries, meets the three default bonuses and is refused.
    if (s.collect_seconds.size() != s.collect_bonus.size()) {
        Fail(error, "collect_seconds and collect_bonus (MAGIC_TIME and MAGIC_BONUS) must have the same length");
        return std::nullopt;
    }
    // Compares each id with those before it; the cap of 200 products keeps this below 20,000
    // comparisons.
    for (std::size_t i = 0; i < s.shop.size(); ++i)
        for (std::size_t k = 0; k < i; ++k)
            if (s.shop[i].id == s.shop[k].id) {
                Fail(error, "shop: the id \"" + s.shop[i].id + "\" is used twice");
                return std::nullopt;
            }
    return s;
}

// Changes economy in place, even when a later check refuses it. A second call on the same object
// fails once a list has been copied in, because its key then exists.
bool PrepareEconomy(json& economy, const nlohmann::ordered_json& client_config, std::string* error) {
    if (economy.is_null()) economy = json::object();
    if (!economy.is_object()) return Fail(error, "economy must be an object");
    const std::pair<const char*, const char*> shared[] = {
        {"DAILY_BONUS", "daily_bonus"}, {"MAGIC_TIME", "collect_seconds"}, {"MAGIC_BONUS", "collect_bonus"}};
    for (const auto& [config_key, economy_key] : shared) {
        if (economy.contains(economy_key)) {
            return Fail(error, std::string("economy.") + economy_key + " comes from config." + config_key + "; set it there");
        }
        if (const auto it = client_config.find(config_key); it != client_config.end()) {
            // ordered_json and json are different types, so the value crosses over as text. A key
            // absent from the configuration is not written, and FromJson then uses its default.
            economy[economy_key] = json::parse(it->dump());
        }
    }
    const std::optional<EconomySettings> s = EconomySettings::FromJson(economy, error);
    if (!s) return false;
    // FromJson accepts 1 to 100 amounts; the exact count is enforced only here. Without
    // DAILY_BONUS the twelve defaults pass.
    if (s->daily_bonus.size() != 12) return Fail(error, "config.DAILY_BONUS must hold 12 amounts, one per sector of the wheel");
    return true;
}

}  // namespace server::economy
