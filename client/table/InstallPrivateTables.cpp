/*
 * Adds the watcher list panel to the table screen and registers automation readers for private
 * tables and watching. The readers look up each dialog through its Inst pointer at the moment they
 * are called, so a dialog that does not exist gives an empty object or a null field. The table is
 * held by reference instead, so it has to exist before the install and outlive the registrations.
 */
#include "client/table/InstallPrivateTables.h"

#include <memory>

#include "client/core/Automation.h"
#include "client/core/ClientApp.h"
#include "client/core/GS.h"
#include "client/lobby/PlayerInvitation.h"
#include "client/lobby/PrivateUI.h"
#include "client/lobby/ShareTextDialog.h"
#include "client/lobby/SpectateUI.h"
#include "client/lobby/ViewerUI.h"
#include "client/table/PlayUI.h"
#include "engine/core/Engine.h"
#include "engine/core/Input.h"

namespace client {

namespace {

// The automation's parts of private tables and watching; lives as long as the app.
class PrivateTablesAutomation {
public:
    PrivateTablesAutomation(ClientApp& app, PlayUI& play) : app_(app), play_(play) {
        Automation& automation = app.GetAutomation();
        subs_ += automation.AddState("privateTables", [this] { return PrivateState(); });
        subs_ += automation.AddState("spectating", [this] { return SpectatingState(); });
        subs_ += automation.AddTextField("PrivateUI", "joinCodeField",
                                         [] { return PrivateUI::Inst ? PrivateUI::Inst->joinCodeField : nullptr; });
        subs_ += automation.AddTextField("SpectateUI", "spectateField",
                                         [] { return SpectateUI::Inst ? SpectateUI::Inst->spectateField : nullptr; });
    }

private:
    JSONObject PrivateState() const {
        return JSONObject{{"privateUI", PrivateUI::Inst ? PrivateUI::Inst->AutomationState() : JSONObject()},
                          {"playerInvitation", PlayerInvitation::Inst ? PlayerInvitation::Inst->AutomationState() : JSONObject()},
                          {"shareText", ShareTextDialog::Inst ? JSONObject(ShareTextDialog::Inst->Text()) : JSONObject()},
                          {"isPrivate", play_.isPrivate},
                          {"privateTableCode", play_.privateTableCode}};
    }

    JSONObject SpectatingState() const {
        // A watcher is someone at a shown table without a seat. While the table is hidden
        // isWatcher stays false, although nobody local is seated then either.
        const bool at_table = play_.IsShown();
        return JSONObject{{"spectateUI", SpectateUI::Inst ? SpectateUI::Inst->AutomationState() : JSONObject()},
                          {"isWatcher", at_table && !play_.IsLocalPlayerSeated()},
                          {"watchingMarker", play_.spectatorObj->Active()},
                          {"viewerButton", play_.viewerObj->Active()},
                          {"viewerCount", play_.viewerCountTxt->text},
                          {"viewerUI", ViewerUI::Inst ? ViewerUI::Inst->AutomationState() : JSONObject()}};
    }

    ClientApp& app_;
    PlayUI& play_;
    // The registered lambdas capture this, so their registrations are kept here to end together
    // with the object.
    engine::SubscriptionSet subs_;
};

}  // namespace

ViewerUI& InstallPrivateTables(ClientApp& app, PlayUI& play) {
    // The panel is a child of the table's node and shares its lifetime. It also gets
    // backgroundCall, which tells a periodic list request from one made by the viewer button.
    ViewerUI& viewers = play.GetNode().AddChild<ViewerUI>("ViewerUI", play.backgroundCall);
    app.Add<PrivateTablesAutomation>(app, play);
    return viewers;
}

}  // namespace client
