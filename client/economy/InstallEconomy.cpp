/*
 * Creates the parts of the chips economy and joins them to the rest of the client through
 * callbacks. The constructor fills function slots on the dashboard, the session events and the
 * socket handler, and registers handlers with the server event dispatcher; taps, login data and
 * server answers then run through these lambdas into the timer, the collect button, the ticker and
 * the popups. The dashboard, the session events, the socket handler and the automation are
 * connected only if they exist at construction. Most lambdas hold this, so the destructor empties
 * subscriptions and slots before the members go.
 */
#include "client/economy/InstallEconomy.h"

#include <chrono>

#include <spdlog/spdlog.h>

#include "client/core/Automation.h"
#include "client/core/ClientApp.h"
#include "client/core/Dispatcher.h"
#include "client/core/GS.h"
#include "client/core/PreLoader.h"
#include "client/economy/CollectButton.h"
#include "client/economy/DailyBonusUI.h"
#include "client/economy/FreeChips.h"
#include "client/economy/MoreGameUI.h"
#include "client/economy/ShopUI.h"
#include "client/economy/TimerController.h"
#include "client/economy/WinnerTicker.h"
#include "client/events/SessionEvents.h"
#include "client/lobby/DashboardUI.h"
#include "client/lobby/LobbyWidgets.h"
#include "client/net/SocketHandler.h"
#include "client/net/WebClient.h"
#include "engine/core/Device.h"

namespace client {

// Set by the constructor. The destructor clears it only while it still points at the dying object,
// so the end of an older area cannot unregister a newer one.
EconomyArea* EconomyArea::Inst = nullptr;

namespace {

// The clock handed to the winner ticker: whole seconds since the epoch, taken from the system
// clock, so it jumps when the device's time is changed.
std::int64_t WallSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Returns a pointer into the message, valid only as long as the message itself. A message that is
// no object, or has no "data", gives nullptr. The value may be of any JSON type, so a caller that
// needs an object tests for it.
const JSONObject* DataOf(const JSONObject& message) {
    const auto it = message.is_object() ? message.find("data") : message.end();
    return it == message.end() ? nullptr : &*it;
}

// Data without "collectTimer" leaves the countdown alone. A figure that cannot be read is passed
// to Sync as -1.
void SyncFrom(TimerController& timer, const JSONObject& data) {
    if (!data.is_object() || !GS::HasKey(data, "collectTimer")) return;
    const JSONObject& t = data["collectTimer"];
    timer.Sync(GS::checkINTParseAndGetValue(t, "index", -1), GS::checkINTParseAndGetValue(t, "seconds", -1));
}

}  // namespace

EconomyArea::EconomyArea(ClientApp& app) : app_(app), gs_(app.GetGS()) {
    Inst = this;
    timer_ = std::make_unique<TimerController>(app.GetLoop(), gs_);
    // The web client has to be in place before more_games_, which is given a reference to it. The
    // header declares web_ first as well; members are destroyed in reverse order, so the list
    // cancels its requests while the client still exists.
    auto web = std::make_unique<EngineWebClient>();
    web->AttachTo(app.GetLoop());
    web_ = std::move(web);
    more_games_ = std::make_unique<MoreGamesList>(gs_, *web_, app.GetLoop());
    // The background does not count towards the countdown.
    subs_ += gs_.GetDevice().OnPause().Subscribe([this](bool paused) { timer_->OnApplicationPause(paused); });

    // collect_ and ticker_ are made only in this branch and stay null without a dashboard. The
    // callbacks set in here may use them directly; the dispatcher handlers and AutomationState
    // have to test them.
    if (DashboardUI* dashboard = DashboardUI::Inst) {
        collect_ = std::make_unique<CollectButton>(*dashboard, gs_, *timer_);
        ticker_ = std::make_unique<WinnerTicker>(dashboard->GetNode(), gs_, WallSeconds);
        ticker_->notificationParent->SetSiblingIndex(dashboard->popupParent->SiblingIndex());
        if (engine::Node* top = dashboard->GetNode().FindChild("top")) {
            lobby::MakeButton(*top, "shop", "PRIZE SHOP", {150, 0}, {190, 64}, engine::Color::White(),
                              [dashboard] { dashboard->OnDashboardBtnClick("shop"); }, "button-purple");
        }
        timer_->onChanged = [this] { collect_->ShowMagicTimers(); };
        // The result tells the dashboard whether the button was dealt with here: true for the
        // three names below, false for any other.
        dashboard->economyButton = [this, dashboard](const std::string& name) {
            if (name == "collect") {
                collect_->onCollectChip();
            } else if (name == "freechips") {
                FreeChips::Open(*dashboard->popupParent);
            } else if (name == "shop") {
                gs_.PlaySFX(0);
                // The popup does not open yet: the preloader covers the wait, and the "shopList"
                // handler further down opens the shop when the answer arrives.
                if (PreLoader::Inst) PreLoader::Inst->EnablePreloader(DashboardUI::kActionLoadingSeconds, "");
                gs_.SocketHandler_OnSocketEmit("shopList");
            } else {
                return false;
            }
            return true;
        };
        // Each change of screen arrives here. On the dashboard the timers are drawn only once the
        // timer has been initialised; any other screen name counts as leaving the dashboard.
        subs_ += gs_.OnOpenUI.Subscribe([this](const std::string& name) {
            if (name == "Dashboard") {
                ticker_->FIRED();
                if (timer_->initlized) collect_->ShowMagicTimers();
            } else {
                collect_->OnDashboardHidden();
            }
        });
    } else {
        spdlog::warn("[economy] no dashboard: the collect button, the ticker and the shop are not installed");
    }

    if (SessionEvents* events = SessionEvents::Inst) {
        events->initTimer = [this] { timer_->InitTimer(); };
        events->onLoginData = [this](const JSONObject& d) { OnLoginData(d); };
        events->openDailyBonus = [this] {
            if (engine::Node* parent = PopupParent()) DailyBonusUI::Open(*parent, app_.GetEngine().GetRandom());
        };
        // A video reward is not the timed collect, so an answer with source "video" must not move
        // the countdown. Any other source, or none, synchronises it if the answer carries the
        // figures.
        events->onCollectBonus = [this](const JSONObject& data) {
            if (GS::checkSTRINGParseAndGetValue(data, "source", "") != "video") SyncFrom(*timer_, data);
        };
        // A refused collect can still carry the server's figures. With collectTimer {index: 2,
        // seconds: 40} in its data, the timer gets Sync(2, 40) and so follows the server after the
        // error too.
        subs_ += SessionEvents::OnServerError().Subscribe([this](const std::string& en, const JSONObject& message) {
            if (en != "collectBonus") return;
            if (const JSONObject* data = DataOf(message)) SyncFrom(*timer_, *data);
        });
    }
    if (SocketHandler::Inst) SocketHandler::Inst->startMoreGames = [this] { more_games_->moreGameURL(); };

    Dispatcher& dispatcher = app.GetDispatcher();
    subs_ += dispatcher.Register("winnerNotification", [this](const JSONObject& m) {
        if (const JSONObject* data = DataOf(m); data && data->is_object() && ticker_) ticker_->ShowNotification(*data);
    });
    subs_ += dispatcher.Register("winnerNotificationList", [this](const JSONObject& m) {
        if (const JSONObject* data = DataOf(m); data && ticker_) ticker_->ShowNotificationArray(*data);
    });
    // If the shop is already up, Open returns that instance and it is refilled in place. A list
    // missing from the answer is replaced by an empty array, so the cells of the previous answer
    // are still cleared.
    subs_ += dispatcher.Register("shopList", [this](const JSONObject& m) {
        const JSONObject* data = DataOf(m);
        engine::Node* parent = PopupParent();
        if (!data || !data->is_object() || !parent) return;
        ShopUI& shop = ShopUI::Open(*parent);
        const auto details = data->find("shopDetails");
        shop.InitList(details != data->end() ? *details : JSONObject::array());
        const auto cells = data->find("withdrawals");
        shop.InitWithdrawals(cells != data->end() ? *cells : JSONObject::array());
    });
    subs_ += dispatcher.Register("buyShopItem", [this](const JSONObject&) {
        if (ShopUI::Inst) ShopUI::Inst->Close();
        gs_.ShowToastMsg("Successfully !", 2);
    });
    subs_ += dispatcher.Register("withdrawChips", [this](const JSONObject&) {
        gs_.ShowToastMsg("Your withdrawal request has been sent.", 2);
    });

    if (Automation* automation = Automation::Inst) {
        subs_ += automation->AddState("economy", [this] { return AutomationState(); });
        // Fills the form of the product on the current page. An open shop with no products has no
        // current cell and gives the same error as a closed one. Names that match no field are
        // ignored, and the reply carries the cell's state after filling, so a script can check
        // what was taken in.
        subs_ += automation->AddCommand("shopFill", [](const JSONObject& request, Automation::Reply reply) {
            ShopCell* cell = ShopUI::Inst ? ShopUI::Inst->Current() : nullptr;
            if (!cell) return reply({{"event", "error"}, {"text", "the prize shop is not open"}});
            const auto fields = request.find("fields");
            if (fields == request.end() || !fields->is_object())
                return reply({{"event", "error"}, {"text", "shopFill needs \"fields\": {name: text}"}});
            for (const auto& [name, value] : fields->items()) cell->Fill(name, value.is_string() ? value.get<std::string>() : GS::TextForm(value));
            reply({{"event", "shopFilled"}, {"product", cell->AutomationState()}});
        });
        // With fewer than two games a web address is opened instead of the popup, so "popup" can
        // be false although the command ran.
        subs_ += automation->AddCommand("moreGames", [this](const JSONObject&, Automation::Reply reply) {
            OpenMoreGames();
            reply({{"event", "moreGames"}, {"games", more_games_->_moreGames.size()}, {"popup", MoreGameUI::Inst != nullptr}});
        });
    }
}

// Subscriptions and slots are emptied first, because their lambdas would otherwise call into a
// destroyed object. Each owner is looked up again, as it may have gone before this area.
EconomyArea::~EconomyArea() {
    subs_.Clear();
    if (DashboardUI::Inst) DashboardUI::Inst->economyButton = nullptr;
    if (SessionEvents::Inst) {
        SessionEvents::Inst->initTimer = nullptr;
        SessionEvents::Inst->onLoginData = nullptr;
        SessionEvents::Inst->openDailyBonus = nullptr;
        SessionEvents::Inst->onCollectBonus = nullptr;
    }
    if (SocketHandler::Inst) SocketHandler::Inst->startMoreGames = nullptr;
    if (Inst == this) Inst = nullptr;
}

// Looked up on each call, since the dashboard may have gone since construction. On null the
// callers open nothing.
engine::Node* EconomyArea::PopupParent() const { return DashboardUI::Inst ? DashboardUI::Inst->popupParent : nullptr; }

// Runs for each login answer, the first and those after a reconnection. The timer's figures count
// only as a pair: {index: 2, seconds: 90} is stored as (2, 90), while an index of 2 without
// seconds reads as (2, -1) and leaves both serverCycle and a running countdown as they were.
void EconomyArea::OnLoginData(const JSONObject& d) {
    // The wheel of an earlier login is still up: this login's balance already holds its grant.
    if (DailyBonusUI::Inst && !GS::HasKey(d, "bonus")) DailyBonusUI::Inst->grantInBalance = true;
    if (GS::HasKey(d, "collectTimer")) {
        const JSONObject& t = d["collectTimer"];
        const int index = GS::checkINTParseAndGetValue(t, "index", -1);
        const int seconds = GS::checkINTParseAndGetValue(t, "seconds", -1);
        if (index >= 0 && seconds >= 0) {
            timer_->serverCycle = std::make_pair(index, seconds);
            // A later login (a reconnection) keeps the countdown running on the server's figures.
            if (timer_->initlized) timer_->Sync(index, seconds);
        }
    }
    // The past winners are requested once in the life of this object; later logins skip it.
    if (!asked_for_winners_) {
        asked_for_winners_ = true;
        gs_.SocketHandler_OnSocketEmit("winnerNotificationList");
    }
}

void EconomyArea::OpenMoreGames() {
    if (engine::Node* parent = PopupParent()) more_games_->OpenMoreGames(*parent);
}

// A part that does not exist at the moment is reported as a default JSON value, not left out, so a
// script finds the same keys each time. The timer and the games list live as long as the area and
// need no test.
JSONObject EconomyArea::AutomationState() const {
    JSONObject games = JSONObject::array();
    for (const auto& g : more_games_->_moreGames) games.push_back({{"name", g.Appname}, {"icon", g.AppIconUrl}, {"link", g.AppUrl}});
    return JSONObject{
        {"wheel", DailyBonusUI::Inst ? DailyBonusUI::Inst->AutomationState() : JSONObject()},
        {"dailyBonus", {{"isDailyBonus", gs_.isDailyBonus}, {"total_chips", gs_.total_chips}, {"bonus_index", gs_.bonus_index}}},
        {"collect", collect_ ? collect_->AutomationState() : JSONObject()},
        {"timer", {{"index", timer_->_index}, {"time", timer_->_time}, {"text", timer_->CollectTimer}, {"ticking", timer_->Ticking()}}},
        {"ticker", ticker_ ? ticker_->AutomationState() : JSONObject()},
        {"freeChips", FreeChips::Inst ? JSONObject{{"rewardsSent", FreeChips::Inst->rewardsSent}} : JSONObject()},
        {"shop", ShopUI::Inst ? ShopUI::Inst->AutomationState() : JSONObject()},
        {"moreGames", {{"games", std::move(games)}, {"answers", more_games_->answers},
                       {"popup", MoreGameUI::Inst ? MoreGameUI::Inst->AutomationState() : JSONObject()}}},
    };
}

EconomyArea& InstallEconomy(ClientApp& app) { return app.Add<EconomyArea>(app); }

}  // namespace client
