/*
 * Decides whether a chat text is acceptable, limits how fast a connection may send, formats times
 * and keeps a bounded history per table. The pieces do not call each other: the caller checks the
 * text, asks ChatRate, stamps the message and adds it to ChatHistory. CheckChatText decodes the
 * UTF-8 itself, so length is counted in code points and not in bytes.
 */
#include "server/social/Chat.h"

#include <algorithm>
#include <ctime>

namespace server::social {
namespace {

// Length of the UTF-8 sequence starting with `lead`, 0 when it cannot start one.
int SequenceLength(unsigned char lead) {
    // 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only start overlong forms, and
    // leads above 0xF4 would pass U+10FFFF.
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

std::variant<std::string, ChatRefusal> CheckChatText(const std::string& text, std::size_t max_code_points) {
    std::string kept;
    kept.reserve(text.size());
    std::size_t code_points = 0;
    bool visible = false;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = SequenceLength(lead);
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) return ChatRefusal{"The message is not readable text."};
        // The mask keeps the lead's payload bits: 0xFF >> 4 = 0x0F for three bytes. E2 82 AC gives
        // 2, then 130, then 8364, which is U+20AC.
        std::uint32_t cp = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) return ChatRefusal{"The message is not readable text."};
            cp = (cp << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not text.
        if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return ChatRefusal{"The message is not readable text."};
        }
        if (++code_points > max_code_points) {
            return ChatRefusal{"The message is too long (at most " + std::to_string(max_code_points) + " characters)."};
        }
        // The blank put in here leaves `visible` alone, so a text of line breaks is refused as
        // empty.
        if (cp < 0x20 || cp == 0x7F) {
            kept += ' ';
        } else {
            kept.append(text, i, static_cast<std::size_t>(length));
            // Blanks of every kind count as empty.
            const bool blank = cp == 0x20 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200B) ||
                               cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000 ||
                               cp == 0xFEFF;
            visible = visible || !blank;
        }
        i += static_cast<std::size_t>(length);
    }
    if (!visible) return ChatRefusal{"Type a message first."};
    return kept;
}

bool ChatRate::Allow(ConnectionId id, double now) {
    // A connection seen for the first time starts with a full bucket.
    auto [it, fresh] = buckets_.try_emplace(id, Bucket{static_cast<double>(limits_.burst), now});
    Bucket& b = it->second;
    if (!fresh && limits_.refill_seconds > 0) {
        // Tokens are fractions: with one per 2 seconds, an empty bucket holds 1.5 after 3 seconds,
        // so one message passes and 0.5 stays.
        b.tokens = std::min<double>(limits_.burst, b.tokens + (now - b.at) / limits_.refill_seconds);
        b.at = now;
    }
    if (b.tokens < 1.0) return false;
    b.tokens -= 1.0;
    return true;
}

std::string UtcStamp(std::chrono::system_clock::time_point when) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    // Division rounds toward zero, so times before 1970 need a correction: -1 ms becomes second -1
    // and 999 milliseconds.
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    const int millis = static_cast<int>(((ms % 1000) + 1000) % 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
    return text;
}

void ChatHistory::Add(const std::string& table_id, ChatEntry entry) {
    auto& list = tables_[table_id];
    list.push_back(std::move(entry));
    while (list.size() > bound_) list.pop_front();
}

// The pointer leads into the map and must not be used after the table is forgotten.
const std::deque<ChatEntry>* ChatHistory::Of(const std::string& table_id) const {
    const auto it = tables_.find(table_id);
    return it == tables_.end() ? nullptr : &it->second;
}

}  // namespace server::social
