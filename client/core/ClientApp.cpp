/*
 * Builds the client's parts in order of dependence, connects them to the automation channel and
 * takes them down in reverse. The engine comes first, then the services GS borrows, then GS, then
 * the interface layers that take a reference to GS. GS and the preloader are not started in the
 * constructor but by a task one frame later. Run drives the engine until it stops and then gives
 * GS its quit step. The automation handlers capture the app and reach its parts when called, so
 * their subscriptions must end before those parts do.
 */
#include "client/core/ClientApp.h"

#include <cmath>

#include <spdlog/spdlog.h>

#include "client/core/AlertUI.h"
#include "client/core/Analytics.h"
#include "client/core/Automation.h"
#include "client/core/DeviceOverlays.h"
#include "client/core/Dispatcher.h"
#include "client/core/GS.h"
#include "client/core/NetworkPreLoader.h"
#include "client/core/PreLoader.h"
#include "client/core/UIRegistry.h"
#include "client/core/WebRequest.h"

namespace client {
namespace {

// Waiting one frame lets the code that built the app set a connection and add its areas before GS
// starts. The coroutine holds plain references, so both objects must outlive the task.
engine::Task FirstFrame(GS& gs, PreLoader& preloader) {
    co_await engine::NextFrame();
    gs.Start();
    preloader.Start();
}

// The reply is taken by value: it lives in the coroutine while the command that started the wait
// has long returned.
engine::Task WaitThenReply(double seconds, Automation::Reply reply) {
    co_await engine::WaitReal(seconds);
    reply({{"event", "waited"}, {"seconds", seconds}});
}

JSONObject NameOrNull(const std::string& name) { return name.empty() ? JSONObject() : JSONObject(name); }

}  // namespace

ClientApp* ClientApp::Inst = nullptr;

ClientApp::ClientApp(ClientAppOptions options) : settings_(std::move(options.settings)) {
    Inst = this;
    // The engine takes its options by move below, so the version and product name must be filled
    // in before that.
    options.engine.app_version = settings_.appVersion;
    options.engine.product_name = settings_.productName;
    engine_ = std::make_unique<engine::Engine>(std::move(options.engine));
    web_ = std::move(options.web);
    // A ready client wins over the factory, which can run only now because it needs the engine.
    // With neither, web_ stays null and GS is given a null pointer.
    if (!web_ && options.make_web) web_ = options.make_web(*engine_);
    analytics_ = options.analytics ? std::move(options.analytics)
                                   : std::make_unique<JsonLinesAnalytics>(engine_->Dirs().config / "analytics.jsonl");
    dispatcher_ = std::make_unique<Dispatcher>();
    registry_ = std::make_unique<UIRegistry>();
    automation_ = std::make_unique<Automation>();
    // GS gets raw pointers to the HTTP client and the analytics and does not own them; both must
    // outlive it, which the destructor's order ensures.
    gs_ = std::make_unique<GS>(GSContext{engine_->GetLoop(), engine_->GetPrefs(), engine_->GetDevice(), engine_->GetAudio(),
                                         settings_, web_.get(), analytics_.get()});

    engine::Node& root = engine_->Root();
    screens_ = &root.AddChild("screens");
    screens_->size = {engine::kReferenceWidth, engine::kReferenceHeight};
    alert_ = std::make_unique<AlertUI>(root, *gs_);
    network_ = std::make_unique<NetworkPreLoader>(root, *gs_);
    preloader_ = std::make_unique<PreLoader>(root, *gs_, engine_->GetRandom());
    overlays_ = std::make_unique<DeviceOverlays>(root, engine_->GetDevice());

    // The window minimised or left (and back): the global state stores the switches then, not only at quit.
    subs_ += engine_->GetDevice().OnPause().Subscribe([this](bool paused) { gs_->OnApplicationPause(paused); });

    tasks_ = std::make_unique<engine::TaskScope>(engine_->GetLoop());
    tasks_->Start(FirstFrame(*gs_, *preloader_));
    // Comes last because it subscribes to events of GS, the device and the alert box, which must
    // exist by now.
    RegisterAutomation();
}

ClientApp::~ClientApp() {
    // Areas first, newest first, then the core's parts in the reverse order of their making; the engine
    // (with the scene) goes last.
    while (!modules_.empty()) modules_.pop_back();
    // These callbacks use the parts released below, and some unregister from the automation
    // registry, so they go while everything is still there.
    subs_.Clear();
    // Running tasks hold references to GS and the preloader, so their scope ends before either.
    tasks_.reset();
    overlays_.reset();
    preloader_.reset();
    network_.reset();
    alert_.reset();
    gs_.reset();
    automation_.reset();
    registry_.reset();
    dispatcher_.reset();
    analytics_.reset();
    web_.reset();
    engine_.reset();
    if (Inst == this) Inst = nullptr;
}

void ClientApp::SetConnection(Connection* connection) { gs_->SetConnection(connection); }

int ClientApp::Run() {
    engine_->Run();
    // The flag keeps the quit step to a single run, even if Run is called again.
    if (!quit_done_) {
        quit_done_ = true;
        gs_->OnApplicationQuit();
    }
    return 0;
}

void ClientApp::Quit() { engine_->Quit(); }

void ClientApp::RegisterAutomation() {
    Automation& automation = *automation_;

    subs_ += automation.AddCommand("click", [this](const JSONObject& request, Automation::Reply reply) {
        const std::string screen = GS::checkSTRINGParseAndGetValue(request, "screen", "");
        const std::string button = GS::checkSTRINGParseAndGetValue(request, "button", "");
        if (registry_->Click(screen, button)) {
            reply({{"event", "clicked"}, {"screen", screen}, {"button", button}});
            return;
        }
        // The click has already failed; this lookup only words the reason. The null test must stay
        // first, since the next one reads the entry.
        const UIEntry* entry = registry_->Find(screen);
        std::string why = entry == nullptr ? "no screen or popup named \"" + screen + "\""
                          : !entry->click  ? "\"" + screen + "\" has no buttons"
                                           : "\"" + screen + "\" is not open";
        reply({{"event", "error"}, {"text", why}});
    });
    // Types as the keyboard does: the field is focused, emptied, typed into, then left.
    subs_ += automation.AddCommand("type", [this](const JSONObject& request, Automation::Reply reply) {
        const std::string screen = GS::checkSTRINGParseAndGetValue(request, "screen", "");
        const std::string field = GS::checkSTRINGParseAndGetValue(request, "field", "");
        const std::string text = GS::checkSTRINGParseAndGetValue(request, "text", "");
        // The found name is used in the answers, so a request without a field learns which default
        // was taken.
        const Automation::FoundField found = automation_->FindTextField(screen, field);
        engine::Node* node = found.node;
        if (!node || !node->ActiveInHierarchy() || !node->GetTextField()) {
            return reply({{"event", "error"}, {"text", "no text field \"" + found.field + "\" shown on \"" + screen + "\""}});
        }
        engine::Input& input = GetLoop().GetInput();
        if (!input.Focus(*node)) return reply({{"event", "error"}, {"text", "the field \"" + found.field + "\" takes no input now"}});
        node->GetTextField()->SetText("");
        input.TypeText(text);
        // Read back from the field, so the answer reports what it holds after typing, which may
        // differ from the text sent.
        const std::string typed = node->GetTextField()->text;
        input.ClearFocus();
        reply({{"event", "typed"}, {"screen", screen}, {"field", found.field}, {"text", typed}});
    });
    subs_ += automation.AddCommand("state", [this](const JSONObject&, Automation::Reply reply) { reply(automation_->State()); });
    subs_ += automation.AddCommand("wait", [this](const JSONObject& request, Automation::Reply reply) {
        const double seconds = GS::checkDOUBLEParseAndGetValue(request, "seconds", 0.0);
        // Written as a negated comparison so that NaN, which fails every ordering test, is refused
        // too; the second test refuses infinity. A missing key counts as 0 and passes.
        if (!(seconds >= 0.0) || !std::isfinite(seconds)) {
            reply({{"event", "error"}, {"text", "\"seconds\" must be a number of seconds, 0 or more"}});
            return;
        }
        // The command returns at once and the answer follows from the task. Other requests can be
        // answered in between, so a driver should match answers by id.
        tasks_->Start(WaitThenReply(seconds, std::move(reply)));
    });
    subs_ += automation.AddCommand("quit", [this](const JSONObject&, Automation::Reply reply) {
        // Answered before the quit is requested, while the sink is still in use.
        reply({{"event", "quit"}});
        Quit();
    });

    subs_ += automation.AddState("currentState", [this] { return JSONObject(UIStateName(gs_->currentState)); });
    // Gives null, not an empty string, when no screen has been opened.
    subs_ += automation.AddState("screen", [this] { return NameOrNull(gs_->lastOpenedScreen); });
    subs_ += automation.AddState("popups", [this] {
        // Made an array explicitly, so that no open popups reads as [] and not as null.
        JSONObject names = JSONObject::array();
        for (const UIEntry* entry : registry_->OpenEntries(UIKind::Popup)) names.push_back(entry->name);
        return names;
    });
    subs_ += automation.AddState("alert", [this] {
        if (!alert_->IsShown()) return JSONObject{{"shown", false}};
        return JSONObject{{"shown", true}, {"kind", alert_->ConfirmationShown() ? "confirmation" : "message"}, {"text", alert_->ShownText()}};
    });
    subs_ += automation.AddState("loading", [this] {
        // The text is asked for only while the overlay is shown; otherwise it is reported as
        // empty.
        return JSONObject{{"shown", preloader_->IsShown()}, {"text", preloader_->IsShown() ? preloader_->LoadText() : ""}};
    });
    subs_ += automation.AddState("toast", [this] {
        return JSONObject{{"shown", overlays_->ToastShown()}, {"text", overlays_->ShownToast()},
                          {"waiting", overlays_->WaitingToasts()}};
    });
    subs_ += automation.AddState("network", [this] {
        return JSONObject{{"indicator", network_->IsShown()},
                          {"internetAvail", gs_->internetAvail()},
                          {"isReachable", gs_->isReachable},
                          {"connected", gs_->isSocketConnected()}};
    });

    subs_ += gs_->OnOpenUI.Subscribe([this](const std::string& name) { automation_->Emit({{"event", "screen"}, {"name", name}}); });
    subs_ += engine_->GetDevice().OnToast().Subscribe([this](const engine::Toast& toast) {
        // The duration is the toast's length code, passed on unconverted.
        automation_->Emit({{"event", "toast"}, {"text", toast.text}, {"duration", toast.length_code}});
    });
    // Held in subs_, which is cleared before the alert box is destroyed.
    subs_ += alert_->OnOpened.Subscribe([this](const std::string& text) { automation_->Emit({{"event", "alert"}, {"text", text}}); });
}

}  // namespace client
