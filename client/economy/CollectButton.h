#pragma once
// The dashboard's timed collect button (bonusBtn, bonus_txt, timerparticle of DashboardUI), driven by the
// TimerController:
//   ShowMagicTimers()     time left above 0: the label shows the countdown; otherwise "COLLECT COINS", the
//                         glitter plays with 2 extra particles every 1.5 s, and the button is armed once
//   onCollectChip()       armed: sound 0, disarmed; with time left nothing more; otherwise the glitter
//                         stops, the timer is held at 1, "collectBonus" {bonus: 100} goes out and 3 s later
//                         ChangeStoreChipFade()
//   ChangeStoreChipFade() the timer's next interval; the button is disabled until the countdown ends
// The amount paid is the server's; its answer's burst and toast are the session events'.

#include "client/core/JSONObject.h"
#include "engine/core/Timer.h"

namespace client {

class DashboardUI;
class GS;
class TimerController;

class CollectButton {
public:
    CollectButton(DashboardUI& dashboard, GS& gs, TimerController& timer);
    ~CollectButton();
    CollectButton(const CollectButton&) = delete;
    CollectButton& operator=(const CollectButton&) = delete;

    void ShowMagicTimers();
    void onCollectChip();
    void ChangeStoreChipFade();
    void OnDashboardHidden();   // the glitter stops with the dashboard

    bool isopen = false;
    JSONObject AutomationState() const;

    static constexpr double kRestartSeconds = 3.0;
    static constexpr double kGlitterSeconds = 1.5;

private:
    void SetEnabled(bool enabled);
    DashboardUI& dashboard_;
    GS& gs_;
    TimerController& timer_;
    engine::TimerHandle glitter_;
    engine::TimerHandle restart_;
};

}  // namespace client
