/*
 * Connects server messages and automation requests to the profile, avatar, gift and leaderboard
 * screens. The ProfileRows constructor registers handlers that look up the screens through their
 * Inst pointers at call time, since a screen may open or close between messages. The table is the
 * exception: the gift picker and the table's callbacks are set up only if PlayUI exists at
 * construction. The subscriptions are kept in subs_, so they last as long as the ProfileRows
 * object the app holds.
 */
#include "client/profile/InstallProfile.h"

#include <spdlog/spdlog.h>

#include "client/core/Automation.h"
#include "client/core/ClientApp.h"
#include "client/core/Dispatcher.h"
#include "client/core/GS.h"
#include "client/core/UIRegistry.h"
#include "client/lobby/DashboardUI.h"
#include "client/profile/AvatarUI.h"
#include "client/profile/PictureUpload.h"
#include "client/profile/ProfileUI.h"
#include "client/social/GiftScreen.h"
#include "client/social/LeaderboardUI.h"
#include "client/table/PlayUI.h"
#include "client/table/SPlayer.h"
#include "engine/core/Device.h"

namespace client {
namespace {

// Returns a reference into `message`, or to a static empty object when there is no "data", so
// handlers can read fields without checking first. The reference must not outlive the message.
const JSONObject& DataOf(const JSONObject& message) {
    static const JSONObject kEmpty = JSONObject::object();
    return message.is_object() && message.contains("data") ? message["data"] : kEmpty;
}

JSONObject Closed() { return JSONObject{{"open", false}}; }

// A command that clicks a button of an open screen; `button` builds the name from the request.
Automation::Command ClickCommand(const char* screen, std::function<std::string(const JSONObject&)> button) {
    // The lambda keeps the `screen` pointer itself, not a copy of the text, so callers must pass a
    // string that lives on, such as a literal.
    return [screen, button](const JSONObject& request, Automation::Reply reply) {
        const std::string name = button(request);
        if (!UIRegistry::Inst || !UIRegistry::Inst->Click(screen, name)) {
            return reply({{"event", "error"}, {"text", std::string("\"") + screen + "\" is not open"}});
        }
        reply({{"event", "clicked"}, {"screen", screen}, {"button", name}});
    };
}

}  // namespace

ProfileRows::ProfileRows(ClientApp& app, std::unique_ptr<PictureUpload> upload) : gs_(app.GetGS()), upload_(std::move(upload)) {
    // An uploader passed in wins, then one already installed as PictureUpload::Inst; only when
    // there is neither is one made here.
    if (!upload_ && !PictureUpload::Inst) upload_ = std::make_unique<EnginePictureUpload>(app.GetLoop());
    Dispatcher& d = app.GetDispatcher();
    subs_ += d.Register("userProfile", [this](const JSONObject& m) { OpenProfile(DataOf(m)); });
    // A name update with no profile screen open is dropped.
    subs_ += d.Register("UMP", [](const JSONObject&) {
        if (ProfileUI::Inst) ProfileUI::Inst->SaveName();
    });
    subs_ += d.Register("changeProfile", [this](const JSONObject& m) {
        gs_.ShowToastMsg("Profile update successfully", 2);
        // The stored detail is updated before the dashboard redraws, so that the redraw can read
        // the new picture reference.
        gs_._myDetail.profilePicUrl = GS::checkSTRINGParseAndGetValue(DataOf(m), "pp", "");
        if (DashboardUI::Inst) DashboardUI::Inst->DashboardDataUI();
    });
    subs_ += d.Register("audioDepositChips", [this](const JSONObject& m) {
        if (ProfileUI::Inst) ProfileUI::Inst->DeductCoinAnimation();
        gs_.ShowToastMsg(std::to_string(GS::checkINTParseAndGetValue(DataOf(m), "audioDepositChips", 1)) + " chips deduct!", 2);
    });
    // One handler serves both boards. `board` is captured by value, so each registration remembers
    // its own message name and passes it on as the board type.
    for (const char* board : {LeaderboardUI::kEarners, LeaderboardUI::kWinners}) {
        subs_ += d.Register(board, [this, board](const JSONObject& m) { openLeaderboard(board, DataOf(m)); });
    }

    if (PlayUI::Inst) {
        // The picker is a child of the table's node, which owns it; gifts_ is only a pointer to
        // it.
        gifts_ = &PlayUI::Inst->GetNode().AddChild<GiftScreen>("GiftScreen");
        PlayUI::Inst->openGiftScreen = [this](int si) {
            if (gifts_) gifts_->OpenScreen(si);
        };
        PlayUI::Inst->onBidPanelOpen = [] {
            // A profile that is already closing is left alone, so it is not told to close a second
            // time.
            if (ProfileUI::Inst && !ProfileUI::Inst->Closing()) ProfileUI::Inst->OpenProfileScreen(false);
        };
        // Each time the table screen opens, the gift list's scroller is reset.
        subs_ += gs_.OnOpenUI.Subscribe([this](const std::string& screen) {
            if (screen == "PlayUI" && gifts_) gifts_->ResetScroller();
        });
    }

    Automation& automation = app.GetAutomation();
    // State sections report {"open": false} while their screen does not exist, so a reader gets an
    // object either way.
    subs_ += automation.AddState("profile", [] { return ProfileUI::Inst ? ProfileUI::Inst->AutomationState() : Closed(); });
    subs_ += automation.AddState("avatars", [] { return AvatarUI::Inst ? AvatarUI::Inst->AutomationState() : Closed(); });
    subs_ += automation.AddState("gifts", [this] { return gifts_ ? gifts_->AutomationState() : Closed(); });
    subs_ += automation.AddState("leaderboard", [] { return LeaderboardUI::Inst ? LeaderboardUI::Inst->AutomationState() : Closed(); });
    subs_ += automation.AddCommand("profileName", [](const JSONObject& request, Automation::Reply reply) {
        // The field must be visible as well as present, because the profile screen can exist with
        // its name field hidden.
        if (!ProfileUI::Inst || !ProfileUI::Inst->nameField->ActiveInHierarchy()) {
            return reply({{"event", "error"}, {"text", "the profile's name field is not open"}});
        }
        ProfileUI::Inst->nameField->GetTextField()->SetText(GS::checkSTRINGParseAndGetValue(request, "text", ""));
        // Replies with the text read back from the field rather than the requested text, so the
        // caller sees what the field really holds.
        reply({{"event", "typed"}, {"text", ProfileUI::Inst->nameField->GetTextField()->text}});
    });
    subs_ += automation.AddCommand("pickPicture", [this](const JSONObject& request, Automation::Reply reply) {
        const std::string path = GS::checkSTRINGParseAndGetValue(request, "path", "");
        std::optional<std::filesystem::path> file;
        // An empty path leaves `file` without a value, which hands the device "no picture" instead
        // of a file with an empty name.
        if (!path.empty()) file = std::filesystem::path(path);
        engine::Device& device = gs_.GetDevice();
        // Only these two device types let the next picture be set from outside. Nothing is picked
        // yet: the path waits until the client asks the device for a picture.
        if (auto* desktop = dynamic_cast<engine::DesktopDevice*>(&device)) {
            desktop->SetNextPicture(file);
        } else if (auto* fake = dynamic_cast<engine::FakeDevice*>(&device)) {
            fake->picked_picture = file;
        } else {
            return reply({{"event", "error"}, {"text", "this device picks its pictures itself"}});
        }
        reply({{"event", "picked"}, {"path", path}});
    });
    subs_ += automation.AddCommand("chooseAvatar", ClickCommand("AvatarUI", [](const JSONObject& r) {
                                       // The index becomes part of the button's name: 3 clicks
                                       // "avatar3".
                                       return "avatar" + std::to_string(GS::checkINTParseAndGetValue(r, "index", -1));
                                   }));
    subs_ += automation.AddCommand("chooseGift", ClickCommand("GiftScreen", [](const JSONObject& r) {
                                       return "tile" + std::to_string(GS::checkINTParseAndGetValue(r, "index", -1));
                                   }));
    subs_ += automation.AddCommand("leaderboardTab", ClickCommand("LeaderboardUI", [](const JSONObject& r) {
                                       return GS::checkSTRINGParseAndGetValue(r, "tab", "");
                                   }));
    subs_ += automation.AddCommand("seatProfile", [](const JSONObject& request, Automation::Reply reply) {
        SPlayer* seat = PlayUI::Inst ? PlayUI::Inst->FindSeat(GS::checkINTParseAndGetValue(request, "si", -1)) : nullptr;
        // A seat can be found while the table is hidden, so the table's visibility is tested too
        // before the click is simulated.
        if (!seat || !PlayUI::Inst->GetNode().ActiveInHierarchy()) {
            return reply({{"event", "error"}, {"text", "no seated player with that seat number"}});
        }
        seat->OnProfileViewClick();
        reply({{"event", "ok"}});
    });
    // Takes the same path as a player pressing the seat's gift button, with the same seat and
    // visibility checks as "seatProfile".
    subs_ += automation.AddCommand("giftButton", [](const JSONObject& request, Automation::Reply reply) {
        SPlayer* seat = PlayUI::Inst ? PlayUI::Inst->FindSeat(GS::checkINTParseAndGetValue(request, "si", -1)) : nullptr;
        if (!seat || !PlayUI::Inst->GetNode().ActiveInHierarchy()) {
            return reply({{"event", "error"}, {"text", "no seated player with that seat number"}});
        }
        seat->OnGiftClick();
        reply({{"event", "ok"}});
    });
}

ProfileRows::~ProfileRows() {
    // The table can outlive this object and openGiftScreen captures `this`, so both callbacks are
    // cleared here. The members go afterwards, subs_ first as the last one declared, so the
    // handlers are dropped before upload_ is destroyed.
    if (PlayUI::Inst) {
        PlayUI::Inst->openGiftScreen = nullptr;
        PlayUI::Inst->onBidPanelOpen = nullptr;
    }
}

void ProfileRows::OpenProfile(const JSONObject& data) {
    // An open profile is refilled in place. One that is closing is passed over, and a new screen
    // is opened instead.
    if (ProfileUI::Inst && !ProfileUI::Inst->Closing()) return ProfileUI::Inst->Init(data);
    engine::Node* parent = nullptr;
    // The parent follows the current state: the table's node during play, the dashboard's popup
    // parent on the dashboard. In any other state the answer is dropped.
    if (gs_.currentState == UIState::Play && PlayUI::Inst) {
        parent = &PlayUI::Inst->GetNode();
    } else if (gs_.currentState == UIState::Dashboard && DashboardUI::Inst) {
        parent = DashboardUI::Inst->popupParent;
    }
    if (!parent) return;
    ProfileUI::Open(*parent).Init(data);
}

void ProfileRows::openLeaderboard(const std::string& type, const JSONObject& data) {
    if (!LeaderboardUI::Inst) {
        // A new board can only hang under the dashboard's popup parent; without that the message
        // is ignored.
        if (!DashboardUI::Inst || !DashboardUI::Inst->popupParent) return;
        LeaderboardUI::Open(*DashboardUI::Inst->popupParent);
    }
    // Reached with a board that was open before or has just been made, so both get the same Init.
    LeaderboardUI::Inst->Init(type, data);
}

// Ownership of `upload` passes through to the ProfileRows, which the app then holds.
ProfileRows& InstallProfile(ClientApp& app, std::unique_ptr<PictureUpload> upload) {
    return app.Add<ProfileRows>(app, std::move(upload));
}

}  // namespace client
