/*
 * Shows who has taken a seat while a table fills up, with a rolling strip of avatars in each free
 * slot. Attaching the popup builds a solo and a partner layout of four slots each; Open then
 * activates one and points players at it, and later seat changes go through that pointer alone.
 * Each slot switches between its picture and its strip, and the strip moves itself frame by frame.
 * Closing stops the loop sound, gives up Inst at once and destroys the node after the fade.
 */
#include "client/lobby/PlayerSearching.h"

#include "client/core/ClientApp.h"
#include "client/core/GS.h"
#include "client/core/PreLoader.h"
#include "client/core/UIRegistry.h"
#include "client/lobby/LobbyWidgets.h"
#include "engine/core/Audio.h"
#include "engine/core/Engine.h"
#include "engine/core/Timer.h"
#include "engine/core/Tween.h"

namespace client {
namespace {

constexpr const char* kSearchingText = "Searching..";
constexpr int kStripPictures = 24;          // avatars 0..23; the 25th repeats avatar 0
constexpr float kStripPictureHeight = 80.0f;
// Names the audio source in both Play and StopSource; the two calls must agree or the loop would
// keep running after the popup closes.
constexpr const char* kLoopSource = "searching";
constexpr const char* kLoopClip = "searching-loop";
constexpr double kAnimSeconds = 0.5;

// Slot x positions by screen position 0..3. Solo: four in a row. Partners: the local player (0) with the
// partner (2) on the left, the opponents (1, 3) on the right.
constexpr float kSoloX[4] = {-390.0f, -130.0f, 130.0f, 390.0f};
constexpr float kPartnerX[4] = {-420.0f, 180.0f, -180.0f, 420.0f};

}  // namespace

// ---- PlayerSearchRend -------------------------------------------------------------------------------------

PlayerSearchRend::PlayerSearchRend() { size = {200, 260}; }

void PlayerSearchRend::OnAttached() {
    AddImage().picture = "slot";
    profilePic = &AddChild<lobby::PictureWidget>("profilePic", engine::Vec2{140, 140}, lobby::kDefaultAvatar);
    profilePic->position = {0, 30, 0};
    profilePic->SetActive(false);
    SearchingObj = &AddChild<SearchingMeterAnim>("SearchingObj");
    SearchingObj->position = {0, 30, 0};
    NameText = &lobby::MakeText(*this, "NameText", kSearchingText, {0, -90}, {190, 40}, 24);
}

// Also serves a slot that is already taken: name and picture are simply replaced, with no Leave
// needed in between.
void PlayerSearchRend::Init(const SearchSeat& seat) {
    SearchingObj->SetActive(false);
    lobby::SetText(NameText, seat.username);
    profilePic->SetActive(true);
    // The slot may have shown someone else: never their picture while this one's is on its way.
    profilePic->LoadedImage(lobby::kDefaultAvatar);
    lobby::ShowReference(*profilePic, seat.profilePicUrl, seat.isRobo);
}

// The old picture is only hidden, not cleared; Init resets it to the default avatar before the
// next player is shown.
void PlayerSearchRend::Leave() {
    SearchingObj->SetActive(true);
    lobby::SetText(NameText, kSearchingText);
    profilePic->SetActive(false);
}

bool PlayerSearchRend::IsSearching() const { return SearchingObj->Active(); }

// ---- SearchingMeterAnim -----------------------------------------------------------------------------------

SearchingMeterAnim::SearchingMeterAnim() { size = {140, 140}; }

void SearchingMeterAnim::OnAttached() {
    // The rolling strip shows through its box only.
    clip_children = true;
    MeterObj = &AddChild("MeterObj");
    // The bound is inclusive, which gives 25 pictures at heights 0, 80, ... 1920. The last one has
    // index 24 % 24 = 0 and so repeats the first.
    for (int i = 0; i <= kStripPictures; ++i) {
        engine::Node& picture = MeterObj->AddChild("render" + std::to_string(i));
        picture.position = {0, kStripPictureHeight * static_cast<float>(i), 0};
        picture.size = {72, 72};
        picture.AddImage().picture = "avatar-" + std::to_string(i % kStripPictures);
        picture.SetActive(true);
    }
    // With startPos 0 this is 0 - 80 * 24 = -1920. It is worked out once, here, so a startPos
    // changed after attaching would not move the wrap point.
    endPos = startPos - kStripPictureHeight * static_cast<float>(kStripPictures);
    y = startPos;
    MeterObj->position = {0, y, 0};
    double delay = 0.5;
    // A random delay lets the strips of several free slots start at different moments instead of
    // rolling in step; without a ClientApp they all wait 0.5 s.
    if (ClientApp::Inst) delay = ClientApp::Inst->GetEngine().GetRandom().Unit();
    engine::After(*this, delay, [this] { isStart = true; });
    engine::EveryFrame(*this, [this] { Step(); });
}

void SearchingMeterAnim::Step() {
    const bool active = ActiveInHierarchy();
    if (!active) {
        // The strip goes back to its start once, on the first frame after it is hidden, whether by
        // its own slot or by a hidden layout above it. isStart stays set, so a slot that is freed
        // later rolls again without a new delay.
        if (was_active_) {
            y = startPos;
            MeterObj->position = {0, y, 0};
        }
        was_active_ = false;
        return;
    }
    was_active_ = true;
    if (!isStart) return;
    y -= speed;
    // At y = -1920 the repeated avatar 0 stands exactly where the first one stands at y = 0, so
    // the jump is not visible. At 4 pixels a frame that takes 480 frames. The test is <= because
    // other speeds can step past the end: 7 goes from -1918 to -1925.
    if (y <= endPos) y = startPos;
    MeterObj->position = {0, y, 0};
}

// ---- PlayerSearching --------------------------------------------------------------------------------------

PlayerSearching* PlayerSearching::Inst = nullptr;

PlayerSearching& PlayerSearching::Open(engine::Node& parent, Varient varient, const std::vector<SearchSeat>& seats) {
    // AddChild has already run OnAttached when it returns, so both layouts exist here. The layout
    // must be chosen before the seats are added, because AddPlayer writes through players, which
    // points at the partner slots until then.
    auto& popup = parent.AddChild<PlayerSearching>("PlayerSearchingUI");
    const bool solo = varient == Varient::solo;
    popup.soloPlayerObj->SetActive(solo);
    popup.partnerPlayerObj->SetActive(!solo);
    popup.players = solo ? &popup.soloPlayers : &popup.partnerPlayers;
    if (GS* gs = GS::Inst; gs && gs->isMusic) {
        gs->GetAudio().Play(kLoopSource, kLoopClip);
        // Remembers that this popup started the loop, so closeScreen decides by that and not by
        // the music setting, which may have changed since.
        popup.bg_sfx_playing_ = true;
        gs->MuteMusic();
    }
    for (const SearchSeat& seat : seats) popup.AddPlayer(seat);
    return popup;
}

PlayerSearching::PlayerSearching() { size = {engine::kReferenceWidth, engine::kReferenceHeight}; }

PlayerSearching::~PlayerSearching() {
    if (Inst == this) Inst = nullptr;
}

// Both layouts are built in full, though just one is shown, because the variant is not known until
// Open continues after attaching.
void PlayerSearching::Build() {
    _blurBG = &lobby::MakeBlur(*this);
    popup = &lobby::MakePanel(*this, "popup", {1080, 480}, "Finding Players", 200, {700, 60}, 40);
    soloPlayerObj = &popup->AddChild("soloPlayerObj");
    partnerPlayerObj = &popup->AddChild("partnerPlayerObj");
    for (int pos = 0; pos < 4; ++pos) {
        auto& solo = soloPlayerObj->AddChild<PlayerSearchRend>("slot" + std::to_string(pos));
        solo.position = {kSoloX[pos], 10, 0};
        soloPlayers[static_cast<std::size_t>(pos)] = &solo;
        auto& partner = partnerPlayerObj->AddChild<PlayerSearchRend>("slot" + std::to_string(pos));
        partner.position = {kPartnerX[pos], 10, 0};
        partnerPlayers[static_cast<std::size_t>(pos)] = &partner;
    }
    // A child of the partner layout, so it disappears with it in solo games. It fits between the
    // teams: slots are 200 wide, so the inner edges lie at -180 + 100 = -80 and 180 - 100 = 80.
    lobby::MakeText(*partnerPlayerObj, "vs", "VS", {0, 10}, {100, 60}, 40).GetText()->bold = true;
    lobby::MakeButton(*popup, "invite", "Invite", {-140, -190}, {240, 64}, engine::Color::FromRgba8(28, 140, 80),
                      [this] { onBtnClick("invite"); });
    lobby::MakeButton(*popup, "close", "Leave", {140, -190}, {240, 64}, engine::Color::FromRgba8(180, 40, 40),
                      [this] { onBtnClick("close"); });
}

void PlayerSearching::OnAttached() {
    Inst = this;
    // Has to come before the registration and the tweens, which use the slots, popup and _blurBG
    // it creates.
    Build();
    if (UIRegistry::Inst) {
        registry_sub_ = UIRegistry::Inst->Add(UIEntry{
            .name = "PlayerSearchingUI",
            .kind = UIKind::Popup,
            .isOpen = [this] { return !closing_; },
            .click = [this](const std::string& b) { onBtnClick(b); },
            .state = [this] {
                JSONObject slots = JSONObject::array();
                for (const PlayerSearchRend* slot : *players)
                    slots.push_back({{"searching", slot->IsSearching()}, {"name", lobby::GetText(slot->NameText)}});
                return JSONObject{{"solo", IsSolo()}, {"slots", std::move(slots)}};
            }});
    }
    if (GS::Inst) GS::Inst->PlaySFX(5);
    isAnim = true;
    popup->scale = {0, 0, 0};
    _blurBG->alpha = 0.0f;
    engine::Tween::Scale(popup->Handle(), 1.0f, kAnimSeconds).OnComplete([this] { isAnim = false; });
    engine::Tween::Fade(_blurBG->Handle(), 1.0f, kAnimSeconds);
}

void PlayerSearching::AddPlayer(const SearchSeat& seat) {
    // The check must precede the cast below: a negative index would become a huge unsigned one and
    // read outside the array.
    if (seat.posSeatIndex < 0 || seat.posSeatIndex > 3) return;
    (*players)[static_cast<std::size_t>(seat.posSeatIndex)]->Init(seat);
}

void PlayerSearching::LeaveUser(int posSeatIndex) {
    if (posSeatIndex < 0 || posSeatIndex > 3) return;
    (*players)[static_cast<std::size_t>(posSeatIndex)]->Leave();
}

// Looks only at the layout in use; the slots of the hidden one are never filled and would report a
// free seat.
const PlayerSearchRend* PlayerSearching::Slot(int posSeatIndex) const {
    if (posSeatIndex < 0 || posSeatIndex > 3) return nullptr;
    return (*players)[static_cast<std::size_t>(posSeatIndex)];
}

void PlayerSearching::onBtnClick(const std::string& name) {
    // Presses are dropped, not queued, while the popup opens or closes. closeScreen itself does
    // not look at isAnim, so other code can close the popup even during its opening.
    if (isAnim || closing_ || !GS::Inst) return;
    GS& gs = *GS::Inst;
    if (name == "invite") {
        gs.PlaySFX(0);
        gs.SocketHandler_OnSocketEmit("buddyListForWatch");
    } else if (name == "close") {
        gs.PlaySFX(0);
        if (PreLoader::Inst) PreLoader::Inst->EnablePreloader(10, "");
        gs.SocketHandler_OnSocketEmit("leaveTable");
        // Closes straight after sending, without waiting for an answer; the loading overlay covers
        // the wait.
        closeScreen();
    }
}

void PlayerSearching::closeScreen() {
    if (closing_) return;
    closing_ = true;
    // Giving up Inst here lets a new popup take it during the fade; the destructor's own test then
    // leaves the newcomer's pointer alone.
    if (Inst == this) Inst = nullptr;
    if (GS::Inst) {
        GS::Inst->PlaySFX(6);
        if (bg_sfx_playing_) GS::Inst->GetAudio().StopSource(kLoopSource);
    }
    bg_sfx_playing_ = false;
    isAnim = true;
    engine::Tween::Scale(popup->Handle(), 0.0f, kAnimSeconds);
    engine::Tween::Fade(_blurBG->Handle(), 0.0f, kAnimSeconds);
    engine::After(*this, kAnimSeconds, [this] { Destroy(); });
}

}  // namespace client
