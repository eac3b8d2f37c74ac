#include "Processes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

namespace e2e {

using namespace std::chrono_literals;

Process::Process(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& out,
                 const std::filesystem::path& err) {
    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out_path = out.string();
    const std::string err_path = err.string();
    pid_ = fork();
    if (pid_ == 0) {
        const int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null_fd = open("/dev/null", O_RDONLY);
        if (out_fd < 0 || err_fd < 0 || null_fd < 0) _exit(127);
        dup2(null_fd, STDIN_FILENO);
        dup2(out_fd, STDOUT_FILENO);
        dup2(err_fd, STDERR_FILENO);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
}

Process::~Process() {
    if (!Running()) return;
    Kill(SIGTERM);
    if (!Wait(5000ms)) {
        Kill(SIGKILL);
        Wait(5000ms);
    }
}

bool Process::Running() {
    if (pid_ <= 0 || status_) return false;
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == 0) return true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
}

std::optional<int> Process::Wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Running()) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(20ms);
    }
    return status_;
}

void Process::Kill(int signal) {
    if (Running()) ::kill(pid_, signal);
}

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(file));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::optional<std::string> WaitForLine(const std::filesystem::path& file, const std::string& text,
                                       std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        for (const std::string& line : Lines(file)) {
            if (line.find(text) != std::string::npos) return line;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
}

TempDir::TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("e2e-table-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

Server::Server(const std::filesystem::path& dir, const std::string& settings_json) {
    std::vector<std::string> args{"--host", "127.0.0.1", "--port", "0", "--fast", "--data-dir", (dir / "server").string()};
    if (!settings_json.empty()) {
        std::ofstream(dir / "server-settings.json") << settings_json;
        args.push_back("--settings");
        args.push_back((dir / "server-settings.json").string());
    }
    process_ = std::make_unique<Process>(SPADES_SERVER_PATH, args, dir / "server.out", dir / "server.err");
    const std::optional<std::string> line = WaitForLine(dir / "server.out", "listening on 127.0.0.1:", 15s);
    if (!line) return;
    port_ = std::stoi(line->substr(line->rfind(':') + 1));
}

std::vector<std::string> ClientArgs(const Server& server, const std::filesystem::path& data_dir,
                                    const std::vector<std::string>& extra) {
    std::vector<std::string> args{"--headless",          "--autoplay",
                                  "--data-dir",          data_dir.string(),
                                  "--socket-url",        server.Url(),
                                  "--config-url",        server.Url() + "/config",
                                  "--internet-check-url", server.Url() + "/ping"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

}  // namespace e2e
