#include "client/core/GSHelpers.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include <spdlog/spdlog.h>

#include "client/core/NumberFormat.h"

namespace client {
namespace {

// The white space a number's text may carry around it: tab, line feed, vertical tab, form feed,
// carriage return and space.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

// True when a string's JSON text is exactly its characters in quotes, so that the unquoted text form
// is the raw string: nothing in it needs an escape sequence.
bool NeedsNoEscape(const std::string& s) {
    for (unsigned char c : s)
        if (c == '"' || c == '\\' || c < 0x20) return false;
    return true;
}

std::string FloatText(double value) {
    std::array<char, 512> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    return std::string(buffer.data(), end);
}

// The text form with its surrounding quotes removed: what every reader except BOOL parses.
std::string UnquotedText(const JSONObject& value) {
    if (value.is_string()) {
        const auto& raw = value.get_ref<const std::string&>();
        if (NeedsNoEscape(raw)) return raw;
    }
    return GSHelpers::StripQuotes(GSHelpers::TextForm(value));
}

// The value under key, or nullptr when absent. A non-object obj is a caller's mistake: it is logged
// and read as an object without keys.
const JSONObject* Find(const JSONObject& obj, std::string_view key) {
    if (!obj.is_object()) {
        spdlog::warn("[json] read of \"{}\" from JSON of type {}, not an object: the default is used", key, obj.type_name());
        return nullptr;
    }
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

template <typename Int>
Int ReadInteger(const JSONObject& obj, std::string_view key, Int fallback) {
    const JSONObject* value = Find(obj, key);
    if (!value) return fallback;
    // Fast paths for what servers actually send; each gives what the text form would.
    if (value->is_number_integer()) {
        if (value->is_number_unsigned()) {
            auto u = value->get<std::uint64_t>();
            return u <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max()) ? static_cast<Int>(u) : 0;
        }
        auto i = value->get<std::int64_t>();
        if (i < std::numeric_limits<Int>::min() || i > std::numeric_limits<Int>::max()) return 0;
        return static_cast<Int>(i);
    }
    long long parsed = 0;
    if (!GSHelpers::ParseIntText(UnquotedText(*value), parsed)) return 0;
    if (parsed < std::numeric_limits<Int>::min() || parsed > std::numeric_limits<Int>::max()) return 0;
    return static_cast<Int>(parsed);
}

double ReadFloating(const JSONObject& obj, std::string_view key, double fallback, bool& found) {
    const JSONObject* value = Find(obj, key);
    found = value != nullptr;
    if (!value) return fallback;
    if (value->is_number()) return value->get<double>();
    double parsed = 0;
    return GSHelpers::ParseFloatText(UnquotedText(*value), parsed) ? parsed : 0.0;
}

}  // namespace

std::string GSHelpers::TextForm(const JSONObject& value) {
    switch (value.type()) {
        case JSONObject::value_t::number_float: return FloatText(value.get<double>());
        case JSONObject::value_t::null: return "null";
        default: return value.dump(-1, ' ', false, JSONObject::error_handler_t::replace);
    }
}

std::string GSHelpers::StripQuotes(std::string_view text) {
    while (!text.empty() && text.front() == '"') text.remove_prefix(1);
    while (!text.empty() && text.back() == '"') text.remove_suffix(1);
    return std::string(text);
}

bool GSHelpers::HasKey(const JSONObject& obj, std::string_view key) {
    return obj.is_object() && obj.find(key) != obj.end();
}

bool GSHelpers::ParseIntText(std::string_view text, long long& out) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    // Parse the magnitude unsigned so that the most negative 64-bit value is accepted.
    unsigned long long magnitude = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    constexpr auto kMax = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    if (negative) {
        if (magnitude > kMax + 1) return false;
        out = magnitude == kMax + 1 ? std::numeric_limits<long long>::min() : -static_cast<long long>(magnitude);
    } else {
        if (magnitude > kMax) return false;
        out = static_cast<long long>(magnitude);
    }
    return true;
}

bool GSHelpers::ParseFloatText(std::string_view text, double& out) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars would also take "inf", "nan" and a second sign; only plain decimals are numbers here.
    if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.')) return false;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return false;
    out = negative ? -value : value;
    return true;
}

std::string GSHelpers::checkSTRINGParseAndGetValue(const JSONObject& obj, std::string_view key, std::string _defaultVal) {
    const JSONObject* value = Find(obj, key);
    return value ? UnquotedText(*value) : _defaultVal;
}

int GSHelpers::checkINTParseAndGetValue(const JSONObject& obj, std::string_view key, int _defaultVal) {
    return ReadInteger<int>(obj, key, _defaultVal);
}

long long GSHelpers::checkLONGParseAndGetValue(const JSONObject& obj, std::string_view key, long long _defaultVal) {
    return ReadInteger<long long>(obj, key, _defaultVal);
}

float GSHelpers::checkFLOATParseAndGetValue(const JSONObject& obj, std::string_view key, float _defaultVal) {
    bool found = false;
    double value = ReadFloating(obj, key, _defaultVal, found);
    if (!found) return _defaultVal;
    // A number outside float's range does not parse as a float.
    if (std::abs(value) > std::numeric_limits<float>::max()) return 0.0f;
    return static_cast<float>(value);
}

double GSHelpers::checkDOUBLEParseAndGetValue(const JSONObject& obj, std::string_view key, double _defaultVal) {
    bool found = false;
    return ReadFloating(obj, key, _defaultVal, found);
}

bool GSHelpers::checkBOOLParseAndGetValue(const JSONObject& obj, std::string_view key, bool _defaultVal) {
    const JSONObject* value = Find(obj, key);
    if (!value) return _defaultVal;
    // The text form of anything but a boolean starts with a quote, a digit, '-', 'n', '{' or '[', so only
    // the JSON literals true and false can parse as a boolean.
    return value->is_boolean() && value->get<bool>();
}

std::string GSHelpers::FormatNumber(long long num) { return NumberFormat::FormatNumber(static_cast<double>(num)); }

std::string GSHelpers::FirstLetterToUpper(std::string_view str) {
    std::string result(str);
    if (!result.empty() && result[0] >= 'a' && result[0] <= 'z') result[0] = static_cast<char>(result[0] - 'a' + 'A');
    return result;
}

Vector3 GSHelpers::CalculateBezierPoint(float t, Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3) {
    const float u = 1 - t;
    const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y,
            a * p0.z + b * p1.z + c * p2.z + d * p3.z};
}

std::vector<Vector3> GSHelpers::AddCurve(const std::vector<Vector3>& points, int segmentsCount) {
    if (points.size() < 4 || segmentsCount < 1) {
        spdlog::warn("[curve] AddCurve needs 4 control points and a count of at least 1 (got {} and {})", points.size(), segmentsCount);
        return {};
    }
    if (segmentsCount == 1) return {points[0]};
    std::vector<Vector3> path;
    path.reserve(static_cast<std::size_t>(segmentsCount));
    for (int i = 0; i < segmentsCount; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(segmentsCount - 1);
        path.push_back(CalculateBezierPoint(t, points[0], points[1], points[2], points[3]));
    }
    // Floating rounding must not move the ends off the control points.
    path.front() = points[0];
    path.back() = points[3];
    return path;
}

Color GSHelpers::HexToColor(std::string_view hex) {
    std::string_view digits = hex;
    if (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
    std::array<float, 4> channels{};
    bool ok = digits.size() == 8;
    for (std::size_t i = 0; ok && i < 4; ++i) {
        unsigned value = 0;
        auto [end, ec] = std::from_chars(digits.data() + 2 * i, digits.data() + 2 * i + 2, value, 16);
        ok = ec == std::errc() && end == digits.data() + 2 * i + 2;
        channels[i] = static_cast<float>(value) / 255.0f;
    }
    if (!ok) {
        spdlog::warn("[color] \"{}\" is not eight hex digits RRGGBBAA: opaque white is used", hex);
        return {};
    }
    return {channels[0], channels[1], channels[2], channels[3]};
}

}  // namespace client
