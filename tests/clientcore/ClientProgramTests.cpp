// The client program: its command line, and a headless automation run of the real executable.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ClientAppFixture.h"
#include "client/app/CommandLine.h"
#include "tests/support/ChildProcess.h"

using client::ChooseSERVER;
using client::CommandLine;
using client::JSONObject;
using testsupport::ChildProcess;
using namespace std::chrono_literals;

namespace {

// Checks how the client's command line turns into settings, then starts the real executable and
// talks to it over pipes. The CommandLine tests go through Parse, which puts a program name in
// front of the arguments and passes on the error text and exit code when asked. The ClientProgram
// tests give each child process a temporary data folder, send one JSON request per line, pick the
// wanted answer out of the output with ReadEvent, and finally wait for the exit status.
std::optional<CommandLine> Parse(std::vector<std::string> args, std::string* output = nullptr, int* code = nullptr) {
    args.insert(args.begin(), "spades-client");
    std::string out;
    int exit_code = -1;
    auto line = CommandLine::Parse(args, out, exit_code);
    if (output) *output = out;
    if (code) *code = exit_code;
    return line;
}

// stdin and stdout on pipes; stderr goes to the test's own output.
testsupport::ChildOptions Piped() {
    testsupport::ChildOptions options;
    options.in = testsupport::Stream::kPipe;
    return options;
}

// Next line that is an answer or event named `event`, skipping the others.
std::optional<JSONObject> ReadEvent(ChildProcess& client, const std::string& event, double seconds = 20) {
    // One deadline covers the whole search, so a stream of unrelated lines cannot keep it going
    // for longer.
    const auto deadline = testsupport::Clock::now() + testsupport::Seconds(seconds);
    while (testsupport::Clock::now() < deadline) {
        auto line = client.ReadLine(deadline);
        // No line came before the deadline or the output ended. Callers assert on the result
        // before they dereference it.
        if (!line) return std::nullopt;
        // With exceptions turned off, bad JSON gives a discarded value. The check below then
        // records a failure and the search goes on.
        auto json = JSONObject::parse(*line, nullptr, false);
        EXPECT_FALSE(json.is_discarded()) << "stdout carries only JSON lines: " << *line;
        if (json.is_object() && json.value("event", "") == event) return json;
    }
    return std::nullopt;
}

// The files a process has mapped, from /proc/PID/maps.
std::string Mapped(const ChildProcess& process) {
    // Exists only on Linux and only while the process lives, so it has to be read before the
    // client quits.
    std::ifstream maps("/proc/" + std::to_string(process.Pid()) + "/maps");
    std::ostringstream text;
    text << maps.rdbuf();
    return text.str();
}

// Takes the program's path so that a test can start a copy from another folder.
std::vector<std::string> HeadlessFlags(const std::filesystem::path& program, const std::filesystem::path& data) {
    // Nothing listens on this port: the internet check fails fast on loopback.
    return {program.string(), "--headless", "--automation", "--data-dir", data.string(), "--log-level", "warn",
            "--internet-check-url", "http://127.0.0.1:9/ping"};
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
    // The URL flags below replace only the addresses of the set chosen here, dev. Set 0 still has
    // its own.
    EXPECT_EQ(line->settings._server, ChooseSERVER::Dev);
    EXPECT_EQ(line->settings.SocketUrl(), "http://127.0.0.1:9100");
    EXPECT_EQ(line->settings.ConfigUrl(), "http://127.0.0.1:9100/config");
    EXPECT_EQ(line->settings.InternetCheckUrl(), "http://127.0.0.1:9100/ping");
    EXPECT_EQ(line->settings._serverUrls[0], "http://127.0.0.1:8370");   // the other sets keep theirs
    EXPECT_TRUE(line->settings.isEncrypt);
    EXPECT_TRUE(line->settings.isDirect);

    // Without flags the defaults apply: a window, the hard level, no encryption and normal speed.
    const auto plain = Parse({});
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->headless);
    EXPECT_EQ(plain->autoplay_level, "hard");
    const auto easy = Parse({"--autoplay", "--level", "easy"});
    ASSERT_TRUE(easy);
    EXPECT_EQ(easy->autoplay_level, "easy");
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
    // The temporary stream closes at the end of the statement, so the file is complete before
    // Parse reads it.
    std::ofstream(file) << R"({"isEncrypt": true, "_serverUrls": ["http://127.0.0.1:9200"]})";
    const auto line = Parse({"--settings", file.string(), "--encrypt", "off"});
    ASSERT_TRUE(line);
    // The file says true and the flag says off, and the flag wins. The address comes from the file
    // because no flag names one.
    EXPECT_FALSE(line->settings.isEncrypt);
    EXPECT_EQ(line->settings.SocketUrl(), "http://127.0.0.1:9200");
}

TEST(CommandLine, BadCommandLinesStopWithStatusTwo) {
    clienttest::TempDir dir;
    const auto bad_settings = dir.Path() / "bad.json";
    // Valid JSON with the wrong type: a string where a boolean is expected counts as a bad command
    // line as well.
    std::ofstream(bad_settings) << R"({"isEncrypt": "yes"})";
    const std::vector<std::vector<std::string>> cases = {
        {"--speed", "0"}, {"--speed", "fast"}, {"--encrypt", "maybe"}, {"--server-set", "staging"},
        {"--log-level", "loud"}, {"--unknown"}, {"--level", "expert"}, {"--settings", (dir.Path() / "none.json").string()},
        {"--settings", bad_settings.string()},
    };
    for (const auto& args : cases) {
        std::string output;
        // Starts at a value that no outcome uses, so an exit code that was never set cannot pass
        // for 2.
        int code = -1;
        EXPECT_FALSE(Parse(args, &output, &code)) << args[0];
        EXPECT_EQ(code, 2) << args[0];
        EXPECT_FALSE(output.empty()) << args[0];
    }
    std::string help;
    int code = -1;
    // Help also yields no command line to run, but with status 0, since the user asked for it.
    EXPECT_FALSE(Parse({"--help"}, &help, &code));
    EXPECT_EQ(code, 0);
    EXPECT_NE(help.find("--automation"), std::string::npos);
}

TEST(ClientProgram, HeadlessAutomationAnswersStateAndQuitsCleanly) {
    clienttest::TempDir dir;
    // Nothing listens on this port: the internet check fails fast on loopback.
    ChildProcess client({SPADES_CLIENT_PATH, "--headless", "--automation", "--data-dir", dir.Path().string(), "--log-level", "warn",
                         "--internet-check-url", "http://127.0.0.1:9/ping"},
                        Piped());
    ASSERT_TRUE(client.Started());
    // Sent without waiting for the client to finish starting: the request sits in the pipe until
    // it is read.
    EXPECT_TRUE(client.Send(R"({"cmd":"state","id":"s1"})"));
    const auto state = ReadEvent(client, "state");
    ASSERT_TRUE(state) << "no state answer";
    EXPECT_EQ((*state)["id"], "s1");
    EXPECT_EQ((*state)["currentState"], "None");
    EXPECT_EQ((*state)["network"]["connected"], false);
    EXPECT_TRUE((*state)["loading"].is_object());

    // An error answer does not end the session, as the quit that follows is still obeyed.
    EXPECT_TRUE(client.Send(R"({"cmd":"click","screen":"NoSuchUI","button":"x"})"));
    const auto error = ReadEvent(client, "error");
    ASSERT_TRUE(error);

    EXPECT_TRUE(client.Send(R"({"cmd":"quit"})"));
    ASSERT_TRUE(ReadEvent(client, "quit"));
    // Empty when the time runs out, which tells a hanging client apart from one that exits with a
    // bad status.
    const auto status = client.Wait(20s);
    ASSERT_TRUE(status) << "the client did not exit";
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "prefs.json"));   // the switches were stored at quit
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "cache" / "icon.png"));
}

TEST(ClientProgram, TheEndOfStdinQuitsTheClient) {
    clienttest::TempDir dir;
    ChildProcess client({SPADES_CLIENT_PATH, "--headless", "--automation", "--data-dir", dir.Path().string(), "--log-level", "warn",
                         "--internet-check-url", "http://127.0.0.1:9/ping"},
                        Piped());
    ASSERT_TRUE(client.Started());
    EXPECT_TRUE(client.Send(R"({"cmd":"state"})"));
    // Waiting for this answer makes sure the client is up and reading before its input is closed.
    ASSERT_TRUE(ReadEvent(client, "state"));
    // No quit command is sent. The end of input alone must stop the client, and with status 0, so
    // that it does not outlive the script driving it.
    client.CloseInput();
    const auto status = client.Wait(20s);
    ASSERT_TRUE(status) << "the client did not exit";
    EXPECT_EQ(*status, 0);
}

TEST(ClientProgram, AHeadlessRunLoadsTheWindowLibrariesOnlyForItsFirstSnapshot) {
    clienttest::TempDir dir;
    ChildProcess client(HeadlessFlags(SPADES_CLIENT_PATH, dir.Path() / "data"), Piped());
    ASSERT_TRUE(client.Started());
    EXPECT_TRUE(client.Send(R"({"cmd":"state"})"));
    ASSERT_TRUE(ReadEvent(client, "state"));
    // Taken after the first answer, when start-up is over, so a library loaded during start-up
    // would show here.
    std::string maps = Mapped(client);
    EXPECT_EQ(maps.find("libSDL2"), std::string::npos) << "a headless run maps SDL";
    EXPECT_EQ(maps.find("spades-window.so"), std::string::npos);

    const std::filesystem::path png = dir.Path() / "frame.png";
    EXPECT_TRUE(client.Send(R"({"cmd":"snapshot","file":")" + png.string() + R"("})"));
    const auto shot = ReadEvent(client, "snapshot");
    ASSERT_TRUE(shot) << "no snapshot answer";
    EXPECT_EQ((*shot)["width"], 1280);
    // A rough lower bound that catches an empty or cut-off image without fixing its exact size.
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
    // The earlier text is a copy from before the snapshot, so the map has to be read again to see
    // the newly loaded libraries.
    maps = Mapped(client);
    EXPECT_NE(maps.find("spades-window.so"), std::string::npos);
    EXPECT_NE(maps.find("libSDL2"), std::string::npos);

    EXPECT_TRUE(client.Send(R"({"cmd":"quit"})"));
    const auto status = client.Wait(20s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
}

TEST(ClientProgram, WithoutItsWindowModuleASnapshotFailsNamingTheFileAndTheRunGoesOn) {
    clienttest::TempDir dir;
    // The program alone in a folder of its own: the module is looked for beside it.
    const std::filesystem::path alone = dir.Path() / "spades-client";
    std::error_code ec;
    // A hard link puts the program in the new folder without copying its data. It cannot cross
    // file systems, so a failure is reported through ec and the file is copied instead.
    std::filesystem::create_hard_link(SPADES_CLIENT_PATH, alone, ec);
    if (ec) std::filesystem::copy_file(SPADES_CLIENT_PATH, alone);
    ChildProcess client(HeadlessFlags(alone, dir.Path() / "data"), Piped());
    ASSERT_TRUE(client.Started());
    EXPECT_TRUE(client.Send(R"({"cmd":"snapshot","file":")" + (dir.Path() / "frame.png").string() + R"("})"));
    const auto error = ReadEvent(client, "error");
    ASSERT_TRUE(error);
    const std::string text = (*error)["text"];
    // The error must give the full path that was tried, in the program's own folder, so that a
    // user can see which file to put there.
    EXPECT_NE(text.find((dir.Path() / "spades-window.so").string()), std::string::npos) << text;
    EXPECT_NE(text.find("missing"), std::string::npos) << text;
    // A failed snapshot must not leave a file that a script could take for a picture.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "frame.png"));

    // The failure costs only that one request: the client still answers state and exits normally.
    EXPECT_TRUE(client.Send(R"({"cmd":"state","id":"after"})"));
    const auto state = ReadEvent(client, "state");
    ASSERT_TRUE(state);
    EXPECT_EQ((*state)["id"], "after");
    EXPECT_TRUE(client.Send(R"({"cmd":"quit"})"));
    const auto status = client.Wait(20s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
}
