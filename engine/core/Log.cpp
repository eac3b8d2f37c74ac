#include "engine/core/Log.h"

#include <string>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace engine {

bool InitLogging(std::string_view level) {
    auto logger = spdlog::get("engine");
    if (!logger) logger = spdlog::stderr_color_mt("engine");
    spdlog::set_default_logger(logger);
    const std::string name(level);
    const spdlog::level::level_enum parsed = spdlog::level::from_str(name);
    // from_str answers "off" for anything it does not know: tell a real "off" from a typo.
    if (parsed == spdlog::level::off && name != "off") {
        spdlog::set_level(spdlog::level::info);
        spdlog::warn("unknown log level '{}'; using info", name);
        return false;
    }
    spdlog::set_level(parsed);
    return true;
}

}  // namespace engine
