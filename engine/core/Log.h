#pragma once
// Logging is spdlog's default logger. Programs whose stdout carries data call InitLogging to move it to stderr.

#include <string_view>

namespace engine {

// Sends the default logger to stderr at `level` ("trace", "debug", "info", "warn", "error", "critical",
// "off"). An unknown level logs a warning and keeps "info". Returns false for an unknown level.
bool InitLogging(std::string_view level = "info");

}  // namespace engine
