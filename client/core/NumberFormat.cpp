#include "client/core/NumberFormat.h"

#include <cmath>
#include <cstdint>
#include <fmt/format.h>

namespace client {
namespace {

constexpr double kCrore = 10'000'000;
constexpr double kLakh = 100'000;
// Whole amounts up to 2^53 are exact in a double; within that range the text is computed in integers.
constexpr double kExactLimit = 9'007'199'254'740'992.0;

std::string Group(std::string digits) {
    for (std::ptrdiff_t at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), 1, ',');
    return digits;
}

// whole / divisor with two decimals, rounded half away from zero, computed exactly.
std::string TwoDecimals(std::uint64_t whole, std::uint64_t divisor) {
    // hundredths = round(whole * 100 / divisor), without overflowing whole * 100.
    const std::uint64_t quotient = whole / divisor, remainder = whole % divisor;
    const std::uint64_t scaled = remainder * 100;   // remainder < 10^7, no overflow
    std::uint64_t hundredths = quotient * 100 + scaled / divisor;
    if ((scaled % divisor) * 2 >= divisor) ++hundredths;
    return Group(std::to_string(hundredths / 100)) + fmt::format(".{:02}", hundredths % 100);
}

std::string TwoDecimals(double value) {
    std::string text = fmt::format("{:.2f}", value);
    const auto point = text.find('.');
    return Group(text.substr(0, point)) + text.substr(point);
}

}  // namespace

std::string NumberFormat::FormatNumber(double num) {
    const double a = std::abs(num);
    if (!std::isfinite(a)) return "0";   // never an amount; no text would be right
    if (a < kExactLimit && a == std::floor(a)) {
        const auto whole = static_cast<std::uint64_t>(a);
        if (a >= kCrore) return TwoDecimals(whole, 10'000'000) + " Cr";
        if (a >= kLakh) return TwoDecimals(whole, 100'000) + " Lac";
        return Group(std::to_string(whole));
    }
    if (a >= kCrore) return TwoDecimals(a / kCrore) + " Cr";
    if (a >= kLakh) return TwoDecimals(a / kLakh) + " Lac";
    return Group(fmt::format("{:.0f}", std::round(a)));
}

}  // namespace client
