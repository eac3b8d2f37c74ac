/*
 * Builds one seat's widget and keeps it in step with the play. OnAttached makes the parts and
 * subscribes to the turn signal; Init stores the player and the screen position, which
 * ShowPlayerChip and ImageUpdate then write out. The turn ring is a task: the signal starts it,
 * and isTurn, set and cleared by PlayUI, keeps it going. Bids, tricks and totals live in userInfo,
 * which the trick code and the score card also change, so a new count shows on the seat after
 * UpdateBidUI.
 */
#include "client/table/SPlayer.h"

#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>

#include "client/core/GS.h"
#include "client/core/PreLoader.h"
#include "client/table/BidSelectionUI.h"
#include "client/table/PlayUI.h"
#include "client/table/TableLayout.h"
#include "client/table/TableNodes.h"
#include "engine/core/Audio.h"
#include "engine/core/Loop.h"
#include "engine/core/Timer.h"
#include "engine/core/Tween.h"
#include "engine/core/Widgets.h"

namespace client {

using table_nodes::MakeImage;
using table_nodes::MakeText;

namespace {

constexpr engine::Color kRingRed{1.0f, 0.0f, 0.0f, 1.0f};
constexpr engine::Color kRingBlue{0.0f, 0.0f, 1.0f, 1.0f};

}  // namespace

// Sets no more than the size. The part pointers stay null until OnAttached, so methods that write
// to the parts need the seat in the tree.
SPlayer::SPlayer(PlayUI& play) : play_(play) { size = layout::kSeatSize; }

// The parts are made once the widget is in the tree, so that their tweens and timers have a loop.
void SPlayer::OnAttached() {
    _userBG = &MakeImage(*this, "bg", "seat-frame", {}, layout::kSeatSize);
    glow = &MakeImage(*this, "glow", "seat-glow", {}, {170.0f, 170.0f});
    glow->SetActive(false);
    turnRing = &MakeImage(*this, "ring", "turn-ring", {}, {160.0f, 160.0f});
    turnIndicator = turnRing->GetImage();
    turnIndicator->fill_method = engine::FillMethod::Radial360;
    // The whole seconds left of the turn, on a dark tab at the ring's foot.
    engine::Node& tab = MakeImage(*turnRing, "secondsTab", "panel-dark", {0.0f, -74.0f, 0.0f}, {46.0f, 28.0f});
    tab.GetImage()->raycast_target = false;
    ringSecondsTxt = &MakeText(tab, "seconds", "", {}, {40.0f, 24.0f}, 18.0f);
    ringSecondsTxt->bold = true;
    turnRing->SetActive(false);
    picture_ = &AddChild<lobby::PictureWidget>("pic", engine::Vec2{110.0f, 110.0f}, lobby::kDefaultAvatar);
    profilePic = picture_;
    profilePic->GetImage()->raycast_target = true;
    profilePic->AddButton().on_click = [this] { OnProfileViewClick(); };
    // Hidden until the boot collection shows it on the dealer; the round reset then shrinks it.
    dealerTag = &MakeImage(*this, "dealer", "dealer-tag", {58.0f, 58.0f, 0.0f}, {40.0f, 40.0f});
    dealerTag->SetActive(false);

    chipsObj = &AddChild<engine::Node>("chips");
    rightObj = &chipsObj->AddChild<engine::Node>("right");
    rightObj->position = {90.0f, 0.0f, 0.0f};
    playerNameTxt = &MakeText(*rightObj, "name", "", {70.0f, 36.0f, 0.0f}, {140.0f, 28.0f}, 20.0f, engine::TextAlign::Left);
    playerChipTxtRight = &MakeText(*rightObj, "chips", "", {70.0f, 6.0f, 0.0f}, {140.0f, 26.0f}, 18.0f, engine::TextAlign::Left);
    // MakeText returns the text, not its node, so the node is looked up by name. The search starts
    // at rightObj because the left group has a "chips" of its own.
    playerChipNodeRight = rightObj->FindChild("chips");
    playerBidTxt = &MakeText(*rightObj, "bid", "", {70.0f, -26.0f, 0.0f}, {140.0f, 28.0f}, 22.0f, engine::TextAlign::Left);
    leftObj = &chipsObj->AddChild<engine::Node>("left");
    leftObj->position = {-90.0f, 0.0f, 0.0f};
    playerNameTxtLeft = &MakeText(*leftObj, "name", "", {-70.0f, 36.0f, 0.0f}, {140.0f, 28.0f}, 20.0f, engine::TextAlign::Right);
    playerChipTxtLeft = &MakeText(*leftObj, "chips", "", {-70.0f, 6.0f, 0.0f}, {140.0f, 26.0f}, 18.0f, engine::TextAlign::Right);
    playerChipNodeLeft = leftObj->FindChild("chips");
    playerBidTxtLeft = &MakeText(*leftObj, "bid", "", {-70.0f, -26.0f, 0.0f}, {140.0f, 28.0f}, 22.0f, engine::TextAlign::Right);

    bidSelectObj = &MakeImage(*this, "bidLabel", "bid-bubble", {0.0f, 100.0f, 0.0f}, {150.0f, 46.0f});
    playerBidSelectTxt = &MakeText(*bidSelectObj, "text", "", {}, {140.0f, 40.0f}, 22.0f);
    playerBidSelectTxt->color = engine::Color::Black();
    bidSelectObj->scale = {0.0f, 0.0f, 0.0f};

    GiftImage = &MakeImage(*this, "gift", "gift-0", {-45.0f, 0.0f, 0.0f}, {44.0f, 44.0f});
    GiftImage->SetActive(false);
    engine::Node& giftButton = MakeImage(*this, "giftBtn", "gift-0", {-60.0f, -60.0f, 0.0f}, {30.0f, 30.0f});
    giftButton.GetImage()->raycast_target = true;
    giftButton.AddButton().on_click = [this] { OnGiftClick(); };

    timer_sub_ = play_.onTimerStart.Subscribe([this](const std::string& id, float seconds) {
        PlayUI_onTimerStart(id, seconds);
    });
}

SPlayer::~SPlayer() = default;

// Stores without drawing. It has to come before ShowPlayerChip, which picks the label side from
// posSeatIndex.
void SPlayer::Init(const PlayerDetail& player, int seat_position) {
    _player = player;
    posSeatIndex = seat_position;
}

void SPlayer::ShowPlayerChip() {
    playerNameTxt->text = _player.username;
    playerNameTxtLeft->text = _player.username;
    const bool right = posSeatIndex < 3;
    rightObj->SetActive(right);
    leftObj->SetActive(!right);
    const std::string chips = GS::FormatNumber(_player.chips);
    if (right) playerChipTxtRight->text = chips;
    else playerChipTxtLeft->text = chips;
    // The gift sits on the side of the picture away from the labels: at -45 when they are on the
    // right, at 45 when they are on the left.
    GiftImage->position.x = right ? -45.0f : 45.0f;
    if (posSeatIndex == 1 || posSeatIndex == 2) GiftImage->position.y = 35.0f;
}

void SPlayer::ImageUpdate() {
    // "computer" is the picture of a seat handed to the computer, whoever held it before.
    const bool robot = _player.isRobo || _player.profilePicUrl == "computer";
    lobby::ShowReference(*picture_, _player.profilePicUrl, robot);
}

void SPlayer::PlayUI_onTimerStart(const std::string& id, float seconds) {
    // The old task goes first, so two of them can't step the same ring. A cancelled task doesn't
    // reach its own EnableTimer(false), hence the call at the end.
    timer_.Cancel();
    // The test for an empty id matters for a seat whose own _id is empty: without it the stop
    // signal would match and start that ring.
    if (!id.empty() && id == _player._id) {
        timer_ = Start(TurnTimer(seconds));
        return;
    }
    EnableTimer(false);
}

engine::Task SPlayer::TurnTimer(float seconds) {
    EnableTimer(true);
    // The ring spans the configuration's STT; a configuration without one falls back to the turn's seconds.
    const int stt = play_.GetGS()._config.STT;
    // An STT of 20 gives 20; without one, a turn of 15 seconds gives 15, and with neither the ring
    // takes 30.
    const double span = stt > 0 ? stt : (seconds > 0 ? seconds : 30.0);
    double f = 0.0;
    engine::Loop& loop = *GetLoop();
    // The label counts the turn's own seconds (the server's deadline), not the ring's span.
    double left = seconds > 0 ? seconds : span;
    auto write_seconds = [this](double s) {
        // Rounds up, so 9.2 reads 10 and 0 appears only when the time is used up. The tiny
        // subtraction keeps 5.0000000001 from reading 6, and max holds an overrun at 0.
        const std::string text = std::to_string(static_cast<int>(std::ceil(std::max(s, 0.0) - 1e-9)));
        if (ringSecondsTxt->text != text) ringSecondsTxt->text = text;
    };
    write_seconds(left);
    while (true) {
        co_await engine::NextFrame();
        // Checked after each frame, so the ring goes off soon after PlayUI gives the turn to
        // another seat.
        if (!isTurn) break;
        left -= loop.GameDelta();
        write_seconds(left);
        f += loop.GameDelta() / span;
        turnIndicator->fill = static_cast<float>(std::min(f, 1.0));
        if (turnIndicator->fill > kRingSwingFrom) {
            // 0 -> 1 -> 0 over two seconds of the running clock.
            const double phase = std::fmod(loop.RealTime(), 2.0);
            // Phase 0.5 and phase 1.5 both give 0.5, halfway between the colours; phase 1 gives
            // full blue.
            const float t = static_cast<float>(phase <= 1.0 ? phase : 2.0 - phase);
            turnIndicator->tint = {engine::Lerp(kRingRed.r, kRingBlue.r, t), engine::Lerp(kRingRed.g, kRingBlue.g, t),
                                   engine::Lerp(kRingRed.b, kRingBlue.b, t), 1.0f};
        }
        // A full ring is only hidden: isTurn stays set and nothing is sent. With an STT of 30 and
        // a turn of 10 seconds, the label reaches 0 when the ring is a third full.
        if (f >= 1.0) break;
    }
    EnableTimer(false);
}

// Fill and tint are reset in both directions, so each turn starts with an empty red ring.
void SPlayer::EnableTimer(bool on) {
    glow->SetActive(on);
    turnIndicator->fill = 0.0f;
    turnIndicator->tint = kRingRed;
    turnRing->SetActive(on);
}

void SPlayer::ResetPlayerBidandDealer() {
    playerBidTxt->text = "";
    playerBidTxtLeft->text = "";
    // Shrunk, not switched off, so showing the tag again needs its scale restored as well;
    // DealerShown checks both.
    dealerTag->scale = {0.0f, 0.0f, 0.0f};
}

// Starts the seat's record afresh. Unless fullReset is set, the bags and points are carried over,
// while the bid, the tricks made and the cards go back to their defaults. Clearing isTurn also
// ends a running ring.
void SPlayer::Clear_ResetPlayer(bool fullReset) {
    isTurn = false;
    _userBG->alpha = 1.0f;
    TableUserData fresh;
    if (!fullReset) {
        fresh.TotalBags = userInfo.TotalBags;
        fresh.TotalPoints = userInfo.TotalPoints;
    }
    userInfo = std::move(fresh);
    ResetPlayerBidandDealer();
}

void SPlayer::UpdateHandData(const JSONObject& totals) {
    // Points may come as a fraction; they are kept as the whole number they start with.
    userInfo.TotalPoints = static_cast<int>(GS::checkDOUBLEParseAndGetValue(totals, "points", 0));
    userInfo.TotalBags = GS::checkINTParseAndGetValue(totals, "bags", 0);
}

void SPlayer::PlayPlayerSFX(int index) {
    if (play_.GetGS().isSound) play_.GetGS().GetAudio().Play("seat", "seat-" + std::to_string(index));
}

void SPlayer::OnProfileViewClick() {
    if (PreLoader::Inst) PreLoader::Inst->EnablePreloader(10, "");
    OrderedJSON data;
    data["userId"] = _player._id;
    play_.GetGS().SocketHandler_OnSocketEmit("userProfile", std::move(data));
}

void SPlayer::OnGiftClick() {
    if (play_.openGiftScreen) return play_.openGiftScreen(_player.si);
    spdlog::info("[table] no gift panel for seat {} in this build", _player.si);
}

// A bid of -1 means nil: the label reads "I Bid Nil" and the figure counts the bid as 0. The
// record and the figure are updated even without the animation.
void SPlayer::PlayerBidResult(int bid, bool animate) {
    userInfo.bid_decide = true;
    userInfo.isBidnil = bid == -1;
    userInfo.Bid = bid;
    UpdateBidUI();
    if (animate) {
        playerBidSelectTxt->text = "I Bid " + (bid == -1 ? std::string("Nil") : std::to_string(bid));
        // Removes the tweens of an earlier label, whose pending hide would otherwise shrink the
        // new one too soon.
        engine::KillTweens(*bidSelectObj);
        engine::Tween::Scale(bidSelectObj->Handle(), 1.0f, kBidLabelSeconds);
        // Runs alongside the growth, not after it: the label is full at 0.2 seconds, starts to
        // shrink at 1.0 and is gone at 1.2.
        engine::Tween::Delay(bidSelectObj->Handle(), kBidLabelShown).OnComplete([this] { HideBid_Label(); });
    }
    if (isLocalUser()) {
        play_.UserSeeCard();
        if (BidSelectionUI::Inst) BidSelectionUI::Inst->CloseScreen();
    }
}

// Writes both label sides, so the figure is right whichever is shown. Three tricks on a bid of 5
// read 3/5, and one trick on a nil bid reads 1/0.
void SPlayer::UpdateBidUI() {
    const std::string figure =
        std::to_string(userInfo.Made) + "/" + (userInfo.Bid == -1 ? std::string("0") : std::to_string(userInfo.Bid));
    playerBidTxt->text = figure;
    playerBidTxtLeft->text = figure;
}

void SPlayer::HideBid_Label() { engine::Tween::Scale(bidSelectObj->Handle(), 0.0f, kBidLabelSeconds); }

bool SPlayer::isLocalUser() const { return _player._id == play_.GetGS()._myDetail._id; }

// A hidden ring reads as 0, whatever fill its image still holds.
float SPlayer::RingFill() const { return turnRing->Active() ? turnIndicator->fill : 0.0f; }

engine::Color SPlayer::RingColor() const { return turnIndicator->tint; }

bool SPlayer::DealerShown() const { return dealerTag->Active() && !table_nodes::ScaledToNothing(*dealerTag); }

}  // namespace client
