#pragma once
// Where the engine keeps files.

#include <filesystem>
#include <optional>

namespace engine {

struct DataDirs {
    std::filesystem::path config;   // preferences and the device id
    std::filesystem::path cache;    // temporary files (the share icon, downloaded pictures)
};

// With `data_dir` (the --data-dir flag): config is data_dir itself and cache is data_dir/"cache".
// Without: $XDG_CONFIG_HOME/spades (or ~/.config/spades) and $XDG_CACHE_HOME/spades (or ~/.cache/spades); a
// relative XDG variable is ignored, as the XDG rules say. Falls back to ./spades-data when HOME is unset too.
DataDirs ResolveDataDirs(const std::optional<std::filesystem::path>& data_dir);

// Makes both folders; logs and returns false when one cannot be made.
bool CreateDataDirs(const DataDirs& dirs);

}  // namespace engine
