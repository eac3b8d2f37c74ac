#pragma once
// The private table screen of the dashboard's "private" card: a main face with two choices, a create
// face (stake, rules, rounds, deuce order) and a join face (a code field).
//
// Faces: main -> create ("create"; "privateclose" goes back), main -> join ("join"; "joinclose" goes
// back). The faces swap through the animator's triggers "Idol" (the main face), "play" and "join": the
// panel's contents fade out over kFaceSeconds, the faces swap (UpdateTag: create <-> main, UpdateJoinTag:
// join <-> main) and fade in again; buttons wait while that runs.
//
// Click names (OnUiClick; the buttons' and the automation's):
//   "create", "privateclose", "join", "joinclose", "jointable", "highDuece", "close",
//   "tab0", "tab1" (classic, jokers and deuces), "round0".."round3" (1, 3, 4, 5 rounds),
//   "stakeDown", "stakeUp" (the shown tab's slider one step), "playoptions" (create the table).
// Every press plays sound 0. "jointable" with an empty field does nothing; with a code it logs
// "JoinPrivateTable", shows the loading overlay (10 s), sends "joinPrivateTable" {code: as typed} and
// destroys the screen at once. "playoptions" logs "CreatePrivateTable", sets the variant to solo, shows the
// loading overlay (10 s), sends "createPrivateTable" {bv, gameType "solo", totalRound, joker_deuces,
// spades_deuce} and destroys the screen at once. The answer is the table ("GT") or an alert.
//
// Stakes: GS::_BetValues. Both sliders run from 0 to the last stake the player's chips cover (0 when
// none does) and start at the first stake of at least _tableInfo.boot_amount.

#include <array>
#include <string>

#include "client/core/JSONObject.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Node.h"

namespace client {

namespace lobby {
class SliderBar;
}

class PrivateUI : public engine::Node {
public:
    static PrivateUI* Inst;                         // while the screen exists

    static PrivateUI& Open(engine::Node& parent);   // the opening sequence runs when it is attached

    PrivateUI();
    ~PrivateUI() override;

    void OnUiClick(const std::string& name);
    void onTabBtnClick(int index);                  // 0 classic, 1 jokers and deuces
    void setHighDuece();                            // flips the deuce order
    void onRoundClick(int index);                   // 0..3
    void OnSliderValueChange();
    void OnSliderValueChangeDuece();
    void OnPlayOptionsClick();
    void UpdateTag();                               // create face <-> main face
    void UpdateJoinTag();                           // join face <-> main face
    void OnClose();                                 // sound 6, fade out over 0.3 s, then AlertClose
    void AlertClose();                              // scale 0 and destroy

    std::string Face() const;                       // "main", "create" or "join"
    bool Animating() const { return animating_; }
    JSONObject AutomationState() const;

    static constexpr std::array<int, 4> kRounds{1, 3, 4, 5};
    static constexpr double kFadeSeconds = 0.3;     // the whole screen fading in or out
    static constexpr double kFaceSeconds = 0.15;    // each half of a face swap
    static constexpr int kCodeMaxLength = 12;

    engine::Node* _BG = nullptr;                    // the whole screen's fade
    bool bgInteractable = true;
    engine::Node* panel = nullptr;
    engine::Node* privateMain = nullptr;
    engine::Node* privateObj = nullptr;
    engine::Node* joinObj = nullptr;
    engine::Node* joinCodeField = nullptr;          // text field
    lobby::SliderBar* betSlider = nullptr;
    lobby::SliderBar* betSliderDuece = nullptr;
    engine::Node* betValueTxt = nullptr;
    engine::Node* betValueTxtDuece = nullptr;
    engine::Node* classicPlay = nullptr;
    engine::Node* duecePlay = nullptr;
    engine::Node* classicPlayObj = nullptr;
    engine::Node* duecePlayObj = nullptr;
    engine::Node* classicPlayBGObj = nullptr;
    engine::Node* duecePlayBGObj = nullptr;
    std::array<engine::Node*, 2> cellImageList{};   // the two deuces, the higher one first
    std::array<std::string, 2> cellSpritesList{"k-2", "c-2"};   // picture 0: deuce of spades, 1: deuce of clubs
    engine::Node* HighDueceOnOff = nullptr;         // the switch's "on" mark
    std::array<engine::Node*, 4> roundIconsList{};
    engine::Node* anim = nullptr;                   // holds the animator
    int betIndex = 0;
    int tabIndex = 0;
    bool isSpadesDuceHigh = false;
    int round = 1;

protected:
    void OnAttached() override;

private:
    void Build();
    void BuildMain(engine::Node& parent);
    void BuildCreate(engine::Node& parent);
    void BuildJoin(engine::Node& parent);
    void PrepareSliders();
    void PrepareSlider(lobby::SliderBar& slider, engine::Node& label);
    void ShowStake(engine::Node& label, int index);
    void OnTrigger(const std::string& name);
    void SwapFaces(void (PrivateUI::*swap)());
    lobby::SliderBar& ShownSlider();
    bool animating_ = false;
    bool closing_ = false;
    engine::Subscription registry_sub_;
};

}  // namespace client
