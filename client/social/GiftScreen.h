#pragma once
// The gift picker of the table: a panel that slides up from the bottom with one tile per gift (the first
// one selected at set-up), opened by a seat's gift button for that seat. "send" buys the selected gift
// for that player, "all" for everybody else at the table; the server prices it from its own catalogue
// and answers the whole table with "buyGift", which the table animates (PlayUI::SendGift).
//
// One panel for the whole run, made under the table screen and hidden by deactivation (Inst). Click names
// ("GiftScreen"): "tile<N>" (select gift N), "send", "all", "close". The selection survives closing; a
// watcher (no seat) sends nothing.

#include <string>
#include <vector>

#include "client/core/JSONObject.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Node.h"

namespace client {

struct GiftVo {
    int id = 0;
    int price = 0;            // 100 x (id + 1)
    std::string ImgSprite;    // the picture's key
};

std::vector<GiftVo> LoadGifts(const std::vector<std::string>& giftSprites);
const std::vector<GiftVo>& GiftVoList();   // the table's gift pictures "gift-0".."gift-9"

class GiftScreen;

class GiftRend : public engine::Node {
public:
    explicit GiftRend(GiftScreen& screen) : screen_(screen) {}
    void Init(const GiftVo& entry);
    void OnBuy();
    void SelectCell(const GiftRend* tile);

    engine::Node* BG = nullptr;
    engine::Node* GiftIcon = nullptr;
    engine::Node* priceText = nullptr;
    bool _isSelect = false;
    GiftVo _data;
    static constexpr const char* kBGSprites[2] = {"tab-selected", "wager-row"};   // selected, not selected

protected:
    void OnAttached() override;

private:
    GiftScreen& screen_;
    engine::Subscription listening_;
};

class GiftScreen : public engine::Node {
public:
    static GiftScreen* Inst;

    GiftScreen();
    ~GiftScreen() override;

    void OpenScreen(int toSi);
    void ResetScroller();
    void OnUIBtnClick(const std::string& name);
    void onSelectCell(GiftRend& tile);
    void SendGift(const std::string& type);
    bool IsOpen() const { return Active() && !closing_; }
    JSONObject AutomationState() const;
    std::vector<GiftRend*> Tiles() const;

    engine::Broadcast<const GiftRend*> selectCell;
    engine::Vec3 topRef{0, -200, 0};       // the panel's open position
    engine::Vec3 bottomRef{0, -560, 0};    // and its closed one, below the screen
    engine::Node* popUp = nullptr;
    engine::Node* _blurBG = nullptr;
    engine::Node* container = nullptr;
    engine::Node* scroller = nullptr;
    GiftRend* _selectedCell = nullptr;
    int _toSi = 0;

protected:
    void OnAttached() override;

private:
    bool closing_ = false;
    bool animating_ = false;
    engine::SubscriptionSet subs_;
};

}  // namespace client
