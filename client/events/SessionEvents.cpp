/*
 * Turns server messages into changes of the shared GS state and of the screens. The dispatcher
 * hands each message to Gate first, which settles the loading overlay and stops errors; the
 * handler registered for its name then copies fields into GS and refreshes the screens that exist.
 * Login is the widest handler: it may start a rejoin, which changes how Gate treats the messages
 * that follow. A dispatcher has to exist before this object is constructed, since only the
 * constructor registers the rows.
 */
#include "client/events/SessionEvents.h"

#include <limits>

#include <spdlog/spdlog.h>

#include "client/core/AlertUI.h"
#include "client/core/Dispatcher.h"
#include "client/core/GS.h"
#include "client/core/NetworkPreLoader.h"
#include "client/core/PreLoader.h"
#include "client/lobby/DashboardUI.h"
#include "client/login/LoginUI.h"
#include "client/net/SocketHandler.h"
#include "engine/core/Prefs.h"

namespace client {
namespace {

// The message's "data" when it is an object; otherwise null, with the log line that abandons it.
const JSONObject* ObjectData(const JSONObject& message, const char* en) {
    if (message.is_object()) {
        if (auto it = message.find("data"); it != message.end() && it->is_object()) return &*it;
    }
    spdlog::warn("[events] \"{}\" abandoned: its data is missing or not an object", en);
    return nullptr;
}

// Avatar numbers must be bare JSON integers in the int range.
bool ReadAvatar(const JSONObject& element, int& out) {
    // Unsigned goes first because is_number_integer is true for unsigned values as well. Read as
    // int64, 18446744073709551615 would turn into -1 and pass the range test; read as uint64 it is
    // above 2147483647 and is refused. A value such as -5 takes the second branch.
    if (element.is_number_unsigned()) {
        const auto value = element.get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return false;
        out = static_cast<int>(value);
        return true;
    }
    if (element.is_number_integer()) {
        const auto value = element.get<std::int64_t>();
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return false;
        out = static_cast<int>(value);
        return true;
    }
    return false;
}

}  // namespace

SessionEvents* SessionEvents::Inst = nullptr;

engine::Broadcast<const std::string&, const JSONObject&>& SessionEvents::OnServerError() {
    static engine::Broadcast<const std::string&, const JSONObject&> broadcast;
    return broadcast;
}

SessionEvents::SessionEvents(GS& gs) : gs_(gs) {
    Inst = this;
    Dispatcher* dispatcher = Dispatcher::Inst;
    if (!dispatcher) {
        spdlog::error("[events] no dispatcher: server messages will not be handled");
        return;
    }
    subs_ += dispatcher->SetGate([this](const JSONObject& message, const std::string& en) { return Gate(message, en); });
    subs_ += dispatcher->Register("GAME_LOGIN", [this](const JSONObject& m) { OnLogin(m); });
    subs_ += dispatcher->Register("multiLogin", [this](const JSONObject& m) { OnForcedLogout(m); });
    subs_ += dispatcher->Register("userLogout", [this](const JSONObject& m) { OnForcedLogout(m); });
    subs_ += dispatcher->Register("RJT", [](const JSONObject&) {});   // the gate has lifted the overlay
    subs_ += dispatcher->Register("UC", [this](const JSONObject& m) { OnChipsUpdate(m); });
    subs_ += dispatcher->Register("collectBonus", [this](const JSONObject& m) { OnCollectBonus(m); });
    subs_ += dispatcher->Register("tableList", [this](const JSONObject& m) { OnTableList(m); });
}

SessionEvents::~SessionEvents() {
    // The registered lambdas hold a bare this, so their subscriptions are dropped before anything
    // else goes.
    subs_.Clear();
    // A newer instance may have taken Inst over; the older one must not clear it when it goes
    // away.
    if (Inst == this) Inst = nullptr;
}

bool SessionEvents::Gate(const JSONObject& message, const std::string& en) {
    const bool isError = !GS::HasKey(message, "status") || GS::checkSTRINGParseAndGetValue(message, "status", "") == "error";
    // Comes before the error test, so a refused "RJT" ends the rejoin and lifts the overlay too.
    // Example: after a login with a table id, a "UC" finds isRejoin true and leaves the overlay
    // up; the "RJT" answer then clears the flag, and from there each message hides the overlay
    // again.
    if (!gs_.isRejoin || en == "RJT") {
        gs_.isRejoin = false;
        if (PreLoader::Inst) PreLoader::Inst->DisablePreloader();
    }
    if (!isError) return true;

    const std::string text = GS::checkSTRINGParseAndGetValue(message, "message", kNoMessage);
    spdlog::info("[events] \"{}\" failed: {}", en, text);
    OnServerError().Raise(en, message);
    if (en == "GT" && LoginUI::Inst) LoginUI::Inst->LoadSuccessDashboard();
    if (AlertUI::Inst) {
        AlertUI::Inst->CloseAlert();
        AlertUI::Inst->InitAlert(text);
    }
    return false;
}

void SessionEvents::OnLogin(const JSONObject& message) {
    const JSONObject* data = ObjectData(message, "GAME_LOGIN");
    if (!data) return;
    const JSONObject& d = *data;

    if (LoginUI::Inst) LoginUI::Inst->HideSplash();
    gs_.isSocketDisconnect = false;
    gs_.onceTry = false;
    gs_.isReloginCalled = false;

    gs_._tmpToken = GS::checkSTRINGParseAndGetValue(message, "token", "");
    PlayerDetail& me = gs_._myDetail;
    me._id = GS::checkSTRINGParseAndGetValue(d, "_id", "");
    me.username = GS::checkSTRINGParseAndGetValue(d, "userName", "");
    me.email = GS::checkSTRINGParseAndGetValue(d, "email", "");
    me.chips = GS::checkLONGParseAndGetValue(d, "chips", 0);
    me.profilePicUrl = GS::checkSTRINGParseAndGetValue(d, "pp", "");
    me.fb_id = GS::checkSTRINGParseAndGetValue(d, "fid", "");
    gs_.referalCode = GS::checkSTRINGParseAndGetValue(d, "referralCode", "");
    // Set from the presence of the key at each login. Without it the three bonus figures keep
    // their earlier values, so they belong to this login only while isDailyBonus is true.
    gs_.isDailyBonus = GS::HasKey(d, "bonus");
    if (gs_.isDailyBonus) {
        const JSONObject& bonus = d["bonus"];
        gs_.total_chips = GS::checkLONGParseAndGetValue(bonus, "total_chips", 0);
        gs_.bonus_index = GS::checkINTParseAndGetValue(bonus, "bonus_index", 0);
        gs_.DAY_BONUS = GS::checkLONGParseAndGetValue(bonus, "day_bonus", 0);
    }

    // Emptied first so that a second login in the same run does not append to the first one's
    // list; without "avatars" it stays empty.
    gs_.PurchasedAvatarList.clear();
    if (GS::HasKey(d, "avatars")) {
        const JSONObject& avatars = d["avatars"];
        bool readable = avatars.is_array();
        if (readable) {
            for (const JSONObject& element : avatars) {
                int number = 0;
                if (!ReadAvatar(element, number)) {
                    readable = false;
                    break;
                }
                gs_.PurchasedAvatarList.push_back(number);
            }
        }
        // With [4, 7, "9"] the loop stores 4 and 7, then stops. The login ends here with those two
        // in the list and the token and player fields already replaced, but before the
        // preferences, the hooks and the screens.
        if (!readable) {
            spdlog::error("[events] login failed: \"avatars\" holds something other than bare integers");
            if (AlertUI::Inst) AlertUI::Inst->InitAlert("Login failed. Please try again.");
            return;
        }
    }

    const std::string ult = GS::checkSTRINGParseAndGetValue(d, "ult", "guest");
    gs_.session = ult == "fb" ? GameSession::fb : ult == "gmail" ? GameSession::gmail : GameSession::Guest;
    engine::Prefs& prefs = gs_.GetPrefs();
    // Stored as the enum's number, so changing the order of GameSession would give saved
    // preferences another meaning.
    prefs.SetInt("session", static_cast<int>(gs_.session));
    if (gs_.session == GameSession::gmail) {
        prefs.SetString("gun", me.username);
        prefs.SetString("gemail", me.email);
        prefs.SetString("gpp", me.profilePicUrl);
    } else if (gs_.session == GameSession::fb) {
        prefs.SetString("_un", me.username);
        prefs.SetString("_email", me.email);
        prefs.SetString("_fid", me.fb_id);
    }
    prefs.Flush();   // the next start logs in again with this kind even if this run ends abruptly

    if (onLoginData) onLoginData(d);
    if (initTimer) initTimer();
    if (DashboardUI::Inst) DashboardUI::Inst->DashboardDataUI();

    if (gs_.notificationData && GS::checkSTRINGParseAndGetValue(*gs_.notificationData, "type", "") == "PLAY_REFUNDED") {
        // Copied out before reset drops the stored notification; the reset is what keeps a later
        // login from showing it again. A notification of another type is left in place.
        const std::string text = GS::checkSTRINGParseAndGetValue(*gs_.notificationData, "message", "");
        gs_.notificationData.reset();
        if (AlertUI::Inst) AlertUI::Inst->InitAlert(text);
    }

    if (gs_.currentState != UIState::Play && LoginUI::Inst) LoginUI::Inst->LoadSuccessDashboard();

    // Three cases: without the key the screen stays as decided above; with a table id the rejoin
    // starts; with "" a player still on the table, whom the check above left there, goes to the
    // dashboard.
    if (GS::HasKey(d, "tbid")) {
        const std::string tbid = GS::checkSTRINGParseAndGetValue(d, "tbid", "");
        if (!tbid.empty()) {
            // Set before "RJT" is sent, so Gate already keeps the overlay up for whatever arrives
            // ahead of the answer.
            gs_.isRejoin = true;
            if (PreLoader::Inst) PreLoader::Inst->EnablePreloader(kRejoinLoadingSeconds, "");
            OrderedJSON rejoin = OrderedJSON::object();
            rejoin["_id"] = me._id;
            rejoin["tbid"] = tbid;
            gs_.SocketHandler_OnSocketEmit("RJT", std::move(rejoin));
        } else if (gs_.currentState != UIState::Dashboard && LoginUI::Inst) {
            LoginUI::Inst->LoadSuccessDashboard();
        }
    }

    if (gs_.isDailyBonus) {
        if (openDailyBonus) {
            openDailyBonus();
        } else {
            spdlog::info("[events] a daily bonus is due; the bonus screen is not installed");
        }
    }
}

void SessionEvents::OnForcedLogout(const JSONObject& message) {
    if (AlertUI::Inst) AlertUI::Inst->InitAlert(GS::checkSTRINGParseAndGetValue(message, "message", ""));
    if (closeSetting) closeSetting();
    GS::OpenScreenUI("LoginUI");
    if (NetworkPreLoader::Inst) NetworkPreLoader::Inst->TemporaryHideIcon();
    if (SocketHandler::Inst) SocketHandler::Inst->Close();
}

void SessionEvents::OnChipsUpdate(const JSONObject& message) {
    const JSONObject* data = ObjectData(message, "UC");
    if (!data) return;
    // The server's figure replaces the balance instead of being added to it: 500 followed by chips
    // 800 shows 800.
    gs_._myDetail.chips = GS::checkLONGParseAndGetValue(*data, "chips", 0);
    if (DashboardUI::Inst) DashboardUI::Inst->DashboardDataUI();
}

void SessionEvents::OnCollectBonus(const JSONObject& message) {
    const JSONObject* data = ObjectData(message, "collectBonus");
    if (!data) return;
    if (DashboardUI::Inst) DashboardUI::Inst->BlastChips(100);
    gs_.PlaySFX(3);
    if (GS::HasKey(*data, "bonus")) gs_.ShowToastMsg(GS::TextForm((*data)["bonus"]) + " added to your account.", 2);
    if (onCollectBonus) onCollectBonus(*data);
}

void SessionEvents::OnTableList(const JSONObject& message) {
    // Here data must be an array, so ObjectData does not fit. end() also stands for a message that
    // is not an object, which lets one test cover both cases.
    auto data = message.is_object() ? message.find("data") : message.end();
    if (data == message.end() || !data->is_array()) {
        spdlog::warn("[events] \"tableList\" abandoned: its data is not an array");
        return;
    }
    gs_.tableList.assign(data->begin(), data->end());
}

}  // namespace client
