/*
 * Reads dotted version texts into lists of numbers, compares two of them, and decides from the
 * result whether an update is forced. A text without a usable number gives nullopt, which
 * UpdateForced treats as no update.
 */
#include "client/core/VersionCompare.h"

#include <cctype>

#include <spdlog/spdlog.h>

namespace client {

// Leading spaces and one "v" are skipped, and each component ends at its first non-digit. "
// v1.2b.0" gives 1, 2, 0 and, after trailing zeros are dropped, {1, 2}. An empty component counts
// as 0, so "1..2" gives {1, 0, 2}.
std::optional<std::vector<unsigned long long>> VersionComponents(std::string_view version) {
    while (!version.empty() && std::isspace(static_cast<unsigned char>(version.front()))) version.remove_prefix(1);
    if (!version.empty() && (version.front() == 'v' || version.front() == 'V')) version.remove_prefix(1);
    std::vector<unsigned long long> parts;
    bool any_digit = false;
    std::size_t start = 0;
    while (start <= version.size()) {
        const std::size_t dot = version.find('.', start);
        const std::string_view part = version.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        unsigned long long value = 0;
        for (char ch : part) {
            if (!std::isdigit(static_cast<unsigned char>(ch))) break;
            any_digit = true;
            // Tested before the multiplication, so value stays at or below 10,000,000,009 and
            // cannot overflow.
            if (value > 1'000'000'000ULL) return std::nullopt;   // not a version anybody numbers
            value = value * 10 + static_cast<unsigned long long>(ch - '0');
        }
        parts.push_back(value);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // Without this, "" or "beta" would pass as version 0.
    if (!any_digit) return std::nullopt;
    while (parts.size() > 1 && parts.back() == 0) parts.pop_back();
    return parts;
}

std::optional<std::strong_ordering> CompareVersions(std::string_view a, std::string_view b) {
    const auto left = VersionComponents(a);
    const auto right = VersionComponents(b);
    if (!left || !right) return std::nullopt;
    const std::size_t n = std::max(left->size(), right->size());
    for (std::size_t i = 0; i < n; ++i) {
        // A missing component counts as 0, so "1.2" is below "1.2.1". Components compare as
        // numbers, which puts "1.10" above "1.9".
        const unsigned long long x = i < left->size() ? (*left)[i] : 0;
        const unsigned long long y = i < right->size() ? (*right)[i] : 0;
        if (x != y) return x <=> y;
    }
    return std::strong_ordering::equal;
}

bool UpdateForced(std::string_view required, std::string_view installed, bool forced) {
    if (!forced) return false;
    const auto order = CompareVersions(required, installed);
    if (!order) {
        // Only an unreadable installed version is logged; an unreadable required one returns false
        // silently.
        if (!VersionComponents(installed)) spdlog::warn("[SocketIO] application version \"{}\" is not a version", installed);
        return false;
    }
    return *order == std::strong_ordering::greater;
}

}  // namespace client
