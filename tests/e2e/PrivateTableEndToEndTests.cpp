// Private tables and watching with three headless clients on one server, each driven through its
// automation channel (docs/automation.md); the two players' seats are played by their autoplay.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "Processes.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// A client with --automation: requests go in on stdin, answers and events come back on stdout.
class AutomatedClient {
public:
    AutomatedClient(const Server& server, const std::filesystem::path& data, bool autoplay, const std::filesystem::path& err) {
        std::vector<std::string> argv{SPADES_CLIENT_PATH};
        for (const std::string& a : ClientArgs(server, data, {"--automation", "--speed", "10", "--log-level", "warn"})) {
            if (a == "--autoplay" && !autoplay) continue;
            argv.push_back(a);
        }
        if (autoplay) {
            for (const char* a : {"--table", "none", "--games", "0"}) argv.push_back(a);
        }
        testsupport::ChildOptions options;
        options.in = testsupport::Stream::kPipe;
        options.out = testsupport::Stream::kPipe;
        options.err = testsupport::Stream::kFile;
        options.err_file = err;
        options.stop_grace = 5s;
        process_ = std::make_unique<ChildProcess>(argv, std::move(options));
    }

    bool Started() const { return process_->Started(); }

    // Sends a request and returns its answer; every event seen meanwhile is kept.
    Json Request(Json request, std::chrono::seconds timeout = 20s) {
        request["id"] = ++next_id_;
        if (!process_->Send(request.dump())) return Json{{"event", "error"}, {"text", "stdin closed"}};
        const auto deadline = testsupport::Clock::now() + timeout;
        while (auto line = process_->ReadLine(deadline)) {
            Json message = Json::parse(*line, nullptr, false);
            if (message.is_discarded()) continue;
            if (message.contains("id") && message["id"] == next_id_) return message;
            events.push_back(std::move(message));
        }
        return Json{{"event", "error"}, {"text", "no answer"}};
    }
    Json State() { return Request({{"cmd", "state"}}); }
    Json Click(const std::string& screen, const std::string& button) {
        Json answer = Request({{"cmd", "click"}, {"screen", screen}, {"button", button}});
        Wait(0.6);   // popups animate before their buttons take the next press
        return answer;
    }
    Json Type(const std::string& screen, const std::string& field, const std::string& text) {
        return Request({{"cmd", "type"}, {"screen", screen}, {"field", field}, {"text", text}});
    }
    void Wait(double client_seconds) { Request({{"cmd", "wait"}, {"seconds", client_seconds}}); }

    // Polls the state until `done` holds; the last state seen is in `last`.
    bool WaitFor(const std::function<bool(const Json&)>& done, std::chrono::seconds timeout, Json* last = nullptr) {
        const auto deadline = testsupport::Clock::now() + timeout;
        while (testsupport::Clock::now() < deadline) {
            Json state = State();
            if (last) *last = state;
            if (done(state)) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    std::size_t CountEvents(const std::function<bool(const Json&)>& which) const {
        return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), which));
    }
    bool SawAlert(const std::string& text) const {
        return CountEvents([&](const Json& e) { return e.value("event", "") == "alert" && e.value("text", "") == text; }) > 0;
    }
    std::size_t AutoplayLines(const std::string& prefix) const {
        return CountEvents([&](const Json& e) { return e.value("event", "") == "autoplay" && e.value("text", "").rfind(prefix, 0) == 0; });
    }
    std::size_t Received(const std::string& en) const {
        return CountEvents([&](const Json& e) { return e.value("event", "") == "received" && e.value("en", "") == en && e.value("status", "") == "success"; });
    }

    void Quit() {
        Request({{"cmd", "quit"}}, 10s);
        process_->Wait(10s);
    }

    std::vector<Json> events;

private:
    std::unique_ptr<ChildProcess> process_;
    int next_id_ = 0;
};

bool OnDashboard(const Json& s) { return s.value("currentState", "") == "Dashboard"; }
bool AtTable(const Json& s) { return s.value("currentState", "") == "Play"; }

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

TEST(PrivateTableEndToEnd, TwoFriendsPlayAPrivateTableAndAThirdWatchesALaterGame) {
    TempDir dir{"e2e-private"};
    // Computer players fill a private table 1 s after a second player sits, a public one 4 s after the first.
    Server server(dir.Path(), R"({"game": {"private_bot_wait_seconds": 1, "bot_wait_seconds": 4}})");
    ASSERT_TRUE(server.Started()) << ReadFile(dir.Path() / "server.err");
    AutomatedClient a(server, dir.Path() / "a", true, dir.Path() / "a.err");
    AutomatedClient b(server, dir.Path() / "b", true, dir.Path() / "b.err");
    AutomatedClient c(server, dir.Path() / "c", false, dir.Path() / "c.err");
    ASSERT_TRUE(a.Started() && b.Started() && c.Started());
    // C logs in by hand, as a person would.
    Json state;
    ASSERT_TRUE(c.WaitFor([](const Json& s) { return s.value("currentState", "") == "Login" && s["login"].value("socketConnected", false); }, 30s, &state))
        << state.dump() << ReadFile(dir.Path() / "c.err");
    c.Click("LoginUI", "guest");
    for (AutomatedClient* client : {&a, &b, &c}) ASSERT_TRUE(client->WaitFor(OnDashboard, 30s, &state)) << state.dump();
    const std::string a_name = a.State()["dashboard"]["userName"].get<std::string>();

    // A makes a one-round classic table and reads the code from its popup.
    a.Click("Dashboard", "private");
    a.Click("PrivateUI", "create");
    a.Click("PrivateUI", "playoptions");
    ASSERT_TRUE(a.WaitFor([](const Json& s) { return !s["privateTables"]["playerInvitation"].is_null(); }, 20s, &state)) << state.dump();
    const std::string code = state["privateTables"]["playerInvitation"]["code"].get<std::string>();
    ASSERT_EQ(code.size(), 6u) << state.dump();
    EXPECT_EQ(state["privateTables"]["privateTableCode"], code);
    a.Click("PlayerInvitationUI", "copy");
    EXPECT_NE(a.State()["privateTables"]["shareText"].get<std::string>().find("'" + code + "'"), std::string::npos);
    a.Click("ShareTextDialog", "close");
    a.Click("PlayerInvitationUI", "close");

    // B types a wrong code first, then the right one in lower case.
    b.Click("Dashboard", "private");
    b.Click("PrivateUI", "join");
    EXPECT_EQ(b.Type("PrivateUI", "joinCodeField", "zzzzzz")["event"], "typed");
    b.Click("PrivateUI", "jointable");
    ASSERT_TRUE(b.WaitFor([&](const Json&) { return b.SawAlert("That private table code is wrong or has expired."); }, 20s));
    b.Wait(1.0);   // the autoplay reads the alert and closes it
    b.Click("Dashboard", "private");
    b.Click("PrivateUI", "join");
    b.Type("PrivateUI", "joinCodeField", Lower(code));
    b.Click("PrivateUI", "jointable");
    ASSERT_TRUE(b.WaitFor(AtTable, 20s, &state)) << state.dump();
    EXPECT_EQ(state["privateTables"]["privateTableCode"], code);

    // C cannot watch a private table, nor a name nobody has.
    c.Click("Dashboard", "spectate");
    c.Type("SpectateUI", "spectateField", "NoSuchPlayerHere");
    c.Click("SpectateUI", "join");
    ASSERT_TRUE(c.WaitFor([](const Json& s) { return s["alert"].value("shown", false); }, 20s, &state));
    EXPECT_EQ(state["alert"]["text"], "There is no player named NoSuchPlayerHere.");
    c.Click("AlertUI", "close");
    c.Type("SpectateUI", "spectateField", a_name);
    c.Click("SpectateUI", "join");
    ASSERT_TRUE(c.WaitFor([](const Json& s) { return s["alert"].value("shown", false); }, 20s, &state));
    EXPECT_EQ(state["alert"]["text"], a_name + " is at a private table, which cannot be watched.");
    c.Click("AlertUI", "close");

    // Both play the private game to its end (two computer players take the empty seats).
    ASSERT_TRUE(a.WaitFor([&](const Json&) { return a.AutoplayLines("winner ") >= 1; }, 120s, &state)) << state.dump();
    ASSERT_TRUE(b.WaitFor([&](const Json&) { return b.AutoplayLines("winner ") >= 1; }, 60s));
    EXPECT_EQ(a.AutoplayLines("trick won by "), 13u);
    EXPECT_EQ(b.AutoplayLines("trick won by "), 13u);

    // A leaves and sits down at a public quick table; C watches A there by name.
    b.Click("PlayUI", "back");
    b.Click("AlertUI", "leave");
    a.Click("PlayUI", "back");
    a.Click("AlertUI", "leave");
    ASSERT_TRUE(a.WaitFor(OnDashboard, 20s, &state)) << state.dump();
    a.Click("Dashboard", "quick");
    a.Click("ModeSelectPopup", "classic");
    ASSERT_TRUE(a.WaitFor(AtTable, 20s, &state)) << state.dump();
    const std::size_t tricks_before = a.AutoplayLines("trick won by ");
    c.Type("SpectateUI", "spectateField", Lower(a_name));
    c.Click("SpectateUI", "join");
    ASSERT_TRUE(c.WaitFor([](const Json& s) { return AtTable(s) && s["spectating"].value("isWatcher", false); }, 20s, &state))
        << state.dump();
    EXPECT_EQ(state["table"]["localSeat"], -1);
    EXPECT_TRUE(state["spectating"]["watchingMarker"].get<bool>());
    EXPECT_FALSE(state["spectating"]["viewerButton"].get<bool>());
    ASSERT_TRUE(a.WaitFor([](const Json& s) { return s["spectating"].value("viewerCount", "") == "1"; }, 30s, &state))
        << state["spectating"].dump();

    // C follows the game: every trick, no card in a hand of its own.
    bool saw_trick = false;
    ASSERT_TRUE(c.WaitFor(
        [&](const Json& s) {
            EXPECT_TRUE(s["table"]["hand"].empty()) << s["table"]["hand"].dump();
            if (!s["table"]["trick"].empty()) saw_trick = true;
            return a.AutoplayLines("winner ") >= 2 || c.Received("userWinner") >= 1;
        },
        120s, &state));
    ASSERT_TRUE(a.WaitFor([&](const Json&) { return a.AutoplayLines("winner ") >= 2; }, 60s));
    EXPECT_TRUE(saw_trick);
    EXPECT_EQ(a.AutoplayLines("trick won by ") - tricks_before, 13u);
    EXPECT_EQ(c.Received("handWon"), 13u);
    EXPECT_EQ(c.Received("userWinner"), 1u);
    EXPECT_EQ(c.Received("UC"), 0u);

    for (AutomatedClient* client : {&a, &b, &c}) client->Quit();
}

}  // namespace
}  // namespace e2e
