/*
 * Builds the avatar picker as a scrolling grid of cells and handles buying or selecting an avatar.
 * The catalogue supplies id, price and picture, while ownership and the avatar in use are read
 * from GS each time a cell is refreshed. Clicks on cells and the close button pass through
 * OnAvatarBtnClick by name, which finds the cell and runs its onBuy. That changes the GS state,
 * sends the request and then refreshes the dashboard, the profile and the whole grid, without
 * waiting for a reply.
 */
#include "client/profile/AvatarUI.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "client/ads/AdsManager.h"
#include "client/core/AlertUI.h"
#include "client/core/GS.h"
#include "client/core/UIRegistry.h"
#include "client/lobby/ButtonIndex.h"
#include "client/lobby/DashboardUI.h"
#include "client/lobby/LobbyWidgets.h"
#include "client/profile/IMGLoader.h"
#include "client/profile/PictureService.h"
#include "client/profile/ProfileUI.h"
#include "engine/core/Timer.h"
#include "engine/core/Tween.h"

namespace client {
namespace {

bool ParseIndex(const std::string& name, const std::string& prefix, int& index) {
    return lobby::ParseButtonIndex(name, prefix, 1000, index);
}

// Without a GS nothing counts as owned, so cells then show their price.
bool Owned(int id) {
    if (!GS::Inst) return false;
    const auto& list = GS::Inst->PurchasedAvatarList;
    return std::find(list.begin(), list.end(), id) != list.end();
}

}  // namespace

// The id is the position in the list, so the third picture gets id 2 and price 300. Reordering the
// pictures therefore changes which one an already stored or purchased id refers to.
std::vector<AvatarVO> LoadAvatar(const std::vector<std::string>& avatarList) {
    std::vector<AvatarVO> list;
    for (std::size_t i = 0; i < avatarList.size(); ++i) {
        const int id = static_cast<int>(i);
        list.push_back({id, 100 * (id + 1), AvatarStat::Free, avatarList[i]});
    }
    return list;
}

// Built on the first call and kept for the rest of the run. Since the fallback guarantees a
// non-empty list, a picture service that appears after that call no longer changes the catalogue.
const std::vector<AvatarVO>& AvatarVoList() {
    static std::vector<AvatarVO> list;
    if (list.empty()) {
        std::vector<std::string> pictures;
        if (PictureService::Inst) pictures = PictureService::Inst->builtins.AvatarList;
        if (pictures.empty()) {
            for (int i = 0; i < 24; ++i) pictures.push_back("avatar-" + std::to_string(i));
        }
        list = LoadAvatar(pictures);
    }
    return list;
}

// ---- AvatarRend -----------------------------------------------------------------------------------------

void AvatarRend::OnAttached() {
    size = {AvatarUI::kCell - 10, AvatarUI::kCell + 20};
    AddImage().picture = "wager-row";
    // The click goes by name through the open screen instead of calling onBuy() directly, so it
    // meets the same closing check as the close button and does nothing once Inst is cleared.
    AddButton().on_click = [this] {
        if (AvatarUI::Inst) AvatarUI::Inst->OnAvatarBtnClick("avatar" + std::to_string(_avatarVO.id));
    };
    avatar = &AddChild("avatar");
    avatar->position = {0, 18, 0};
    avatar->size = {92, 92};
    avatar->AddImage().raycast_target = false;
    // BuyText and coinObj occupy the same spot; setDetails() keeps exactly one of them active.
    BuyText = &lobby::MakeText(*this, "BuyText", "SELECT", {0, -52}, {110, 30}, 20);
    BuyText->GetText()->bold = true;
    coinObj = &AddChild("coinObj");
    coinObj->position = {0, -52, 0};
    coinObj->size = {110, 30};
    engine::Node& coin = coinObj->AddChild("coin");
    coin.position = {-38, 0, 0};
    coin.size = {24, 24};
    coin.AddImage().picture = "coin";
    priceText = &lobby::MakeText(*coinObj, "priceText", "0", {12, 0}, {80, 30}, 20, engine::TextAlign::Left);
    priceText->GetText()->color = engine::Color::FromRgba8(255, 214, 90);
}

// Recomputes the cell from GS: the catalogue's Free state is replaced by Purchased or Buy. The
// avatar in use is found by comparing the id as text with profilePicUrl, so a value that is not a
// plain id marks no cell as used.
void AvatarRend::setDetails(const AvatarVO& avatarVO) {
    _avatarVO = avatarVO;
    _avatarVO.state = Owned(_avatarVO.id) ? AvatarStat::Purchased : AvatarStat::Buy;
    avatar->GetImage()->picture = _avatarVO.ImgSprite;
    lobby::SetText(priceText, GS::FormatNumber(_avatarVO.price));
    const bool used = GS::Inst && std::to_string(_avatarVO.id) == GS::Inst->_myDetail.profilePicUrl;
    lobby::SetText(BuyText, used ? "USED" : "SELECT");
    coinObj->SetActive(_avatarVO.state == AvatarStat::Buy);
    BuyText->SetActive(_avatarVO.state != AvatarStat::Buy);
}

void AvatarRend::onBuy() {
    if (!GS::Inst) return;
    GS& gs = *GS::Inst;
    gs.PlaySFX(0);
    OrderedJSON data = OrderedJSON::object();
    data["index"] = _avatarVO.id;
    if (_avatarVO.state == AvatarStat::Buy) {
        // Having exactly the price is enough: avatar 4 costs 500, so 499 chips are refused and 500
        // pass. A refusal returns before anything is sent or changed. The balance is only read
        // here, not lowered.
        if (gs._myDetail.chips < _avatarVO.price) {
            if (AlertUI::Inst) AlertUI::Inst->InitAlert("You do not have enough chips to change profile!");
            return;
        }
        data["chips"] = _avatarVO.price;
        if (AvatarUI::Inst && AvatarUI::Inst->particleRend) {
            // The burst takes its position from the coin, which the setDetails() call below hides.
            AvatarUI::Inst->particleRend->SetWorldPosition(coinObj->WorldPosition());
            AvatarUI::Inst->particleRend->GetParticles()->Play();
            AvatarUI::Inst->particleRend->GetParticles()->Emit(10);
        }
        // The id must be in the list before setDetails() runs, because that call looks ownership
        // up there to swap the price for the text.
        gs.PurchasedAvatarList.push_back(_avatarVO.id);
        setDetails(_avatarVO);
    } else {
        data["chips"] = 0;
    }
    gs.SocketHandler_OnSocketEmit("buyAvatar", std::move(data));
    _avatarVO.state = AvatarStat::Purchased;
    // Set before the refreshes below, since UpdateStatus() reads it to choose which cell says
    // "USED".
    gs._myDetail.profilePicUrl = std::to_string(_avatarVO.id);
    if (DashboardUI::Inst && DashboardUI::Inst->profilePic) DashboardUI::Inst->ImageUpdate();
    // The guard keeps the new picture off a profile screen that is showing someone else.
    if (ProfileUI::Inst && ProfileUI::Inst->isLocalPlayer) ProfileUI::Inst->profileImg->LoadedImage(_avatarVO.ImgSprite);
    if (DashboardUI::Inst) DashboardUI::Inst->DashboardDataUI();
    // Every cell is refreshed, not just this one, so that the avatar used before falls back to
    // "SELECT".
    if (AvatarUI::Inst) AvatarUI::Inst->UpdateStatus();
}

// ---- AvatarUI -------------------------------------------------------------------------------------------

AvatarUI* AvatarUI::Inst = nullptr;

AvatarUI& AvatarUI::Open(engine::Node& parent) { return parent.AddChild<AvatarUI>("AvatarUI"); }

AvatarUI::AvatarUI() { size = {engine::kReferenceWidth, engine::kReferenceHeight}; }

AvatarUI::~AvatarUI() {
    // Closing clears Inst early, so another screen may have registered itself by the time this one
    // is destroyed; its pointer must survive.
    if (Inst == this) Inst = nullptr;
}

void AvatarUI::OnAttached() {
    Inst = this;
    _blurBG = &AddChild("_blurBG");
    _blurBG->size = size;
    lobby::MakeBlur(*_blurBG);
    engine::Node& panel = lobby::MakePanel(*_blurBG, "panel", {860, 640}, "Avatars", 280, {500, 56}, 38);
    lobby::MakeButton(panel, "close", "X", {392, 282}, {60, 60}, engine::Color::FromRgba8(180, 40, 40), [this] { OnAvatarBtnClick("close"); },
                      "icon-close");
    engine::Node& scroller = panel.AddChild("scroller");
    scroller.position = {0, -30, 0};
    scroller.size = {kColumns * kCell + 10, 520};
    auto& list = scroller.AddScrollList();
    list.axis = engine::ScrollAxis::Vertical;
    container = list.content;
    particleRend = &panel.AddChild("particleRend");
    particleRend->size = {40, 40};
    particleRend->AddParticles().rate = 40.0f;
    if (UIRegistry::Inst) {
        // These callbacks capture this, so the registration is held in subs_ and ends with the
        // screen.
        subs_ += UIRegistry::Inst->Add(UIEntry{.name = "AvatarUI",
                                               .kind = UIKind::Popup,
                                               .isOpen = [this] { return !closing_; },
                                               .click = [this](const std::string& b) { OnAvatarBtnClick(b); },
                                               .state = [this] { return AutomationState(); }});
    }
    _blurBG->scale = {0, 1, 1};
    _blurBG->alpha = 0.0f;
    if (GS::Inst) GS::Inst->PlaySFX(5);
    engine::Tween::Scale(_blurBG->Handle(), 1.0f, 0.2).SetEase(engine::Ease::InBack);
    engine::Tween::Fade(_blurBG->Handle(), 1.0f, 0.4).SetEase(engine::Ease::OutExpo);
    if (GS::Inst) GS::Inst->CustomeEvents("AvatarUI");
    SetUI();
}

// Rebuilds the grid from nothing. renderList holds plain pointers to the container's children, so
// it is cleared together with them, and its order matches the catalogue, which lets a cell be
// found by avatar id.
void AvatarUI::SetUI() {
    container->DestroyChildren();
    renderList.clear();
    const auto& catalogue = AvatarVoList();
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        AvatarRend& cell = container->AddChild<AvatarRend>("avatar" + std::to_string(i));
        const int column = static_cast<int>(i) % kColumns, row = static_cast<int>(i) / kColumns;
        // Positions are cell centres, with y running downwards as negative values. Index 8 falls
        // in column 2, row 1: x = 64 + 5 + 256 = 325 and y = -74 - 5 - 154 = -233.
        cell.position = {kCell / 2 + 5 + kCell * static_cast<float>(column), -(kCell + 20) / 2 - 5 - (kCell + 26) * static_cast<float>(row), 0};
        cell.setDetails(catalogue[i]);
        renderList.push_back(&cell);
    }
    // Rounds up so that a partly filled last row counts: 24 avatars give 4 rows and 25 give 5.
    // Four rows make the content 626 high, more than the 520 of the scroller.
    const int rows = (static_cast<int>(catalogue.size()) + kColumns - 1) / kColumns;
    container->size = {kColumns * kCell + 10, (kCell + 26) * static_cast<float>(rows) + 10};
    if (container->Parent() && container->Parent()->GetScrollList()) container->Parent()->GetScrollList()->Refresh();
}

// Updates the existing cells in place. onBuy() calls this while one of those cells is still
// running its own code, so the cells must not be rebuilt here.
void AvatarUI::UpdateStatus() {
    const auto& catalogue = AvatarVoList();
    for (std::size_t i = 0; i < renderList.size() && i < catalogue.size(); ++i) renderList[i]->setDetails(catalogue[i]);
}

void AvatarUI::OnAvatarBtnClick(const std::string& str) {
    if (closing_) return;
    int index = 0;
    if (str == "close") {
        // Set at once, although the node lives on until the fade ends: further clicks are ignored
        // and isOpen reports false during the animation.
        closing_ = true;
        if (Inst == this) Inst = nullptr;
        if (GS::Inst) GS::Inst->PlaySFX(6);
        engine::Tween::ScaleX(_blurBG->Handle(), 0.0f, 0.2).SetEase(engine::Ease::InBack);
        // Destruction hangs on the fade because it is the longer animation, 0.4 s against 0.2 s
        // for the scale.
        engine::Tween::Fade(_blurBG->Handle(), 0.0f, 0.4).SetEase(engine::Ease::OutExpo).OnComplete([this] {
            if (AdsManager::Inst) AdsManager::Inst->showInterstitialAdWithChance(AdPolicy::kAvatarClosedChance);
            Destroy();
        });
    } else if (ParseIndex(str, "avatar", index) && index < static_cast<int>(renderList.size())) {
        // The id doubles as the index into renderList; with 24 cells, "avatar24" is ignored.
        renderList[static_cast<std::size_t>(index)]->onBuy();
    }
}

JSONObject AvatarUI::AutomationState() const {
    JSONObject cells = JSONObject::array();
    std::string selected;
    for (const AvatarRend* cell : renderList) {
        const std::string label = lobby::GetText(cell->BuyText);
        const bool owned = cell->_avatarVO.state != AvatarStat::Buy;
        // Ownership is checked too, because the hidden text of a cell that is not owned can also
        // read "USED" when its id matches the profile picture.
        if (owned && label == "USED") selected = std::to_string(cell->_avatarVO.id);
        cells.push_back({{"id", cell->_avatarVO.id},
                         {"price", cell->_avatarVO.price},
                         {"owned", owned},
                         {"label", owned ? label : lobby::GetText(cell->priceText)}});
    }
    JSONObject owned = JSONObject::array();
    if (GS::Inst)
        for (int id : GS::Inst->PurchasedAvatarList) owned.push_back(id);
    return JSONObject{{"open", !closing_}, {"owned", std::move(owned)}, {"selected", selected}, {"cells", std::move(cells)},
                      {"particles", particleRend->GetParticles()->emitted}};
}

}  // namespace client
