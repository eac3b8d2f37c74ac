/*
 * Runs the dashboard's timed collect button as a cycle of waiting, armed and sent. ShowMagicTimers
 * reads the timer and arms the button once the time is up; a click then sends the request and
 * starts a short wait, after which the timer begins its next interval. The flag isopen, not the
 * widget's look, decides whether a click counts.
 */
#include "client/economy/CollectButton.h"

#include "client/core/GS.h"
#include "client/economy/TimerController.h"
#include "client/lobby/DashboardUI.h"
#include "client/lobby/LobbyWidgets.h"
#include "engine/core/Node.h"
#include "engine/core/Widgets.h"

namespace client {

CollectButton::CollectButton(DashboardUI& dashboard, GS& gs, TimerController& timer)
    : dashboard_(dashboard), gs_(gs), timer_(timer) {
    SetEnabled(false);
    lobby::SetText(dashboard_.bonus_txt, "");
}

// Both timers hang on the dashboard's node, which this object does not own, and the restart
// callback captures this, so they are cancelled here.
CollectButton::~CollectButton() {
    glitter_.Cancel();
    restart_.Cancel();
}

void CollectButton::SetEnabled(bool enabled) {
    if (auto* button = dashboard_.bonusBtn->GetButton()) button->interactable = enabled;
    if (auto* image = dashboard_.bonusBtn->GetImage()) image->picture = enabled ? "button" : "button-disabled";
}

void CollectButton::ShowMagicTimers() {
    if (timer_._time > 0) {
        lobby::SetText(dashboard_.bonus_txt, timer_.CollectTimer);
        return;
    }
    lobby::SetText(dashboard_.bonus_txt, "COLLECT COINS");
    engine::Node& glitter = *dashboard_.timerparticle;
    // An active glitter_ is left running, so repeated calls do not restart the effect.
    if (dashboard_.IsShown() && !glitter_.Active()) {
        glitter.SetActive(true);
        if (auto* p = glitter.GetParticles()) p->Play();
        glitter_ = engine::Every(dashboard_.GetNode(), 0.0, kGlitterSeconds, [&glitter] {
            if (auto* p = glitter.GetParticles()) p->Emit(2);
        });
    }
    if (!isopen) {
        isopen = true;
        SetEnabled(true);
    }
}

void CollectButton::OnDashboardHidden() { glitter_.Cancel(); }

void CollectButton::onCollectChip() {
    if (!isopen) return;
    gs_.PlaySFX(0);
    isopen = false;
    if (timer_._time > 0) return;
    glitter_.Cancel();
    if (auto* p = dashboard_.timerparticle->GetParticles()) p->Stop();
    dashboard_.timerparticle->SetActive(false);
    // A held time above 0 sends ShowMagicTimers down its countdown branch, so it does not arm the
    // button again during the restart wait.
    timer_.CollectSent();
    OrderedJSON data = OrderedJSON::object();
    data["bonus"] = 100;   // the server pays its own amount
    gs_.SocketHandler_OnSocketEmit("collectBonus", std::move(data));
    restart_ = engine::After(dashboard_.GetNode(), kRestartSeconds, [this] { ChangeStoreChipFade(); });
}

void CollectButton::ChangeStoreChipFade() {
    timer_.AfterCollectChipStartTimer();
    SetEnabled(false);
}

JSONObject CollectButton::AutomationState() const {
    return JSONObject{{"text", lobby::GetText(dashboard_.bonus_txt)},
                      {"secondsLeft", timer_._time},
                      {"collectable", isopen && timer_._time <= 0},
                      {"index", timer_._index},
                      {"glitter", dashboard_.timerparticle->ActiveInHierarchy()}};
}

}  // namespace client
