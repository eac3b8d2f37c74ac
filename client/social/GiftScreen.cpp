/*
 * Lets a seated player pick a gift from a scrolling strip and asks the server to send it to one
 * seat or to all. A tile's click goes to the screen by name, the screen calls that tile's OnBuy,
 * and onSelectCell stores the choice and raises selectCell, on which each tile updates its own
 * highlight. OpenScreen records the target seat and slides the popup in; "send", "all" and "close"
 * all slide it out again. The selection outlives a closing, so the next opening starts with the
 * same gift.
 */
#include "client/social/GiftScreen.h"

#include <spdlog/spdlog.h>

#include "client/core/GS.h"
#include "client/core/UIRegistry.h"
#include "client/lobby/ButtonIndex.h"
#include "client/lobby/LobbyWidgets.h"
#include "client/table/PlayUI.h"
#include "client/table/SPlayer.h"
#include "engine/core/Timer.h"
#include "engine/core/Tween.h"

namespace client {
namespace {

constexpr float kTile = 120.0f;
constexpr int kGiftPictures = 10;

// The index is meaningful only when this returns true; the caller reads it in that case alone.
bool ParseIndex(const std::string& name, const std::string& prefix, int& index) {
    return lobby::ParseButtonIndex(name, prefix, 1000, index);
}

}  // namespace

// A gift's id is its place in the list, and the price follows from it: id 0 costs 100, id 9 costs
// 1000. Reordering the pictures therefore changes both what an id means and what a picture costs.
std::vector<GiftVo> LoadGifts(const std::vector<std::string>& giftSprites) {
    std::vector<GiftVo> list;
    for (std::size_t i = 0; i < giftSprites.size(); ++i) {
        const int id = static_cast<int>(i);
        list.push_back({id, 100 * (id + 1), giftSprites[i]});
    }
    return list;
}

const std::vector<GiftVo>& GiftVoList() {
    // Built on the first call and shared from then on, so returning a reference is sound for the
    // rest of the run.
    static const std::vector<GiftVo> list = [] {
        std::vector<std::string> sprites;
        for (int i = 0; i < kGiftPictures; ++i) sprites.push_back("gift-" + std::to_string(i));
        return LoadGifts(sprites);
    }();
    return list;
}

// ---- GiftRend -------------------------------------------------------------------------------------------

void GiftRend::OnAttached() {
    size = {kTile - 10, kTile + 16};
    BG = &AddChild("BG");
    BG->size = size;
    BG->AddImage().picture = kBGSprites[1];
    // The id is read at the time of the click, so the handler can be set before Init has filled
    // _data.
    AddButton().on_click = [this] { screen_.OnUIBtnClick("tile" + std::to_string(_data.id)); };
    GiftIcon = &AddChild("GiftIcon");
    GiftIcon->position = {0, 16, 0};
    GiftIcon->size = {70, 70};
    GiftIcon->AddImage().raycast_target = false;
    engine::Node& coin = AddChild("coin");
    coin.position = {-34, -44, 0};
    coin.size = {22, 22};
    coin.AddImage().picture = "coin";
    priceText = &lobby::MakeText(*this, "priceText", "0", {12, -44}, {76, 28}, 20, engine::TextAlign::Left);
    priceText->GetText()->color = engine::Color::FromRgba8(255, 214, 90);
    // Every tile listens to the same event, so one selection lights one tile and dims the others
    // without the screen walking the list.
    listening_ = screen_.selectCell.Subscribe([this](const GiftRend* tile) { SelectCell(tile); });
}

// Call this after the tile is attached: the icon and the price label it writes to are created in
// OnAttached.
void GiftRend::Init(const GiftVo& entry) {
    _data = entry;
    GiftIcon->GetImage()->picture = entry.ImgSprite;
    lobby::SetText(priceText, GS::FormatNumber(entry.price));
}

// Selects the tile; nothing is bought here. The request goes out in SendGift.
void GiftRend::OnBuy() {
    _isSelect = true;
    if (GS::Inst) GS::Inst->PlaySFX(0);
    screen_.onSelectCell(*this);
}

void GiftRend::SelectCell(const GiftRend* tile) {
    // Tiles are compared by address, so exactly the tile that was raised counts as selected.
    // Picture 0 is the selected background and picture 1 the plain one.
    _isSelect = tile == this;
    BG->GetImage()->picture = kBGSprites[_isSelect ? 0 : 1];
}

// ---- GiftScreen -----------------------------------------------------------------------------------------

GiftScreen* GiftScreen::Inst = nullptr;

GiftScreen::GiftScreen() { size = {engine::kReferenceWidth, engine::kReferenceHeight}; }

GiftScreen::~GiftScreen() {
    if (Inst == this) Inst = nullptr;
}

void GiftScreen::OnAttached() {
    Inst = this;
    _blurBG = &lobby::MakeBlur(*this);
    popUp = &lobby::MakePanel(*this, "popUp", {1160, 300}, "Send a Gift", 110, {400, 46}, 32);
    popUp->position = bottomRef;
    lobby::MakeButton(*popUp, "close", "X", {548, 118}, {52, 52}, engine::Color::FromRgba8(180, 40, 40), [this] { OnUIBtnClick("close"); },
                      "icon-close");
    scroller = &popUp->AddChild("scroller");
    scroller->position = {-110, -20, 0};
    scroller->size = {880, kTile + 30};
    auto& list = scroller->AddScrollList();
    list.axis = engine::ScrollAxis::Horizontal;
    container = list.content;
    lobby::MakeButton(*popUp, "send", "Send", {450, 20}, {200, 64}, engine::Color::FromRgba8(40, 140, 70),
                      [this] { OnUIBtnClick("send"); });
    lobby::MakeButton(*popUp, "all", "Send to All", {450, -60}, {200, 64}, engine::Color::FromRgba8(28, 110, 170),
                      [this] { OnUIBtnClick("all"); });
    const auto& gifts = GiftVoList();
    // Tiles are 110 wide at a pitch of 120. The first is centred at 65, which leaves 10 units at
    // the left edge.
    float x = kTile / 2 + 5;
    for (const GiftVo& gift : gifts) {
        GiftRend& tile = container->AddChild<GiftRend>("tile" + std::to_string(gift.id), *this);
        tile.position = {x, -(kTile + 16) / 2 - 7, 0};
        tile.Init(gift);
        x += kTile;
    }
    // After ten tiles x is 1265, so the width is 1265 - 60 + 5 = 1210. The last tile ends at 1200,
    // which leaves the same 10 units on the right; the strip is wider than the 880 view and
    // scrolls.
    container->size = {x - kTile / 2 + 5, kTile + 30};
    list.Refresh();
    // The first gift is selected at the start, so SendGift has a selection before the player
    // touches a tile.
    if (auto tiles = Tiles(); !tiles.empty()) tiles.front()->OnBuy();
    if (UIRegistry::Inst) {
        subs_ += UIRegistry::Inst->Add(UIEntry{.name = "GiftScreen",
                                               .kind = UIKind::Popup,
                                               .isOpen = [this] { return IsOpen(); },
                                               .click = [this](const std::string& b) { OnUIBtnClick(b); },
                                               .state = [this] { return AutomationState(); }});
    }
    // Hidden last, after the tiles are built and the screen is registered; OpenScreen makes it
    // active again.
    SetActive(false);
}

// Reads container without a check, so it must not be called before OnAttached has set it.
std::vector<GiftRend*> GiftScreen::Tiles() const {
    std::vector<GiftRend*> tiles;
    for (std::size_t i = 0; i < container->ChildCount(); ++i)
        if (auto* tile = dynamic_cast<GiftRend*>(&container->Child(i))) tiles.push_back(tile);
    return tiles;
}

void GiftScreen::OpenScreen(int toSi) {
    SetActive(true);
    SetAsLastSibling();
    // Cancels a closing still in progress: its fade callback tests this flag, so reopening within
    // the 0.6 seconds does not end with the screen being hidden.
    closing_ = false;
    _toSi = toSi;
    _blurBG->alpha = 0.0f;
    engine::Tween::Fade(_blurBG->Handle(), 1.0f, 0.6);
    animating_ = true;
    engine::Tween::Move(popUp->Handle(), topRef, 0.6).SetEase(engine::Ease::OutBack).OnComplete([this] { animating_ = false; });
}

void GiftScreen::ResetScroller() {
    if (scroller && scroller->GetScrollList()) scroller->GetScrollList()->SetScroll({0.0f, 1.0f});
}

void GiftScreen::onSelectCell(GiftRend& tile) {
    // The choice is stored before the event is raised, so a listener that looks at the screen
    // already finds the new selection.
    _selectedCell = &tile;
    selectCell.Raise(&tile);
}

// Real clicks and the registry's automated ones both arrive here. Tile names only change the
// selection; the three buttons act and then close the screen, even when SendGift returned without
// sending. Other names are ignored.
void GiftScreen::OnUIBtnClick(const std::string& name) {
    int index = 0;
    if (ParseIndex(name, "tile", index)) {
        if (!IsOpen()) return;
        for (GiftRend* tile : Tiles())
            if (tile->_data.id == index) tile->OnBuy();
        return;
    }
    if (name != "send" && name != "all" && name != "close") return;
    if (!IsOpen()) return;
    if (GS::Inst) GS::Inst->PlaySFX(0);
    if (name == "send") SendGift("one");
    if (name == "all") SendGift("all");
    closing_ = true;
    engine::Tween::Move(popUp->Handle(), bottomRef, 0.5).SetEase(engine::Ease::InBack);
    // The fade lasts 0.6 seconds and the slide 0.5, so the screen is deactivated once the popup is
    // already out.
    engine::Tween::Fade(_blurBG->Handle(), 0.0f, 0.6).OnComplete([this] {
        if (closing_) SetActive(false);
    });
}

// The target seat goes out as "to" for both types; "type" tells one receiver from all. No balance
// is changed here, only the request is emitted.
void GiftScreen::SendGift(const std::string& type) {
    if (!GS::Inst || !_selectedCell) return;
    // The sender's seat comes from the table, so without a table screen or a local seat there is
    // no "from" and the request is dropped.
    const SPlayer* own = PlayUI::Inst ? PlayUI::Inst->LocalSeat() : nullptr;
    if (!own) {
        spdlog::info("[gifts] a watcher holds no seat: no gift is sent");
        return;
    }
    OrderedJSON data = OrderedJSON::object();
    data["type"] = type;
    data["chips"] = _selectedCell->_data.price;
    data["gift_index"] = _selectedCell->_data.id;
    data["from"] = own->_player.si;
    data["to"] = _toSi;
    GS::Inst->SocketHandler_OnSocketEmit("buyGift", std::move(data));
}

// "selected" is -1 when no tile has been chosen; real ids start at 0.
JSONObject GiftScreen::AutomationState() const {
    JSONObject tiles = JSONObject::array();
    for (const GiftRend* tile : Tiles())
        tiles.push_back({{"id", tile->_data.id}, {"price", tile->_data.price}, {"priceText", lobby::GetText(tile->priceText)},
                         {"selected", tile->_isSelect}});
    return JSONObject{{"open", IsOpen()},
                      {"to", _toSi},
                      {"selected", _selectedCell ? _selectedCell->_data.id : -1},
                      {"tiles", std::move(tiles)}};
}

}  // namespace client
