#pragma once
// The avatar screen: one cell per built-in avatar, in catalogue order. A cell the player does not own
// shows its price; an owned one reads "SELECT", and the one in use "USED". Tapping a cell buys it (when
// the player has the chips; the server charges its own price) or selects it for free, sends "buyAvatar"
// and shows it at once as the player's picture.
//
// Made by the profile screen's "avatar" button under the dashboard's popups. Click names ("AvatarUI"):
// "avatar<N>" (the cell of avatar N) and "close". Opening: sound 5, the card grows from a thin column in
// 0.2 s and fades in over 0.4 s; closing: sound 6, the reverse, an interstitial at R <= 30, destroyed.

#include <string>
#include <vector>

#include "client/core/JSONObject.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Node.h"

namespace client {

enum class AvatarStat { Free = 0, Purchased = 1, Buy = 2 };

struct AvatarVO {
    int id = 0;
    int price = 0;                       // 100 x (id + 1)
    AvatarStat state = AvatarStat::Free;
    std::string ImgSprite;               // the picture's key
};

// The catalogue: one entry per avatar picture, in order, state Free.
std::vector<AvatarVO> LoadAvatar(const std::vector<std::string>& avatarList);
// The built-in avatar pictures (the picture service's list, or "avatar-0".."avatar-23" without one).
const std::vector<AvatarVO>& AvatarVoList();

class AvatarRend : public engine::Node {
public:
    void setDetails(const AvatarVO& avatarVO);
    void onBuy();

    engine::Node* avatar = nullptr;
    engine::Node* BuyText = nullptr;
    engine::Node* priceText = nullptr;
    engine::Node* coinObj = nullptr;
    AvatarVO _avatarVO;

protected:
    void OnAttached() override;
};

class AvatarUI : public engine::Node {
public:
    static AvatarUI* Inst;
    static AvatarUI& Open(engine::Node& parent);

    AvatarUI();
    ~AvatarUI() override;

    void SetUI();
    void UpdateStatus();
    void OnAvatarBtnClick(const std::string& str);
    JSONObject AutomationState() const;

    engine::Node* _blurBG = nullptr;
    engine::Node* container = nullptr;
    engine::Node* particleRend = nullptr;
    std::vector<AvatarRend*> renderList;
    static constexpr int kColumns = 6;
    static constexpr float kCell = 128.0f;

protected:
    void OnAttached() override;

private:
    bool closing_ = false;
    engine::SubscriptionSet subs_;
};

}  // namespace client
