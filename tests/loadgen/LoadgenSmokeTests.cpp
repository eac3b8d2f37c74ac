// spades-loadgen against a real spades-server: eight bots play whole games for eight seconds.
#include <gtest/gtest.h>

#include <signal.h>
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

#include "tests/support/ChildProcess.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using testsupport::ChildProcess;

// `argv` with stdout on a pipe and stderr in `stderr_file`.
ChildProcess Start(const std::vector<std::string>& argv, const fs::path& stderr_file) {
    // Only stdout is read by the test while the child runs. Sending stderr to a file keeps the
    // child from blocking on a full pipe and leaves its log to be quoted in failure messages.
    testsupport::ChildOptions options;
    options.err = testsupport::Stream::kFile;
    options.err_file = stderr_file;
    return ChildProcess(argv, std::move(options));
}

// Gives an empty string if the file can't be opened, so it can be used in a failure message
// without a check.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The "summary key=value ..." line as a map.
std::map<std::string, std::string> SummaryOf(const std::string& output) {
    // "summary up=8 dropped=0" becomes {up: "8", dropped: "0"}. Words without "=" are skipped, a
    // repeated key keeps its last value, and output with no summary line gives an empty map.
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
    // The process id keeps runs at the same time apart; clearing the directory first removes what
    // an earlier process with the same id may have left.
    const fs::path dir = fs::temp_directory_path() / ("loadgen-smoke-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);

    // Port 0 lets the system pick a free port, so the real number has to be taken from the
    // server's first line.
    ChildProcess server = Start({SPADES_SERVER_BINARY, "--fast", "--port", "0", "--data-dir", (dir / "data").string(), "--log-level", "warn"},
                                 dir / "server.err");
    ASSERT_GT(server.Pid(), 0);
    // Waiting for this line also sets the order: the load generator starts only once the server
    // says it is listening.
    const auto first = server.ReadLine(Clock::now() + 20s);
    ASSERT_TRUE(first) << ReadFile(dir / "server.err");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(*first, match, std::regex(R"(listening on 127\.0\.0\.1:(\d+))"))) << *first;

    ChildProcess loadgen = Start({SPADES_LOADGEN_BINARY, "--url", "ws://127.0.0.1:" + match[1].str(), "--bots", "8",
                                  "--duration", "8",
                                  "--mode", "game", "--server-pid", std::to_string(server.Pid())},
                                 dir / "loadgen.err");
    ASSERT_GT(loadgen.Pid(), 0);
    std::string output;
    // The output is drained to its end before waiting for the exit, so the child can't get stuck
    // on a full pipe. The 40 seconds leave ample room around the 8-second run.
    ASSERT_TRUE(loadgen.ReadToEnd(Clock::now() + 40s, &output)) << output;
    const std::optional<int> exit_code = loadgen.Wait(Clock::now() + 10s);
    const std::string diagnostics = output + ReadFile(dir / "loadgen.err");
    EXPECT_EQ(exit_code, 0) << diagnostics;

    // Not const, because operator[] inserts missing keys as empty strings. A missing field then
    // fails its comparison, or makes std::stol throw, which also fails the test.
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
    // Exit code 0 after SIGTERM means the server caught the signal and shut down normally. Waiting
    // for it also means its data directory is no longer in use when it is removed.
    EXPECT_EQ(server.Wait(Clock::now() + 15s), 0) << ReadFile(dir / "server.err");
    fs::remove_all(dir);
}

}  // namespace
