#pragma once
// One card view: a card of the local hand in the fan, a card back flying to another seat, or a card lying
// on the table.
//
// Cards of the local hand react to touches (only while `isAbleToclick`) and listen to GS::OnCardTap, so
// that at most one of them is raised:
//   pointer enters the card     GS::CardTap(name), unless a deal is in progress
//   tap                         only on a playable card during the local turn: a second tap within 0.4 s
//                               of the previous one plays the card, otherwise it is GS::CardTap(name)
//   end of a drag (a swipe)     plays the card, on the same conditions as a tap
// A raised card stands cardUpFactor (10) higher in the fan and is tinted Selected; at rest a card is
// tinted Normal, NormalDisable when it may not be played, or Trump when it is a playable spade.

#include <string>

#include "client/table/Card.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Math.h"
#include "engine/core/Node.h"
#include "engine/core/Tween.h"

namespace engine {
struct Image;
struct PointerEvent;
}  // namespace engine

namespace client {

class PlayUI;

class CardCell : public engine::Node {
public:
    static constexpr double kDoubleTapSeconds = 0.4;   // two taps closer than this play the card
    static constexpr double kRaiseSeconds = 0.1;
    static constexpr int kDealClip = 0;                // _clips: the deal sound
    static constexpr int kLandClip = 1;                // _clips: a card landing on the table

    explicit CardCell(PlayUI& play);

    // Makes this view a card of the local hand (touches and OnCardTap) or an inert one.
    void SetHandCard(bool hand_card);
    bool IsHandCard() const { return hand_card_; }

    void SetCard(CARD& card) { _card = &card; }        // the deck record shown
    void ShowFace();                                   // the face of _card
    void ShowBack();                                   // "card-back"
    const std::string& Name() const { return _card->card_name; }

    // Raising and lowering.
    void OncardTap(const std::string& name);           // OnCardTap listener
    void CardUp();
    void CardDown();
    void onCompleteCardAnim();                         // the resting tint
    void updateCardPosition(float h);                  // local height in the fan

    // A card back flying from the deck to another seat (`target` in the parent's frame), starting after
    // `delay` seconds.
    void OppCardDistribute(engine::Vec3 target, double delay);
    void StartCardAnim();                              // fully opaque, the deal sound
    void FinishAnim();                                 // leaves allOpponentCards and is destroyed

    void ThrowCard();                                  // plays this card
    void PlayClip(int clip);                           // one of _clips, when sound is on

    // Touches, as the input routes them (public for automation, which delivers them through the input).
    void OnPointerEnter(const engine::PointerEvent& e);
    void OnPointerClick(const engine::PointerEvent& e);
    void OnEndDrag(const engine::PointerEvent& e);

    bool IsPlayable() const { return card_Btn.interactable; }
    // Sets whether the card may be played now and tints it to match at once (a hand card only; a face
    // down card or one on the table keeps its tint).
    void SetPlayable(bool playable);
    void RefreshTint();                                // the tint for the card's usable and raised state

    // Fields, as the table reads them.
    struct CardButton {
        bool interactable = true;                      // the card may be played now
    } card_Btn;
    engine::Image* card_Img = nullptr;                 // the face and its tint
    CARD* _card;                                       // borrowed from the deck; a blank record until SetCard
    bool isAbleToclick = true;                         // false once played or lying on the table
    float cardinitY = 0.0f;                            // resting local height in the fan
    bool isFaceUp = false;                             // the flip of this round has been done for this view
    bool isCardUp = false;                             // raised
    double lastTimeClick = -1.0e9;                     // real seconds of the previous tap
    float cardUpFactor = 10.0f;                        // how far a raised card rises
    const char* _clips[2] = {"card-deal", "card-land"};   // sound keys
    int current_clip = kDealClip;                      // the clip StartCardAnim chose

private:
    PlayUI& play_;
    CARD blank_;
    bool hand_card_ = false;
    engine::Subscription tap_sub_;
    engine::Tween raise_;                              // the running raise or lower, if any
};

}  // namespace client
