#pragma once
// The table styles a player chooses on the settings screen: each one a cloth ("table-felt-<n>") and a card
// back ("card-back-<n>") drawn by the art. The choice is the preference "tableSelect", saved at once;
// the table reads it each time it opens and when the settings screen changes it.

#include <algorithm>
#include <array>
#include <string>

#include "engine/core/Prefs.h"

namespace client::table_style {

inline constexpr int kCount = 3;
inline constexpr const char* kPrefKey = "tableSelect";
inline constexpr std::array<const char*, kCount> kNames{"Green", "Blue", "Crimson"};

// The stored choice; anything out of range is style 0.
inline int Stored(const engine::Prefs& prefs) {
    const int stored = prefs.GetInt(kPrefKey, 0);
    return stored >= 0 && stored < kCount ? stored : 0;
}
inline std::string FeltKey(int style) { return "table-felt-" + std::to_string(std::clamp(style, 0, kCount - 1)); }
inline std::string BackKey(int style) { return "card-back-" + std::to_string(std::clamp(style, 0, kCount - 1)); }

}  // namespace client::table_style
