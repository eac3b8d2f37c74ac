// Table chat: what a message may be, how often a connection may send one, and each table's history.
// Pure logic on the lobby strand; the module (Social.h) wires it to the tables.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <variant>

#include <nlohmann/json.hpp>

#include "server/net/Hub.h"

namespace server::social {

struct ChatLimits {
    std::size_t max_code_points = 200;   // longer messages are refused
    int burst = 5;                       // messages a connection may send at once
    double refill_seconds = 2.0;         // one more message allowed per this many seconds, up to `burst`
    std::size_t history = 50;            // messages kept per table; the oldest go first
};

// The text as it is kept and sent on: valid UTF-8, line breaks and other control characters turned into
// blanks, nothing else changed (no markup is read or removed: clients draw it as plain text). A reason
// when the text is refused: empty or blank, too long, or not UTF-8.
struct ChatRefusal {
    std::string reason;
};
std::variant<std::string, ChatRefusal> CheckChatText(const std::string& text, std::size_t max_code_points);

// A token bucket per connection, on a clock in seconds.
class ChatRate {
public:
    explicit ChatRate(ChatLimits limits) : limits_(limits) {}
    bool Allow(ConnectionId id, double now);
    void Forget(ConnectionId id) { buckets_.erase(id); }

private:
    struct Bucket {
        double tokens = 0;
        double at = 0;
    };
    ChatLimits limits_;
    std::unordered_map<ConnectionId, Bucket> buckets_;
};

// "2024-05-01T10:20:30.000Z": UTC, the form clients read by character positions.
std::string UtcStamp(std::chrono::system_clock::time_point when);

// One message as stored and sent: `_id`, `userId`, `userName`, `msg`, `time`; `sender` stays on the server.
struct ChatEntry {
    std::int64_t sender = 0;
    nlohmann::ordered_json message;
};

class ChatHistory {
public:
    explicit ChatHistory(std::size_t bound) : bound_(bound) {}
    void Add(const std::string& table_id, ChatEntry entry);
    const std::deque<ChatEntry>* Of(const std::string& table_id) const;   // oldest first; null: none
    void Forget(const std::string& table_id) { tables_.erase(table_id); }
    std::size_t Tables() const { return tables_.size(); }
    template <class Gone>
    void ForgetIf(Gone gone) {
        std::erase_if(tables_, [&](const auto& entry) { return gone(entry.first); });
    }

private:
    std::size_t bound_;
    std::unordered_map<std::string, std::deque<ChatEntry>> tables_;
};

}  // namespace server::social
