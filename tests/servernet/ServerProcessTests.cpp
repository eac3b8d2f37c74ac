// The spades-server program as scripts start it: the port line, a clean stop, refusals of bad settings.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/support/ChildProcess.h"
#include "TestPeers.h"

namespace servertest {
namespace {

using testsupport::ChildProcess;

namespace fs = std::filesystem;

class ServerProcess : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("servernet-process-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::vector<std::string> Args(std::vector<std::string> extra) const {
        // Port 0 lets the system pick a free port, so parallel runs do not collide, and the test
        // has to learn the number from the output. The data folder is not created by the fixture;
        // the server must make it.
        std::vector<std::string> argv = {SPADES_SERVER_BINARY, "--port", "0", "--data-dir", (dir_ / "data").string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return argv;
    }
    std::string WriteSettings(const std::string& name, const std::string& text) const {
        const fs::path path = dir_ / name;
        // The text is written as given, valid JSON or not, and the file is closed at the end of
        // this statement, before a server is started with it.
        std::ofstream(path) << text;
        return path.string();
    }

    fs::path dir_;
};

TEST_F(ServerProcess, PrintsItsPortFirstServesAndStopsCleanlyOnSigterm) {
    // Encryption is off so that RawWs can exchange readable frames; the debug level is needed for
    // the request to be logged at all.
    ChildProcess server(Args({"--fast", "--encrypt", "off", "--log-level", "debug"}), testsupport::CaptureOutput());
    ASSERT_TRUE(server.Started());
    const auto first = server.ReadLine(20s);
    ASSERT_TRUE(first) << server.Stderr();
    std::smatch match;
    ASSERT_TRUE(std::regex_match(*first, match, std::regex(R"(listening on 127\.0\.0\.1:(\d+))"))) << *first;
    const auto port = static_cast<std::uint16_t>(std::stoi(match[1]));
    ASSERT_NE(port, 0);

    HttpClient http(port);
    const auto ping = http.Get("/ping");
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->body, "ok");
    RawWs client(port);
    ASSERT_TRUE(client.OpenAndConnect());
    EXPECT_TRUE(fs::is_directory(dir_ / "data" / "images"));
    // The accounts live here: the folder and the database are the server's user's alone.
    EXPECT_EQ(fs::status(dir_ / "data").permissions(), fs::perms::owner_all);
    // The comparison is exact, 0700 for the folder and 0600 for the database, so one additional
    // permission bit fails it.
    EXPECT_EQ(fs::status(dir_ / "data" / "spades.db").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // Logged at debug level, the request must show neither its session token nor its device id.
    client.Send(R"(42["req",{"en":"leaveTable","did":"device-SECRET-0815","token":"tok-SECRET-4711","data":{}}])");
    // Waiting for the event's name in the log gives the later checks their meaning: the token and
    // device id are looked for in a log that is known to contain this request. Pump must run
    // inside the condition, or no new output would be collected.
    EXPECT_TRUE(WaitUntil([&] { return server.Pump(5ms), server.Stderr().find("leaveTable") != std::string::npos; }, 10s));

    server.Signal(SIGTERM);
    std::optional<std::string> frame;   // the game may answer the request first
    // Event frames begin with 42 and are skipped. The first other frame must be 41, the Socket.IO
    // disconnect; if the connection just ended, frame is empty and the comparison fails.
    do frame = client.ReadSkippingPings();
    while (frame && frame->starts_with("42"));
    EXPECT_EQ(frame, "41") << "connected clients are told before the server goes";
    // Code 0 means that the program handled SIGTERM and returned normally. The log is searched
    // only after the exit, so lines written during shutdown count as well.
    EXPECT_EQ(server.Wait(20s), 0) << server.Stderr();
    EXPECT_EQ(server.Stderr().find("tok-SECRET-4711"), std::string::npos) << server.Stderr();
    EXPECT_EQ(server.Stderr().find("device-SECRET-0815"), std::string::npos) << server.Stderr();
}

TEST_F(ServerProcess, BadSettingsAndOptionsExitWithCode2AndSayWhy) {
    struct Case {
        std::vector<std::string> args;
        const char* said;   // on stderr
    };
    const std::vector<Case> cases = {
        {{"--settings", WriteSettings("typed.json", R"({"net": {"ping_interval_ms": "fast"}})")}, "net.ping_interval_ms"},
        {{"--settings", WriteSettings("broken.json", "{not json")}, "broken.json"},
        {{"--encrypt", "maybe"}, "--encrypt"},
        {{"--no-such-option"}, "no-such-option"},
        {{"--settings", (dir_ / "missing.json").string()}, "missing.json"},
    };
    // Args() supplies a valid port and data folder, so the one bad setting is the only cause left
    // for the exit.
    for (const Case& c : cases) {
        ChildProcess server(Args(c.args), testsupport::CaptureOutput());
        ASSERT_TRUE(server.Started());
        EXPECT_EQ(server.Wait(20s), 2) << c.said;
        // The message may appear on either stream, so both are searched together.
        EXPECT_NE((server.Stderr() + server.StdoutRest()).find(c.said), std::string::npos)
            << c.said << ":\n" << server.Stderr();
    }
}

TEST_F(ServerProcess, PortInUseExitsWithCode1) {
    RunningServer taken(TestOptions());
    // The arguments are built by hand because Args() would put in --port 0. The server in `taken`
    // listens until the end of the test, and code 1 tells this failure apart from the 2 for bad
    // settings.
    ChildProcess server({SPADES_SERVER_BINARY, "--port", std::to_string(taken.Port()), "--data-dir", (dir_ / "data").string()}, testsupport::CaptureOutput());
    ASSERT_TRUE(server.Started());
    EXPECT_EQ(server.Wait(20s), 1);
    EXPECT_NE(server.Stderr().find("cannot start"), std::string::npos) << server.Stderr();
}

}  // namespace
}  // namespace servertest
