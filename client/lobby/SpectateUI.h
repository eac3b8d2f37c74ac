#pragma once
// The watch popup of the dashboard's "spectate" button: a field for a player's user name and a button
// that asks the server to watch that player's table.
//
// Buttons (onBtnClick; each plays sound 0 through OpenScreen or itself): "join" with a non-empty name shows
// the loading overlay (10 s) and sends "watchingModeJoin" {userName: the text}; the popup stays open: the
// table record ("GT") closes it (OpenScreen(false), no ad), an error answer shows as an alert over it.
// "close" sets isShowAds and closes; a popup closed that way shows an interstitial at the chance
// AdPolicy::kScreenClosedChance (R <= 25). Opening: sound 5, the panel scales in over 0.4 s (ease
// out-back), then the close button over 0.5 s; the group fades in over 0.2 s. Closing: the group fades
// out over 0.4 s and the panel shrinks over 0.2 s (ease in-back), then the popup is destroyed.

#include <string>

#include "client/core/JSONObject.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Node.h"

namespace client {

class SpectateUI : public engine::Node {
public:
    static SpectateUI* Inst;   // while it exists and is not closing

    static SpectateUI& Open(engine::Node& parent);

    SpectateUI();
    ~SpectateUI() override;

    void onBtnClick(const std::string& name);   // "join", "close"
    void OpenScreen(bool isEnable);
    JSONObject AutomationState() const;

    static constexpr int kNameMaxLength = 32;

    engine::Node* spectateField = nullptr;   // text field
    engine::Node* closeBtn = nullptr;
    engine::Node* popup = nullptr;
    engine::Node* watchUI = nullptr;         // the fading group
    bool isShowAds = false;

protected:
    void OnAttached() override;

private:
    bool closing_ = false;
    engine::Subscription registry_sub_;
};

}  // namespace client
