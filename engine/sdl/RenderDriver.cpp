/*
 * Picks the SDL renderer in two steps: ProbeGpu reads the facts from the machine, and
 * ChooseRenderDriver combines them with the setting without touching the system, so equal inputs
 * give equal choices.
 */
#include "engine/sdl/RenderDriver.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace engine {

GpuProbe ProbeGpu() {
    GpuProbe probe;
    std::error_code ec;
    // With ec passed, a missing /dev/dri gives an empty loop instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        const std::string name = entry.path().filename().string();
        // A prefix match: renderD128 counts, card0 does not. Both read and write access are
        // needed.
        if (name.rfind("renderD", 0) == 0 && ::access(entry.path().c_str(), R_OK | W_OK) == 0) {
            probe.render_node = true;
            break;
        }
    }
    const char* always_software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    if (always_software && *always_software && std::string_view(always_software) != "0") probe.software_gl_forced = true;
    const char* gallium = std::getenv("GALLIUM_DRIVER");
    if (gallium) {
        const std::string_view g(gallium);
        if (g == "llvmpipe" || g == "softpipe" || g == "swr") probe.software_gl_forced = true;
    }
    return probe;
}

RenderDriverChoice ChooseRenderDriver(std::string_view setting, const GpuProbe& probe) {
    if (setting == "software") return {"software", true, "software renderer as set"};
    if (setting == "accelerated") return {"", false, "accelerated renderer as set"};
    if (!setting.empty() && setting != "auto") {
        return {std::string(setting), false, "renderer \"" + std::string(setting) + "\" as set"};
    }
    // Tested before the node, since the environment can force software rendering even where a GPU
    // is present.
    if (probe.software_gl_forced) return {"software", true, "OpenGL is forced to a software rasteriser"};
    if (!probe.render_node) return {"software", true, "no GPU render node: OpenGL would be a software rasteriser"};
    return {"", false, "a GPU render node is present"};
}

}  // namespace engine
