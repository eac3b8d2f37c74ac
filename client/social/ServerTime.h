#pragma once
// Server time stamps and the chat's text measures.
//
// A server stamp is UTC text read by character positions: year 0-3, month 5-6, day 8-9, hour 11-12,
// minutes 14-15, seconds 17-18 ("2024-05-01T10:20:30.000Z"; anything after character 18 is ignored). A
// missing stamp, or one that is shorter or not made of digits where digits belong, or names no real
// date, means `now`.

#include <chrono>
#include <string>

namespace client::social {

using TimePoint = std::chrono::system_clock::time_point;

TimePoint ReadServerStamp(const std::string& stamp, TimePoint now);
// The instant in the device's local time zone, as "01/05/2024 15:50" (day/month/year hours:minutes).
std::string LocalDateTime(TimePoint when);

std::size_t CodePoints(const std::string& utf8);   // characters of a UTF-8 text (continuation bytes skipped)

// Rows and bubbles: (characters / 35, remainder dropped) x 20 + 45 units high.
float ChatHeight(const std::string& msg);
// A bubble lives (characters / 20, remainder dropped) + 2 seconds.
double BubbleSeconds(const std::string& msg);

}  // namespace client::social
