/*
 * Turns server stamps into time points and local text, and sizes chat messages by their character
 * count; the functions share no state.
 */
#include "client/social/ServerTime.h"

#include <ctime>
#include <optional>

namespace client::social {
namespace {

// The caller must ensure that at + count lies within the text; the length test in ReadServerStamp
// does so.
std::optional<int> Digits(const std::string& text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

TimePoint ReadServerStamp(const std::string& stamp, TimePoint now) {
    if (stamp.size() < 19) return now;
    const auto year = Digits(stamp, 0, 4), month = Digits(stamp, 5, 2), day = Digits(stamp, 8, 2);
    const auto hour = Digits(stamp, 11, 2), minute = Digits(stamp, 14, 2), second = Digits(stamp, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return now;
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                              std::chrono::day(static_cast<unsigned>(*day))};
    // ok() rejects dates such as 30 February. Second 60 is accepted, as in a leap second, and runs
    // over into the next minute.
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) return now;
    return sys_days(date) + hours(*hour) + minutes(*minute) + seconds(*second);
}

std::string LocalDateTime(TimePoint when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&t, &local);
    char text[64];
    std::strftime(text, sizeof text, "%d/%m/%Y %H:%M", &local);
    return text;
}

std::size_t CodePoints(const std::string& utf8) {
    std::size_t count = 0;
    // The letter é is the bytes C3 A9: C3 is counted, A9 is a continuation byte and is not.
    for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// Whole-number division: 34 characters give 45, 35 give 65.
float ChatHeight(const std::string& msg) { return static_cast<float>(CodePoints(msg) / 35 * 20 + 45); }

// 19 characters give 2 seconds, 20 give 3.
double BubbleSeconds(const std::string& msg) { return static_cast<double>(CodePoints(msg) / 20 + 2); }

}  // namespace client::social
