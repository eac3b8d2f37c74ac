/*
 * Encodes an event and its one argument as a text frame of the form 42["event",argument], where 4
 * marks an Engine.IO message and 2 a Socket.IO event. Write walks the argument recursively and
 * appends to the one output string, so no array holding both has to be built first. Strings that
 * need care and the rare value types go to wire::DumpJson instead.
 */
#include "server/net/EventFrame.h"

#include <charconv>
#include <cmath>

#include "wire/Json.h"

namespace server {

namespace {

using Json = nlohmann::ordered_json;

// A string that needs neither escaping nor a UTF-8 check goes out as it stands; any other is left to
// the library, so that escapes and the replacement of invalid bytes stay exactly its own.
void WriteString(std::string& out, std::string_view text) {
    // Nothing is appended until the whole text has passed, so the fallback has no partial output
    // to undo. One quote, backslash, control character or non-ASCII byte sends the entire string
    // to the library.
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\') {
            out += wire::DumpJson(Json(text));
            return;
        }
    }
    out += '"';
    out += text;
    out += '"';
}

// The longest 64-bit values, such as -9223372036854775808, take 20 characters, so 24 always
// suffice and the error code needs no check. It is a template because 18446744073709551615 fits
// only the unsigned type.
template <class Int>
void WriteInteger(std::string& out, Int value) {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

void Write(std::string& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
                if (!first) out += ',';
                first = false;
                WriteString(out, key);
                out += ':';
                Write(out, member);
            }
            out += '}';
            return;
        }
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const Json& element : value.get_ref<const Json::array_t&>()) {
                if (!first) out += ',';
                first = false;
                Write(out, element);
            }
            out += ']';
            return;
        }
        case Json::value_t::string: return WriteString(out, value.get_ref<const std::string&>());
        case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
        case Json::value_t::number_integer: return WriteInteger(out, value.get<std::int64_t>());
        case Json::value_t::number_unsigned: return WriteInteger(out, value.get<std::uint64_t>());
        case Json::value_t::number_float: {
            const double number = value.get<double>();
            // JSON has no form for NaN or infinity.
            if (!std::isfinite(number)) {
                out += "null";
                return;
            }
            // The library's own shortest round-trip form, as its dump writes it.
            char digits[64];
            // A whole float keeps its decimal part: 100.0 goes out as 100.0, not as 100.
            const char* end = nlohmann::detail::to_chars(digits, digits + sizeof digits, number);
            out.append(digits, static_cast<std::size_t>(end - digits));
            return;
        }
        case Json::value_t::null: out += "null"; return;
        case Json::value_t::binary:
        case Json::value_t::discarded: out += wire::DumpJson(value); return;
    }
}

}  // namespace

std::string EncodeEventFrame(std::string_view event, const Json& argument) {
    std::string frame;
    frame.reserve(64 + event.size());
    frame += "42[";
    WriteString(frame, event);
    frame += ',';
    Write(frame, argument);
    frame += ']';
    return frame;
}

}  // namespace server
