/*
 * Fills the settings with defaults and changes them from JSON through a table that maps each
 * accepted key to a setter. A setter checks the value's type, then writes its field and returns
 * true, or puts a reason into why and returns false. LoadFile parses a file and passes the result
 * to Merge, which runs the setters on a copy and takes that copy over only after every key has
 * passed.
 */
#include "client/core/Settings.h"

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "wire/LocalDefaults.h"

namespace client {
namespace {

using Setter = std::function<bool(const JSONObject& value, Settings& settings, std::string& why)>;

// Builds the setter for one text field from a pointer to member, so one body serves all plain text
// keys of the table. An empty string is accepted, while null and numbers are refused.
Setter String(std::string Settings::*field) {
    return [field](const JSONObject& value, Settings& settings, std::string& why) {
        // The comma operator stores the reason and then returns false, in one statement.
        if (!value.is_string()) return why = "expects a string", false;
        settings.*field = value.get<std::string>();
        return true;
    };
}

// Only a JSON boolean passes: 0, 1 and the text "true" are refused.
Setter Bool(bool Settings::*field) {
    return [field](const JSONObject& value, Settings& settings, std::string& why) {
        if (!value.is_boolean()) return why = "expects true or false", false;
        settings.*field = value.get<bool>();
        return true;
    };
}

Setter List(Settings::AddressList Settings::*field) {
    return [field](const JSONObject& value, Settings& settings, std::string& why) {
        if (!value.is_array() || value.size() > 3) return why = "expects an array of at most three strings", false;
        // Every entry is checked before the first is written, so a refused array leaves the field
        // as it was.
        for (const auto& entry : value)
            if (!entry.is_string()) return why = "expects an array of at most three strings", false;
        // Slots beyond the given entries keep their value. An array of one address replaces the
        // Local slot and leaves Dev and Live; an empty array changes nothing.
        for (std::size_t i = 0; i < value.size(); ++i) (settings.*field)[i] = value[i].get<std::string>();
        return true;
    };
}

Setter AdNetwork(AdNetworkSettings Settings::*field) {
    return [field](const JSONObject& value, Settings& settings, std::string& why) {
        if (!value.is_object()) return why = "expects an object", false;
        // Starts from the present values, so an object with a subset of the keys changes just
        // those: {"isTesting": false} keeps all four identifiers.
        AdNetworkSettings network = settings.*field;
        for (const auto& [key, entry] : value.items()) {
            // Key and type are tested together. A known key with a value of the wrong type
            // therefore falls through to the last branch, and the reason names that key.
            if (key == "isTesting" && entry.is_boolean()) network.isTesting = entry.get<bool>();
            else if (key == "appId" && entry.is_string()) network.appId = entry.get<std::string>();
            else if (key == "bannerId" && entry.is_string()) network.bannerId = entry.get<std::string>();
            else if (key == "interstitialId" && entry.is_string()) network.interstitialId = entry.get<std::string>();
            else if (key == "rewardId" && entry.is_string()) network.rewardId = entry.get<std::string>();
            else return why = "has an unknown key or a wrong type at \"" + key + "\"", false;
        }
        settings.*field = network;
        return true;
    };
}

// The map is built on the first call and shared afterwards. A key without an entry here is refused
// by Merge as "is not a setting", so a new field that files may set needs its own line.
const std::map<std::string, Setter>& Setters() {
    static const std::map<std::string, Setter> setters = {
        {"_server",
         [](const JSONObject& value, Settings& settings, std::string& why) {
             // The range is tested as long long before the value is narrowed to int, so 4294967296
             // is refused and cannot wrap round to 0. A number with a fraction part, even 1.0, is
             // not an integer here and is refused as well.
             if (value.is_number_integer() && value.get<long long>() >= 0 && value.get<long long>() <= 2) {
                 settings._server = static_cast<ChooseSERVER>(value.get<int>());
                 return true;
             }
             if (value.is_string()) {
                 if (auto server = ChooseSERVERFromName(value.get<std::string>())) return settings._server = *server, true;
             }
             return why = "expects \"local\", \"dev\", \"live\" or 0..2", false;
         }},
        {"_serverUrls", List(&Settings::_serverUrls)},
        {"_versionUrls", List(&Settings::_versionUrls)},
        {"_internetCheckUrls", List(&Settings::_internetCheckUrls)},
        {"_uploadImgpaths", List(&Settings::_uploadImgpaths)},
        {"EncKeyString", String(&Settings::EncKeyString)},
        {"EncIvString", String(&Settings::EncIvString)},
        {"isDebugLog", Bool(&Settings::isDebugLog)},
        {"isEncrypt", Bool(&Settings::isEncrypt)},
        {"isDirect", Bool(&Settings::isDirect)},
        {"networkA", AdNetwork(&Settings::networkA)},
        {"networkB", AdNetwork(&Settings::networkB)},
        {"socialAppId", String(&Settings::socialAppId)},
        {"googleClientId", String(&Settings::googleClientId)},
        {"socialAccount",
         [](const JSONObject& value, Settings& settings, std::string& why) {
             if (!value.is_object()) return why = "expects an object with id, name, email, token, likesPage", false;
             // Unlike the ad networks, the account starts blank: keys left out become empty texts
             // and likesPage becomes false, whatever an earlier merge had set.
             DesktopSocialAccount account;
             for (const auto& [key, field] : value.items()) {
                 // Selects the member that a text key writes to. It stays null for likesPage and
                 // for unknown keys, which the branches below tell apart.
                 std::string* text = key == "id"      ? &account.id
                                     : key == "name"  ? &account.name
                                     : key == "email" ? &account.email
                                     : key == "token" ? &account.token
                                                      : nullptr;
                 if (text && field.is_string()) {
                     *text = field.get<std::string>();
                 } else if (key == "likesPage" && field.is_boolean()) {
                     account.likesPage = field.get<bool>();
                 } else {
                     return why = "has a bad key or value \"" + key + "\" (id, name, email, token: texts; likesPage: true or false)", false;
                 }
             }
             // Reached only when every key has passed, so a half-read account is not stored.
             settings.socialAccount = std::move(account);
             return true;
         }},
        {"moreGamesGameId", String(&Settings::moreGamesGameId)},
        {"moreGamesToken", String(&Settings::moreGamesToken)},
        {"androidAppLink", String(&Settings::androidAppLink)},
        {"iOSAppLink", String(&Settings::iOSAppLink)},
        {"storeLink", String(&Settings::storeLink)},
        {"ruleLink", String(&Settings::ruleLink)},
        {"FBPageURL", String(&Settings::FBPageURL)},
        {"feedbackMail", String(&Settings::feedbackMail)},
        {"_shareTxt", String(&Settings::_shareTxt)},
        {"appVersion", String(&Settings::appVersion)},
        {"productName", String(&Settings::productName)},
    };
    return setters;
}

}  // namespace

#ifndef SPADES_APP_VERSION
// Fallback for a build that does not define the version itself.
#define SPADES_APP_VERSION "1.0"
#endif

Settings::Settings() : appVersion(SPADES_APP_VERSION) {
    // The four Local addresses share this loopback base, so a change of the default port moves
    // them together.
    const std::string local = "http://127.0.0.1:" + std::to_string(wire::kDefaultPort);
    _serverUrls = {local, "https://dev.spades.invalid", "https://live.spades.invalid"};
    _versionUrls = {local + "/config", "https://dev.spades.invalid/config", "https://live.spades.invalid/config"};
    _internetCheckUrls = {local + "/ping", "https://dev.spades.invalid/ping", "https://live.spades.invalid/ping"};
    _uploadImgpaths = {local + "/images/", "https://dev.spades.invalid/images/", "https://live.spades.invalid/images/"};
    EncKeyString = std::string(wire::kDefaultKey);
    EncIvString = std::string(wire::kDefaultIv);
}

bool Settings::Merge(const JSONObject& overrides, std::string* error) {
    if (!overrides.is_object()) {
        if (error) *error = "settings must be a JSON object";
        return false;
    }
    // The setters work on this copy. If the third key of a file is bad, the first two have changed
    // only the copy, and the live settings stay as they were.
    Settings merged = *this;
    for (const auto& [key, value] : overrides.items()) {
        auto setter = Setters().find(key);
        std::string why = "is not a setting";
        // The lookup must be tested first, since the end iterator cannot be called. The preset
        // reason serves an unknown key, and a setter that refuses replaces it. The loop stops at
        // the first bad key, so only that one is reported.
        if (setter == Setters().end() || !setter->second(value, merged, why)) {
            if (error) *error = "setting \"" + key + "\" " + why;
            return false;
        }
    }
    *this = std::move(merged);
    return true;
}

bool Settings::LoadFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read settings file " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    // The last argument turns parse exceptions off: malformed text, an empty file included, yields
    // a discarded value that is tested next.
    const JSONObject parsed = JSONObject::parse(text.str(), nullptr, false);
    if (parsed.is_discarded()) {
        if (error) *error = "settings file " + path + " is not JSON";
        return false;
    }
    std::string why;
    // Valid JSON that is not an object, such as an array, is refused inside Merge. The reason gets
    // the path in front, as in: settings file a.json: setting "isEncrypt" expects true or false.
    if (!Merge(parsed, &why)) {
        if (error) *error = "settings file " + path + ": " + why;
        return false;
    }
    return true;
}

// The fields are listed by hand, so a new one stays out of the log until it is added here. The
// social account and the more-games token are left out altogether.
JSONObject Settings::ToLogJson() const {
    return {
        {"_server", ChooseSERVERName(_server)},
        {"_serverUrls", _serverUrls},
        {"_versionUrls", _versionUrls},
        {"_internetCheckUrls", _internetCheckUrls},
        {"_uploadImgpaths", _uploadImgpaths},
        {"EncKeyString", "<redacted>"},
        {"EncIvString", "<redacted>"},
        {"isDebugLog", isDebugLog},
        {"isEncrypt", isEncrypt},
        {"isDirect", isDirect},
        {"appVersion", appVersion},
        {"productName", productName},
    };
}

}  // namespace client
