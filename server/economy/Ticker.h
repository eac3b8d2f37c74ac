// The winner ticker: the recent winners of games with a stake, newest first, as the dashboard shows them.
// Kept in memory (the ticker is news, not a record: a restart starts it empty).
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include <nlohmann/json.hpp>

namespace server::economy {

// "2024-05-01T10:20:30.000Z": a Unix time as the UTC stamp the client reads by character positions.
std::string UtcStamp(std::int64_t unix_seconds);

// "Riley won 1200 chips!"
std::string WinnerMessage(const std::string& name, std::int64_t payout);

class Ticker {
public:
    explicit Ticker(std::size_t keep) : keep_(keep == 0 ? 1 : keep) {}
    // Adds a winner at the front and returns the notification {"pp", "message", "time"}.
    nlohmann::ordered_json Add(const std::string& picture, const std::string& message, std::int64_t now);
    nlohmann::ordered_json List() const;   // newest first, at most `keep`
    std::size_t Size() const { return recent_.size(); }

private:
    std::size_t keep_;
    std::deque<nlohmann::ordered_json> recent_;
};

}  // namespace server::economy
