/*
 * Turns a parsed JSON document into a checked ServerSettings. ParseServerSettings starts from the
 * defaults and hands each known section to its reader; the net and config readers look keys up in
 * static tables holding the accepted types or bounds. An unknown name only adds a warning, while a
 * bad value ends the parse at once with a reason in `error`, and the half-filled result is
 * dropped. The game and cluster sections are copied through for their own parsers. ReadJsonFile is
 * a separate step, so a document can also be built in memory.
 */
#include "server/app/ServerSettings.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "wire/Cipher.h"
#include "wire/Json.h"
#include "wire/LocalDefaults.h"

namespace server {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The value shapes a config key may demand. Integer is narrower than Number: 10 satisfies both,
// 10.0 only Number.
enum class Kind { Integer, Number, Boolean, String, IntegerArray, Version };

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Integer: return "an integer";
        case Kind::Number: return "a number";
        case Kind::Boolean: return "true or false";
        case Kind::String: return "a string";
        case Kind::IntegerArray: return "an array of integers";
        case Kind::Version: return "a number or a version text such as \"1.10\"";
    }
    return "?";
}

// Tests the type the JSON parser stored and converts nothing: for an Integer key 15 passes, while
// 15.0 and "15" are refused.
bool HasKind(const json& value, Kind kind) {
    switch (kind) {
        case Kind::Integer: return value.is_number_integer();
        case Kind::Number: return value.is_number();
        case Kind::Boolean: return value.is_boolean();
        case Kind::String: return value.is_string();
        case Kind::Version:
            // As a JSON number 1.10 is the same value as 1.1; only the text form keeps the two
            // apart.
            if (value.is_number()) return true;
            // The text must be 1 to 32 bytes long.
            if (!value.is_string() || value.get_ref<const std::string&>().empty() ||
                value.get_ref<const std::string&>().size() > 32)
                return false;
            // Checks the characters, not their arrangement: "1.10" passes, "v1.10" fails on the v.
            for (char ch : value.get_ref<const std::string&>()) {
                if (!(ch == '.' || (ch >= '0' && ch <= '9'))) return false;
            }
            return true;
        case Kind::IntegerArray:
            // An empty array passes, since the loop finds nothing to reject. Code that uses such a
            // list has to cope with having no elements.
            if (!value.is_array()) return false;
            for (const json& element : value) {
                if (!element.is_number_integer()) return false;
            }
            return true;
    }
    return false;
}

// One row of the client configuration: the name, the type a settings file must use for it, and the
// value served when the file leaves it out.
struct ConfigKey {
    const char* key;
    Kind kind;
    ordered_json value;   // the default
};

// The client reads the keys in this order; the answer lists them the same way.
const std::vector<ConfigKey>& ConfigTable() {
    // Built on the first call and never changed, so the row pointers taken in ReadConfig stay
    // valid.
    static const std::vector<ConfigKey> table = {
        {"IA", Kind::Integer, 0},
        {"RA", Kind::Integer, 0},
        {"gameRulelink", Kind::String, ""},
        {"av", Kind::Version, 0},
        {"iv", Kind::Number, 0},
        {"avfd", Kind::Boolean, false},
        {"ivfd", Kind::Boolean, false},
        {"WNRT", Kind::Integer, 10},
        {"STT", Kind::Integer, 15},
        {"BACKGROUND_IMG", Kind::String, ""},
        {"FRONTEND_LOG", Kind::Integer, 0},
        {"MORE_GAME_URL", Kind::String, ""},
        {"MAGIC_BONUS", Kind::IntegerArray, ordered_json::array({500, 1000, 2000})},
        {"MAGIC_TIME", Kind::IntegerArray, ordered_json::array({300, 900, 3600})},
        {"PRIVATE_WAGER", Kind::IntegerArray, ordered_json::array({5, 10, 25, 50, 150, 300, 500, 1000})},
        {"DAILY_BONUS", Kind::IntegerArray,
         ordered_json::array({100, 200, 300, 500, 750, 1000, 1500, 2000, 2500, 3000, 4000, 5000})},
    };
    return table;
}

// One integer setting of the "net" section, with its bounds.
struct NetKey {
    // Both bounds are inclusive and are checked before `set` runs. The setters cast without
    // checking, so a row's `max` must fit the type of its field.
    const char* key;
    std::int64_t min;
    std::int64_t max;
    std::function<void(NetSettings&, std::int64_t)> set;
};

// 86,400,000 ms.
constexpr std::int64_t kDay = 24LL * 3600 * 1000;   // ms
// Held in 64 bits so that 64 * kGiB, 68,719,476,736, does not overflow.
constexpr std::int64_t kGiB = 1LL << 30;

const std::vector<NetKey>& NetTable() {
    static const std::vector<NetKey> table = {
        {"ping_interval_ms", 1, kDay, [](NetSettings& s, std::int64_t v) { s.ping_interval_ms = v; }},
        {"ping_timeout_ms", 1, kDay, [](NetSettings& s, std::int64_t v) { s.ping_timeout_ms = v; }},
        {"connect_timeout_ms", 1, kDay, [](NetSettings& s, std::int64_t v) { s.connect_timeout_ms = v; }},
        {"max_payload", 16, kGiB, [](NetSettings& s, std::int64_t v) { s.max_payload = static_cast<std::size_t>(v); }},
        {"queue_max_messages", 1, 100'000'000,
         [](NetSettings& s, std::int64_t v) { s.queue_max_messages = static_cast<std::size_t>(v); }},
        {"queue_max_bytes", 1, 64 * kGiB,
         [](NetSettings& s, std::int64_t v) { s.queue_max_bytes = static_cast<std::size_t>(v); }},
        {"threads", 1, 256, [](NetSettings& s, std::int64_t v) { s.threads = static_cast<int>(v); }},
        {"http_header_limit", 1024, 1 << 20,
         [](NetSettings& s, std::int64_t v) { s.http_header_limit = static_cast<std::size_t>(v); }},
        {"image_max_bytes", 1, kGiB, [](NetSettings& s, std::int64_t v) { s.image_max_bytes = static_cast<std::size_t>(v); }},
        {"http_idle_timeout_ms", 1, kDay, [](NetSettings& s, std::int64_t v) { s.http_idle_timeout_ms = v; }},
        {"close_timeout_ms", 1, kDay, [](NetSettings& s, std::int64_t v) { s.close_timeout_ms = v; }},
    };
    return table;
}

// Returns false so that a reader can report and leave in one statement. A null `error` is allowed
// and drops the text.
bool Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

// The counterpart of Fail for functions that return an optional: nullopt_t converts to an empty
// optional of whatever type the caller returns.
std::nullopt_t Refuse(std::string* error, std::string why) {
    Fail(error, std::move(why));
    return std::nullopt;
}

// Writes each accepted value straight into `out.net`. When a later key is refused the earlier ones
// have already been applied, so the caller must discard `out` on false.
bool ReadNet(const json& section, ServerSettings& out, std::vector<std::string>& warnings, std::string* error) {
    for (const auto& [key, value] : section.items()) {
        const NetKey* entry = nullptr;
        for (const NetKey& candidate : NetTable()) {
            if (key == candidate.key) entry = &candidate;
        }
        if (!entry) {
            warnings.push_back("settings: unknown key net." + key + " ignored");
            continue;
        }
        // Integers only: 1.5 ms or "25000" is a mistake worth stopping for.
        if (!value.is_number_integer()) return Fail(error, "net." + key + " must be an integer");
        // The JSON library keeps integers above the int64 range as unsigned, and a plain
        // conversion would wrap them to negative numbers. Clamping to the int64 maximum keeps them
        // above every `max` in the table, so they are refused as out of range.
        const bool too_big_for_int64 = value.is_number_unsigned() &&
            value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        const std::int64_t v = too_big_for_int64 ? std::numeric_limits<std::int64_t>::max() : value.get<std::int64_t>();
        // For ping_timeout_ms 0 is refused, 1 and 86400000 pass, and 86400001 is refused.
        if (v < entry->min || v > entry->max) {
            return Fail(error, "net." + key + " must be between " + std::to_string(entry->min) + " and " +
                                   std::to_string(entry->max));
        }
        entry->set(out.net, v);
    }
    return true;
}

bool ReadCrypto(const json& section, ServerSettings& out, std::vector<std::string>& warnings, std::string* error) {
    for (const auto& [key, value] : section.items()) {
        if (key == "key" || key == "iv") {
            if (!value.is_string()) return Fail(error, "crypto." + key + " must be a string");
            (key == "key" ? out.key : out.iv) = value.get<std::string>();
        } else if (key == "encrypt") {
            if (!value.is_boolean()) return Fail(error, "crypto.encrypt must be true or false");
            out.encrypt = value.get<bool>();
        } else {
            warnings.push_back("settings: unknown key crypto." + key + " ignored");
        }
    }
    // Checked after the loop because key and IV may come in either order and must work together.
    // If the file names only one, it is tried with the default of the other. The cipher itself is
    // thrown away; only whether it can be created counts.
    std::string why;
    if (!wire::Cipher::Create(out.key, out.iv, &why)) return Fail(error, "crypto: " + why);
    return true;
}

bool ReadConfig(const json& section, ServerSettings& out, std::vector<std::string>& warnings, std::string* error) {
    for (const auto& [key, value] : section.items()) {
        const ConfigKey* entry = nullptr;
        for (const ConfigKey& candidate : ConfigTable()) {
            if (key == candidate.key) entry = &candidate;
        }
        if (!entry) {
            warnings.push_back("settings: unknown key config." + key + " ignored");
            continue;
        }
        if (!HasKind(value, entry->kind)) return Fail(error, "config." + key + " must be " + KindName(entry->kind));
        // The key is already there from the defaults, so the assignment replaces the value and
        // leaves its place in the order unchanged.
        out.config[entry->key] = value;
        // Records that the file named the key, even when the value equals the default. main uses
        // this to tell a deliberate STT of 15 from an untouched one.
        out.config_given.insert(entry->key);
    }
    return true;
}

// Checks types only. Whether the target is a usable URI is tested in main, after --store has had
// its chance to replace it.
bool ReadStore(const json& section, ServerSettings& out, std::vector<std::string>& warnings, std::string* error) {
    for (const auto& [key, value] : section.items()) {
        if (key == "target" || key == "node") {
            if (!value.is_string()) return Fail(error, "store." + key + " must be a string");
            (key == "target" ? out.store_target : out.node) = value.get<std::string>();
        } else {
            warnings.push_back("settings: unknown key store." + key + " ignored");
        }
    }
    return true;
}

}  // namespace

// Holds every key of the table from the start, so later assignments to a known key never append
// one at the end.
ordered_json DefaultClientConfig() {
    ordered_json config = ordered_json::object();
    for (const ConfigKey& entry : ConfigTable()) config[entry.key] = entry.value;
    return config;
}

ServerSettings::ServerSettings()
    : key(wire::kDefaultKey), iv(wire::kDefaultIv), config(DefaultClientConfig()) {}

std::optional<ServerSettings> ParseServerSettings(const json& document, bool fast, std::vector<std::string>* warnings,
                                                  std::string* error) {
    std::vector<std::string> local_warnings;
    // The readers take the list by reference, so a caller that passes null gets a local one that
    // is thrown away. Warnings collected before a refusal stay in the caller's list.
    std::vector<std::string>& notes = warnings ? *warnings : local_warnings;
    if (!document.is_object()) return Refuse(error, "settings must be a JSON object");

    ServerSettings out;
    // Has to come before the loop: it replaces the whole net block and would wipe values read from
    // the document.
    if (fast) out.net = FastNetSettings();
    using Reader = bool (*)(const json&, ServerSettings&, std::vector<std::string>&, std::string*);
    const std::pair<const char*, Reader> sections[] = {{"net", ReadNet}, {"crypto", ReadCrypto}, {"config", ReadConfig}, {"store", ReadStore}};
    for (const auto& [name, value] : document.items()) {
        if (name == "game") {
            if (!value.is_object()) return Refuse(error, "settings: \"game\" must be an object");
            out.game = value;
            continue;
        }
        if (name == "cluster") {
            if (!value.is_object()) return Refuse(error, "settings: \"cluster\" must be an object");
            out.cluster = value;
            continue;
        }
        Reader reader = nullptr;
        for (const auto& [section, read] : sections) {
            if (name == section) reader = read;
        }
        if (!reader) {
            notes.push_back("settings: unknown section \"" + name + "\" ignored");
            continue;
        }
        // Tested before the reader runs, because items() also walks arrays, with the indices as
        // keys: a list would yield warnings about a key "0" instead of a refusal.
        if (!value.is_object()) return Refuse(error, "settings: \"" + name + "\" must be an object");
        // The reader has already put its reason in `error`, so it is not overwritten here.
        if (!reader(value, out, notes, error)) return std::nullopt;
    }
    // The crypto section may be absent; the defaults are checked all the same.
    if (!document.contains("crypto")) {
        std::string why;
        if (!wire::Cipher::Create(out.key, out.iv, &why)) return Refuse(error, "crypto: " + why);
    }
    return out;
}

std::optional<json> ReadJsonFile(const std::filesystem::path& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Refuse(error, "cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    std::string why;
    std::optional<json> document = wire::ParseJson(text.str(), &why);
    // The path goes in front of the parser's reason, because that reason alone does not tell which
    // file was meant.
    if (!document) return Refuse(error, path.string() + ": " + why);
    return document;
}

}  // namespace server
