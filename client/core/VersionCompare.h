#pragma once
// Application versions compared the way people number releases: component by component, each a whole
// number, so that "1.10" is newer than "1.9" and "1.2" equals "1.2.0". A component's leading digits
// count ("2-beta" is 2); a version with no digits at all is unreadable.

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace client {

// The components of `version` ("1.10.2" -> {1, 10, 2}); nullopt when it is unreadable.
std::optional<std::vector<unsigned long long>> VersionComponents(std::string_view version);

// nullopt when either side is unreadable.
std::optional<std::strong_ordering> CompareVersions(std::string_view a, std::string_view b);

// True when `required` is readable, newer than `installed`, and `forced` is set; an unreadable installed
// version never forces an update (logged).
bool UpdateForced(std::string_view required, std::string_view installed, bool forced);

}  // namespace client
