#pragma once
// The chips economy's rules that need no screen: countdown and age texts, the server's time stamps,
// the daily wheel's turn and landing sector, and the prize shop's form check.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace client::economy {

// The collect countdown: "{0:00}:{1:00}" (minutes, seconds) when the hours component (0..23) is 0,
// otherwise "{0:00}:{1:00}:{2:00}"; whole days are not shown.
std::string FormatCollectSpan(long long seconds);

// A winner's age: "<h> Hour " when the hours component (0..23) is above 0, then "<m> Minute " and
// "<s> Second Ago" likewise; "0 Second Ago" when all three are 0.
std::string AgeText(long long seconds);

// A server stamp read by character positions (year 0-3, month 5-6, day 8-9, hour 11-12, minutes
// 14-15, seconds 17-18) as UTC, in Unix seconds. nullopt when it is shorter than 19 characters, a digit
// position holds something else, or a field is out of range: the caller takes such a stamp as now.
std::optional<std::int64_t> ParseUtcStamp(const std::string& stamp);

// The wheel. Sector i's label sits at i * anglePerItem degrees counter-clockwise from the pointer at
// the top; turning the wheel by `rotation` degrees brings sector (-rotation / anglePerItem) mod n there.
int AnglePerItem(int slots);                                   // 360 / slots in whole numbers (12 -> 30)
double SpinTurn(int anglePerItem, int n, int k, int r);       // anglePerItem * (n - k) + 360 * r
double SpinCurve(double fraction);                             // 0 at 0, 1 at 1, easing out
int LandedSector(double rotation, int anglePerItem, int n);    // the sector under the pointer

// An HTML colour text: "#RGB", "#RRGGBB", "#RRGGBBAA" or one of the basic colour names; nullopt (a white
// swatch) for anything else.
std::optional<std::array<std::uint8_t, 4>> ParseHtmlColour(const std::string& text);

// The prize shop's paging: "next" and "prev" move within 0..last; the scroll position of a page is
// page / last, capped at 1 (0 with a single page). A swipe of more than 200 pixels pages.
int PageAfter(const std::string& button, int page, int last);
double PageScroll(int page, int last);
int PageAfterSwipe(float dx, int page, int last);

// The delivery form in the order it is checked, and the toast for the first empty field (nullopt when
// every field holds text).
struct ShopForm {
    std::string full_name, country, address, city, state, postal_code, telephone;
};
std::optional<std::string> CheckShopForm(const ShopForm& form);

}  // namespace client::economy
