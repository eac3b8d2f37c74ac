/*
 * Drives one card on the table: a hand card that can be raised and thrown, or a card that flies to
 * an opponent's seat during the deal. Taps are sent through GS by card name, and each hand card
 * subscribes to them, so one tap can raise its own card and lower another. A double tap or the end
 * of a drag leads to ThrowCard, which passes the name to PlayUI. An opponent's card only flies,
 * leaves PlayUI's list and destroys itself.
 */
#include "client/table/CardCell.h"

#include <algorithm>

#include "client/core/GS.h"
#include "client/table/PlayUI.h"
#include "client/table/TableLayout.h"
#include "engine/core/Audio.h"
#include "engine/core/Loop.h"
#include "engine/core/Prefs.h"
#include "engine/core/Random.h"
#include "engine/core/Tween.h"
#include "engine/core/Widgets.h"

namespace client {

namespace {

constexpr const char* kHintText = "Double tap or Swipe to throw card.";
constexpr const char* kShowCountKey = "showCount";
constexpr int kHintShowsMax = 4;        // shown while the stored count is at most this: five times in all
constexpr int kHintTapsBefore = 3;      // taps counted since start-up before a hint may show

}  // namespace

// _card starts at the cell's own blank record, so code that reads it before a real card is set has
// something to point at. The cell takes no pointer input until SetHandCard turns it on.
CardCell::CardCell(PlayUI& play) : _card(&blank_), play_(play) {
    size = layout::kCardSize;
    card_Img = &AddImage();
    card_Img->picture = play.cardBackPicture;
    receives_pointer = false;
}

void CardCell::SetHandCard(bool hand_card) {
    hand_card_ = hand_card;
    receives_pointer = hand_card;
    if (!hand_card) {
        // Ends the subscription, so taps on other cards no longer move this one.
        tap_sub_.Reset();
        return;
    }
    auto& handlers = AddPointerHandlers();
    handlers.on_enter = [this](const engine::PointerEvent& e) { OnPointerEnter(e); };
    handlers.on_click = [this](const engine::PointerEvent& e) { OnPointerClick(e); };
    handlers.on_end_drag = [this](const engine::PointerEvent& e) { OnEndDrag(e); };
    tap_sub_ = play_.GetGS().OnCardTap.Subscribe([this](const std::string& name) { OncardTap(name); });
}

void CardCell::ShowFace() { card_Img->picture = _card->card_sprite; }

void CardCell::ShowBack() { card_Img->picture = play_.cardBackPicture; }

// With k-5 raised, a tap on f-9 reaches both cells: k-5 sees another name and goes down, f-9 sees
// its own and goes up. A second tap on f-9 lowers it again.
void CardCell::OncardTap(const std::string& name) {
    if (Destroying()) return;
    if (name == _card->card_name) {
        if (isCardUp) CardDown();
        else CardUp();
        isCardUp = !isCardUp;
    } else if (isCardUp) {
        isCardUp = false;
        CardDown();
    }
}

void CardCell::SetPlayable(bool playable) {
    card_Btn.interactable = playable;
    // The flag above changes in any case, but the tint is left alone for a card that is not in the
    // hand, cannot be clicked or shows its back.
    if (hand_card_ && isAbleToclick && card_Img->picture != "card-back") RefreshTint();
}

void CardCell::RefreshTint() {
    const CardColor colors;
    // A card that may not be played looks it, raised or not; the raised tint is for one that may.
    if (!IsPlayable()) card_Img->tint = GS::HexToColor(colors.NormalDisable);
    else if (isCardUp) card_Img->tint = GS::HexToColor(colors.Selected);
    else if (_card->IsSpade()) card_Img->tint = GS::HexToColor(colors.Trump);
    else card_Img->tint = GS::HexToColor(colors.Normal);
}

void CardCell::CardUp() {
    card_Img->tint = GS::HexToColor(IsPlayable() ? CardColor().Selected : CardColor().NormalDisable);
    // The earlier slide is ended first; otherwise two tweens would set the height at the same
    // time.
    raise_.Kill();
    raise_ = engine::Tween::Value(Handle(), cardinitY, cardinitY + cardUpFactor, kRaiseSeconds,
                         [this](double h) { updateCardPosition(static_cast<float>(h)); })
        .SetEase(engine::Ease::OutExpo)
        .OnComplete([this] { onCompleteCardAnim(); });
}

// The tint is not touched at the start: onCompleteCardAnim restores it once the card is down,
// whereas CardUp colours the card at once.
void CardCell::CardDown() {
    raise_.Kill();
    raise_ = engine::Tween::Value(Handle(), cardinitY + cardUpFactor, cardinitY, kRaiseSeconds,
                         [this](double h) { updateCardPosition(static_cast<float>(h)); })
        .SetEase(engine::Ease::InExpo)
        .OnComplete([this] { onCompleteCardAnim(); });
}

void CardCell::onCompleteCardAnim() {
    // A raised card already got its tint in CardUp.
    if (isCardUp) return;
    RefreshTint();
}

void CardCell::updateCardPosition(float h) { position = {position.x, h, 0.0f}; }

// Move and scale share the same delay and length, so the card shrinks while it flies. The delay
// lets the caller stagger the cards of a deal.
void CardCell::OppCardDistribute(engine::Vec3 target, double delay) {
    engine::Tween::Move(Handle(), target, 0.3)
        .SetDelay(delay)
        .OnStart([this] { StartCardAnim(); })
        .OnComplete([this] { FinishAnim(); });
    engine::Tween::Scale(Handle(), 0.7f, 0.3).SetDelay(delay).SetEase(engine::Ease::OutExpo);
}

void CardCell::StartCardAnim() {
    alpha = 1.0f;
    current_clip = kDealClip;
    PlayClip(current_clip);
}

void CardCell::FinishAnim() {
    auto& flying = play_.allOpponentCards;
    // The cell takes itself out of the list before Destroy, so PlayUI keeps no pointer to a
    // destroyed card.
    flying.erase(std::remove(flying.begin(), flying.end(), this), flying.end());
    Destroy();
}

// Order matters here. Tweens stop first so that no slide goes on moving the card, isCardUp is
// cleared because onCompleteCardAnim returns early for a raised card, and isMyTurn is dropped
// before the throw so that another gesture cannot throw a second card.
void CardCell::ThrowCard() {
    engine::KillTweens(*this);
    isCardUp = false;
    play_.isMyTurn = false;
    onCompleteCardAnim();
    play_.UserPickThrowCard(_card->card_name);
}

void CardCell::PlayClip(int clip) {
    // The range test guards the index into _clips.
    if (!play_.GetGS().isSound || clip < 0 || clip > 1) return;
    play_.GetGS().GetAudio().Play("card", _clips[clip]);
}

void CardCell::OnPointerEnter(const engine::PointerEvent&) {
    // Entering a card counts as a tap on it, except while cards are being dealt.
    if (isAbleToclick && !play_.isDistribution) play_.GetGS().CardTap(_card->card_name);
}

void CardCell::OnPointerClick(const engine::PointerEvent& e) {
    if (!isAbleToclick || !IsPlayable() || !play_.isMyTurn) return;
    // The first click only stores its time; a second one less than kDoubleTapSeconds later throws
    // the card.
    if (e.time - lastTimeClick < kDoubleTapSeconds) {
        lastTimeClick = e.time;
        ThrowCard();
        return;
    }
    GS& gs = play_.GetGS();
    gs.CardTap(_card->card_name);
    engine::Prefs& prefs = gs.GetPrefs();
    const int shown = prefs.GetInt(kShowCountKey, 0);
    // All three conditions must hold. _Count is read before it is raised below, so counting from 0
    // the fifth single tap is the first that can show the hint.
    if (play_.GetRandom().Range(0, 10) <= 3 && shown <= kHintShowsMax && play_._Count > kHintTapsBefore) {
        prefs.SetInt(kShowCountKey, shown + 1);
        gs.ShowToastMsg(kHintText, 2);
        prefs.Flush();
    }
    ++play_._Count;
    lastTimeClick = e.time;
}

void CardCell::OnEndDrag(const engine::PointerEvent&) {
    // Neither direction nor distance is checked: the end of a drag throws the card if it may be
    // played and it is the player's turn.
    if (isAbleToclick && IsPlayable() && play_.isMyTurn) ThrowCard();
}

}  // namespace client
