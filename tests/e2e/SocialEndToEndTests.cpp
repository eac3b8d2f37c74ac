// Buddies, invitations, chat and a watcher taking a freed seat, between three headless clients driven
// through the automation channel, against the local server, which is restarted on the same port at the end.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Processes.h"

namespace e2e {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// Tables stay open for the whole test: computer players would fill them after 10 minutes only.
constexpr const char* kSettings = R"({"game": {"bot_wait_seconds": 600}})";

class Player {
public:
    Player(const std::string& url, const std::filesystem::path& dir, const std::string& name) : name_(name) {
        testsupport::ChildOptions options;
        options.in = testsupport::Stream::kPipe;
        options.out = testsupport::Stream::kPipe;
        options.err = testsupport::Stream::kFile;
        options.err_file = dir / (name + ".err");
        options.stop_grace = 3s;
        process_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{SPADES_CLIENT_PATH, "--headless", "--automation", "--speed", "2", "--log-level", "warn",
                                     "--data-dir", (dir / name).string(), "--socket-url", url, "--config-url", url + "/config",
                                     "--internet-check-url", url + "/ping"},
            options);
    }
    ~Player() {
        if (process_->Running()) {
            process_->Send(R"({"cmd":"quit"})");
            process_->CloseInput();
            process_->Wait(5s);
        }
    }

    // Sends one request and returns its answer.
    Json Request(Json request) {
        const int id = ++next_id_;
        request["id"] = id;
        EXPECT_TRUE(process_->Send(request.dump())) << name_;
        const auto deadline = testsupport::Clock::now() + 20s;
        while (auto line = process_->ReadLine(deadline)) {
            Json message = Json::parse(*line, nullptr, false);
            if (message.is_object() && message.contains("id") && message["id"] == id) return message;
        }
        ADD_FAILURE() << name_ << ": no answer to " << request.dump();
        return Json();
    }
    Json State() { return Request({{"cmd", "state"}}); }
    void Click(const std::string& screen, const std::string& button) {
        const Json answer = Request({{"cmd", "click"}, {"screen", screen}, {"button", button}});
        EXPECT_EQ(answer["event"], "clicked") << name_ << " " << screen << "/" << button << ": " << answer.dump();
    }
    void RowClick(const std::string& screen, int row, const std::string& button = "") {
        const Json answer = Request({{"cmd", "rowClick"}, {"screen", screen}, {"row", row}, {"button", button}});
        EXPECT_EQ(answer["handled"], true) << name_ << " " << screen << " row " << row << " " << button << ": " << answer.dump();
    }
    void Wait(double seconds) { Request({{"cmd", "wait"}, {"seconds", seconds}}); }
    // Polls the state until `done` holds, on the client's own clock; returns the last state.
    Json WaitFor(const std::string& what, const std::function<bool(const Json&)>& done, double seconds = 20) {
        Json state;
        for (double waited = 0; waited < seconds; waited += 0.2) {
            state = State();
            if (done(state)) return state;
            Wait(0.2);
        }
        ADD_FAILURE() << name_ << ": timed out waiting for " << what << "; last state " << state.dump();
        return state;
    }

    std::string id;
    std::string user;

private:
    std::string name_;
    std::unique_ptr<ChildProcess> process_;
    int next_id_ = 0;
};

// No request of the screen is still waiting for its answer (the loading overlay holds the input).
bool Settled(const Json& s) { return s["loading"]["shown"] == false; }

bool AtDashboard(const Json& s) { return s["currentState"] == "Dashboard" && s["me"].is_object() && s["me"]["id"] != ""; }

// The server on `port` (0: a free one); its port in `*port`.
std::unique_ptr<ChildProcess> StartServer(const std::filesystem::path& dir, int* port) {
    std::ofstream(dir / "server-settings.json") << kSettings;
    const std::string log = "server" + std::to_string(*port) + ".out";
    auto server = std::make_unique<ChildProcess>(StartProcess(
        SPADES_SERVER_PATH,
        {"--host", "127.0.0.1", "--port", std::to_string(*port), "--fast", "--data-dir", (dir / "server").string(),
         "--settings", (dir / "server-settings.json").string()},
        dir / log, dir / ("server" + std::to_string(*port) + ".err")));
    const auto line = WaitForLine(dir / log, "listening on 127.0.0.1:", 15s);
    *port = line ? std::stoi(line->substr(line->rfind(':') + 1)) : 0;
    return server;
}

const Json* Row(const Json& rows, const std::string& name) {
    for (const Json& row : rows) {
        if (row["name"] == name) return &row;
    }
    return nullptr;
}

TEST(SocialEndToEnd, BuddiesInviteChatBlockAndAServerRestart) {
    TempDir dir("social-e2e");
    int port = 0;
    auto server = StartServer(dir.Path(), &port);
    ASSERT_GT(port, 0) << ReadFile(dir.Path() / "server0.err");
    const std::string url = "http://127.0.0.1:" + std::to_string(port);

    Player a(url, dir.Path(), "a"), b(url, dir.Path(), "b"), c(url, dir.Path(), "c");
    for (Player* p : {&a, &b, &c}) {
        p->WaitFor("the login screen", [](const Json& st) { return st["login"]["shown"] == true && st["login"]["socketConnected"] == true; }, 30);
        p->Click("LoginUI", "guest");
        const Json s = p->WaitFor("the dashboard", AtDashboard, 30);
        p->id = s["me"]["id"];
        p->user = s["me"]["name"];
    }
    ASSERT_FALSE(HasFailure());

    ASSERT_NE(a.id, b.id);
    ASSERT_EQ(b.id.size(), 24u) << b.id;
    // A asks B; B sees the popup and accepts from the requests tab instead.
    a.Request({{"cmd", "addBuddy"}, {"userId", b.id}});
    Json s = b.WaitFor("the buddy request popup", [](const Json& st) { return !st["requests"].empty(); });
    EXPECT_EQ(s["requests"][0]["kind"], 0);
    EXPECT_EQ(s["requests"][0]["from"], a.user);
    b.Wait(0.5);
    b.Click("BuddyReqCell", "dismiss");   // not an answer: it only hides the popup
    b.Click("Dashboard", "buddies");
    b.WaitFor("the buddies screen", [](const Json& st) { return Settled(st) && st["buddies"].is_object() && st["buddies"]["open"] == true; });
    b.Click("BuddiesUI", "request");
    s = b.WaitFor("A's request on the requests tab", [&](const Json& st) {
        return Settled(st) && st["buddies"]["tab"] == "request" && Row(st["buddies"]["rows"], a.user) != nullptr;
    });
    b.RowClick("BuddiesUI", 0, "accept");
    b.Click("BuddiesUI", "online");
    b.WaitFor("A online on B's list", [&](const Json& st) {
        const Json* row = Row(st["buddies"]["rows"], a.user);
        return Settled(st) && st["buddies"]["tab"] == "online" && row && (*row)["online"] == true;
    });
    a.Click("Dashboard", "buddies");
    a.WaitFor("B online on A's list", [&](const Json& st) {
        const Json* row = st["buddies"].is_object() ? Row(st["buddies"]["rows"], b.user) : nullptr;
        return Settled(st) && row && (*row)["online"] == true;
    });
    a.Click("BuddiesUI", "close");
    b.Click("BuddiesUI", "close");

    ASSERT_FALSE(HasFailure());
    // A sits at a table and invites B from the table; B accepts and sits at A's table.
    a.Wait(0.5);
    a.Click("Dashboard", "playontable");
    a.WaitFor("the wager list", [](const Json& st) { return st["dashboard"]["wagerUI"].is_object(); });
    a.Wait(0.6);
    a.Click("WagerUI", "row0");
    s = a.WaitFor("A at a table", [](const Json& st) { return st["currentState"] == "Play" && st["table"]["localSeat"] != -1; });
    const std::string table_id = s["table"]["tableId"];
    a.Click("PlayUI", "invite");
    a.WaitFor("the invite panel with B", [&](const Json& st) {
        return Settled(st) && st["invite"].is_object() && Row(st["invite"]["rows"], b.user) != nullptr;
    });
    a.Wait(0.6);
    a.RowClick("InviteUI", 0);
    a.Click("InviteUI", "submit");
    s = b.WaitFor("the invitation popup", [](const Json& st) {
        return !st["requests"].empty() && st["requests"].back()["kind"] == 1;
    });
    EXPECT_EQ(s["requests"].back()["from"], a.user);
    EXPECT_EQ(s["requests"].back()["table"], table_id);
    b.Wait(0.5);
    b.Click("BuddyReqCell", "acceptinvitereq0");
    s = b.WaitFor("B at A's table", [](const Json& st) { return st["currentState"] == "Play" && st["table"]["localSeat"] != -1; });
    EXPECT_EQ(s["table"]["tableId"], table_id);
    a.WaitFor("B's seat on A's table", [](const Json& st) { return st["table"]["seats"].size() == 2; });

    // C watches A by name from the dashboard and reads the chat as a watcher.
    c.Click("Dashboard", "spectate");
    EXPECT_EQ(c.Request({{"cmd", "type"}, {"screen", "SpectateUI"}, {"field", "spectateField"}, {"text", a.user}})["event"], "typed");
    c.Click("SpectateUI", "join");
    s = c.WaitFor("C watching A's table", [](const Json& st) {
        return st["currentState"] == "Play" && st["spectating"].value("isWatcher", false);
    });
    EXPECT_EQ(s["table"]["tableId"], table_id);
    EXPECT_EQ(s["table"]["localSeat"], -1);

    ASSERT_FALSE(HasFailure());
    // A and B chat; each sees both messages, B's own on its own side.
    for (Player* p : {&a, &b}) {
        p->Click("PlayUI", "chat");
        p->WaitFor("the chat panel", [](const Json& st) { return st["chat"]["open"] == true; });
        p->Wait(0.6);
        const std::string text = p == &a ? "hello from A <b>" : "hi A \xF0\x9F\x98\x80";
        EXPECT_EQ(p->Request({{"cmd", "type"}, {"screen", "ChatUI"}, {"text", text}})["text"], text);
        p->Click("ChatUI", "send");
        p->WaitFor("the message back from the server", [&](const Json& st) {
            for (const Json& row : st["chat"]["rows"]) {
                if (row["text"] == text && row["own"] == true) return true;
            }
            return false;
        });
    }
    s = b.WaitFor("both messages at B", [](const Json& st) { return st["chat"]["rows"].size() == 2; });
    EXPECT_EQ(s["chat"]["rows"][0]["text"], "hello from A <b>");
    EXPECT_EQ(s["chat"]["rows"][0]["own"], false);
    EXPECT_EQ(s["chat"]["rows"][0]["name"], a.user);
    EXPECT_EQ(s["chat"]["rows"][1]["own"], true);
    s = c.WaitFor("both messages at C", [](const Json& st) { return st["chat"]["rows"].size() == 2; });
    EXPECT_EQ(s["chat"]["rows"][0]["name"], a.user);
    EXPECT_EQ(s["chat"]["rows"][1]["name"], b.user);
    EXPECT_EQ(s["chat"]["rows"][1]["text"], "hi A \xF0\x9F\x98\x80");

    ASSERT_FALSE(HasFailure());
    // B leaves the table and blocks A; A's next request is refused.
    b.Wait(0.6);
    b.Click("PlayUI", "back");
    b.Click("AlertUI", "leave");
    b.WaitFor("B back in the lobby", [](const Json& st) { return st["currentState"] == "Dashboard"; });

    // B's seat is free before the game has started: C, watching, is offered it, accepts and sits down.
    s = c.WaitFor("the seat offer popup", [](const Json& st) { return !st["requests"].empty() && st["requests"].back()["kind"] == 2; });
    c.Wait(0.5);
    c.Click("BuddyReqCell", "acceptinvitereq1");
    s = c.WaitFor("C seated at A's table", [](const Json& st) {
        return st["currentState"] == "Play" && st["table"]["localSeat"] != -1 && !st["spectating"].value("isWatcher", true);
    });
    EXPECT_EQ(s["table"]["tableId"], table_id);
    EXPECT_TRUE(s["requests"].empty()) << s["requests"].dump();
    a.WaitFor("C's seat on A's table", [](const Json& st) { return st["table"]["seats"].size() == 2; });
    ASSERT_FALSE(HasFailure());
    b.Click("Dashboard", "buddies");
    b.WaitFor("the buddies screen", [](const Json& st) { return Settled(st) && st["buddies"].is_object() && st["buddies"]["open"] == true; });
    b.Click("BuddiesUI", "allfriend");
    b.WaitFor("A on the all-buddies tab", [&](const Json& st) {
        return Settled(st) && st["buddies"]["tab"] == "allfriend" && Row(st["buddies"]["rows"], a.user) != nullptr;
    });
    b.RowClick("BuddiesUI", 0, "block");
    b.Click("BuddiesUI", "block");
    b.WaitFor("A on the blocked tab", [&](const Json& st) {
        const Json* row = Row(st["buddies"]["rows"], a.user);
        return Settled(st) && st["buddies"]["tab"] == "block" && row && (*row)["blocked"] == true;
    });
    a.Request({{"cmd", "addBuddy"}, {"userId", b.id}});
    s = a.WaitFor("the refusal", [](const Json& st) { return st["alert"]["shown"] == true; });
    EXPECT_EQ(s["alert"]["text"], "This player does not accept your requests.");
    a.Click("AlertUI", "close");

    // C, no buddy of anyone, was sent no buddy request and no invitation (only the seat offer, answered).
    EXPECT_TRUE(c.State()["requests"].empty());

    ASSERT_FALSE(HasFailure());
    // The server restarts on the same port; the clients log in again and the graph is still there.
    server->Stop(5s);
    auto again = StartServer(dir.Path(), &port);
    ASSERT_GT(port, 0);
    b.WaitFor("B logged in again", [](const Json& st) { return st["network"]["connected"] == true && st["currentState"] == "Dashboard"; }, 40);
    b.Click("BuddiesUI", "online");
    b.Click("BuddiesUI", "block");
    b.WaitFor("A still blocked after the restart", [&](const Json& st) {
        const Json* row = st["buddies"].is_object() ? Row(st["buddies"]["rows"], a.user) : nullptr;
        return Settled(st) && row && (*row)["blocked"] == true;
    }, 40);
    a.WaitFor("A connected again", [](const Json& st) { return st["network"]["connected"] == true; }, 40);
    // The client logs in again on its own shortly after it reconnects; until then a request is refused
    // for want of a session.
    std::string refusal;
    for (int attempt = 0; attempt < 20 && (refusal.empty() || refusal == "Please log in first."); ++attempt) {
        if (!refusal.empty()) {
            a.Click("AlertUI", "close");
            a.Wait(1.0);
        }
        a.Request({{"cmd", "addBuddy"}, {"userId", b.id}});
        refusal = a.WaitFor("the refusal after the restart", [](const Json& st) { return st["alert"]["shown"] == true; }, 20)["alert"]["text"];
    }
    EXPECT_EQ(refusal, "This player does not accept your requests.");
}

}  // namespace
}  // namespace e2e
