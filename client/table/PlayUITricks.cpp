// Trick play: turns, which cards may be touched, cards landing on the table, the high card, collecting a
// won trick, the spades-broken badge, and a refused card.

#include <algorithm>

#include <spdlog/spdlog.h>

#include "client/core/GS.h"
#include "client/table/CardCell.h"
#include "client/table/PlayUI.h"
#include "client/table/SPlayer.h"
#include "client/table/TableNodes.h"
#include "client/table/TableRules.h"
#include "client/table/TeamInfo.h"
#include "engine/core/Audio.h"
#include "engine/core/Device.h"
#include "engine/core/Loop.h"
#include "engine/core/Random.h"
#include "engine/core/Tween.h"
#include "engine/core/Widgets.h"

namespace client {

// Hands the turn to one seat and starts its ring. Only the local seat gets touches, the sound and
// the vibration; for another seat the hand is just redrawn as out of turn.
void PlayUI::PlayerTurn(int seat_number, float seconds) {
    if (!BackButtonUsable()) enableBackBtn();
    HideWaiting();
    // A fast table can start the play before the deal's animation ends: the bidding's prompt, due at
    // its end, would then come up over the trick.
    if (showBiding_.Active()) {
        showBiding_.Cancel();
        deckCardRef[4]->scale = {0.0f, 0.0f, 0.0f};
    }
    isDistribution = false;
    // Cleared before the lookup, so at most one seat holds the turn and an unknown seat number
    // leaves none. TurnTimer reads this flag each frame.
    for (SPlayer* seat : playersData) seat->isTurn = false;
    SPlayer* seat = FindSeat(seat_number);
    if (!seat) return;
    seat->isTurn = true;
    OnTimerStart(seat->_player._id, seconds);
    if (!seat->isLocalUser()) {
        isMyTurn = false;
        UpdateUserCards();   // out of turn every card looks usable again (after the bid panel or a play)
        return;
    }
    // The player's own turn always finds the screen taking touches.
    SetGameEventSystem(true);
    isMyTurn = true;
    UpdateUserCards();
    gs_.PlaySFX(1);
    if (gs_.isVibrate) gs_.GetDevice().Vibrate();
    // With one card left there is nothing to choose, so it goes out by itself, and
    // UserPickThrowCard turns touches off again.
    if (UserCards.size() == 1) UserPickThrowCard(UserCards.front()->Name());
}

void PlayUI::UpdateUserCards() {
    std::vector<CARD*> hand;
    hand.reserve(UserCards.size());
    for (CardCell* view : UserCards) hand.push_back(view->_card);
    const std::vector<bool> usable = UsableCards(hand, FourDeckCardList, isMyTurn, isSpadesBroken);
    for (std::size_t i = 0; i < UserCards.size(); ++i) UserCards[i]->SetPlayable(usable[i]);
}

void PlayUI::SetGameEventSystem(bool on) {
    gameEventSystem = on;
    node_->receives_pointer = on;
}

// Shows the throw at once instead of waiting for the server's answer. pendingThrow_ keeps what
// OnThrowRefused needs to take it back, and touches stay off so that no second card follows.
void PlayUI::UserPickThrowCard(const std::string& name) {
    SetGameEventSystem(false);
    OrderedJSON data;
    data["card"] = name;
    gs_.SocketHandler_OnSocketEmit("throwCard", std::move(data));
    pendingThrow_ = PendingThrow{name, {}, false};
    // Read before the throw, because LandOrBreak may set isSpadesBroken inside it. False before
    // and true after means that this card broke spades.
    const bool broken_before = isSpadesBroken;
    if (SPlayer* seat = LocalSeat()) UserThrowCard(*seat, name);
    if (pendingThrow_) {
        // Known only now that the card is on the table. If UserThrowCard did not find the card,
        // the handle stays empty and a refusal has nothing to move.
        if (!_4DeckCardlist.empty() && _4DeckCardlist.back()->Name() == name) pendingThrow_->view = _4DeckCardlist.back()->Handle();
        pendingThrow_->brokeSpades = !broken_before && isSpadesBroken;
    }
}

// Returns true when this card is the spade that breaks spades; the badge's animation then runs in
// place of the landing clip.
bool PlayUI::LandOrBreak(CardCell& view) {
    if (!view._card->IsSpade() || isSpadesBroken) {
        view.current_clip = CardCell::kLandClip;
        view.PlayClip(view.current_clip);
        return false;
    }
    isSpadesBroken = true;
    brokeTask_.Cancel();
    brokeTask_ = node_->Start(ShowBrokeAnimation(0.3f, false));
    return true;
}

void PlayUI::PlaceOnSpot(CardCell& view, std::size_t spot, double seconds, double turn_seconds) {
    const engine::Node& ref = *deckCardRef[spot];
    const float z = ref.rotation.z;
    // Two draws give a tilt within 5 of the spot's own angle. With z = 10, r = -4 draws from 6 to
    // 10 and r = 3 from 10 to 13; min and max keep the bounds ascending.
    const float r = random_.Range(-5.0f, 5.0f);
    const float angle = random_.Range(std::min(z, z + r), std::max(z, z + r));
    engine::NodeHandle h = view.Handle();
    engine::Tween::Move(h, ref.position, seconds).SetEase(engine::Ease::OutExpo);
    engine::Tween::Scale(h, layout::kTableCardScale, seconds).SetEase(engine::Ease::OutBounce);
    engine::Tween::Rotate(h, {ref.rotation.x, ref.rotation.y, angle}, turn_seconds);
}

void PlayUI::UserThrowCard(SPlayer& seat, const std::string& name) {
    isMyTurn = false;
    CardCell* view = FindHandCard(name);
    if (!view) {
        gs_.ShowToastMsg("Invalid card!", 2);
        return;
    }
    view->isCardUp = false;
    view->isAbleToclick = false;
    LandOrBreak(*view);
    // Taken out of the hand first, so that UpdateUserCards below judges only the cards still held.
    UserCards.erase(std::remove(UserCards.begin(), UserCards.end(), view), UserCards.end());
    seat.userInfo.RemoveCard(view->_card);
    view->SetParent(*DeckcardParent, engine::KeepWorld::Yes);
    view->receives_pointer = false;
    PlaceOnSpot(*view, 0, 0.6, 0.5);
    UpdateUserCards();
    AddCardIn4Card(seat, *view);
    SetHighCardShadow();
    RearrangeUserCards();
    OnTimerStart("", 1);
}

// Shows a card from a hand that has no views here: a new view is made at the seat and slid to that
// seat's spot.
void PlayUI::OppPlayerThrowCard(SPlayer& seat, const std::string& name) {
    CARD* card = deck_.getCardFromDeck(name);
    if (!card) {
        spdlog::warn("[table] seat {} played \"{}\", which is no card of this table's deck: not shown", seat._player.si, name);
        return;
    }
    // A card missing from the seat's known cards counts as one of its hidden ones, so their number
    // drops instead, 13 to 12 for example, but not below 0.
    if (!seat.userInfo.RemoveCard(card) && seat.userInfo.hiddenCards > 0) --seat.userInfo.hiddenCards;
    CardCell& view = MakeCardView(*DeckcardParent, false);
    view.position = seat.position;
    view.isAbleToclick = false;
    // Comes before LandOrBreak, which asks the view's card whether it is a spade.
    view.SetCard(*card);
    LandOrBreak(view);
    view.ShowFace();
    PlaceOnSpot(view, static_cast<std::size_t>(seat.posSeatIndex), 0.5, 0.5);
    AddCardIn4Card(seat, view);
    SetHighCardShadow();
    OnTimerStart("", 1);
}

// Puts a card of a restored trick straight on its spot, without slide, clip or spades check. The
// tint is not refreshed here, so SetHighCardShadow has to follow for it to show.
void PlayUI::DirectShowDeckCard(SPlayer& seat, const std::string& name) {
    CARD* card = deck_.getCardFromDeck(name);
    if (!card) {
        spdlog::warn("[table] the restored trick holds \"{}\", which is no card of this table's deck", name);
        return;
    }
    if (!seat.userInfo.RemoveCard(card) && seat.userInfo.hiddenCards > 0) --seat.userInfo.hiddenCards;
    const std::size_t spot = seat.isLocalUser() ? 0 : static_cast<std::size_t>(seat.posSeatIndex);
    CardCell& view = MakeCardView(*DeckcardParent, false);
    view.isAbleToclick = false;
    view.position = deckCardRef[spot]->position;
    view.rotation = deckCardRef[spot]->rotation;
    view.scale = {layout::kRestoredCardScale, layout::kRestoredCardScale, 1.0f};
    view.SetCard(*card);
    view.ShowFace();
    AddCardIn4Card(seat, view);
}

// The two trick lists grow together in order of play: cards in FourDeckCardList, their views in
// _4DeckCardlist. _deckindex keeps the thrower's screen position, which PlayerHandWon records with
// the trick.
void PlayUI::AddCardIn4Card(SPlayer& seat, CardCell& view) {
    view._card->_deckindex = seat.posSeatIndex;
    updateHighCardList(*view._card);
    _4DeckCardlist.push_back(&view);
}

// Judges the card against the leader so far and only then adds it, so at most one card in the list
// is high. An empty trick passes nullptr as the card to beat.
void PlayUI::updateHighCardList(CARD& card) {
    const auto high = std::find_if(FourDeckCardList.begin(), FourDeckCardList.end(), [](const CARD* c) { return c->isHigh; });
    // A card keeps no mark from an earlier trick: it is high exactly when it takes the lead now.
    card.isHigh = TakesTrickLead(card, high == FourDeckCardList.end() ? nullptr : *high);
    if (card.isHigh) {
        for (CARD* other : FourDeckCardList) other->isHigh = false;
    }
    FourDeckCardList.push_back(&card);
}

void PlayUI::SetHighCardShadow() {
    for (CardCell* view : _4DeckCardlist) {
        view->card_Img->tint = view->_card->isHigh ? GS::HexToColor(kHighCardTint) : engine::Color::White();
    }
}

// The trick lists and the winner's count are settled before the wait. After it only the handles in
// aside are used, which can tell whether a view has been destroyed in the meantime.
engine::Task PlayUI::PlayerHandWon(JSONObject data) {
    SPlayer* seat = FindSeat(GS::checkINTParseAndGetValue(data, "si", 0));
    // The next trick may begin while this one slides to its winner.
    std::vector<engine::NodeHandle> aside;
    std::vector<PeekCard> trick;
    for (CardCell* view : _4DeckCardlist) {
        aside.push_back(view->Handle());
        trick.push_back({view->_card->card_sprite, view->_card->_deckindex});
    }
    teamInfo_->RecordTrick(std::move(trick), GS::checkINTParseAndGetValue(data, "si", 0));
    _4DeckCardlist.clear();
    FourDeckCardList.clear();
    const engine::Vec3 target = seat ? seat->position : engine::Vec3{};
    for (const engine::NodeHandle& view : aside) {
        engine::Tween::Move(view, target, kTrickCollectSeconds).SetEase(engine::Ease::OutExpo);
        engine::Tween::Scale(view, 0.5f, kTrickCollectSeconds).SetEase(engine::Ease::InExpo);
    }
    if (seat) {
        // Counted first, because UpdateBidUI builds its figure from Made: with a bid of 4, 2/4
        // becomes 3/4.
        ++seat->userInfo.Made;
        seat->UpdateBidUI();
    }
    co_await engine::WaitReal(kTrickCollectSeconds);
    ClearTableCards(aside);
}

void PlayUI::ClearTableCards(std::vector<engine::NodeHandle>& views) {
    for (engine::NodeHandle& view : views) {
        if (view) view->Destroy();
    }
    views.clear();
}

// With atRest the badge appears silently in its final place. Otherwise it shows large for a
// second, then slides and shrinks into place in half a second; with LandOrBreak's wait of 0.3 that
// takes 1.8 seconds.
engine::Task PlayUI::ShowBrokeAnimation(float wait, bool atRest) {
    co_await engine::WaitReal(wait);
    if (_spadeBrokeObj) _spadeBrokeObj->Destroy();
    engine::Node& badge = table_nodes::MakeImage(*_brokeParent, "spadesBroken", "spades-broken", {}, {140.0f, 60.0f});
    _spadeBrokeObj = badge.Handle();
    if (atRest) {
        badge.scale = engine::Vec3::One();
        badge.position = _brokenRef;
        co_return;
    }
    if (gs_.isSound) gs_.GetAudio().Play("badge", "spades-broken");
    badge.scale = {5.0f, 5.0f, 5.0f};
    engine::Tween::PunchScale(badge.Handle(), {2.0f, 2.0f, 2.0f}, 1.0);
    co_await engine::WaitReal(1.0);
    if (!_spadeBrokeObj) co_return;
    engine::Tween::Move(_spadeBrokeObj, _brokenRef, 0.5).SetEase(engine::Ease::OutExpo);
    engine::Tween::Scale(_spadeBrokeObj, 1.0f, 0.5).SetEase(engine::Ease::OutExpo);
}

void PlayUI::DestroyspadeBroken() {
    // Cancelled first: a task still in its opening wait would put up a new badge after the old one
    // is gone.
    brokeTask_.Cancel();
    if (_spadeBrokeObj) _spadeBrokeObj->Destroy();
    _spadeBrokeObj = {};
}

// Takes back what UserPickThrowCard showed. Touches return in any case; the rest needs the thrown
// view to lie in the current trick still, so one that PlayerHandWon has collected stays collected.
void PlayUI::OnThrowRefused() {
    SetGameEventSystem(true);
    if (!pendingThrow_) return;
    // Moved out and reset, so a second refusal finds nothing to undo.
    PendingThrow refused = std::move(*pendingThrow_);
    pendingThrow_.reset();
    CardCell* view = refused.view.As<CardCell>();
    SPlayer* seat = LocalSeat();
    const auto on_table = std::find(_4DeckCardlist.begin(), _4DeckCardlist.end(), view);
    if (!view || !seat || on_table == _4DeckCardlist.end()) return;
    spdlog::info("[table] the server refused \"{}\": back into the hand", refused.name);

    // Off the table, and the rest of the trick judged again without it.
    _4DeckCardlist.erase(on_table);
    // The remaining cards are judged again in their order of play, so a lead the refused card had
    // taken goes back to the card that held it before.
    FourDeckCardList.clear();
    for (CardCell* other : _4DeckCardlist) {
        other->_card->isHigh = false;
        updateHighCardList(*other->_card);
    }
    SetHighCardShadow();
    view->_card->isHigh = false;
    if (refused.brokeSpades) {
        isSpadesBroken = false;
        DestroyspadeBroken();
    }

    // Back into the hand and the fan, in hand order.
    seat->userInfo.player_cards.push_back(view->_card);
    CardDeck::SortCardList(seat->userInfo.player_cards);
    view->SetParent(*UserCardParent, engine::KeepWorld::Yes);
    view->receives_pointer = true;
    view->isAbleToclick = true;
    view->card_Img->tint = engine::Color::White();
    UserCards.push_back(view);
    std::stable_sort(UserCards.begin(), UserCards.end(), [](const CardCell* a, const CardCell* b) {
        // Type first, then value, both ascending: type 1 with value 9 stands before type 2 with
        // value 3.
        if (a->_card->card_type != b->_card->card_type)
            return static_cast<int>(a->_card->card_type) < static_cast<int>(b->_card->card_type);
        return a->_card->card_value < b->_card->card_value;
    });
    RearrangeUserCards();
    // The refusal leaves the turn where it was: with the local seat, when it still has it.
    isMyTurn = seat->isTurn;
    UpdateUserCards();
    for (CardCell* card : UserCards) card->onCompleteCardAnim();
}

}  // namespace client
