/*
 * Turns push messages into stored data, alerts, desktop notifications or toasts, and keeps
 * analytics away from GS until the push service is ready. The constructor only wires things up;
 * Start runs on the first frame and subscribes for the token and messages once the dependency
 * check succeeds. Game server events and automation commands are handed to the relay, if the
 * service is one. The service's callbacks test a shared flag first, since they may arrive after
 * this object is gone.
 */
#include "client/login/FireBaseInit.h"

#include <spdlog/spdlog.h>

#include "client/core/AlertUI.h"
#include "client/core/Automation.h"
#include "client/core/Dispatcher.h"
#include "client/core/GS.h"
#include "engine/core/Device.h"
#include "engine/notify/DesktopNotifications.h"

namespace client {

FireBaseInit* FireBaseInit::Inst = nullptr;

FireBaseInit::FireBaseInit(GS& gs, std::unique_ptr<PushService> service, std::unique_ptr<engine::Notifier> notifier)
    : gs_(gs), service_(std::move(service)), notifier_(std::move(notifier)) {
    Inst = this;
    // The pointer is saved before GS loses it; it is the only way to hand analytics back later.
    held_analytics_ = gs_.GetAnalytics();
    gs_.SetAnalytics(nullptr);
    subs_ += gs_.OnFirstFrame.Subscribe([this] { Start(); });
    // Null for any other kind of service. The lambdas below keep this raw pointer into service_,
    // so their subscriptions must end before the service does.
    auto* relay = dynamic_cast<RelayPushService*>(service_.get());
    if (relay && Dispatcher::Inst) {
        // The local server's stand-in for the push service delivers over the game connection.
        subs_ += Dispatcher::Inst->Register("push", [relay](const JSONObject& message) {
            const JSONObject* data = message.contains("data") ? &message["data"] : nullptr;
            // A missing or non-text entry is delivered as an empty string, which OnMessageReceived
            // drops.
            const JSONObject* text = data && data->is_object() && data->contains("notificationData") ? &(*data)["notificationData"] : nullptr;
            relay->Deliver({{"notificationData", text && text->is_string() ? text->get<std::string>() : std::string()}});
        });
    }
    if (Automation::Inst) {
        subs_ += Automation::Inst->AddState("push", [this] {
            JSONObject list = JSONObject::array();
            for (const Received& r : received) list.push_back({{"type", r.type}, {"message", r.message}, {"shownAs", r.shownAs}});
            return JSONObject{{"initialized", firebaseInitialized}, {"tokenReceived", !gs_.firebaseTokenId.empty()}, {"received", list}};
        });
        // Registered even without a relay, so that the command gets an error answer.
        subs_ += Automation::Inst->AddCommand("push", [relay](const JSONObject& request, Automation::Reply reply) {
            if (!relay) return reply({{"event", "error"}, {"text", "this build's push service takes no messages from here"}});
            const auto it = request.find("notificationData");
            if (it == request.end() || !(it->is_object() || it->is_string())) {
                return reply({{"event", "error"}, {"text", "\"notificationData\" must be an object or a JSON text"}});
            }
            // An object is turned back into JSON text, because the message handler parses text.
            relay->Deliver({{"notificationData", it->is_string() ? it->get<std::string>() : it->dump()}});
            reply({{"event", "ok"}, {"cmd", "push"}});
        });
    }
}

FireBaseInit::~FireBaseInit() {
    *alive_ = false;
    // If setup never finished, GS gets its analytics back here instead of keeping null.
    if (!firebaseInitialized) gs_.SetAnalytics(held_analytics_);
    subs_.Clear();
    if (Inst == this) Inst = nullptr;
}

void FireBaseInit::Start() {
    // Set before the answer arrives and never reset, so a failed check is not repeated.
    if (started_) return;
    started_ = true;
    std::weak_ptr<bool> alive = alive_;
    service_->CheckDependencies([this, alive](bool available, const std::string& status) {
        // The flag is tested before this is used: the lock fails once the object is gone, and the
        // destructor sets the flag to false at its start.
        if (auto flag = alive.lock(); !flag || !*flag) return;
        if (!available) {
            spdlog::error("[push] could not resolve all dependencies: {}", status);
            return;
        }
        InitializeAnalytics();
        service_->Subscribe([this, alive](const std::string& token) {
                                if (auto flag = alive.lock(); flag && *flag) OnTokenReceived(token);
                            },
                            [this, alive](const PushData& data) {
                                if (auto flag = alive.lock(); flag && *flag) OnMessageReceived(data);
                            });
    });
}

void FireBaseInit::InitializeAnalytics() {
    // Collection on, sign-up method "Google", a fixed user id and a 30-minute session: what the analytics
    // stand-in needs of them is that events flow from now on.
    firebaseInitialized = true;
    // With firebaseInitialized set, the destructor knows that analytics have already been handed
    // back.
    gs_.SetAnalytics(held_analytics_);
    spdlog::info("[push] analytics ready");
}

void FireBaseInit::OnTokenReceived(const std::string& token) { gs_.firebaseTokenId = token; }

void FireBaseInit::OnMessageReceived(const PushData& data) {
    const auto entry = data.find("notificationData");
    if (data.empty() || entry == data.end() || entry->second.empty()) return;
    // Parsing without exceptions makes broken JSON a discarded value, which fails the object test
    // below.
    const JSONObject parsed = JSONObject::parse(entry->second, nullptr, false);
    if (!parsed.is_object() || !GS::HasKey(parsed, "type")) {
        spdlog::info("[push] a message without a type: ignored");
        return;
    }
    // A "type" that is not text becomes an empty string, and the message is still handled.
    const std::string type = parsed["type"].is_string() ? parsed["type"].get<std::string>() : std::string();
    const std::string message = parsed.contains("message") && parsed["message"].is_string() ? parsed["message"].get<std::string>() : std::string();
    // The latest message replaces any earlier one still stored.
    gs_.notificationData = parsed;
    Received r{type, message, ""};
    const bool on_screen = gs_.currentState == UIState::Dashboard || gs_.currentState == UIState::Play;
    if (on_screen && type == "PLAY_REFUNDED") {
        if (AlertUI::Inst) AlertUI::Inst->InitAlert(message);
        // Already shown, so it must not stay behind for the login answer to show again.
        gs_.notificationData.reset();
        r.shownAs = "alert";
    }
    if (!message.empty()) {
        // A refund on the dashboard with a working notifier shows both ways and is recorded as
        // "desktop". If the notifier fails, it stays "alert" and no toast follows.
        if (notifier_ && notifier_->Notify(gs_.GetDevice().ProductName(), message)) {
            r.shownAs = "desktop";
        } else if (r.shownAs.empty()) {
            gs_.ShowToastMsg(message, 2);
            r.shownAs = "toast";
        }
    }
    // Messages without text are recorded too.
    received.push_back(std::move(r));
}

}  // namespace client
