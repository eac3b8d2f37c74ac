/*
 * Resolves a program to a path, taking an environment override first and then the first match in
 * three fixed folders.
 */
#include "tests/support/Programs.h"

#include <cstdlib>
#include <filesystem>

namespace testsupport {

std::optional<std::string> FindProgram(const std::string& name, const char* override_variable) {
    // The override is returned as given, without looking for it on disk.
    if (const char* given = override_variable ? std::getenv(override_variable) : nullptr) return std::string(given);
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/usr/sbin"}) {
        const std::filesystem::path p = std::filesystem::path(dir) / name;
        if (std::filesystem::exists(p)) return p.string();
    }
    return std::nullopt;
}

}  // namespace testsupport
