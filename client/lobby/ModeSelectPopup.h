#pragma once
// The mode popup of the "playnow" and "quick" cards: classic rules or jokers and deuces for a free
// table. Buttons: "classic", "joker", "close". Every press plays sound 0 and sets the variant to solo;
// "classic"/"joker" show the loading overlay (10 s), send "selectTableAndJoin" and close:
//   bv (number, single-precision form) = _tableInfo.boot_amount, gameType = the variant's name ("solo"),
//   joker_deuces = spades_deuce = the rules chosen, totalRound = 1 for a quick game, 5 otherwise.
// Opening plays sound 5 and scales the panel in and fades the background in over 0.5 s; closing plays 6
// and reverses it, and the popup is destroyed 0.5 s later. Buttons are ignored while an animation runs.

#include <string>

#include "engine/core/Broadcast.h"
#include "engine/core/Node.h"

namespace client {

class ModeSelectPopup : public engine::Node {
public:
    static ModeSelectPopup* Inst;                   // the open popup, null when none

    static ModeSelectPopup& Open(engine::Node& parent);

    ModeSelectPopup();
    ~ModeSelectPopup() override;

    void onBtnClick(const std::string& name);
    void closeScreen();
    bool Animating() const { return isAnim; }

    engine::Node* _blurBG = nullptr;
    engine::Node* popup = nullptr;
    bool isAnim = false;

    static constexpr double kAnimSeconds = 0.5;

protected:
    void OnAttached() override;

private:
    void Build();
    bool closing_ = false;
    engine::Subscription registry_sub_;
};

}  // namespace client
