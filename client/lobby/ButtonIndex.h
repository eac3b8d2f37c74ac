#pragma once
// The index a button's name carries after its prefix ("avatar12", "row3"), for screens whose buttons are
// rows or tiles of a list.

#include <string>
#include <string_view>

#include "client/core/GS.h"

namespace client::lobby {

// True, with `index`, when `name` is `prefix` followed by a whole number from 0 to `max_index`.
inline bool ParseButtonIndex(const std::string& name, const std::string& prefix, long long max_index, int& index) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
    long long value = 0;
    if (!GS::ParseIntText(std::string_view(name).substr(prefix.size()), value) || value < 0 || value > max_index) return false;
    index = static_cast<int>(value);
    return true;
}

}  // namespace client::lobby
