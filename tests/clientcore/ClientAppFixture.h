#pragma once
// A fresh client per test: fake device, null audio, a temporary data folder, the manual clock, a fake
// connection and a scripted HTTP client for the internet check.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/core/AlertUI.h"
#include "client/core/Analytics.h"
#include "client/core/Automation.h"
#include "client/core/ClientApp.h"
#include "client/core/Dispatcher.h"
#include "client/core/FakeConnection.h"
#include "client/core/GS.h"
#include "client/core/NetworkPreLoader.h"
#include "client/core/PreLoader.h"
#include "client/core/WebRequest.h"
#include "engine/core/Audio.h"
#include "engine/core/Device.h"
#include "engine/core/Prefs.h"
#include "tests/support/TempDir.h"

namespace clienttest {

// Answers each GET with the next scripted response; with none scripted the request stays unanswered.
class ScriptedWeb : public client::WebRequest {
public:
    struct Pending {
        std::string url;
        std::function<void(const client::WebResponse&)> done;
    };
    std::vector<std::string> urls;      // every GET, in order
    std::deque<Pending> pending;        // not yet answered

    void Get(const std::string& url, std::function<void(const client::WebResponse&)> done) override {
        urls.push_back(url);
        pending.push_back({url, std::move(done)});
    }
    // Answers the oldest pending request. False when none is pending.
    bool Answer(client::WebResponse response) {
        if (pending.empty()) return false;
        auto done = std::move(pending.front().done);
        pending.pop_front();
        done(response);
        return true;
    }
};

class RecordingAnalytics : public client::Analytics {
public:
    std::vector<std::pair<std::string, client::OrderedJSON>> events;
    void LogEvent(const std::string& name, const client::OrderedJSON& params) override { events.emplace_back(name, params); }
};

using TempDir = testsupport::TempDir;

class ClientAppTest : public ::testing::Test {
protected:
    // Builds the app. Preferences stored before (StorePrefs) are read by its start-up.
    void Make(client::Settings settings = {}) {
        client::ClientAppOptions options;
        options.settings = std::move(settings);
        options.engine.data_dir = dir.Path();
        options.engine.random_seed = 7;
        auto device = std::make_unique<engine::FakeDevice>();
        device->cache_dir = dir.Path() / "cache";
        std::filesystem::create_directories(device->cache_dir);
        fake_device = device.get();
        options.engine.device = std::move(device);
        auto web_ptr = std::make_unique<ScriptedWeb>();
        web = web_ptr.get();
        options.web = std::move(web_ptr);
        auto analytics_ptr = std::make_unique<RecordingAnalytics>();
        analytics = analytics_ptr.get();
        options.analytics = std::move(analytics_ptr);
        app = std::make_unique<client::ClientApp>(std::move(options));
        app->SetConnection(&connection);
        audio = dynamic_cast<engine::NullAudio*>(&app->GetEngine().GetAudio());
        ASSERT_NE(audio, nullptr);
    }

    void StorePrefs(const std::function<void(engine::Prefs&)>& fill) {
        engine::Prefs prefs(dir.Path() / engine::Prefs::kFileName);
        fill(prefs);
        ASSERT_TRUE(prefs.Flush());
    }

    void Advance(double seconds) { app->GetLoop().Advance(seconds); }

    client::GS& gs() { return app->GetGS(); }
    client::AlertUI& alert() { return app->GetAlertUI(); }
    client::PreLoader& preloader() { return app->GetPreLoader(); }

    TempDir dir{"clientcore"};
    client::FakeConnection connection;
    std::unique_ptr<client::ClientApp> app;
    engine::FakeDevice* fake_device = nullptr;
    engine::NullAudio* audio = nullptr;
    ScriptedWeb* web = nullptr;
    RecordingAnalytics* analytics = nullptr;
};

}  // namespace clienttest
