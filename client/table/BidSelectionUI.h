#pragma once
// The bid panel: made over the table for the local player's bidding turn and destroyed once a bid is
// chosen or confirmed. Two rows: the preliminary choice "see"/"nil" (normal tables only) and the fourteen
// bid buttons 0..13, of which the variant rule (ChooseBidButtons, TableRules.h) leaves some usable.
//
// Buttons by name (automation and touches alike): "see", "nil", and "0" .. "13". A bid button that is not
// usable, or a row that is not shown, ignores its press; once a bid went out the panel ignores further
// presses. Rows slide along x: in to 0 (0.3 s, InExpo), out to -650 ("see"/"nil") or 850 (the bids)
// (0.3 s, OutExpo).

#include <array>
#include <string>
#include <vector>

#include "client/table/TableRules.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Node.h"

namespace client {

class PlayUI;
class SPlayer;

class BidSelectionUI : public engine::Node {
public:
    static BidSelectionUI* Inst;                     // the open panel; null when none

    static constexpr double kSlideSeconds = 0.3;
    static constexpr float kOptionOutX = -650.0f;
    static constexpr float kSelectionOutX = 850.0f;

    explicit BidSelectionUI(PlayUI& play);
    ~BidSelectionUI() override;

    void InitBidSelectUI(int ownSeat);
    void UserChooseBid(SPlayer& own, SPlayer& partner);
    void ListBidButtonHideShow(bool listMode);
    void OpenBidSelectionPanel(bool withOptions);
    void onBidOptionalBtnClick(const std::string& choice);   // "see", "nil"
    void onBidSelectionClick(int bid);
    void CloseScreen();
    void HideBidScreen();
    void OnUIClick(const std::string& button);               // every button by name

    bool IsPanelOpen() const;                                // brought to full size
    bool OptionsShown() const { return options_shown_; }
    bool SelectionShown() const { return selection_shown_; }
    bool BidSent() const { return bid_sent_; }
    std::array<bool, 14> UsableBids() const;                 // which bid buttons are usable now

    engine::Node* _rectTrans = nullptr;                      // the whole panel (this node)
    engine::Node* Bid_Selection = nullptr;
    engine::Node* Bid_Option = nullptr;
    std::array<engine::Node*, 14> bidButtons{};
    std::vector<int> tmpBtnList;

protected:
    void OnAttached() override;

private:
    void Build();
    void SetButtonUsable(int n, bool usable);
    PlayUI& play_;
    bool options_shown_ = false;
    bool selection_shown_ = false;
    bool bid_sent_ = false;
    bool closing_ = false;
    engine::Subscription registry_sub_;
};

}  // namespace client
