/*
 * Does the economy's calculations in free functions that keep no changing state, so callers pass
 * values in and use the results. SpinTurn and LandedSector undo each other: the turn computed for
 * sector k reads back as k. The parsers and the form check all answer with an optional, but an
 * empty one means unreadable text from the parsers and success from CheckShopForm.
 */
#include "client/economy/EconomyRules.h"

#include <cctype>
#include <cmath>
#include <algorithm>
#include <cstdio>

namespace client::economy {

// A negative span counts as 0. The hours wrap at 24, so 90061 seconds (1 day, 1:01:01) gives
// "01:01:01" and exactly one day gives "00:00".
std::string FormatCollectSpan(long long seconds) {
    if (seconds < 0) seconds = 0;
    const long long h = (seconds / 3600) % 24, m = (seconds / 60) % 60, s = seconds % 60;
    char text[32];
    if (h == 0) {
        std::snprintf(text, sizeof text, "%02lld:%02lld", m, s);
    } else {
        std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", h, m, s);
    }
    return text;
}

// Parts that are 0 are left out: 3725 seconds gives "1 Hour 2 Minute 5 Second Ago".
std::string AgeText(long long seconds) {
    if (seconds < 0) seconds = 0;
    const long long h = (seconds / 3600) % 24, m = (seconds / 60) % 60, s = seconds % 60;
    std::string text;
    if (h > 0) text += std::to_string(h) + " Hour ";
    if (m > 0) text += std::to_string(m) + " Minute ";
    if (s > 0) text += std::to_string(s) + " Second Ago";
    return text.empty() ? "0 Second Ago" : text;
}

// Separators and anything after the seconds are not looked at, so a fraction is dropped and a zone
// offset is not applied.
std::optional<std::int64_t> ParseUtcStamp(const std::string& stamp) {
    if (stamp.size() < 19) return std::nullopt;
    auto number = [&](std::size_t at, std::size_t len) -> std::optional<int> {
        int v = 0;
        for (std::size_t i = at; i < at + len; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(stamp[i]))) return std::nullopt;
            v = v * 10 + (stamp[i] - '0');
        }
        return v;
    };
    const auto y = number(0, 4), mo = number(5, 2), d = number(8, 2), h = number(11, 2), mi = number(14, 2), s = number(17, 2);
    if (!y || !mo || !d || !h || !mi || !s || *mo < 1 || *mo > 12 || *d < 1 || *d > 31 || *h > 23 || *mi > 59 || *s > 60) {
        return std::nullopt;
    }
    // Days from the civil date (proleptic Gregorian), as in H. Hinnant's days_from_civil.
    const int yy = *y - (*mo <= 2 ? 1 : 0);
    const int era = (yy >= 0 ? yy : yy - 399) / 400;
    const int yoe = yy - era * 400;
    const int doy = (153 * (*mo + (*mo > 2 ? -3 : 9)) + 2) / 5 + *d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + doe - 719468;
    return days * 86400 + *h * 3600 + *mi * 60 + *s;
}

// Without slots it returns a full turn instead of dividing by zero.
int AnglePerItem(int slots) { return slots > 0 ? 360 / slots : 360; }

// With 12 sectors of 30 degrees, k = 5 and r = 20 this is 210 + 7200 = 7410 degrees.
double SpinTurn(int anglePerItem, int n, int k, int r) {
    return static_cast<double>(anglePerItem) * (n - k) + 360.0 * r;
}

// Half the time already covers 0.875 of the turn; fractions outside 0..1 are held at the ends.
double SpinCurve(double fraction) {
    if (fraction <= 0.0) return 0.0;
    if (fraction >= 1.0) return 1.0;
    const double rest = 1.0 - fraction;
    return 1.0 - rest * rest * rest;   // fast at first, slowing to a stop
}

// Rounding picks the nearest sector when the angle is slightly off. Since % keeps the sign, n is
// added: 7410 degrees at 30 per sector gives -247, remainder -7 by 12, and so sector 5.
int LandedSector(double rotation, int anglePerItem, int n) {
    if (n <= 0 || anglePerItem <= 0) return 0;
    const double turns = -rotation / anglePerItem;
    const long long nearest = std::llround(turns);
    const long long m = ((nearest % n) + n) % n;
    return static_cast<int>(m);
}

std::optional<std::array<std::uint8_t, 4>> ParseHtmlColour(const std::string& text) {
    static const std::pair<const char*, std::array<std::uint8_t, 4>> kNames[] = {
        {"red", {255, 0, 0, 255}},      {"green", {0, 128, 0, 255}},     {"blue", {0, 0, 255, 255}},
        {"white", {255, 255, 255, 255}}, {"black", {0, 0, 0, 255}},      {"yellow", {255, 255, 0, 255}},
        {"cyan", {0, 255, 255, 255}},   {"magenta", {255, 0, 255, 255}}, {"gray", {128, 128, 128, 255}},
        {"grey", {128, 128, 128, 255}}, {"orange", {255, 165, 0, 255}},  {"purple", {128, 0, 128, 255}},
    };
    std::string lower;
    for (unsigned char c : text) lower += static_cast<char>(std::tolower(c));
    for (const auto& [name, rgba] : kNames)
        if (lower == name) return rgba;
    if (lower.empty() || lower[0] != '#') return std::nullopt;
    const std::string hex = lower.substr(1);
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    for (char c : hex)
        if (digit(c) < 0) return std::nullopt;
    std::array<std::uint8_t, 4> rgba{0, 0, 0, 255};
    if (hex.size() == 3) {
        // A single digit stands for itself written twice, which is a factor of 16 + 1: f gives 255
        // and 8 gives 136.
        for (int i = 0; i < 3; ++i) rgba[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(digit(hex[static_cast<std::size_t>(i)]) * 17);
        return rgba;
    }
    if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
    for (std::size_t i = 0; i < hex.size() / 2; ++i) rgba[i] = static_cast<std::uint8_t>(digit(hex[2 * i]) * 16 + digit(hex[2 * i + 1]));
    return rgba;
}

int PageAfter(const std::string& button, int page, int last) {
    if (button == "next" && page < last) return page + 1;
    if (button == "prev" && page > 0) return page - 1;
    return page;
}

double PageScroll(int page, int last) {
    if (last <= 0) return 0.0;
    return std::min(1.0, static_cast<double>(page) / last);
}

// A swipe to the left (negative dx) goes forward. Exactly 200 either way does not page, and
// PageAfter stops at both ends.
int PageAfterSwipe(float dx, int page, int last) {
    if (last <= 0) return page;
    if (dx < -200.0f) return PageAfter("next", page, last);
    if (dx > 200.0f) return PageAfter("prev", page, last);
    return page;
}

std::optional<std::string> CheckShopForm(const ShopForm& form) {
    const std::pair<const std::string*, const char*> fields[] = {
        {&form.full_name, "Please enter fullname!"}, {&form.country, "Please enter country!"},
        {&form.address, "Please enter address!"},    {&form.city, "Please enter city!"},
        {&form.state, "Please enter state!"},        {&form.postal_code, "Please enter postal code!"},
        {&form.telephone, "Please enter telephone!"},
    };
    for (const auto& [text, toast] : fields) {
        // An empty text leaves blank true, so it fails just like one made only of spaces.
        bool blank = true;
        for (unsigned char c : *text) blank = blank && std::isspace(c);
        if (blank) return std::string(toast);
    }
    return std::nullopt;
}

}  // namespace client::economy
