// The deal, the local hand in its fan, and the bids.

#include <algorithm>

#include <spdlog/spdlog.h>

#include "client/core/GS.h"
#include "client/core/PreLoader.h"
#include "client/table/BidSelectionUI.h"
#include "client/table/CardCell.h"
#include "client/table/PlayUI.h"
#include "client/table/SPlayer.h"
#include "client/table/SoloScoreUI.h"
#include "client/table/TableRules.h"
#include "engine/core/Loop.h"
#include "engine/core/Timer.h"
#include "engine/core/Tween.h"
#include "engine/core/Widgets.h"

namespace client {

namespace {

// The fan slot of card i in a hand of n cards, kept inside the 13 slots whatever the hand holds.
std::size_t SlotOf(int n, int i) {
    // The clamp keeps the result a valid index of userCardRef: a sum of 13 becomes 12, and a
    // negative one becomes 0. Cards beyond the fan's ends therefore share its outermost slot.
    return static_cast<std::size_t>(std::clamp(FanOffset(n) + i, 0, kFanSlots - 1));
}

}  // namespace

CardCell& PlayUI::MakeCardView(engine::Node& parent, bool hand_card) {
    CardCell& view = parent.AddChild<CardCell>("card", *this);
    view.SetHandCard(hand_card);
    return view;
}

void PlayUI::DealingCard(const JSONObject& seats, bool quick, bool bidSelected) {
    soloScore->OnHideScore();
    const TableInfo& table = gs_._tableInfo;
    // Round 1 of 1 reads "Quick Round", and round 1 of 5 reads "Round: 1".
    tableRoundTxt->text = table.round == 1 && table.totalRound == 1 ? "Quick Round" : "Round: " + std::to_string(table.round);
    StartDistributeCard(seats, quick, bidSelected);
}

// Works in two passes: the first stores each listed seat's cards, the second makes the views from
// what the seats hold. New views are appended to UserCards, so the previous hand must have been
// cleared before the call.
void PlayUI::StartDistributeCard(const JSONObject& seats, bool quick, bool bidSelected) {
    isDistribution = true;
    // Until UserSeeCard sets this again, RearrangeUserCards leaves the new cards unturned.
    handFlipped_ = false;
    deckCardRef[4]->scale = engine::Vec3::One();
    if (seats.is_array()) {
        for (const JSONObject& element : seats) {
            if (!element.is_object()) continue;
            SetWaiting("Dealing the cards.");
            SPlayer* seat = FindSeat(GS::checkINTParseAndGetValue(element, "si", 0));
            if (!seat) continue;
            const auto cards = element.find("cards");
            seat->userInfo.player_cards = cards == element.end()
                                              ? std::vector<CARD*>{}
                                              : deck_.GetSortedJsonArr(*cards, &seat->userInfo.hiddenCards);
            // Without a "cards" entry nothing else writes the count, and the one from an earlier
            // deal would remain.
            if (cards == element.end()) seat->userInfo.hiddenCards = 0;
            seat->_userBG->alpha = 1.0f;
            // Only a hand laid out at once takes over a bid and the tricks already won. In an
            // animated deal these keys are ignored.
            if (quick && GS::HasKey(element, "bid")) {
                seat->userInfo.Made = GS::checkINTParseAndGetValue(element, "handWon", 0);
                seat->PlayerBidResult(GS::checkINTParseAndGetValue(element, "bid", 0), false);
            }
        }
    } else {
        spdlog::warn("[table] the deal lists its seats as a {} value, not an array", seats.type_name());
    }

    const SPlayer* local = LocalSeat();
    // Without a local seat the count is 0, and the loop below treats every seat as another
    // player's.
    const int local_count = local ? static_cast<int>(local->userInfo.player_cards.size()) : 0;
    const engine::Vec3 deck = deckCardRef[4]->position;
    // The start delay of the next card, shared by all seats. Four seats with 13 cards each take 52
    // steps of 0.15 s: the last card starts at 7.65 s, d ends at 7.8, and ShowBiding follows at
    // 8.8 s.
    double d = 0.0;
    // Rounds are the outer loop, so each seat gets its first card before any seat gets its second.
    for (int r = 0; r < kFanSlots; ++r) {
        for (SPlayer* seat : playersData) {
            const bool is_local = seat == local;
            const auto& hand = seat->userInfo.player_cards;
            // Hidden cards count only for other seats. A local view needs a real CARD, and leaving
            // them out here is what keeps the card pointer non-null in the local branch.
            const int held = static_cast<int>(hand.size()) + (is_local ? 0 : seat->userInfo.hiddenCards);
            if (held <= r) continue;
            if (quick && !is_local) continue;   // nothing flies to the other seats when laid out at once
            CARD* card = r < static_cast<int>(hand.size()) ? hand[static_cast<std::size_t>(r)] : nullptr;
            if (is_local) {
                const layout::FanSlot& slot = userCardRef[SlotOf(local_count, r)];
                CardCell& view = MakeCardView(*UserCardParent, true);
                view.SetCard(*card);
                view.ShowFace();
                card->card_Index = static_cast<int>(SlotOf(local_count, r)) + 1;
                // Taken from the slot and not from the view, which may still lie on the deck.
                view.cardinitY = slot.position.y;
                UserCards.push_back(&view);
                if (quick) {
                    view.position = slot.position;
                    view.rotation = {0.0f, 0.0f, slot.rotation};
                } else {
                    // The card stays invisible while it waits for its turn, then runs on a
                    // timetable from d: to the centre until d + 0.2, a rest there until d + 0.4,
                    // and into its slot by d + 0.6. The next card starts at d + 0.15, so flights
                    // overlap.
                    view.alpha = 0.0f;
                    view.position = deck;
                    engine::NodeHandle h = view.Handle();
                    CardCell* v = &view;
                    engine::Tween::ScaleY(h, 0.0f, 0.1).SetDelay(d).SetEase(engine::Ease::Linear).OnComplete([this, v] {
                        revokeScaleCard(*v);
                    });
                    engine::Tween::Move(h, CenterCardSeeRef, 0.2).SetDelay(d).OnStart([this, v] { StartCardAnim(*v); });
                    engine::Tween::Rotate(h, {0.0f, 0.0f, slot.rotation}, 0.2).SetDelay(d + 0.4);
                    engine::Tween::Move(h, slot.position, 0.2).SetDelay(d + 0.4).SetEase(engine::Ease::Linear);
                    engine::Tween::Scale(h, 1.0f, 0.2).SetDelay(d + 0.4).OnComplete([this, v] { changeParentOfCard(*v); });
                }
            } else {
                CardCell& view = MakeCardView(*TempCardParent, false);
                // A hidden card has no CARD, so its view flies without one.
                if (card) view.SetCard(*card);
                view.alpha = 0.0f;
                view.position = deck;
                allOpponentCards.push_back(&view);
                view.OppCardDistribute(seat->position, d);
            }
            if (!quick) d += kDealStep;
        }
    }

    if (quick) {
        deckCardRef[4]->scale = {0.0f, 0.0f, 0.0f};
        if (bidSelected) {
            // The order matters: UserSeeCard starts the flip and sets handFlipped_, then
            // RearrangeUserCards cuts the animation short and turns the cards at once.
            UserSeeCard();
            RearrangeUserCards();
        }
        return;
    }
    // A second deal replaces the timer of the first, so ShowBiding does not run early for it.
    showBiding_.Cancel();
    showBiding_ = engine::After(*node_, d + kDealEndPause, [this] { ShowBiding(); });
}

// Second half of the turn begun in StartDistributeCard: the height has just shrunk to 0, and the
// card now grows to 1.5 times its size for its stop at the centre.
void PlayUI::revokeScaleCard(CardCell& view) {
    if (!view.isFaceUp) view.ShowFace();
    engine::Tween::Scale(view.Handle(), 1.5f, 0.1).SetEase(engine::Ease::Linear);
    view.PlayClip(view.current_clip);
}

void PlayUI::StartCardAnim(CardCell& view) { view.StartCardAnim(); }

void PlayUI::changeParentOfCard(CardCell& view) { view.SetParent(*UserCardParent); }

// Normally run by the deal's timer. Cancelling it here keeps an earlier direct call from being
// followed by a second one.
void PlayUI::ShowBiding() {
    enableBackBtn();
    showBiding_.Cancel();
    deckCardRef[4]->scale = {0.0f, 0.0f, 0.0f};
    SetWaiting("Bid Selecting.");
}

// Turns the hand over once. The first card stands for all of them: if it is face up, a repeated
// call only clears isMyTurn.
void PlayUI::UserSeeCard() {
    isMyTurn = false;
    if (!UserCards.empty() && UserCards.front()->isFaceUp) return;
    handFlipped_ = true;
    const int n = static_cast<int>(UserCards.size());
    for (int i = 0; i < n; ++i) {
        CardCell* view = UserCards[static_cast<std::size_t>(i)];
        // The resting height of its slot: the view may still be flying there from the deck.
        view->cardinitY = userCardRef[SlotOf(n, i)].position.y;
        // The picture changes at zero width, where the swap cannot be seen. Narrowing takes 0.1 s
        // and widening 0.025 s.
        engine::Tween::ScaleX(view->Handle(), 0.0f, 0.1).OnComplete([this, view] { ShowCardWithImage(*view); });
    }
    UpdateUserCards();
}

void PlayUI::ShowCardWithImage(CardCell& view) {
    view.isFaceUp = true;
    view.ShowFace();
    view.RefreshTint();
    engine::Tween::ScaleX(view.Handle(), 1.0f, 0.025);
}

// Closes the gaps after the hand has changed: slots are worked out from the current number of
// cards, and every view is put into its resting state without animation.
void PlayUI::RearrangeUserCards() {
    const int n = static_cast<int>(UserCards.size());
    for (int i = 0; i < n; ++i) {
        CardCell& view = *UserCards[static_cast<std::size_t>(i)];
        const std::size_t slot = SlotOf(n, i);
        // A card still moving (a deal or a flip cut short by a fast table) comes to rest at once.
        engine::KillTweens(view);
        view.position = userCardRef[slot].position;
        view.rotation = {0.0f, 0.0f, userCardRef[slot].rotation};
        view.scale = engine::Vec3::One();
        view.alpha = 1.0f;
        view.isCardUp = false;
        view.cardinitY = userCardRef[slot].position.y;
        view._card->card_Index = static_cast<int>(slot) + 1;
        // A flip stopped before its midpoint has not set isFaceUp yet, so it is completed here.
        // This has to follow KillTweens, which would otherwise end the new widening tween too.
        if (handFlipped_ && !view.isFaceUp) ShowCardWithImage(view);
        view.onCompleteCardAnim();
    }
}

CardCell* PlayUI::FindHandCard(const std::string& name) const {
    for (CardCell* view : UserCards) {
        if (view->Name() == name) return view;
    }
    return nullptr;
}

// ---- Bids ---------------------------------------------------------------------------------------------

void PlayUI::OpenBidSelection(int seat_number, float seconds) {
    SetWaiting("Bid Selecting.");
    SPlayer* seat = FindSeat(seat_number);
    if (!seat) return;
    // Clearing every seat first leaves one seat at most with the turn.
    for (SPlayer* other : playersData) other->isTurn = false;
    seat->isTurn = true;
    OnTimerStart(seat->_player._id, seconds);
    gs_.ShowToastMsg(seat->_player.username + " selecting bid!", 2);
    // For another player's bid the ring and the message are enough; what follows concerns the
    // local hand and panel.
    if (!seat->isLocalUser()) return;
    if (onBidPanelOpen) onBidPanelOpen();
    for (CardCell* view : UserCards) view->SetPlayable(false);
    // A repeated bid turn replaces the open panel, so two never lie on top of each other.
    CloseBidPanel();
    BidSelectionUI& panel = node_->AddChild<BidSelectionUI>("BidSelectionUI", *this);
    panel.InitBidSelectUI(seat_number);
}

// Inst is cleared by hand so that code running right after this call, such as AutomationState, no
// longer reaches the destroyed panel. Without a panel the call does nothing.
void PlayUI::CloseBidPanel() {
    if (!BidSelectionUI::Inst) return;
    BidSelectionUI::Inst->Destroy();
    BidSelectionUI::Inst = nullptr;
}

// Only sends the choice: neither the seat's bid nor the panel is changed here.
void PlayUI::SentSelectBid(int bid) {
    if (PreLoader::Inst) PreLoader::Inst->EnablePreloader(10, "");
    OrderedJSON data;
    data["bid"] = bid;
    gs_.SocketHandler_OnSocketEmit("selectedBid", std::move(data));
}

void PlayUI::chooseMirrorBid(const JSONObject& data) {
    const auto bids = data.find("mirrorBid");
    if (bids == data.end() || !bids->is_array()) {
        spdlog::warn("[table] a mirror bid without its list of bids");
        return;
    }
    for (const JSONObject& element : *bids) {
        SPlayer* seat = FindSeat(GS::checkINTParseAndGetValue(element, "si", 0));
        if (!seat) continue;
        // The local hand is turned over before its bid is shown. Entries for unknown seats are
        // skipped and the rest still apply.
        if (seat->isLocalUser()) UserSeeCard();
        seat->PlayerBidResult(GS::checkINTParseAndGetValue(element, "bid", 0), true);
    }
}

}  // namespace client
