#pragma once
// The client application object: owns the engine, GS, every singleton and the scene's layers, so that a
// test builds a fresh client with a manual clock and a fake connection and throws it away.
//
//   client::ClientAppOptions options;
//   options.engine.data_dir = temp_dir;
//   options.engine.device = std::make_unique<engine::FakeDevice>();
//   client::ClientApp app(std::move(options));
//   client::FakeConnection connection;
//   app.SetConnection(&connection);
//   app.GetLoop().Advance(1.0);                 // the first frame runs GS::Start and the overlays' start-up
//
// Areas add their singletons (which keep their static Inst) with Add; they are made in order after the
// core's, destroyed in reverse order before them, and found again with Find:
//   auto& login = app.Add<LoginUI>(app.ScreensLayer(), app.GetGS());
//
// Scene layers under the root, bottom to top: "screens" (the routed screens and the popups they make),
// then the alert box, the network indicator, the loading overlay, and the device's dialogs and toasts.
//
// Automation: the app registers the commands "click", "state", "wait" and "quit" and the state sections
// "currentState", "screen", "popups", "alert", "loading", "network" and "toast", and emits "screen", "toast" and
// "alert" events (Automation.h; the channel is docs/automation.md).

#include <functional>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "client/core/Analytics.h"
#include "client/core/Settings.h"
#include "client/core/WebRequest.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Engine.h"
#include "engine/core/Task.h"

namespace client {

class AlertUI;
class Automation;
class Connection;
class DeviceOverlays;
class Dispatcher;
class GS;
class NetworkPreLoader;
class PreLoader;
class UIRegistry;

struct ClientAppOptions {
    Settings settings;                         // build-time values after the settings file and flags
    engine::EngineOptions engine;              // data folder, loop step and speed, device, audio, renderer
    std::unique_ptr<WebRequest> web;           // the internet check's HTTP (tests: a scripted fake)
    // Used when `web` is null: makes the HTTP client once the engine exists (it polls on the loop).
    // Both empty: reachability comes from the device alone.
    std::function<std::unique_ptr<WebRequest>(engine::Engine&)> make_web;
    std::unique_ptr<Analytics> analytics;      // null: JSON lines in <data dir>/analytics.jsonl
};

class ClientApp {
public:
    static ClientApp* Inst;   // set by the constructor, cleared by the destructor

    explicit ClientApp(ClientAppOptions options);
    ~ClientApp();
    ClientApp(const ClientApp&) = delete;
    ClientApp& operator=(const ClientApp&) = delete;

    engine::Engine& GetEngine() { return *engine_; }
    engine::Loop& GetLoop() { return engine_->GetLoop(); }
    const Settings& GetSettings() const { return settings_; }
    GS& GetGS() { return *gs_; }
    Dispatcher& GetDispatcher() { return *dispatcher_; }
    UIRegistry& GetUIRegistry() { return *registry_; }
    Automation& GetAutomation() { return *automation_; }
    PreLoader& GetPreLoader() { return *preloader_; }
    NetworkPreLoader& GetNetworkPreLoader() { return *network_; }
    AlertUI& GetAlertUI() { return *alert_; }
    DeviceOverlays& GetDeviceOverlays() { return *overlays_; }
    WebRequest* GetWebRequest() { return web_.get(); }

    engine::Node& ScreensLayer() { return *screens_; }   // parent of the routed screens
    void SetConnection(Connection* connection);          // not owned; GS sends through it

    // Makes a T(args...) owned by the app (after everything made before it) and returns it.
    template <class T, class... A>
    T& Add(A&&... args);
    template <class T>
    T* Find() const;                                     // the first T added, or null

    // Runs the loop until a quit (the device's, the automation's or Quit()), then the quit steps
    // (GS::OnApplicationQuit). Returns the process exit status: 0.
    int Run();
    void Quit();                                         // ends Run() after the current frame

private:
    struct HolderBase {
        virtual ~HolderBase() = default;
    };
    template <class T>
    struct Holder : HolderBase {
        template <class... A>
        explicit Holder(A&&... args) : value(std::forward<A>(args)...) {}
        T value;
    };
    void RegisterAutomation();

    Settings settings_;
    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<WebRequest> web_;
    std::unique_ptr<Analytics> analytics_;
    std::unique_ptr<Dispatcher> dispatcher_;
    std::unique_ptr<UIRegistry> registry_;
    std::unique_ptr<Automation> automation_;
    std::unique_ptr<GS> gs_;
    engine::Node* screens_ = nullptr;
    std::unique_ptr<AlertUI> alert_;
    std::unique_ptr<NetworkPreLoader> network_;
    std::unique_ptr<PreLoader> preloader_;
    std::unique_ptr<DeviceOverlays> overlays_;
    std::unique_ptr<engine::TaskScope> tasks_;
    engine::SubscriptionSet subs_;
    std::vector<std::pair<std::type_index, std::unique_ptr<HolderBase>>> modules_;
    bool quit_done_ = false;
};

template <class T, class... A>
T& ClientApp::Add(A&&... args) {
    auto holder = std::make_unique<Holder<T>>(std::forward<A>(args)...);
    T& ref = holder->value;
    modules_.emplace_back(std::type_index(typeid(T)), std::move(holder));
    return ref;
}

template <class T>
T* ClientApp::Find() const {
    for (const auto& [type, holder] : modules_)
        if (type == std::type_index(typeid(T))) return &static_cast<Holder<T>*>(holder.get())->value;
    return nullptr;
}

}  // namespace client
