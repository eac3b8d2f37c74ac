// spades-loadgen against a real spades-server: eight bots play whole games for eight seconds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A program started by pid with stdout on a pipe and stderr in a file; killed by its pid if still
// running when this goes.
class Child {
public:
    Child(const std::vector<std::string>& argv, const fs::path& stderr_file) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~Child() {
        if (pid_ > 0 && !exit_code_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return pid_; }

    // The next stdout line; nullopt at the end of output or when the deadline passes.
    std::optional<std::string> ReadLine(Clock::time_point deadline) {
        for (;;) {
            if (const auto nl = text_.find('\n'); nl != std::string::npos) {
                std::string line = text_.substr(0, nl);
                text_.erase(0, nl + 1);
                return line;
            }
            if (!ReadSome(deadline)) return std::nullopt;
        }
    }
    // Everything up to the end of stdout; false when the deadline passed first.
    bool ReadToEnd(Clock::time_point deadline, std::string* all) {
        while (ReadSome(deadline)) {
        }
        *all = std::move(text_);
        return eof_;
    }
    // Bounded polling for the exit status; nullopt when the deadline passes.
    std::optional<int> Wait(Clock::time_point deadline) {
        while (!exit_code_) {
            int status = 0;
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            } else if (Clock::now() >= deadline) {
                return std::nullopt;
            } else {
                ::poll(nullptr, 0, 20);
            }
        }
        return exit_code_;
    }

private:
    bool ReadSome(Clock::time_point deadline) {
        if (eof_ || out_ < 0) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        char buffer[4096];
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n <= 0) {
            eof_ = true;
            return false;
        }
        text_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string text_;
    bool eof_ = false;
    std::optional<int> exit_code_;
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The "summary key=value ..." line as a map.
std::map<std::string, std::string> SummaryOf(const std::string& output) {
    std::map<std::string, std::string> fields;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.starts_with("summary ")) continue;
        std::istringstream words(line.substr(8));
        std::string word;
        while (words >> word) {
            if (const auto eq = word.find('='); eq != std::string::npos) fields[word.substr(0, eq)] = word.substr(eq + 1);
        }
    }
    return fields;
}

TEST(LoadgenSmoke, EightBotsPlayWholeGamesWithoutProtocolErrors) {
    const fs::path dir = fs::temp_directory_path() / ("loadgen-smoke-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);

    Child server({SPADES_SERVER_BINARY, "--fast", "--port", "0", "--data-dir", (dir / "data").string(), "--log-level", "warn"},
                 dir / "server.err");
    ASSERT_GT(server.Pid(), 0);
    const auto first = server.ReadLine(Clock::now() + 20s);
    ASSERT_TRUE(first) << ReadFile(dir / "server.err");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(*first, match, std::regex(R"(listening on 127\.0\.0\.1:(\d+))"))) << *first;

    Child loadgen({SPADES_LOADGEN_BINARY, "--url", "ws://127.0.0.1:" + match[1].str(), "--bots", "8", "--duration", "8",
                   "--mode", "game", "--server-pid", std::to_string(server.Pid())},
                  dir / "loadgen.err");
    ASSERT_GT(loadgen.Pid(), 0);
    std::string output;
    ASSERT_TRUE(loadgen.ReadToEnd(Clock::now() + 40s, &output)) << output;
    const std::optional<int> exit_code = loadgen.Wait(Clock::now() + 10s);
    const std::string diagnostics = output + ReadFile(dir / "loadgen.err");
    EXPECT_EQ(exit_code, 0) << diagnostics;

    std::map<std::string, std::string> summary = SummaryOf(output);
    ASSERT_FALSE(summary.empty()) << diagnostics;
    EXPECT_EQ(summary["protocol_errors"], "0") << diagnostics;
    EXPECT_EQ(summary["connect_errors"], "0") << diagnostics;
    EXPECT_EQ(summary["dropped"], "0") << diagnostics;
    EXPECT_EQ(summary["up"], "8") << diagnostics;
    // Bids and cards were answered in the window, and with the fast timings whole games finished: the
    // server's automatic play alone would need about a minute per game.
    EXPECT_GT(std::stol(summary["samples"]), 0) << diagnostics;
    EXPECT_GT(std::stod(summary["answered_rps"]), 0.0) << diagnostics;
    EXPECT_GT(std::stol(summary["games"]), 0) << diagnostics;
    EXPECT_EQ(summary["late"], "0") << diagnostics;
    // The server's own figures were read through its pid.
    EXPECT_GT(std::stol(summary["server_rss_kb"]), 0) << diagnostics;

    ::kill(server.Pid(), SIGTERM);
    EXPECT_EQ(server.Wait(Clock::now() + 15s), 0) << ReadFile(dir / "server.err");
    fs::remove_all(dir);
}

}  // namespace
