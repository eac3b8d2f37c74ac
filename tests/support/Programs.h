// Finding a program a test needs (a server it starts) without the shell's PATH search.
#pragma once

#include <optional>
#include <string>

namespace testsupport {

// The program named by the environment variable `override_variable` when set, otherwise `name` in
// /usr/bin, /usr/local/bin or /usr/sbin; nullopt when absent (the test then skips).
std::optional<std::string> FindProgram(const std::string& name, const char* override_variable);

}  // namespace testsupport
