#pragma once
// Child processes for end-to-end tests: the game server and headless clients, each with its output in a
// file, waited for with deadlines and stopped by their own pid only.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace e2e {

using testsupport::ChildProcess;
using testsupport::TempDir;

// Starts `program` with `args`, stdin from /dev/null and stdout and stderr in the two files; check
// Running() afterwards. Going away while it still runs, it is stopped by SIGTERM, then SIGKILL after 5 s.
ChildProcess StartProcess(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& out, const std::filesystem::path& err);

std::string ReadFile(const std::filesystem::path& file);
std::vector<std::string> Lines(const std::filesystem::path& file);
// Polls `file` until a line contains `text` or the deadline passes; returns that line.
std::optional<std::string> WaitForLine(const std::filesystem::path& file, const std::string& text,
                                       std::chrono::milliseconds timeout);

// The server on a free port of 127.0.0.1 with the fast timings and `settings` (JSON text, may be empty).
class Server {
public:
    Server(const std::filesystem::path& dir, const std::string& settings_json);
    int Port() const { return port_; }
    bool Started() const { return port_ > 0; }
    ChildProcess& Proc() { return *process_; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    std::unique_ptr<ChildProcess> process_;
    int port_ = 0;
};

// A headless autoplay client's command line against `server`.
std::vector<std::string> ClientArgs(const Server& server, const std::filesystem::path& data_dir,
                                    const std::vector<std::string>& extra);

}  // namespace e2e
