/*
 * Wires the settings area into a ClientApp: it takes or builds the outside services, adds the
 * long-lived objects, then fills callback slots on screens and services that already exist.
 * Control later comes back through those slots, so a click on the dashboard or the table reaches
 * the settings screen without either knowing the other. A slot is filled only if its owner is
 * found during this call, so those owners have to be in place beforehand. The message rows
 * registered along the way answer a sent review and a share bonus.
 */
#include "client/settings/InstallSettings.h"

#include "client/core/Automation.h"
#include "client/core/ClientApp.h"
#include "client/core/Dispatcher.h"
#include "client/core/GS.h"
#include "client/lobby/DashboardUI.h"
#include "client/login/FireBaseInit.h"
#include "client/login/LoginUI.h"
#include "client/login/MyFacebookInit.h"
#include "client/net/SocketHandler.h"
#include "client/settings/DownloadPopup.h"
#include "client/settings/HelpUI.h"
#include "client/settings/RateUI.h"
#include "client/settings/SettingUI.h"
#include "client/table/PlayUI.h"
#include "client/table/TableRows.h"
#include "engine/core/Device.h"

namespace client {

namespace {

// The rows and automation of the area that no screen of it owns for the whole run.
class SettingsRows {
public:
    SettingsRows(GS& gs, Dispatcher& dispatcher) : gs_(gs) {
        subs_ += dispatcher.Register("userReview", [this](const JSONObject&) {
            // The player may have closed the form before the answer came; the toast is shown
            // either way.
            if (RateUI::Inst) RateUI::Inst->CloseUI();
            gs_.ShowToastMsg("Thank you for rate us!", 2);
        });
        subs_ += dispatcher.Register("CFSB", [this](const JSONObject& message) {
            // A message without "data" is read as an empty object, so the bonus falls back to 0
            // and no toast appears.
            const JSONObject data = message.contains("data") ? message["data"] : JSONObject();
            const long long bonus = GS::checkLONGParseAndGetValue(data, "bonus", 0);
            if (bonus > 0) gs_.ShowToastMsg("Thanks for sharing! " + GS::FormatNumber(bonus) + " chips added.", 2);
        });
        if (Automation::Inst) {
            subs_ += Automation::Inst->AddState("update", [this] {
                // Looked up at each query, because the prompt comes and goes; without one, "shown"
                // is false and the message is empty.
                const DownloadPopup* prompt = DownloadPopup::Inst;
                return JSONObject{{"shown", prompt != nullptr},
                                  {"required", gs_._config.avText},
                                  {"forced", gs_._config.avfd},
                                  {"installed", gs_.GetDevice().AppVersion()},
                                  {"message", prompt ? lobby_text(prompt) : std::string()}};
            });
        }
    }

private:
    static std::string lobby_text(const DownloadPopup* prompt) {
        return prompt->msgText && prompt->msgText->GetText() ? prompt->msgText->GetText()->text : std::string();
    }
    GS& gs_;
    // Holds the registrations whose lambdas capture this, so that they share the lifetime of the
    // object they use.
    engine::SubscriptionSet subs_;
};

std::optional<SocialAccount> DesktopAccount(const Settings& settings) {
    if (!settings.socialAccount) return std::nullopt;
    const DesktopSocialAccount& a = *settings.socialAccount;
    return SocialAccount{a.id, a.name, a.email, a.token, a.likesPage};
}

}  // namespace

SettingsParts InstallSettings(ClientApp& app, SettingsOptions options) {
    GS& gs = app.GetGS();
    // The default is built only when the caller passed none; a passed service is moved out of
    // options, which is why options is taken by value.
    std::unique_ptr<SocialNetwork> sdk =
        options.social ? std::move(options.social) : std::make_unique<DesktopSocialNetwork>(DesktopAccount(app.GetSettings()));
    auto& social = app.Add<MyFacebookInit>(gs, std::move(sdk));
    std::unique_ptr<PushService> service =
        options.push ? std::move(options.push)
                     : std::make_unique<RelayPushService>(app.GetEngine().Dirs().config / RelayPushService::kTokenFile);
    std::unique_ptr<engine::Notifier> notifier =
        options.notifier ? std::move(options.notifier) : std::make_unique<engine::DesktopNotifications>(gs.GetDevice().ProductName());
    auto& push = app.Add<FireBaseInit>(gs, std::move(service), std::move(notifier));
    auto& settings = app.Add<SettingUI>(app.ScreensLayer(), gs);
    app.Add<SettingsRows>(gs, app.GetDispatcher());

    // The slots keep references to the objects added above, so they may be called only while the
    // app still holds those objects.
    if (LoginUI::Inst) LoginUI::Inst->facebookLoginCall = [&social] { social.FacebookLoginCall(); };
    if (DashboardUI* dashboard = DashboardUI::Inst) {
        dashboard->checkUserLikes = [&social] { social.CheckUserLikes(); };
        // popupParent is read when help is opened, not here, and must be set by then.
        dashboard->openHelp = [dashboard] { HelpUI::Open(*dashboard->popupParent); };
        dashboard->openSettings = [&settings] { settings.InitUI(false); };
    }
    if (PlayUI::Inst) PlayUI::Inst->openSettings = [&settings] { settings.InitUI(false); };
    if (TableRows* rows = app.Find<TableRows>()) {
        // The dashboard is looked up at each call instead of being captured; without it or its
        // popup layer no prompt opens.
        rows->openRatePrompt = [] {
            if (DashboardUI::Inst && DashboardUI::Inst->popupParent) RateUI::Open(*DashboardUI::Inst->popupParent).Init(true);
        };
    }
    if (SocketHandler* socket = app.Find<SocketHandler>()) {
        engine::Node& layer = app.ScreensLayer();
        // avText is read when the prompt opens, so it shows the configuration of that moment.
        socket->openDownloadPrompt = [&layer, &gs] { DownloadPopup::Open(layer, gs._config.avText); };
        socket->closeDownloadPrompt = [] {
            if (DownloadPopup::Inst) DownloadPopup::Inst->onClose();
        };
    }
    return SettingsParts{social, push, settings};
}

}  // namespace client
