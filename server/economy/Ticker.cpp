/*
 * Builds the winner notices and keeps the latest ones in memory, newest at the front.
 */
#include "server/economy/Ticker.h"

#include <cstdio>
#include <ctime>

namespace server::economy {

std::string UtcStamp(std::int64_t unix_seconds) {
    const std::time_t t = static_cast<std::time_t>(unix_seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the corrections; the input has whole
    // seconds, so the milliseconds are fixed.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.000Z", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

std::string WinnerMessage(const std::string& name, std::int64_t payout) {
    return name + " won " + std::to_string(payout) + " chips!";
}

nlohmann::ordered_json Ticker::Add(const std::string& picture, const std::string& message, std::int64_t now) {
    nlohmann::ordered_json n;
    n["pp"] = picture;
    n["message"] = message;
    n["time"] = UtcStamp(now);
    // The trim below drops from the back, and keep_ is at least 1, so the new notice stays.
    recent_.push_front(n);
    while (recent_.size() > keep_) recent_.pop_back();
    return n;
}

nlohmann::ordered_json Ticker::List() const {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& n : recent_) list.push_back(n);
    return list;
}

}  // namespace server::economy
