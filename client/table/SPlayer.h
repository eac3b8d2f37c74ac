#pragma once
// One seat widget: picture, name, chips, the dealer tag, the bid speech label, the made-over-bid figure,
// the turn ring and the last gift received. It also carries the seat's round record (userInfo), so every
// rule that asks about a seat's bid, tricks or hand asks its widget.
//
// Label groups: rightObj (name, figure, chips to the right of the picture) at screen positions 0 to 2,
// leftObj at position 3. The turn ring listens to PlayUI::onTimerStart: its own player's id starts the
// ring, any other id (the empty id stops every seat) hides it. The ring spans the configuration's STT
// seconds whatever the turn's own seconds say; it is a display only and nothing happens when it runs out.

#include <string>

#include "client/lobby/LobbyPicture.h"
#include "client/core/JSONObject.h"
#include "client/core/PlayerDetail.h"
#include "client/table/Card.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Node.h"
#include "engine/core/Task.h"

namespace engine {
struct Image;
struct Text;
}  // namespace engine

namespace client {

class PlayUI;

class SPlayer : public engine::Node {
public:
    static constexpr double kBidLabelSeconds = 0.2;    // the speech label grows and shrinks in this
    static constexpr double kBidLabelShown = 1.0;      // and stays this long
    static constexpr float kRingSwingFrom = 0.7f;      // above this fill the ring swings between red and blue

    explicit SPlayer(PlayUI& play);
    ~SPlayer() override;

    void Init(const PlayerDetail& player, int seat_position);   // _player, posSeatIndex

    void ShowPlayerChip();                             // names, label side, chips, gift position
    void ImageUpdate();                                // the picture
    void PlayUI_onTimerStart(const std::string& id, float seconds);
    engine::Task TurnTimer(float seconds);             // one step a frame while isTurn
    void EnableTimer(bool on);
    void ResetPlayerBidandDealer();
    void Clear_ResetPlayer(bool fullReset);
    void UpdateHandData(const JSONObject& totals);     // "points", "bags"
    void PlayPlayerSFX(int index);
    void OnProfileViewClick();                         // sends "userProfile"
    void OnGiftClick();                                // PlayUI::openGiftScreen for this seat

    // Bids.
    void PlayerBidResult(int bid, bool animate);
    void UpdateBidUI();                                // Made + "/" + bid (nil reads 0)
    void HideBid_Label();

    bool isLocalUser() const;                          // the seated player is the local player
    bool TimerRunning() const { return timer_.Running(); }
    float RingFill() const;                            // 0..1
    engine::Color RingColor() const;
    bool DealerShown() const;                          // tag active and not shrunk to nothing

    // Parts (made by the constructor).
    engine::Node* _userBG = nullptr;                   // background; its alpha is the opacity group
    engine::Node* profilePic = nullptr;
    lobby::PictureWidget* picture_ = nullptr;  // the same node as profilePic: built-in or downloaded picture
    engine::Node* dealerTag = nullptr;
    engine::Image* turnIndicator = nullptr;            // the ring, radial fill
    engine::Node* turnRing = nullptr;                  // the ring's node
    engine::Node* chipsObj = nullptr;
    engine::Node* bidSelectObj = nullptr;              // holds the speech label
    engine::Node* leftObj = nullptr;
    engine::Node* rightObj = nullptr;
    engine::Node* glow = nullptr;
    engine::Text* playerBidTxt = nullptr;
    engine::Text* playerBidTxtLeft = nullptr;
    engine::Text* playerBidSelectTxt = nullptr;
    engine::Text* playerNameTxt = nullptr;
    engine::Text* playerNameTxtLeft = nullptr;
    engine::Text* playerChipTxtLeft = nullptr;
    engine::Text* playerChipTxtRight = nullptr;
    engine::Node* playerChipNodeLeft = nullptr;        // the two chip texts' nodes (the boot label starts there)
    engine::Node* playerChipNodeRight = nullptr;
    engine::Node* GiftImage = nullptr;                 // hidden until a gift arrives

    PlayerDetail _player;
    TableUserData userInfo;
    int posSeatIndex = 0;                              // screen position 0..3
    engine::Text* ringSecondsTxt = nullptr;            // the turn's seconds left, under the ring
    bool isTurn = false;

protected:
    void OnAttached() override;

private:
    PlayUI& play_;
    engine::Subscription timer_sub_;
    engine::TaskHandle timer_;
};

}  // namespace client
