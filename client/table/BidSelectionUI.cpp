/*
 * Runs the local player's bid from showing the panel to sending the number. Attaching builds both
 * rows off screen at zero scale; InitBidSelectUI then asks the variant rule which bids are usable
 * and opens either the see/nil row or the number row. Touches and automation both enter through
 * OnUIClick, so they meet the same checks. The flags options_shown_, selection_shown_, bid_sent_
 * and closing_ decide which presses still count. After a bid the number row slides out, and the
 * end of that slide calls HideBidScreen, which destroys the panel.
 */
#include "client/table/BidSelectionUI.h"

#include <charconv>

#include <spdlog/spdlog.h>

#include "client/core/GS.h"
#include "client/core/UIRegistry.h"
#include "client/table/PlayUI.h"
#include "client/table/TableAds.h"
#include "client/table/SPlayer.h"
#include "client/table/SoloScoreUI.h"
#include "client/table/TableNodes.h"
#include "engine/core/Tween.h"
#include "engine/core/Widgets.h"

namespace client {

using table_nodes::MakeButton;
using table_nodes::MakeImage;

BidSelectionUI* BidSelectionUI::Inst = nullptr;

namespace {

constexpr float kOffScreenX = -1300.0f;   // where both rows wait before they slide in
constexpr float kBidButtonSize = 64.0f;

// Accepts text only when the whole of it is a number: "7" gives 7, while "7a" stops short of the
// end and "" fails to parse, so both give nullopt. "-1" does parse; onBidSelectionClick turns it
// away by range.
std::optional<int> ParseBid(const std::string& text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

BidSelectionUI::BidSelectionUI(PlayUI& play) : play_(play) {}

BidSelectionUI::~BidSelectionUI() {
    // Cleared only if it still points here, so a panel that has since taken over Inst keeps its
    // place.
    if (Inst == this) Inst = nullptr;
}

void BidSelectionUI::Build() {
    _rectTrans = this;
    position = {0.0f, -105.0f, 0.0f};
    size = {980.0f, 190.0f};
    // The panel stays at zero scale until OpenBidSelectionPanel. IsPanelOpen relies on this to
    // tell a built panel from an opened one.
    scale = {0.0f, 0.0f, 0.0f};

    Bid_Option = &AddChild<engine::Node>("Bid_Option");
    Bid_Option->position = {kOffScreenX, 0.0f, 0.0f};
    MakeImage(*Bid_Option, "bg", "panel", {}, {460.0f, 110.0f});
    MakeButton(*Bid_Option, "see", "See cards", {-110.0f, 0.0f, 0.0f}, {200.0f, 70.0f}, [this] { OnUIClick("see"); });
    MakeButton(*Bid_Option, "nil", "Nil", {110.0f, 0.0f, 0.0f}, {200.0f, 70.0f}, [this] { OnUIClick("nil"); });

    // Two rows of seven: 0..6 above, 7..13 below.
    Bid_Selection = &AddChild<engine::Node>("Bid_Selection");
    Bid_Selection->position = {kOffScreenX, 0.0f, 0.0f};
    MakeImage(*Bid_Selection, "bg", "panel", {}, {560.0f, 170.0f});
    for (int n = 0; n < 14; ++n) {
        // Columns are 74 apart and centred on 0: bid 0 lands at x = -222, bid 6 at 222, and bid 10
        // (column 3) at x = 0 in the lower row.
        const float x = (static_cast<float>(n % 7) - 3.0f) * (kBidButtonSize + 10.0f);
        const float y = n < 7 ? 38.0f : -38.0f;
        const std::string name = std::to_string(n);
        bidButtons[static_cast<std::size_t>(n)] =
            &MakeButton(*Bid_Selection, name, name, {x, y, 0.0f}, {kBidButtonSize, kBidButtonSize}, [this, name] { OnUIClick(name); });
    }
}

void BidSelectionUI::OnAttached() {
    // Build comes before Inst is set and the registry entry is added, because UsableBids and the
    // click path dereference the buttons.
    Build();
    Inst = this;
    table_ads::SetBannerVisible(false);   // the panel covers the banner's corner
    // With no registry the panel still answers touches; it just cannot be found by name.
    if (!UIRegistry::Inst) return;
    registry_sub_ = UIRegistry::Inst->Add({.name = "BidSelectionUI",
                                           .kind = UIKind::Popup,
                                           .isOpen = [this] { return IsPanelOpen(); },
                                           .click = [this](const std::string& button) { OnUIClick(button); },
                                           .state = [this] {
                                               JSONObject usable = JSONObject::array();
                                               const auto bids = UsableBids();
                                               for (int n = 0; n < 14; ++n)
                                                   if (bids[static_cast<std::size_t>(n)]) usable.push_back(n);
                                               return JSONObject{{"options", options_shown_},
                                                                 {"selection", selection_shown_},
                                                                 {"usable", usable}};
                                           }});
}

// Hides the score, then looks up both seats, because the rule needs the partner's record as well:
// own seat 1 gives partner seat 3. If either seat is not found, the panel stays at zero scale.
void BidSelectionUI::InitBidSelectUI(int ownSeat) {
    play_.soloScore->OnHideScore();
    SPlayer* own = play_.FindSeat(ownSeat);
    SPlayer* partner = play_.FindSeat(GetPartnerSeatIndex(ownSeat));
    if (own && partner) UserChooseBid(*own, *partner);
}

void BidSelectionUI::UserChooseBid(SPlayer& own, SPlayer& partner) {
    const std::optional<BidButtonRule> rule =
        ChooseBidButtons(play_.GetGS()._tableInfo._varient, own.userInfo, partner.userInfo);
    if (!rule) return;   // mirror: the server bids
    // Must be stored before the next call, which reads the member and takes only the mode as an
    // argument.
    tmpBtnList = rule->tmpBtnList;
    ListBidButtonHideShow(rule->listMode);
}

void BidSelectionUI::SetButtonUsable(int n, bool usable) {
    // Numbers from the rule's list that have no button are passed over, which keeps the array
    // access in range.
    if (n < 0 || n >= static_cast<int>(bidButtons.size())) return;
    engine::Node& button = *bidButtons[static_cast<std::size_t>(n)];
    // This flag is what UsableBids reports and what a press is checked against; the picture only
    // has to agree with it.
    button.GetButton()->interactable = usable;
    button.GetImage()->picture = usable ? "button" : "button-disabled";
}

// The mode says how tmpBtnList is meant. With {0, 1}, true leaves only 0 and 1 usable, while false
// disables those two and leaves 2 to 13. All fourteen are set first and the listed ones overridden
// after, so nothing remains from an earlier call.
void BidSelectionUI::ListBidButtonHideShow(bool listMode) {
    for (int n = 0; n < 14; ++n) SetButtonUsable(n, !listMode);
    for (int n : tmpBtnList) SetButtonUsable(n, listMode);
    OpenBidSelectionPanel(play_.GetGS()._tableInfo._varient == Varient::normal);
}

std::array<bool, 14> BidSelectionUI::UsableBids() const {
    std::array<bool, 14> usable{};
    for (std::size_t n = 0; n < usable.size(); ++n) usable[n] = bidButtons[n]->GetButton()->interactable;
    return usable;
}

// With options, UserSeeCard waits until the player has pressed see or nil. Without them it is
// called at once and the number row comes straight in.
void BidSelectionUI::OpenBidSelectionPanel(bool withOptions) {
    _rectTrans->scale = engine::Vec3::One();
    if (withOptions) {
        options_shown_ = true;
        engine::Tween::MoveX(Bid_Option->Handle(), 0.0f, kSlideSeconds).SetEase(engine::Ease::InExpo);
        return;
    }
    play_.UserSeeCard();
    selection_shown_ = true;
    engine::Tween::MoveX(Bid_Selection->Handle(), 0.0f, kSlideSeconds).SetEase(engine::Ease::InExpo);
}

void BidSelectionUI::onBidOptionalBtnClick(const std::string& choice) {
    // options_shown_ is dropped on the first accepted press, so a second press during the slide
    // does nothing.
    if (!options_shown_ || bid_sent_ || (choice != "see" && choice != "nil")) return;
    play_.GetGS().PlaySFX(0);
    play_.UserSeeCard();
    options_shown_ = false;
    // The callback holds a handle and tests it instead of using this, because the node may be gone
    // when the slide ends.
    engine::NodeHandle option = Bid_Option->Handle();
    engine::Tween::MoveX(option, kOptionOutX, kSlideSeconds).SetEase(engine::Ease::OutExpo).OnComplete([option] {
        if (option) option->SetActive(false);
    });
    if (choice == "see") {
        selection_shown_ = true;
        engine::Tween::MoveX(Bid_Selection->Handle(), 0.0f, kSlideSeconds).SetEase(engine::Ease::InExpo);
        return;
    }
    bid_sent_ = true;
    // Nil goes out as -1, which keeps it apart from the button for a bid of 0.
    play_.SentSelectBid(-1);
    closing_ = true;
    engine::Tween::MoveX(Bid_Selection->Handle(), kSelectionOutX, kSlideSeconds)
        .SetEase(engine::Ease::OutExpo)
        .OnComplete([this] { HideBidScreen(); });
}

void BidSelectionUI::onBidSelectionClick(int bid) {
    // The range test has to come before the array is indexed, as a name such as "99" parses and
    // gets this far.
    if (!selection_shown_ || bid_sent_ || bid < 0 || bid >= static_cast<int>(bidButtons.size())) return;
    if (!bidButtons[static_cast<std::size_t>(bid)]->GetButton()->interactable) return;
    play_.GetGS().PlaySFX(0);
    // Set before anything is sent, so that a further press cannot send a second bid.
    bid_sent_ = true;
    CloseScreen();
    play_.SentSelectBid(bid);
}

void BidSelectionUI::CloseScreen() {
    // A repeated call would start another slide, whose end would run HideBidScreen again.
    if (closing_) return;
    closing_ = true;
    engine::Tween::MoveX(Bid_Selection->Handle(), kSelectionOutX, kSlideSeconds)
        .SetEase(engine::Ease::OutExpo)
        .OnComplete([this] { HideBidScreen(); });
}

void BidSelectionUI::HideBidScreen() {
    table_ads::SetBannerVisible(true);
    // Inst and the registry entry are let go before Destroy, so that neither leads to a panel on
    // its way out.
    if (Inst == this) Inst = nullptr;
    registry_sub_.Reset();
    Destroy();
}

void BidSelectionUI::OnUIClick(const std::string& button) {
    if (button == "see" || button == "nil") {
        onBidOptionalBtnClick(button);
        return;
    }
    // Any other name that is not a number falls through here without effect.
    if (const std::optional<int> bid = ParseBid(button)) onBidSelectionClick(*bid);
}

bool BidSelectionUI::IsPanelOpen() const { return !closing_ && !table_nodes::ScaledToNothing(*this); }

}  // namespace client
