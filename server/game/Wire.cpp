/*
 * Turns loosely typed JSON fields into checked values and builds the answers sent back. The
 * readers share one pattern: data that is not an object, a missing key or an unsuitable type gives
 * nullopt, so the caller decides what a bad field means. CleanText makes text fit to show and to
 * write as JSON. Success and Error both go through Answer, which fixes the order of the members.
 */
#include "server/game/Wire.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace server::wire {

std::optional<std::int64_t> ReadInt(const Json& data, const char* key) {
    if (!data.is_object()) return std::nullopt;
    const auto it = data.find(key);
    if (it == data.end()) return std::nullopt;
    if (it->is_number_integer()) {
        // A value above INT64_MAX would come out negative from the conversion below, so
        // 9223372036854775808 is refused.
        if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            return std::nullopt;
        }
        return it->get<std::int64_t>();
    }
    if (it->is_number_float()) {
        const double v = it->get<double>();
        // The checks must precede the cast, since casting a double outside the int64 range is
        // undefined. The limit of 9e15 lies just under 2^53, up to which a double holds every
        // whole number exactly. So 100.0 reads as 100, and 100.5 gives nullopt.
        if (!std::isfinite(v) || v != std::floor(v) || std::fabs(v) > 9e15) return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    if (it->is_string()) {
        const std::string& text = it->get_ref<const std::string&>();
        std::int64_t v = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        // from_chars stops at the first character it cannot use, so the end test is what refuses
        // "12a"; a number too large for int64 sets ec.
        if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
        return v;
    }
    return std::nullopt;
}

std::optional<bool> ReadBool(const Json& data, const char* key) {
    if (!data.is_object()) return std::nullopt;
    const auto it = data.find(key);
    if (it == data.end()) return std::nullopt;
    if (it->is_boolean()) return it->get<bool>();
    // Every integer but 0 counts as true; floats and texts such as "true" fall through to nullopt.
    if (it->is_number_integer()) return it->get<std::int64_t>() != 0;
    return std::nullopt;
}

std::optional<std::string> ReadText(const Json& data, const char* key, std::size_t max) {
    if (!data.is_object()) return std::nullopt;
    const auto it = data.find(key);
    if (it == data.end() || !it->is_string()) return std::nullopt;
    const std::string& text = it->get_ref<const std::string&>();
    if (text.size() > max) return std::nullopt;
    return text;
}

std::string CleanText(std::string_view text, std::size_t max) {
    // Printable ASCII, the common case, is kept as it is.
    if (std::all_of(text.begin(), text.end(), [](unsigned char ch) { return ch >= 0x20 && ch < 0x7f; })) {
        // Here one byte is one character, so the cut cannot split anything.
        return std::string(text.substr(0, max));
    }
    std::string out;
    for (unsigned char ch : text) {
        if (ch < 0x20 || ch == 0x7f) continue;
        out += static_cast<char>(ch);
    }
    if (out.size() > max) {
        // With max 4, the bytes 61 62 63 C3 A9 are cut before C3, because A9 at index 4 is a
        // continuation byte; "abc" remains.
        std::size_t cut = max;
        // Step back over continuation bytes so that no character is split.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    // Drop bytes that do not form valid UTF-8 (overlong forms and surrogates included), so that the JSON
    // writer never meets them.
    std::string valid;
    for (std::size_t i = 0; i < out.size();) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(k < out.size() ? out[k] : 0); };
        const unsigned char lead = byte(i);
        std::size_t n = 0;
        unsigned char low = 0x80, high = 0xBF;   // the allowed range of the second byte
        if (lead < 0x80) n = 1;
        else if (lead >= 0xC2 && lead <= 0xDF) n = 2;
        else if (lead >= 0xE0 && lead <= 0xEF) {
            n = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            n = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        }
        // n is still 0 for a byte that cannot start a character (80 to C1, F5 to FF), and a
        // sequence that runs past the end fails as well.
        bool ok = n > 0 && i + n <= out.size();
        if (ok && n > 1) ok = byte(i + 1) >= low && byte(i + 1) <= high;
        for (std::size_t k = 2; ok && k < n; ++k) ok = (byte(i + k) & 0xC0) == 0x80;
        if (ok) valid.append(out, i, n);
        // A bad sequence costs only its first byte, and the scan resumes at the next one: C3 41
        // loses C3 but keeps the "A".
        i += ok ? n : 1;
    }
    return valid;
}

namespace {

// The four members of every answer, in their order, built in place.
Message Answer(std::string_view en, const char* status, std::string_view message, Message data) {
    Message m = Message::object();
    // ordered_json stores its members in a vector, so appending skips the search for an existing
    // key; the four keys must therefore stay distinct.
    auto& members = m.get_ref<Message::object_t&>();
    members.reserve(4);
    members.emplace_back("en", en);
    members.emplace_back("status", status);
    members.emplace_back("message", message);
    members.emplace_back("data", std::move(data));
    return m;
}

}  // namespace

Message Success(std::string_view en, Message data) { return Answer(en, "success", "", std::move(data)); }

Message Error(std::string_view en, std::string_view message) {
    return Answer(en, "error", message, Message::object());
}

}  // namespace server::wire
