#pragma once
// The free-chips popup of the dashboard's "freechips" button: a rewarded video for chips. "freechip"
// asks AdsManager for a video (the toast "Reward based video not available! Please try again later."
// when none is ready); a video watched to its end sends "collectBonus" {bonus: 100, source: "video"},
// and the server pays its own amount within its daily limit. The popup stays open for more videos.
// "close" scales it out. Clickable as "FreeChips".

#include <string>

#include "client/core/JSONObject.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Node.h"

namespace client {

class FreeChips : public engine::Node {
public:
    static FreeChips* Inst;
    static FreeChips& Open(engine::Node& parent);

    FreeChips();
    ~FreeChips() override;

    void OpenScreen(bool isEnable);
    void OnBtnClick(const std::string& str);
    void earnRewardedCoins();
    void onAnimCompleted();
    void CloseScreen();

    engine::Node* particles = nullptr;
    engine::Node* closeBtn = nullptr;
    engine::Node* popup = nullptr;
    engine::Node* freeCoinsUI = nullptr;
    int rewardsSent = 0;

protected:
    void OnAttached() override;

private:
    bool closing_ = false;
    engine::Subscription registry_sub_;
};

}  // namespace client
