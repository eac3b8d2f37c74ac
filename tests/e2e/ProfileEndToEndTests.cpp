// Two headless clients driven through their automation channels against the local server: a game
// counted on the profile, a rename, an avatar bought, a picture uploaded from a file and seen on the
// table seat by the other player, a gift between them, and both leaderboards.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "Processes.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// One table with a pot and one round, so that a game is short; computer players wait 4 s for humans.
constexpr const char* kSettings = R"({"game": {"bot_wait_seconds": 4, "tables": [
  {"stake": 0, "rounds": 1, "name": "Quick", "variant": "normal", "listed": false},
  {"stake": 100, "rounds": 1, "name": "Classic", "variant": "normal", "listed": true}]}})";

// A 1 x 1 PNG picture.
constexpr unsigned char kTinyPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00,
    0x0c, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0xc9,
    0xfe, 0x92, 0xef, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// A client with --automation: requests on its stdin, answers and events on its stdout.
class Driven {
public:
    Driven(const Server& server, const std::filesystem::path& data, const std::string& name)
        : name_(name), err_(data.string() + ".err") {
        testsupport::ChildOptions options;
        options.in = testsupport::Stream::kPipe;
        options.out = testsupport::Stream::kPipe;
        options.err = testsupport::Stream::kFile;
        options.err_file = err_;
        options.stop_grace = 3000ms;
        proc_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{SPADES_CLIENT_PATH, "--headless", "--automation", "--data-dir", data.string(), "--socket-url",
                                     server.Url(), "--config-url", server.Url() + "/config", "--internet-check-url",
                                     server.Url() + "/ping", "--speed", "10", "--log-level", "warn"},
            options);
    }

    // Sends a request and returns its answer (or {"event":"none"} at the deadline).
    Json Ask(Json request, std::chrono::seconds timeout = 20s) {
        const int id = ++next_id_;
        request["id"] = id;
        proc_->Send(request.dump());
        const auto deadline = testsupport::Clock::now() + timeout;
        while (auto line = proc_->ReadLine(deadline)) {
            Json message = Json::parse(*line, nullptr, false);
            if (message.is_discarded()) continue;
            if (message.contains("id") && message["id"] == id) return message;
            events_.push_back(std::move(message));
        }
        return Json{{"event", "none"}};
    }
    Json Click(const std::string& screen, const std::string& button) {
        return Ask({{"cmd", "click"}, {"screen", screen}, {"button", button}});
    }
    Json State() { return Ask({{"cmd", "state"}}); }
    // Polls the state until `done` holds or the deadline passes (each poll also runs `between`).
    std::optional<Json> WaitState(const std::function<bool(const Json&)>& done, std::chrono::seconds timeout,
                                  const std::function<void()>& between = {}) {
        const auto deadline = testsupport::Clock::now() + timeout;
        while (testsupport::Clock::now() < deadline) {
            Json state = State();
            last_state_ = state;
            if (done(state)) return state;
            if (between) between();
            Ask({{"cmd", "wait"}, {"seconds", 1.0}});
        }
        return std::nullopt;
    }
    // Whether a "received" event of that name and status has come (since the start).
    bool Received(const std::string& en, const std::string& status = "success") const {
        for (const Json& e : events_)
            if (e.value("event", "") == "received" && e.value("en", "") == en && e.value("status", "") == status) return true;
        return false;
    }
    bool WaitReceived(const std::string& en, std::chrono::seconds timeout) {
        const auto deadline = testsupport::Clock::now() + timeout;
        while (!Received(en) && testsupport::Clock::now() < deadline) Ask({{"cmd", "wait"}, {"seconds", 0.5}});
        return Received(en);
    }
    std::string Trace() const {
        return name_ + " stderr:\n" + ReadFile(err_) + "\nlast state: " + last_state_.dump().substr(0, 3000);
    }
    void Quit() { Ask({{"cmd", "quit"}}, 10s); }

private:
    std::string name_;
    std::filesystem::path err_;
    std::unique_ptr<ChildProcess> proc_;
    std::vector<Json> events_;
    Json last_state_;
    int next_id_ = 0;
};

bool HasRow(const Json& state, const std::string& name) {
    if (!state.contains("leaderboard") || !state["leaderboard"].value("open", false)) return false;
    for (const Json& row : state["leaderboard"]["rows"])
        if (row.value("userName", "") == name) return true;
    return false;
}

const Json* SeatNamed(const Json& state, const std::string& name) {
    if (!state.contains("table") || !state["table"].contains("seats")) return nullptr;
    for (const Json& seat : state["table"]["seats"])
        if (seat.value("name", "") == name) return &seat;
    return nullptr;
}

TEST(ProfileEndToEnd, AGameARenameAnAvatarAPictureAGiftAndTheBoards) {
    TempDir dir{"e2e-profile"};
    Server server(dir.Path(), kSettings);
    ASSERT_TRUE(server.Started()) << ReadFile(dir.Path() / "server.err");
    const auto a_data = dir.Path() / "a";

    // A plays one game on its own (with computer players), then comes back as the same guest.
    {
        ChildProcess game = StartProcess(SPADES_CLIENT_PATH,
                                         ClientArgs(server, a_data, {"--games", "1", "--table", "100", "--speed", "10", "--log-level", "warn"}),
                                         dir.Path() / "a-game.out", dir.Path() / "a-game.err");
        const auto status = game.Wait(180s);
        ASSERT_TRUE(status.has_value()) << ReadFile(dir.Path() / "a-game.out");
        ASSERT_EQ(*status, 0) << ReadFile(dir.Path() / "a-game.out") << ReadFile(dir.Path() / "a-game.err");
    }
    Driven a(server, a_data, "A");
    Driven b(server, dir.Path() / "b", "B");
    // Both as guests: A on the device it played from (the same account), B on a new one.
    for (Driven* d : {&a, &b}) {
        auto shown = d->WaitState(
            [](const Json& s) { return s["screen"] == "LoginUI" || s["screen"] == "Dashboard" || s["screen"] == "PlayUI"; }, 60s);
        ASSERT_TRUE(shown) << d->Trace();
        if ((*shown)["screen"] == "LoginUI") d->Click("LoginUI", "guest");
        ASSERT_TRUE(d->WaitState([](const Json& s) { return s["currentState"] == "Dashboard" || s["currentState"] == "Play"; }, 60s))
            << d->Trace();
        d->Ask({{"cmd", "wait"}, {"seconds", 5.0}});   // a seat still held is rejoined right after the login
        if (d->State()["currentState"] == "Play") {    // A's seat of the game it played: leave it
            d->Click("PlayUI", "back");
            d->Click("AlertUI", "leave");
        }
        ASSERT_TRUE(d->WaitState([](const Json& s) { return s["currentState"] == "Dashboard"; }, 60s)) << d->Trace();
    }

    // A renames itself on its own profile.
    a.Click("Dashboard", "profile");
    ASSERT_TRUE(a.WaitState([](const Json& s) { return s["profile"].value("open", false) && s["profile"]["whose"] == "own"; }, 30s))
        << a.Trace();
    a.Click("ProfileUI", "editname");
    EXPECT_EQ(a.Ask({{"cmd", "profileName"}, {"text", "Ace Runner"}})["event"], "typed");
    a.Click("ProfileUI", "editname");
    ASSERT_TRUE(a.WaitState([](const Json& s) { return s["profile"]["name"] == "Ace Runner" && !s["profile"]["editMode"]; }, 30s))
        << a.Trace();

    // A buys avatar 4 (500 chips, charged by the server).
    const long long chips_before = a.State()["dashboard"].value("chips", 0LL);
    a.Click("ProfileUI", "avatar");
    ASSERT_TRUE(a.WaitState([](const Json& s) { return s["avatars"].value("open", false); }, 30s)) << a.Trace();
    EXPECT_EQ(a.Ask({{"cmd", "chooseAvatar"}, {"index", 4}})["event"], "clicked");
    ASSERT_TRUE(a.WaitReceived("buyAvatar", 30s)) << a.Trace();
    auto bought = a.WaitState([&](const Json& s) { return s["dashboard"].value("chips", 0LL) == chips_before - 500; }, 30s);
    ASSERT_TRUE(bought) << a.Trace();
    EXPECT_EQ((*bought)["avatars"]["selected"], "4");
    a.Click("AvatarUI", "close");

    // A uploads a picture from a file, unlocked by a rewarded video.
    const auto png = dir.Path() / "me.png";
    std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(kTinyPng), sizeof kTinyPng);
    a.Ask({{"cmd", "wait"}, {"seconds", 1.0}});
    a.Click("AdOverlay", "close");   // an interstitial the avatar screen's closing may have shown
    a.Click("ProfileUI", "updatepicture");
    a.Ask({{"cmd", "wait"}, {"seconds", 1.0}});
    a.Click("ProfileUploadPopup", "watchad");
    ASSERT_TRUE(a.WaitState([](const Json& s) { return s["profile"]["uploadPopup"].value("gallery", false); }, 60s,
                            [&] { a.Click("AdOverlay", "close"); }))
        << a.Trace();
    EXPECT_EQ(a.Ask({{"cmd", "pickPicture"}, {"path", png.string()}})["event"], "picked");
    a.Click("ProfileUploadPopup", "gallery");
    ASSERT_TRUE(a.WaitReceived("changeProfile", 30s)) << a.Trace();
    const Json profile = a.State()["profile"];
    const std::string picture = profile.value("picture", "");
    ASSERT_EQ(picture.rfind("u/", 0), 0u) << profile.dump();
    a.Click("ProfileUI", "close");

    // B sees A on both boards, under the new name.
    b.Click("Dashboard", "leaderboard");
    ASSERT_TRUE(b.WaitState([](const Json& s) { return HasRow(s, "Ace Runner"); }, 30s)) << b.Trace();
    b.Ask({{"cmd", "leaderboardTab"}, {"tab", "leaderBoardWinRatio"}});
    ASSERT_TRUE(b.WaitState([](const Json& s) { return s["leaderboard"].value("tab", "") == "leaderBoardWinRatio" && HasRow(s, "Ace Runner"); },
                            30s))
        << b.Trace();
    b.Click("LeaderboardUI", "close");
    a.Ask({{"cmd", "wait"}, {"seconds", 1.0}});

    // Both take the stake table together; B's seat of A shows A's uploaded picture.
    for (Driven* d : {&a, &b}) {
        d->Click("Dashboard", "playontable");
        d->Ask({{"cmd", "wait"}, {"seconds", 1.0}});
        d->Click("WagerUI", "row0");
    }
    auto seated = b.WaitState([](const Json& s) { return SeatNamed(s, "Ace Runner") != nullptr; }, 60s);
    ASSERT_TRUE(seated) << b.Trace();
    const Json a_seat = *SeatNamed(*seated, "Ace Runner");
    EXPECT_EQ(a_seat["picture"], picture);
    const int a_si = a_seat["si"];
    const int b_si = (*seated)["table"]["localSeat"];
    ASSERT_TRUE(b.WaitState([](const Json& s) { return s["pictures"].value("registered", 0) >= 1; }, 30s)) << b.Trace();
    EXPECT_EQ(b.State()["pictures"].value("failed", -1), 0);

    // B opens A's profile from the seat and sees the game A played.
    b.Ask({{"cmd", "seatProfile"}, {"si", a_si}});
    auto opened = b.WaitState([](const Json& s) { return s["profile"].value("open", false) && s["profile"]["name"] == "Ace Runner"; }, 30s);
    ASSERT_TRUE(opened) << b.Trace();
    EXPECT_EQ((*opened)["profile"]["whose"], "other");
    EXPECT_GE((*opened)["profile"]["statistics"]["partner"].value("played", 0), 1);
    b.Click("ProfileUI", "close");

    // A sends B a gift; the table hears of it.
    ASSERT_EQ(a.Ask({{"cmd", "giftButton"}, {"si", b_si}})["event"], "ok") << a.Trace();
    a.Ask({{"cmd", "wait"}, {"seconds", 1.0}});
    EXPECT_EQ(a.Ask({{"cmd", "chooseGift"}, {"index", 2}})["event"], "clicked");
    EXPECT_EQ(a.Click("GiftScreen", "send")["event"], "clicked");
    EXPECT_TRUE(b.WaitReceived("buyGift", 30s)) << b.Trace();
    EXPECT_TRUE(a.WaitReceived("buyGift", 30s)) << a.Trace();

    a.Quit();
    b.Quit();
}

}  // namespace
}  // namespace e2e
