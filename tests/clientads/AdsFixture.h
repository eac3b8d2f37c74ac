/*
 * Stands in for both ad networks: it records what the ads code asks of them and leaves readiness
 * and events to the test. Make builds the app, hands each fake over to InstallAds and keeps a raw
 * pointer to it. A test then sets what is ready, makes a request through manager(), fires the
 * network's events and runs frames to let deferred work happen. The raw pointers do not own
 * anything, so a test that calls Make more than once has to tear the old client down and clear
 * them first.
 */
#pragma once
// Scripted ad SDKs whose events the test fires by hand, and a fresh client with ads per test (fake
// device whose reachability the test sets, manual clock, automation events captured).

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/ads/AdSdk.h"
#include "client/ads/AdsManager.h"
#include "client/ads/InstallAds.h"
#include "client/core/Automation.h"
#include "client/core/ClientApp.h"
#include "client/core/GS.h"
#include "engine/core/Device.h"
#include "tests/support/TempDir.h"

namespace adstest {

enum class Format { Interstitial, Rewarded, Banner };

class FakeNetworkA : public client::NetworkASdk {
public:
    class Ad : public client::NetworkAAd {
    public:
        Ad(Format f, std::string u, client::AdEvents e, client::AdPosition p)
            : format(f), unit(std::move(u)), events(std::move(e)), position(p) {}
        Format format;
        std::string unit;
        client::AdEvents events;
        client::AdPosition position;
        // Set by the test alone: Load counts the request but never makes the ad ready.
        bool loaded = false;
        bool destroyed = false;
        bool visible = true;
        int loads = 0;
        int shows = 0;
        std::vector<client::AdRequest> requests;
        void Load(const client::AdRequest& request) override { ++loads; requests.push_back(request); }
        bool IsLoaded() const override { return loaded; }
        // A full-screen ad is used up by one show, so a second request finds nothing loaded; a
        // banner stays loaded.
        void Show() override { ++shows; visible = true; if (format != Format::Banner) loaded = false; }
        void Hide() override { visible = false; }
        // The ad is only marked, so a test can still read the flag until the owner deletes the
        // object.
        void Destroy() override { destroyed = true; }
    };

    int initializations = 0;
    std::vector<Ad*> ads;   // every ad made, oldest first; the adapter owns them

    // The completion callback is dropped without being called, so loads seen with this fake did
    // not wait for it.
    void Initialize(std::function<void()>) override { ++initializations; }
    std::unique_ptr<client::NetworkAAd> MakeInterstitial(const std::string& unit, client::AdEvents e) override {
        // The position has no meaning for a full-screen ad; Top just fills the field.
        return Make(Format::Interstitial, unit, std::move(e), client::AdPosition::Top);
    }
    std::unique_ptr<client::NetworkAAd> MakeRewarded(const std::string& unit, client::AdEvents e) override {
        return Make(Format::Rewarded, unit, std::move(e), client::AdPosition::Top);
    }
    std::unique_ptr<client::NetworkAAd> MakeBanner(const std::string& unit, client::AdPosition p, client::AdEvents e) override {
        return Make(Format::Banner, unit, std::move(e), p);
    }
    // The newest ad of a format (the adapter's current one); null when none was made.
    Ad* Latest(Format f) const {
        for (auto it = ads.rbegin(); it != ads.rend(); ++it)
            if ((*it)->format == f) return *it;
        return nullptr;
    }
    int Made(Format f) const {
        int n = 0;
        for (const Ad* ad : ads) n += ad->format == f;
        return n;
    }

private:
    std::unique_ptr<client::NetworkAAd> Make(Format f, const std::string& unit, client::AdEvents e, client::AdPosition p) {
        auto ad = std::make_unique<Ad>(f, unit, std::move(e), p);
        // The raw pointer is noted before ownership passes to the caller, which is how tests reach
        // an ad they do not own.
        ads.push_back(ad.get());
        return ad;
    }
};

// This network works with placement names and one listener instead of an object per ad, so the
// fake keeps lists of names, and events are fired through the listener.
class FakeNetworkB : public client::NetworkBSdk {
public:
    std::string game_id;
    bool test_mode = false;
    bool per_placement = false;
    client::NetworkBListener* listener = nullptr;
    // Filled by the test; Load does not add to it, so a load never becomes ready by itself.
    std::set<std::string> ready;
    std::vector<std::string> loads;
    std::vector<std::string> shows;

    void Initialize(const std::string& id, bool test, bool per, client::NetworkBListener& l) override {
        game_id = id;
        test_mode = test;
        per_placement = per;
        // Completion is not reported here. The test calls OnInitializationComplete itself and can
        // look at the state before it.
        listener = &l;
    }
    void Load(const std::string& placement) override { loads.push_back(placement); }
    void Show(const std::string& placement) override {
        shows.push_back(placement);
        // A show uses up the placement, so a test must insert it again before the next request.
        ready.erase(placement);
    }
    bool IsReady(const std::string& placement) const override { return ready.count(placement) > 0; }
    int LoadsOf(const std::string& placement) const {
        int n = 0;
        for (const auto& p : loads) n += p == placement;
        return n;
    }
};

using TempDir = testsupport::TempDir;

inline constexpr const char* kPlacementB_Interstitial = "b-interstitial";
inline constexpr const char* kPlacementB_Reward = "b-reward";

class AdsTest : public ::testing::Test {
public:
    // Absent sets the matching without flag, and Fake passes a scripted SDK. StandIn does neither,
    // which leaves the choice to InstallAds.
    enum class Sdk { Fake, StandIn, Absent };

protected:
    void Make(Sdk a, Sdk b, client::StandInOptions stand_in = {}) {
        client::ClientAppOptions options;
        options.settings.networkA = {false, "a-app", "a-banner", "a-interstitial", "a-reward"};
        options.settings.networkB = {false, "b-game", "b-banner", kPlacementB_Interstitial, kPlacementB_Reward};
        options.engine.data_dir = dir.Path();
        // A fixed seed keeps draws from the engine's generator the same from run to run.
        options.engine.random_seed = 11;
        auto device_ptr = std::make_unique<engine::FakeDevice>();
        device_ptr->cache_dir = dir.Path() / "cache";
        std::filesystem::create_directories(device_ptr->cache_dir);
        // The pointer is taken before the device moves into the options, so that tests can change
        // its reachability later.
        device = device_ptr.get();
        options.engine.device = std::move(device_ptr);
        app = std::make_unique<client::ClientApp>(std::move(options));
        // The sink is set once the app exists, so lines written during its construction are not
        // captured.
        client::Automation::Inst->SetSink([this](const std::string& line) { lines.push_back(line); });

        client::AdsOptions ads;
        ads.standIn = std::move(stand_in);
        ads.withoutNetworkA = a == Sdk::Absent;
        ads.withoutNetworkB = b == Sdk::Absent;
        if (a == Sdk::Fake) {
            auto fake = std::make_unique<FakeNetworkA>();
            fakeA = fake.get();
            ads.networkA = std::move(fake);
        }
        if (b == Sdk::Fake) {
            auto fake = std::make_unique<FakeNetworkB>();
            fakeB = fake.get();
            ads.networkB = std::move(fake);
        }
        // The parts are built on a reference to the app, so the app has to outlive them.
        parts = std::make_unique<client::AdsParts>(client::InstallAds(*app, std::move(ads)));
        // Replaces the callback a screen would set, so a delivered reward shows up as a count.
        manager().onRewardCompletCallback = [this] { ++rewards; };
    }

    client::AdsManager& manager() { return parts->manager; }
    void Frames(int n) { app->GetLoop().AdvanceFrames(n); }
    void Advance(double seconds) { app->GetLoop().Advance(seconds); }
    // Events written to the automation channel, by name.
    std::vector<client::JSONObject> Events(const std::string& name) const {
        std::vector<client::JSONObject> out;
        for (const auto& line : lines) {
            // Parsing without exceptions turns a malformed line into a discarded value, which is
            // not an object and is skipped.
            auto j = client::JSONObject::parse(line, nullptr, false);
            if (j.is_object() && j.value("event", "") == name) out.push_back(j);
        }
        return out;
    }
    client::JSONObject Command(client::JSONObject request) {
        // Clearing first makes the last line the answer to this request, but it also wipes earlier
        // events, so call Events before Command if they matter.
        lines.clear();
        client::Automation::Inst->Handle(request);
        return lines.empty() ? client::JSONObject() : client::JSONObject::parse(lines.back());
    }
    client::JSONObject AdsState() { return client::Automation::Inst->State()["ads"]; }

    TempDir dir{"clientads"};
    std::vector<std::string> lines;   // outlives the app, whose automation writes here
    int rewards = 0;                  // completions that reached the asking screen
    std::unique_ptr<client::ClientApp> app;
    // Declared after the app and so destroyed before it, the order a manual teardown must follow
    // too.
    std::unique_ptr<client::AdsParts> parts;
    engine::FakeDevice* device = nullptr;
    FakeNetworkA* fakeA = nullptr;
    FakeNetworkB* fakeB = nullptr;
};

}  // namespace adstest
