/*
 * Chooses the config and cache folders, then makes them on disk in a separate step.
 * ResolveDataDirs only works out paths: an explicit folder wins, then the XDG variables, then
 * HOME, then a folder under the working directory. CreateDataDirs does the disk work and reports
 * the result.
 */
#include "engine/core/DataDirs.h"

#include <cstdlib>
#include <system_error>

#include <spdlog/spdlog.h>

namespace engine {
namespace {

constexpr const char* kAppFolder = "spades";

// An XDG base folder: the variable when it holds an absolute path, else HOME/fallback.
std::filesystem::path XdgBase(const char* variable, const char* home_relative) {
    if (const char* v = std::getenv(variable); v && *v) {
        std::filesystem::path p(v);
        if (p.is_absolute()) return p;
    }
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / home_relative;
    return {};
}

}  // namespace

DataDirs ResolveDataDirs(const std::optional<std::filesystem::path>& data_dir) {
    if (data_dir && !data_dir->empty()) return DataDirs{*data_dir, *data_dir / "cache"};
    std::filesystem::path config = XdgBase("XDG_CONFIG_HOME", ".config");
    std::filesystem::path cache = XdgBase("XDG_CACHE_HOME", ".cache");
    // One missing base moves both folders: with XDG_CONFIG_HOME set but no HOME or XDG_CACHE_HOME,
    // config goes local too.
    if (config.empty() || cache.empty()) {
        spdlog::warn("no HOME or XDG folders; keeping data in ./spades-data");
        const std::filesystem::path local = std::filesystem::path("spades-data");
        return DataDirs{local, local / "cache"};
    }
    return DataDirs{config / kAppFolder, cache / kAppFolder};
}

bool CreateDataDirs(const DataDirs& dirs) {
    bool ok = true;
    // A failure doesn't end the loop, so the second folder is still tried. A folder that already
    // exists is no error.
    for (const auto& dir : {dirs.config, dirs.cache}) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec) {
            spdlog::error("cannot make folder {}: {}", dir.string(), ec.message());
            ok = false;
        }
    }
    return ok;
}

}  // namespace engine
