// The client program: its command line, and a headless automation run of the real executable.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ClientAppFixture.h"
#include "client/app/CommandLine.h"

extern char** environ;

using client::ChooseSERVER;
using client::CommandLine;
using client::JSONObject;

namespace {

std::optional<CommandLine> Parse(std::vector<std::string> args, std::string* output = nullptr, int* code = nullptr) {
    args.insert(args.begin(), "spades-client");
    std::string out;
    int exit_code = -1;
    auto line = CommandLine::Parse(args, out, exit_code);
    if (output) *output = out;
    if (code) *code = exit_code;
    return line;
}

// The client started with pipes on stdin and stdout; killed by pid if the test ends first.
class ClientProcess {
public:
    explicit ClientProcess(const std::vector<std::string>& args) {
        int in_pipe[2], out_pipe[2];
        if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
        posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
        posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in_pipe[0]);
        close(out_pipe[1]);
        to_child_ = in_pipe[1];
        from_child_ = out_pipe[0];
    }
    ~ClientProcess() {
        if (to_child_ >= 0) close(to_child_);
        if (from_child_ >= 0) close(from_child_);
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Started() const { return pid_ > 0; }

    void Send(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(write(to_child_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // The next stdout line, waiting at most `seconds`.
    std::optional<std::string> ReadLine(double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            if (auto newline = buffer_.find('\n'); newline != std::string::npos) {
                std::string line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) return std::nullopt;
            pollfd fd{from_child_, POLLIN, 0};
            if (poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
            char chunk[4096];
            const ssize_t n = read(from_child_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // The exit status, waiting at most `seconds`; nullopt if it is still running.
    std::optional<int> Wait(double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10'000);
        }
        return std::nullopt;
    }

    void CloseInput() {
        close(to_child_);
        to_child_ = -1;
    }

private:
    pid_t pid_ = -1;
    int to_child_ = -1;
    int from_child_ = -1;
    bool exited_ = false;
    std::string buffer_;
};

// Next line that is an answer or event named `event`, skipping the others.
std::optional<JSONObject> ReadEvent(ClientProcess& client, const std::string& event, double seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        auto line = client.ReadLine(std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count());
        if (!line) return std::nullopt;
        auto json = JSONObject::parse(*line, nullptr, false);
        EXPECT_FALSE(json.is_discarded()) << "stdout carries only JSON lines: " << *line;
        if (json.is_object() && json.value("event", "") == event) return json;
    }
    return std::nullopt;
}

}  // namespace

TEST(CommandLine, FlagsOverrideTheChosenServerSet) {
    const auto line = Parse({"--headless", "--automation", "--speed", "4", "--log-level", "debug", "--data-dir", "/tmp/x",
                             "--server-set", "dev", "--socket-url", "http://127.0.0.1:9100", "--config-url", "http://127.0.0.1:9100/config",
                             "--internet-check-url", "http://127.0.0.1:9100/ping", "--encrypt", "on", "--direct"});
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->headless && line->automation);
    EXPECT_EQ(line->speed, 4.0);
    EXPECT_EQ(line->log_level, "debug");
    EXPECT_EQ(line->data_dir, std::filesystem::path("/tmp/x"));
    EXPECT_EQ(line->settings._server, ChooseSERVER::Dev);
    EXPECT_EQ(line->settings.SocketUrl(), "http://127.0.0.1:9100");
    EXPECT_EQ(line->settings.ConfigUrl(), "http://127.0.0.1:9100/config");
    EXPECT_EQ(line->settings.InternetCheckUrl(), "http://127.0.0.1:9100/ping");
    EXPECT_EQ(line->settings._serverUrls[0], "http://127.0.0.1:8370");   // the other sets keep theirs
    EXPECT_TRUE(line->settings.isEncrypt);
    EXPECT_TRUE(line->settings.isDirect);

    const auto plain = Parse({});
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->headless);
    EXPECT_FALSE(plain->settings.isEncrypt);
    EXPECT_EQ(plain->speed, 1.0);
}

TEST(CommandLine, AGameServerAddressAlsoServesConfigurationCheckAndPictures) {
    const std::pair<const char*, const char*> cases[] = {
        {"ws://127.0.0.1:9300", "http://127.0.0.1:9300"},
        {"wss://game.test:443/socket.io/?x=1", "https://game.test:443"},
        {"http://127.0.0.1:9301/", "http://127.0.0.1:9301"},
    };
    for (auto [socket_url, origin] : cases) {
        const auto line = Parse({"--socket-url", socket_url});
        ASSERT_TRUE(line) << socket_url;
        EXPECT_EQ(line->settings.ConfigUrl(), std::string(origin) + "/config") << socket_url;
        EXPECT_EQ(line->settings.InternetCheckUrl(), std::string(origin) + "/ping") << socket_url;
        EXPECT_EQ(line->settings.UploadImgPath(), std::string(origin) + "/images/") << socket_url;
    }
}

TEST(CommandLine, TheSettingsFileComesBeforeTheFlags) {
    clienttest::TempDir dir;
    const auto file = dir.Path() / "settings.json";
    std::ofstream(file) << R"({"isEncrypt": true, "_serverUrls": ["http://127.0.0.1:9200"]})";
    const auto line = Parse({"--settings", file.string(), "--encrypt", "off"});
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->settings.isEncrypt);
    EXPECT_EQ(line->settings.SocketUrl(), "http://127.0.0.1:9200");
}

TEST(CommandLine, BadCommandLinesStopWithStatusTwo) {
    clienttest::TempDir dir;
    const auto bad_settings = dir.Path() / "bad.json";
    std::ofstream(bad_settings) << R"({"isEncrypt": "yes"})";
    const std::vector<std::vector<std::string>> cases = {
        {"--speed", "0"}, {"--speed", "fast"}, {"--encrypt", "maybe"}, {"--server-set", "staging"},
        {"--log-level", "loud"}, {"--unknown"}, {"--settings", (dir.Path() / "none.json").string()},
        {"--settings", bad_settings.string()},
    };
    for (const auto& args : cases) {
        std::string output;
        int code = -1;
        EXPECT_FALSE(Parse(args, &output, &code)) << args[0];
        EXPECT_EQ(code, 2) << args[0];
        EXPECT_FALSE(output.empty()) << args[0];
    }
    std::string help;
    int code = -1;
    EXPECT_FALSE(Parse({"--help"}, &help, &code));
    EXPECT_EQ(code, 0);
    EXPECT_NE(help.find("--automation"), std::string::npos);
}

TEST(ClientProgram, HeadlessAutomationAnswersStateAndQuitsCleanly) {
    clienttest::TempDir dir;
    // Nothing listens on this port: the internet check fails fast on loopback.
    ClientProcess client({SPADES_CLIENT_PATH, "--headless", "--automation", "--data-dir", dir.Path().string(), "--log-level", "warn",
                          "--internet-check-url", "http://127.0.0.1:9/ping"});
    ASSERT_TRUE(client.Started());
    client.Send(R"({"cmd":"state","id":"s1"})");
    const auto state = ReadEvent(client, "state");
    ASSERT_TRUE(state) << "no state answer";
    EXPECT_EQ((*state)["id"], "s1");
    EXPECT_EQ((*state)["currentState"], "None");
    EXPECT_EQ((*state)["network"]["connected"], false);
    EXPECT_TRUE((*state)["loading"].is_object());

    client.Send(R"({"cmd":"click","screen":"NoSuchUI","button":"x"})");
    const auto error = ReadEvent(client, "error");
    ASSERT_TRUE(error);

    client.Send(R"({"cmd":"quit"})");
    ASSERT_TRUE(ReadEvent(client, "quit"));
    const auto status = client.Wait(20);
    ASSERT_TRUE(status) << "the client did not exit";
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "prefs.json"));   // the switches were stored at quit
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "cache" / "icon.png"));
}

TEST(ClientProgram, TheEndOfStdinQuitsTheClient) {
    clienttest::TempDir dir;
    ClientProcess client({SPADES_CLIENT_PATH, "--headless", "--automation", "--data-dir", dir.Path().string(), "--log-level", "warn",
                          "--internet-check-url", "http://127.0.0.1:9/ping"});
    ASSERT_TRUE(client.Started());
    client.Send(R"({"cmd":"state"})");
    ASSERT_TRUE(ReadEvent(client, "state"));
    client.CloseInput();
    const auto status = client.Wait(20);
    ASSERT_TRUE(status) << "the client did not exit";
    EXPECT_EQ(*status, 0);
}
