#pragma once
// Child processes for end-to-end tests: the game server and headless clients, each with its output in a
// file, waited for with deadlines and stopped by their own pid only.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

class Process {
public:
    // Starts `program` with `args`; stdout and stderr go to the two files. Check Running() afterwards.
    Process(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& out,
            const std::filesystem::path& err);
    ~Process();   // SIGTERM, then SIGKILL if it has not ended within 5 s
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running();
    // The exit status once it has ended; nullopt when the deadline passed first (it is left running).
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    void Kill(int signal);   // to this process only

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

std::string ReadFile(const std::filesystem::path& file);
std::vector<std::string> Lines(const std::filesystem::path& file);
// Polls `file` until a line contains `text` or the deadline passes; returns that line.
std::optional<std::string> WaitForLine(const std::filesystem::path& file, const std::string& text,
                                       std::chrono::milliseconds timeout);

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The server on a free port of 127.0.0.1 with the fast timings and `settings` (JSON text, may be empty).
class Server {
public:
    Server(const std::filesystem::path& dir, const std::string& settings_json);
    int Port() const { return port_; }
    bool Started() const { return port_ > 0; }
    Process& Proc() { return *process_; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    std::unique_ptr<Process> process_;
    int port_ = 0;
};

// A headless autoplay client's command line against `server`.
std::vector<std::string> ClientArgs(const Server& server, const std::filesystem::path& data_dir,
                                    const std::vector<std::string>& extra);

}  // namespace e2e
