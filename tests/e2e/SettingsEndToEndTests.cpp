// The settings area against the local server: headless clients driven through the automation channel.
// Switches and the table style survive a restart; feedback reaches the server's store and its operator
// command; a configuration that requires a newer version stops the client at the update prompt without a
// connection; the social login passes with a token signed with the server's key and is refused with a
// clear alert when the signature is wrong.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Processes.h"
#include "server/game/SocialToken.h"

namespace e2e {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// A headless client with the automation channel on pipes; stderr in a file beside its data folder.
class Automated {
public:
    // The stderr file takes its name from the data folder: "client" gets "client.err" beside it.
    // Two clients run one after the other on the same folder therefore name the same file.
    Automated(const Server& server, const std::filesystem::path& data, std::vector<std::string> extra = {}) {
        std::vector<std::string> argv{SPADES_CLIENT_PATH, "--headless", "--automation", "--data-dir", data.string(),
                                      "--socket-url", server.Url(), "--config-url", server.Url() + "/config",
                                      "--internet-check-url", server.Url() + "/ping", "--log-level", "warn", "--speed", "4"};
        // The extra arguments come last, after the common ones; the tests below use them to hand
        // over a settings file.
        argv.insert(argv.end(), extra.begin(), extra.end());
        testsupport::ChildOptions options;
        options.in = testsupport::Stream::kPipe;
        options.err = testsupport::Stream::kFile;
        options.err_file = data.string() + ".err";
        process_ = std::make_unique<ChildProcess>(argv, options);
    }

    bool Started() const { return process_->Started(); }

    // Sends a request and returns its answer (events in between are kept).
    std::optional<json> Ask(json request, double seconds = 10) {
        request["id"] = ++id_;
        // An empty result means that the request could not be sent or that no answer came before
        // the deadline. Callers cannot tell the two apart.
        if (!process_->Send(request.dump())) return std::nullopt;
        const auto deadline = std::chrono::steady_clock::now() + testsupport::Seconds(seconds);
        while (auto line = process_->ReadLine(deadline)) {
            json parsed = json::parse(*line, nullptr, false);
            // A line that is not JSON is skipped, since parse is called with exceptions off and
            // returns a discarded value.
            if (parsed.is_discarded()) continue;
            // Events without an id read as -1, which no request uses because ids start at 1. A
            // late answer to an earlier request carries a smaller id, so it is kept as an event
            // and not taken for this one.
            if (parsed.value("id", -1) == id_) return parsed;
            events.push_back(std::move(parsed));
        }
        return std::nullopt;
    }
    std::optional<json> State() { return Ask({{"cmd", "state"}}); }
    bool Click(const std::string& screen, const std::string& button) {
        const auto answer = Ask({{"cmd", "click"}, {"screen", screen}, {"button", button}});
        return answer && answer->value("event", "") == "clicked";
    }
    // The answer gets 10 s on top of the requested wait, so that a long wait does not run into
    // Ask's own deadline.
    void Wait(double seconds) { Ask({{"cmd", "wait"}, {"seconds", seconds}}, seconds + 10); }
    // Polls the state until `ready` holds, for at most `seconds` of wall time.
    std::optional<json> WaitFor(double seconds, const std::function<bool(const json&)>& ready) {
        const auto deadline = std::chrono::steady_clock::now() + testsupport::Seconds(seconds);
        // The deadline is checked between polls, so a poll begun just before it still finishes and
        // may still succeed.
        while (std::chrono::steady_clock::now() < deadline) {
            auto state = State();
            // A client that no longer answers ends the polling at once instead of using up the
            // remaining time.
            if (!state) return std::nullopt;
            if (ready(*state)) return state;
            Wait(0.25);
        }
        return std::nullopt;
    }
    std::optional<int> Quit() {
        // The answer is ignored because the exit status is what counts. If the process has not
        // ended in time the result is empty, which does not equal 0, so a hanging client fails the
        // tests' comparison.
        Ask({{"cmd", "quit"}});
        return process_->Wait(15s);
    }
    std::string Trace() const { return process_->StdoutRest(); }

    // Everything read while waiting for some other answer, in order of arrival and kept for the
    // client's whole life. Nothing is read between requests, so an event shows up here only after
    // a later Ask has passed it.
    std::vector<json> events;

private:
    std::unique_ptr<ChildProcess> process_;
    int id_ = 0;
};

// A state without the key gives an empty name and matches no screen.
bool On(const json& state, const char* screen) { return state.value("currentState", "") == screen; }

// A guest login from the login screen; true once on the dashboard.
bool GuestToDashboard(Automated& client) {
    // Both screens are accepted because a data folder with an earlier login leads to the dashboard
    // without a click.
    if (!client.WaitFor(30, [](const json& s) { return On(s, "Login") || On(s, "Dashboard"); })) return false;
    // The click's result is not checked here; the wait for the dashboard below decides whether the
    // login worked.
    if (auto s = client.State(); s && On(*s, "Login")) client.Click("LoginUI", "guest");
    return client.WaitFor(20, [](const json& s) { return On(s, "Dashboard"); }).has_value();
}

// The file is closed when the statement ends, so a client started next reads the full text.
void WriteFile(const std::filesystem::path& file, const std::string& text) { std::ofstream(file) << text; }

// Two clients run in turn on one data folder: the first changes the settings and sends feedback,
// the second shows what was kept. The server runs throughout.
TEST(SettingsEndToEnd, MusicAndTableStyleSurviveARestartAndFeedbackIsStored) {
    TempDir dir{"e2e-settings"};
    Server server(dir.Path(), "");
    ASSERT_TRUE(server.Started()) << ReadFile(dir.Path() / "server.err");
    const auto data = dir.Path() / "client";
    {
        Automated client(server, data);
        ASSERT_TRUE(client.Started());
        ASSERT_TRUE(GuestToDashboard(client)) << ReadFile(data.string() + ".err");
        ASSERT_TRUE(client.Click("Dashboard", "setting"));
        // Clicks wait until the settings screen accepts taps. A missing value counts as still
        // ignoring them, so the poll goes on.
        ASSERT_TRUE(client.WaitFor(5, [](const json& s) { return !s["settings"].value("ignoringTaps", true); }));
        ASSERT_TRUE(client.Click("SettingUI", "music"));
        ASSERT_TRUE(client.Click("SettingUI", "table1"));
        const auto state = client.State();
        ASSERT_TRUE(state);
        // The music click is a toggle, so this also relies on music being on in a new data folder.
        EXPECT_FALSE((*state)["settings"]["music"]);
        EXPECT_EQ((*state)["settings"]["tableStyle"], 1);
        EXPECT_EQ((*state)["settings"]["version"], "Version " + (*state)["settings"]["appVersion"].get<std::string>());

        ASSERT_TRUE(client.Click("SettingUI", "feedback"));
        client.Wait(0.6);
        ASSERT_TRUE(client.Ask({{"cmd", "rateText"}, {"text", "The blue table looks great"}}));
        ASSERT_TRUE(client.Click("RateUI", "star4"));
        ASSERT_TRUE(client.Click("RateUI", "submit"));
        // The contains test has to come first, because [] on a const json requires the key to
        // exist.
        const auto thanked = client.WaitFor(10, [](const json& s) { return !s.contains("rate") || !s["rate"].value("shown", true); });
        EXPECT_TRUE(thanked) << "the rating screen did not close after the server's answer";
        bool toast = false;
        // The toast was collected by Ask during the polling above, so the events of the whole run
        // are searched rather than waiting for a new one.
        for (const json& e : client.events) toast |= e.value("event", "") == "toast" && e.value("text", "") == "Thank you for rate us!";
        EXPECT_TRUE(toast);
        EXPECT_EQ(client.Quit(), 0);
    }
    {
        Automated again(server, data);
        ASSERT_TRUE(again.Started());
        // No login click is made here: reaching the dashboard shows that the guest login was kept
        // in the data folder.
        const auto back = again.WaitFor(30, [](const json& s) { return On(s, "Dashboard"); });
        ASSERT_TRUE(back) << "the guest was not logged in again";
        EXPECT_FALSE((*back)["settings"]["music"]);
        // Sound was not touched, so it has to be on still; switching music off must not take it
        // along.
        EXPECT_TRUE((*back)["settings"]["sound"]);
        EXPECT_EQ((*back)["settings"]["tableStyle"], 1);
        EXPECT_EQ(again.Quit(), 0);
    }
    // Analytics: one event a line in the data folder, without a token or the player's identity.
    const std::string analytics = ReadFile(data / "analytics.jsonl");
    EXPECT_NE(analytics.find(R"("event":"Settings")"), std::string::npos) << analytics;
    EXPECT_NE(analytics.find(R"("event":"Feedback")"), std::string::npos) << analytics;
    // This is a plain search through the whole file, so an event name or field containing one of
    // these words would fail it too.
    for (const char* personal : {"token", "Guest", "DeviceId"}) EXPECT_EQ(analytics.find(personal), std::string::npos) << personal;
    // The command gets the same data folder that the Server constructor passes, which is the
    // "server" folder inside the test's directory.
    ChildProcess list({SPADES_SERVER_PATH, "feedback", "--data-dir", (dir.Path() / "server").string()});
    std::string out;
    // The output is read to its end before the exit is awaited, since a child blocked on a full
    // pipe could not finish.
    ASSERT_TRUE(list.ReadToEnd(std::chrono::steady_clock::now() + 15s, &out));
    EXPECT_EQ(list.Wait(5s), 0);
    EXPECT_NE(out.find("1 review"), std::string::npos) << out;
    // The click on star4 becomes 4/5, followed by the text typed above.
    EXPECT_NE(out.find("4/5  The blue table looks great"), std::string::npos) << out;
}

// The versions are chosen so that the order matters: 1.10 is newer than 1.9 when the parts are
// compared as numbers (10 > 9), but older when compared as text or as decimal fractions. The
// prompt appears only if the parts are compared as numbers.
TEST(SettingsEndToEnd, ARequiredNewerVersionShowsTheUpdatePromptAndNeverConnects) {
    TempDir dir{"e2e-update"};
    Server server(dir.Path(), R"({"config": {"av": "1.10", "avfd": true}})");
    ASSERT_TRUE(server.Started()) << ReadFile(dir.Path() / "server.err");
    WriteFile(dir.Path() / "old.json", R"({"appVersion": "1.9"})");
    // The settings file gives this client its version, so one build can play both the old and the
    // current one.
    Automated client(server, dir.Path() / "old", {"--settings", (dir.Path() / "old.json").string()});
    ASSERT_TRUE(client.Started());
    const auto prompt = client.WaitFor(30, [](const json& s) { return s["update"].value("shown", false); });
    ASSERT_TRUE(prompt) << ReadFile((dir.Path() / "old").string() + ".err");
    EXPECT_EQ((*prompt)["update"]["required"], "1.10");
    EXPECT_EQ((*prompt)["update"]["installed"], "1.9");
    // The comma in the searched text marks the end of the version, so a longer number such as
    // 1.100 would not match.
    EXPECT_NE((*prompt)["update"]["message"].get<std::string>().find("upgraded to android 1.10,"), std::string::npos);
    EXPECT_EQ((*prompt)["connection"]["stage"], "updateRequired");
    // Long enough for the start-up to have connected (1 s after the configuration) had it gone on.
    client.Wait(3.0);
    const auto later = client.State();
    ASSERT_TRUE(later);
    EXPECT_FALSE((*later)["connection"]["connected"]);
    EXPECT_FALSE((*later)["login"]["socketConnected"]);
    // The client has not even reached the login screen.
    EXPECT_EQ((*later)["currentState"], "None");
    EXPECT_EQ(client.Quit(), 0);

    // The same configuration lets a client of that very version through.
    WriteFile(dir.Path() / "same.json", R"({"appVersion": "1.10"})");
    Automated current(server, dir.Path() / "same", {"--settings", (dir.Path() / "same.json").string()});
    const auto connected = current.WaitFor(30, [](const json& s) { return s["connection"].value("connected", false); });
    ASSERT_TRUE(connected);
    EXPECT_FALSE((*connected)["update"]["shown"]);
    EXPECT_EQ(current.Quit(), 0);
}

TEST(SettingsEndToEnd, ASocialLoginWithAGoodTokenPlaysAndABadSignatureIsRefusedWithAnAlert) {
    TempDir dir{"e2e-social"};
    const std::string key = "e2e-social-signing-key";
    // The key is pasted into the JSON text as it is, so it must not contain a quote or a
    // backslash.
    Server server(dir.Path(), R"({"game": {"social_token_key": ")" + key + R"("}})");
    ASSERT_TRUE(server.Started()) << ReadFile(dir.Path() / "server.err");
    // Expiry is in seconds since the epoch, ten minutes ahead. It has to outlast both cases,
    // including the second login of the good one, or a token would be refused for its age.
    const std::int64_t expires = static_cast<std::int64_t>(std::time(nullptr)) + 600;
    struct Case {
        const char* name;
        std::string token;
        bool accepted;
    };
    // The two tokens share the account id and the expiry and differ only in the signing key, so a
    // refusal of the second comes from its signature.
    const Case cases[] = {
        {"good", server::SignSocialToken(key, "fb-e2e-1", expires), true},
        {"forged", server::SignSocialToken("not-the-server-key", "fb-e2e-1", expires), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const json account = {{"id", "fb-e2e-1"}, {"name", "Sam Social"}, {"email", "sam@example.org"}, {"token", c.token}};
        // Each case has its own settings file and data folder, so the forged case cannot profit
        // from the login saved by the good one.
        WriteFile(dir.Path() / (std::string(c.name) + ".json"), json{{"socialAccount", account}}.dump());
        Automated client(server, dir.Path() / c.name, {"--settings", (dir.Path() / (std::string(c.name) + ".json")).string()});
        ASSERT_TRUE(client.Started());
        ASSERT_TRUE(client.WaitFor(30, [](const json& s) { return On(s, "Login"); }));
        ASSERT_TRUE(client.Click("LoginUI", "facebook"));
        if (c.accepted) {
            const auto dashboard = client.WaitFor(20, [](const json& s) { return On(s, "Dashboard"); });
            ASSERT_TRUE(dashboard) << ReadFile((dir.Path() / c.name).string() + ".err");
            EXPECT_EQ((*dashboard)["dashboard"]["userName"], "Sam Social");
            EXPECT_EQ((*dashboard)["login"]["session"], "fb");
            // The next start logs in again with the same kind, the token verified once more.
            EXPECT_EQ(client.Quit(), 0);
            Automated again(server, dir.Path() / c.name, {"--settings", (dir.Path() / (std::string(c.name) + ".json")).string()});
            const auto back = again.WaitFor(30, [](const json& s) { return On(s, "Dashboard"); });
            ASSERT_TRUE(back) << ReadFile((dir.Path() / c.name).string() + ".err");
            EXPECT_EQ((*back)["dashboard"]["userName"], "Sam Social");
            EXPECT_EQ(again.Quit(), 0);
            // This client has already quit, so the Quit at the end of the loop must be skipped.
            continue;
        } else {
            const auto refused = client.WaitFor(20, [](const json& s) { return s["alert"].value("shown", false); });
            ASSERT_TRUE(refused);
            // The expected text comes from the server's own function, so the alert has to show the
            // server's wording unchanged.
            EXPECT_EQ((*refused)["alert"]["text"], std::string(server::SocialTokenErrorText(server::SocialTokenError::bad_signature)));
            EXPECT_EQ((*refused)["currentState"], "Login");
        }
        EXPECT_EQ(client.Quit(), 0);
    }
}

// The stake is taken in a first run and the server stopped during the game. A second server on the
// same directory must then give it back and tell the player at the next login.
TEST(SettingsEndToEnd, ABootRefundedAfterAServerStopArrivesAsAPushAtTheNextLogin) {
    TempDir dir{"e2e-push"};
    const auto data = dir.Path() / "client";
    // A wheel that pays nothing, so that the balance after the refund is the starting one.
    const std::string no_bonus = R"({"config": {"DAILY_BONUS": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]}})";
    {
        Server server(dir.Path(), no_bonus);
        ASSERT_TRUE(server.Started()) << ReadFile(dir.Path() / "server.err");
        Automated client(server, data);
        ASSERT_TRUE(GuestToDashboard(client)) << ReadFile(data.string() + ".err");
        ASSERT_TRUE(client.Click("Dashboard", "playontable"));
        client.Wait(0.7);
        ASSERT_TRUE(client.Click("WagerUI", "row0"));   // Classic, stake 100
        // A pot above 0 shows that the stakes were collected. Stopping the server earlier could
        // leave nothing to refund.
        const auto playing = client.WaitFor(30, [](const json& s) { return s["table"].value("pot", 0) > 0; });
        ASSERT_TRUE(playing) << "the boot was not collected";
        // The server stops in the middle of the game; the client goes too.
        EXPECT_TRUE(server.Proc().Stop(10s).has_value());
        EXPECT_EQ(client.Quit(), 0);
    }
    Server again(dir.Path(), no_bonus);
    ASSERT_TRUE(again.Started()) << ReadFile(dir.Path() / "server.err");
    Automated client(again, data);
    // Waiting for both the dashboard and a received push makes the access to the first element
    // below valid.
    const auto told = client.WaitFor(30, [](const json& s) { return On(s, "Dashboard") && !s["push"]["received"].empty(); });
    ASSERT_TRUE(told) << ReadFile(data.string() + ".err");
    const json& push = (*told)["push"]["received"][0];
    EXPECT_EQ(push["type"], "PLAY_REFUNDED");
    EXPECT_NE(push["message"].get<std::string>().find("100 chips"), std::string::npos) << push.dump();
    EXPECT_TRUE((*told)["alert"]["shown"]);
    EXPECT_EQ((*told)["alert"]["text"], push["message"]);
    // The stake of 100 would leave 4900 of the starting 5000, so 5000 shows that it was returned
    // exactly once.
    EXPECT_EQ((*told)["dashboard"]["chips"], 5000) << "the boot came back";
    EXPECT_EQ(client.Quit(), 0);
}

}  // namespace
}  // namespace e2e
