#pragma once
// A fresh client with the session parts installed over a scripted socket and HTTP client: fake device,
// null audio, a temporary data folder and the manual clock. The test plays the server.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/core/AlertUI.h"
#include "client/core/Automation.h"
#include "client/core/ClientApp.h"
#include "client/core/GS.h"
#include "client/core/NetworkPreLoader.h"
#include "client/core/PreLoader.h"
#include "client/core/UIRegistry.h"
#include "client/core/Dispatcher.h"
#include "client/events/InstallSession.h"
#include "client/events/SessionEvents.h"
#include "client/lobby/DashboardUI.h"
#include "client/login/LoginUI.h"
#include "client/login/SigninSampleScript.h"
#include "client/net/FakeSocketIo.h"
#include "client/net/SocketHandler.h"
#include "client/net/WebClient.h"
#include "engine/core/Audio.h"
#include "engine/core/Device.h"
#include "engine/core/Prefs.h"
#include "wire/Envelope.h"
#include "wire/Json.h"
#include "tests/support/TempDir.h"

namespace clientnet {

using client::JSONObject;
using client::OrderedJSON;

using TempDir = testsupport::TempDir;

// A server message with a status.
inline JSONObject Ok(const std::string& en, JSONObject data = JSONObject::object()) {
    return JSONObject{{"en", en}, {"status", "success"}, {"message", ""}, {"data", std::move(data)}};
}

inline JSONObject LoginAnswer(JSONObject data, const std::string& token = "tok-123") {
    JSONObject m = Ok("GAME_LOGIN", std::move(data));
    m["token"] = token;
    return m;
}

class SessionTest : public ::testing::Test {
protected:
    // Builds the app and installs the session parts. Preferences stored before (StorePrefs) are read.
    void Make(client::Settings settings = {}, std::unique_ptr<client::GoogleSignIn> google = nullptr) {
        client::ClientAppOptions options;
        options.settings = std::move(settings);
        options.engine.data_dir = dir.Path();
        options.engine.random_seed = 7;
        auto device = std::make_unique<engine::FakeDevice>();
        device->cache_dir = dir.Path() / "cache";
        device->app_version = app_version;
        std::filesystem::create_directories(device->cache_dir);
        fake_device = device.get();
        options.engine.device = std::move(device);
        app = std::make_unique<client::ClientApp>(std::move(options));
        audio = dynamic_cast<engine::NullAudio*>(&app->GetEngine().GetAudio());
        ASSERT_NE(audio, nullptr);
        audio->SetClipList({"sfx0", "sfx1", "sfx2", "sfx3", "sfx4", "sfx5", "sfx6"});

        client::SessionOptions session;
        auto fake = std::make_unique<client::FakeSocketIo>();
        socket = fake.get();
        session.socket = std::move(fake);
        session.web = &web;
        session.google = std::move(google);
        client::InstallSession(*app, std::move(session));
        app->GetAutomation().SetSink([this](const std::string& line) {
            if (auto parsed = wire::ParseJson(line)) automation_events.push_back(*parsed);
        });
    }

    // Throws the app away with everything it stored, for the next case of a table.
    void Discard() {
        app.reset();
        web.requests.clear();
        automation_events.clear();
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) std::filesystem::remove_all(entry.path());
    }

    void StorePrefs(const std::function<void(engine::Prefs&)>& fill) {
        engine::Prefs prefs(dir.Path() / engine::Prefs::kFileName);
        fill(prefs);
        ASSERT_TRUE(prefs.Flush());
    }

    void Advance(double seconds) { app->GetLoop().Advance(seconds); }
    void Frames(int n = 2) { app->GetLoop().AdvanceFrames(n); }

    // The server sends `message` on "res"; it is handled within the next frames.
    void Receive(const JSONObject& message) {
        socket->Deliver("res", message);
        Frames();
    }

    // Direct start: the login screen shows, the socket connects 1 s later, and the start-up overlay
    // has gone by its next once-a-second check.
    void StartDirect(client::Settings settings = {}) {
        settings.isDirect = true;
        Make(std::move(settings));
        Advance(2.1);
        ASSERT_TRUE(socket->IsConnected());
    }

    // Direct start, then a guest login answered: the player is on the dashboard.
    void StartOnDashboard(JSONObject login_data = JSONObject{{"_id", "u1"}, {"userName", "alice"}, {"chips", 2500}}) {
        StartDirect();
        app->GetUIRegistry().Click("LoginUI", "guest");
        Frames();
        Receive(LoginAnswer(std::move(login_data)));
        ASSERT_EQ(gs().currentState, client::UIState::Dashboard);
        socket->emitted.clear();
    }

    // The request envelopes sent on "req" (encryption off), oldest first.
    std::vector<OrderedJSON> Requests(const std::string& en = "") const {
        std::vector<OrderedJSON> out;
        for (const auto& [event, arg] : socket->emitted) {
            if (event != "req") continue;
            if (!en.empty() && (!arg.contains("en") || arg["en"] != en)) continue;
            out.push_back(arg);
        }
        return out;
    }
    // The interface sounds played since the last ClearRecord, by index ("sfx3" is 3).
    std::vector<std::string> Sounds() const {
        std::vector<std::string> clips;
        for (const auto& played : audio->Played())
            if (played.source == client::GS::kSfxSource) clips.push_back(played.clip);
        return clips;
    }
    std::vector<std::string> RequestNames() const {
        std::vector<std::string> names;
        for (const auto& r : Requests()) names.push_back(r.value("en", ""));
        return names;
    }
    static std::vector<std::string> Keys(const OrderedJSON& object) {
        std::vector<std::string> keys;
        for (const auto& [key, value] : object.items()) keys.push_back(key);
        return keys;
    }

    client::GS& gs() { return app->GetGS(); }
    client::SocketHandler& handler() { return *client::SocketHandler::Inst; }
    client::LoginUI& login() { return *client::LoginUI::Inst; }
    client::DashboardUI& dashboard() { return *client::DashboardUI::Inst; }
    client::AlertUI& alert() { return app->GetAlertUI(); }
    client::PreLoader& preloader() { return app->GetPreLoader(); }

    std::string app_version = "1.0";
    TempDir dir{"clientnet"};
    client::FakeWebClient web;
    std::unique_ptr<client::ClientApp> app;
    engine::FakeDevice* fake_device = nullptr;
    engine::NullAudio* audio = nullptr;
    client::FakeSocketIo* socket = nullptr;
    std::vector<JSONObject> automation_events;
};

}  // namespace clientnet
