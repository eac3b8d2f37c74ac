#include <dlfcn.h>

#include <mutex>
#include <system_error>

#include "client/app/WindowModule.h"

namespace client {

namespace {

// The folder of the running program, from /proc/self/exe, so that the module is found wherever the program
// is started from.
std::filesystem::path ProgramFolder() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path(ec) : self.parent_path();
}

struct Loaded {
    WindowModule module;
    std::string error;
    bool ok = false;
};

Loaded Load() {
    Loaded loaded;
    loaded.module.file = ProgramFolder() / kWindowModuleFile;
    std::error_code ec;
    if (!std::filesystem::exists(loaded.module.file, ec)) {
        loaded.error = "the window module " + loaded.module.file.string() + " is missing (build the spades-window target)";
        return loaded;
    }
    // Never closed: the window, its textures and the sound device it made live until the program ends.
    void* handle = dlopen(loaded.module.file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* why = dlerror();
        loaded.error = "the window module " + loaded.module.file.string() + " cannot be loaded: " + (why ? why : "?");
        return loaded;
    }
    void* entry = dlsym(handle, kOpenWindowStackSymbol);
    if (!entry) {
        loaded.error = "the window module " + loaded.module.file.string() + " has no " + kOpenWindowStackSymbol;
        return loaded;
    }
    loaded.module.open = reinterpret_cast<OpenWindowStackFn>(entry);
    loaded.ok = true;
    return loaded;
}

}  // namespace

const WindowModule* LoadWindowModule(std::string* error) {
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] { loaded = Load(); });
    if (!loaded.ok) {
        if (error) *error = loaded.error;
        return nullptr;
    }
    return &loaded.module;
}

}  // namespace client
