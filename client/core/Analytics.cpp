/*
 * Appends each event as one line of JSON to a file, with its time, name and parameters. The
 * parameters first pass through a recursive copy that leaves out the listed keys, so the caller's
 * object stays untouched. The file is opened on the first event and then stays open.
 */
#include "client/core/Analytics.h"

#include <chrono>

#include <spdlog/spdlog.h>

namespace client {

namespace {

// Keys that could carry a credential or say who the player is; analytics keeps none of them.
bool PersonalKey(const std::string& key) {
    // The match is exact and case-sensitive, so each spelling needs its own entry, as with
    // "userName" and "username".
    static constexpr const char* kKeys[] = {"token", "fbToken", "firebaseTokenId", "_tmpToken", "did", "DeviceId",
                                            "SerialNumber", "email", "ue", "un", "name", "userName", "username",
                                            "fid", "gid", "_id", "uid", "userId", "pp", "msg"};
    for (const char* k : kKeys)
        if (key == k) return true;
    return false;
}

// Drops the personal keys at every depth, also inside a "data" parameter that holds JSON as text.
OrderedJSON Scrub(const OrderedJSON& value) {
    if (value.is_object()) {
        OrderedJSON out = OrderedJSON::object();
        for (const auto& [key, item] : value.items()) {
            if (PersonalKey(key)) continue;
            if (key == "data" && item.is_string()) {
                // Parsing with exceptions off gives a discarded value for text that isn't JSON,
                // and that text is kept unchanged. The text {"un":"x","bid":3} becomes the text
                // {"bid":3}.
                const OrderedJSON inner = OrderedJSON::parse(item.get<std::string>(), nullptr, false);
                out[key] = inner.is_discarded() ? item : OrderedJSON(Scrub(inner).dump());
                continue;
            }
            out[key] = Scrub(item);
        }
        return out;
    }
    if (value.is_array()) {
        OrderedJSON out = OrderedJSON::array();
        for (const auto& item : value) out.push_back(Scrub(item));
        return out;
    }
    return value;
}

}  // namespace

JsonLinesAnalytics::JsonLinesAnalytics(std::filesystem::path file) : file_(std::move(file)) {}

void JsonLinesAnalytics::LogEvent(const std::string& name, const OrderedJSON& params) {
    // A failed open leaves the stream closed, so the next event tries again.
    if (!out_.is_open()) {
        out_.open(file_, std::ios::app);
        if (!out_) {
            spdlog::warn("[analytics] cannot open {}: event \"{}\" dropped", file_.string(), name);
            return;
        }
    }
    const auto now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    OrderedJSON line = {{"t", now}, {"event", name}, {"params", Scrub(params)}};
    // Compact output escapes line breaks inside strings, which keeps one event to one line.
    // Invalid UTF-8 is replaced, where the default handler would throw.
    out_ << line.dump(-1, ' ', false, OrderedJSON::error_handler_t::replace) << '\n';
    out_.flush();
}

}  // namespace client
