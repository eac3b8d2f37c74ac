#pragma once
// The daily bonus wheel, a full-screen popup over the dashboard opened by the login answer when it
// carries "bonus". The server has already granted the amount (GS::total_chips) on its sector
// (GS::bonus_index); the wheel only shows it.
//
// DailyBonusUI: ShowWheel(true) logs "DailyBonus", writes the DAILY_BONUS amounts on the sectors, fades the
// background in (0.5 s), slides the title from y 350 to 180 and scales the wheel in (1 s after 0.5 s).
// SpinWheel "spin" (once per screen): sound 0, r = 20..24, a spin of r / 4 s (speed 20, T = 5 r) that
// turns anglePerItem * (N - k) + 360 r degrees and stops exactly there, k under the pointer; 0.5 s later
// the collect popup slides up with "<amount> Coins". "collect": sounds 0 and 3, the amount added to the
// shown balance, 120 particles, the toast "<amount> added to your account.", the screen closes and an
// interstitial is asked for. There is no other way out.
//
// Clickable as "DailyBonusUI" with "spin" and "collect".

#include <string>
#include <vector>

#include "client/core/JSONObject.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Node.h"

namespace engine {
class Random;
}

namespace client {

class SpinWheel : public engine::Node {
public:
    static SpinWheel* Inst;
    SpinWheel();
    ~SpinWheel() override;

    void SetPrizeText(bool isDaily);
    void OnSpinBtnClick();
    void StopSpinning();
    bool Spinning() const { return spinning_; }
    bool Spun() const { return spun_; }
    int LandedSector() const;       // the sector under the pointer now

    std::vector<long long> prize = std::vector<long long>(12, 0);   // one slot per sector
    std::vector<engine::Node*> prizes_Text;
    engine::Node* wheel = nullptr;  // the turning part (picture and labels)
    engine::Node* spinCenterTxt = nullptr;
    engine::Node* spinBTN = nullptr;
    engine::Random* random = nullptr;   // the spin's random factor; set by DailyBonusUI::Open
    float speed = 20.0f;
    int anglePerItem = 30;
    int randomTime = 0;
    double TargetRotation() const { return target_; }

    static constexpr float kRadius = 200.0f;
    static constexpr double kStopPause = 0.5;

protected:
    void OnAttached() override;

private:
    bool spinning_ = false;
    bool spun_ = false;
    double target_ = 0.0;
};

class DailyBonusUI : public engine::Node {
public:
    static DailyBonusUI* Inst;
    static DailyBonusUI& Open(engine::Node& parent, engine::Random& random);   // made under the dashboard's popups; ShowWheel(true)

    DailyBonusUI();
    ~DailyBonusUI() override;

    void ShowWheel(bool isFromSplash);
    void ShowCollectPopup(bool isShow);
    void OnDailyOptionsClick(const std::string& str);
    void LoadDashboard();
    void BGAlpha(float val);
    void OnClick(const std::string& button);   // "spin" (the wheel's button) and "collect"

    engine::Node* BgBlur = nullptr;
    SpinWheel* Spinner = nullptr;
    engine::Node* DailyTitle = nullptr;
    engine::Node* collectPopup = nullptr;
    engine::Node* systemBlast = nullptr;
    engine::Node* totalText = nullptr;
    int show = 0;
    bool _isDailySpin = false;
    // A later login answer (a reconnection) read the balance after the grant: collect adds nothing then.
    bool grantInBalance = false;
    bool CollectShown() const { return collect_shown_; }
    JSONObject AutomationState() const;

    static constexpr float kCollectShownY = -60.0f;
    static constexpr float kCollectHiddenY = -475.0f;

protected:
    void OnAttached() override;

private:
    void Build();
    bool collect_shown_ = false;
    bool collected_ = false;
    engine::Subscription registry_sub_;
};

}  // namespace client
