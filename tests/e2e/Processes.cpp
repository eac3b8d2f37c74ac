/*
 * Runs the programs under test as child processes and follows them through the files that hold
 * their output. Server builds on the helpers: its constructor starts the program with
 * StartProcess, then polls the stdout file with WaitForLine until a line names the port. Url() and
 * ClientArgs depend on that port, so check Started() before using either.
 */
#include "Processes.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace e2e {

using namespace std::chrono_literals;

ChildProcess StartProcess(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& out, const std::filesystem::path& err) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    testsupport::ChildOptions options;
    options.in = testsupport::Stream::kNull;
    options.out = testsupport::Stream::kFile;
    options.out_file = out;
    options.err = testsupport::Stream::kFile;
    options.err_file = err;
    options.stop_grace = 5s;
    return ChildProcess(argv, std::move(options));
}

// A file that cannot be opened reads as empty text, so WaitForLine may start polling before the
// output file exists.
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
        // The deadline is tested after a look at the file, so even a zero timeout reads it once.
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
}

Server::Server(const std::filesystem::path& dir, const std::string& settings_json) {
    std::vector<std::string> args{"--host", "127.0.0.1", "--port", "0", "--fast", "--data-dir", (dir / "server").string()};
    if (!settings_json.empty()) {
        // The temporary stream closes the file at the end of this statement, so the settings are
        // complete before the server starts.
        std::ofstream(dir / "server-settings.json") << settings_json;
        args.push_back("--settings");
        args.push_back((dir / "server-settings.json").string());
    }
    process_ = std::make_unique<ChildProcess>(StartProcess(SPADES_SERVER_PATH, args, dir / "server.out", dir / "server.err"));
    const std::optional<std::string> line = WaitForLine(dir / "server.out", "listening on 127.0.0.1:", 15s);
    // Without the line port_ stays 0 and Started() is false.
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
