#pragma once
// Which SDL renderer the window uses. SDL's default picks OpenGL whenever it can, and where OpenGL is Mesa's
// software rasteriser (no GPU, a virtual display) that costs far more memory and start-up time than SDL's own
// software renderer for no gain. "auto" therefore takes the software renderer unless a GPU is reachable.

#include <string>
#include <string_view>

namespace engine {

struct GpuProbe {
    bool render_node = false;          // a /dev/dri/renderD* node this process may open
    bool software_gl_forced = false;   // LIBGL_ALWAYS_SOFTWARE, or GALLIUM_DRIVER naming a software rasteriser
};

struct RenderDriverChoice {
    std::string driver;                // an SDL render driver name; "" lets SDL pick an accelerated one
    bool software = false;             // the choice is SDL's software renderer
    std::string reason;                // for the log
};

GpuProbe ProbeGpu();                   // looks at /dev/dri and the environment

// `setting`: "auto" (also empty), "software", "accelerated", or an SDL driver name ("opengl", "opengles2",
// "vulkan", ...). Unknown names are passed to SDL, which falls back on its own when it does not have them.
RenderDriverChoice ChooseRenderDriver(std::string_view setting, const GpuProbe& probe);

}  // namespace engine
