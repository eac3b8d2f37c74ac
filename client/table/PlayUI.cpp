// The table screen as a session: building the screen, opening and hiding it, the header, seating and
// leaving, the pre-game countdown, the boot and the pot, clearing, the table's buttons, gifts and the
// game's end. The deal, the bids and the tricks are in PlayUIDeal.cpp and PlayUITricks.cpp.

#include "client/table/PlayUI.h"

#include "client/settings/TableStyle.h"

#include <algorithm>
#include <utility>

#include <spdlog/spdlog.h>

#include "client/core/AlertUI.h"
#include "client/core/GS.h"
#include "client/core/PreLoader.h"
#include "client/core/UIRegistry.h"
#include "client/ads/AdsManager.h"
#include "client/lobby/PlayerInvitation.h"
#include "client/lobby/PlayerSearching.h"
#include "client/lobby/ShareTextDialog.h"
#include "client/lobby/ViewerUI.h"
#include "client/table/BidSelectionUI.h"
#include "client/table/CardCell.h"
#include "client/table/SPlayer.h"
#include "client/table/TableAds.h"
#include "client/table/TeamInfo.h"
#include "client/table/SoloScoreUI.h"
#include "client/table/TableNodes.h"
#include "client/table/WinUI.h"
#include "engine/core/Audio.h"
#include "engine/core/Device.h"
#include "engine/core/Loop.h"
#include "engine/core/Random.h"
#include "engine/core/Timer.h"
#include "engine/core/Tween.h"
#include "engine/core/Widgets.h"

namespace client {

using table_nodes::MakeButton;
using table_nodes::MakeImage;
using table_nodes::MakeText;

PlayUI* PlayUI::Inst = nullptr;

namespace {

constexpr const char* kSearching = "Searching for a player..";
constexpr int kGiftCount = 10;   // gift pictures "gift-0" .. "gift-9"
const std::string kNoViewers = "0";   // a string: GCC 12 at -O3 warns wrongly about a one-letter literal

// The search screen knows seats by posSeatIndex, the place on the local screen, not by the
// server's si. LeftUser passes the same index when it takes a seat off that screen.
SearchSeat ToSearchSeat(const SPlayer& seat) {
    return SearchSeat{seat.posSeatIndex, seat._player.username, seat._player.profilePicUrl, seat._player.isRobo};
}

}  // namespace

// Build runs before anything can call back, so the registered callbacks find their node pointers
// set. The screen starts hidden at scale zero, and IsShown tests that scale, not the node's active
// flag. UIRegistry and AlertUI are optional: one that does not exist at this moment is skipped,
// and this class does not connect it later.
PlayUI::PlayUI(engine::Node& parent, GS& gs, engine::Random& random) : gs_(gs), random_(random) {
    Inst = this;
    node_ = &parent.AddChild<engine::Node>("PlayUI");
    Build();
    teamInfo_ = std::make_unique<TeamInfo>(*this);
    node_->scale = {0.0f, 0.0f, 0.0f};
    subs_ += gs_.OnOpenUI.Subscribe([this](const std::string& screen) { OpenPlayUI(screen); });
    if (UIRegistry::Inst) {
        subs_ += UIRegistry::Inst->Add({.name = "PlayUI",
                                        .kind = UIKind::Screen,
                                        .isOpen = [this] { return IsShown(); },
                                        .click = [this](const std::string& button) { OnUIClick(button); },
                                        .state = [this] { return AutomationState(); }});
    }
    if (AlertUI::Inst) AlertUI::Inst->isLocalPlayerSeated = [this] { return IsLocalPlayerSeated(); };
}

PlayUI::~PlayUI() {
    // The hook captures this, so it is taken out of the longer-lived alert before the screen goes.
    if (AlertUI::Inst) AlertUI::Inst->isLocalPlayerSeated = nullptr;
    node_->Destroy();
    // Inst is cleared only while it still names this object, so that destroying an old table does
    // not wipe the pointer to a newer one.
    if (Inst == this) Inst = nullptr;
}

// Later children lie above earlier ones, so the order of the calls is the layering: felt, seat
// markers, seat widgets, table cards, then the hand and the flying cards. Moving a call changes
// what covers what.
void PlayUI::Build() {
    node_->size = {engine::kReferenceWidth, engine::kReferenceHeight};
    MakeImage(*node_, "felt", "table-felt", {}, {engine::kReferenceWidth, engine::kReferenceHeight});

    // Header, top left.
    engine::Node& header = MakeImage(*node_, "header", "panel", {-500.0f, 315.0f, 0.0f}, {270.0f, 90.0f});
    Mode = &MakeText(header, "mode", "CLASSIC", {0.0f, 26.0f, 0.0f}, {250.0f, 26.0f}, 20.0f);
    tableRoundTxt = &MakeText(header, "round", "", {0.0f, 0.0f, 0.0f}, {250.0f, 24.0f}, 18.0f);
    bagPointTxt = &MakeText(header, "bags", "", {0.0f, -26.0f, 0.0f}, {250.0f, 24.0f}, 18.0f);
    privateTableTxtBox = &MakeImage(*node_, "privateBox", "panel", {-220.0f, 315.0f, 0.0f}, {200.0f, 50.0f});
    privateTableTxt = &MakeText(*privateTableTxtBox, "code", "", {}, {190.0f, 40.0f}, 20.0f);
    privateTableTxtBox->SetActive(false);
    privateTableTxtBox->GetImage()->raycast_target = true;
    privateTableTxtBox->AddButton().on_click = [this] { OnUIClick("private"); };

    // Seat markers, then the seat widgets above them.
    for (std::size_t p = 0; p < _4userRef.size(); ++p) {
        _4userRef[p] = &MakeImage(*node_, "seat" + std::to_string(p), "seat-empty", layout::kSeatRefs[p], layout::kSeatSize);
    }
    _playerParent = &node_->AddChild<engine::Node>("players");

    // The middle: table spots, the deck, the pot and the status line.
    DeckcardParent = &node_->AddChild<engine::Node>("tableCards");
    for (std::size_t i = 0; i < 4; ++i) {
        deckCardRef[i] = &DeckcardParent->AddChild<engine::Node>("spot" + std::to_string(i));
        deckCardRef[i]->position = layout::kDeckCardRefs[i];
        deckCardRef[i]->rotation = {0.0f, 0.0f, layout::kDeckCardAngles[i]};
    }
    // Index 4 is the deck, while 0 to 3 are the table spots. Unlike the spots it hangs directly
    // under the screen node, and it is hidden by scale instead of by its active flag.
    deckCardRef[4] = &MakeImage(*node_, "deck", "card-back", layout::kDeckCardRefs[4], layout::kCardSize);
    deckCardRef[4]->scale = {0.0f, 0.0f, 0.0f};
    centerChip = &MakeImage(*node_, "centerChip", "chip-stack", layout::kCenterChipRef, {60.0f, 50.0f});
    centerChip->SetActive(false);
    tableAmountTxt = &MakeText(*node_, "pot", "", layout::kPotRef, {160.0f, 32.0f}, 24.0f);
    // MakeText hands back the text, not its node, so the node is looked up by the name given one
    // line earlier; the two strings must stay equal. CollectChip aims the flying chips at this
    // node.
    tableAmountNode = node_->FindChild("pot");
    waitingObj = &MakeImage(*node_, "waiting", "panel", layout::kWaitingRef, {520.0f, 56.0f});
    waitingLbl = &MakeText(*waitingObj, "label", "", {}, {500.0f, 48.0f}, 24.0f);
    waitingObj->SetActive(false);
    _brokeParent = &node_->AddChild<engine::Node>("badge");

    // The hand and the cards flying to the other seats, above the table.
    UserCardParent = &node_->AddChild<engine::Node>("hand");
    TempCardParent = &node_->AddChild<engine::Node>("flying");

    // Buttons along the top right, the viewers indicator and the spectator banner.
    // The table's buttons sit under the banner's place at the top right.
    backBtn = &MakeButton(*node_, "back", "Back", {580.0f, 275.0f, 0.0f}, {100.0f, 50.0f}, [this] { OnUIClick("back"); });
    MakeButton(*node_, "setting", "Settings", {465.0f, 275.0f, 0.0f}, {110.0f, 50.0f}, [this] { OnUIClick("setting"); });
    MakeButton(*node_, "score", "Score", {350.0f, 275.0f, 0.0f}, {100.0f, 50.0f}, [this] { OnUIClick("score"); });
    inviteBtnObj = &MakeButton(*node_, "invite", "Invite", {240.0f, 275.0f, 0.0f}, {100.0f, 50.0f}, [this] { OnUIClick("invite"); });
    chatBtnObj = &MakeButton(*node_, "chat", "Chat", {580.0f, -320.0f, 0.0f}, {100.0f, 50.0f}, [this] { OnUIClick("chat"); });
    chatBtnObj->SetActive(false);
    viewerObj = &MakeButton(*node_, "viewer", "Viewers", {580.0f, 212.0f, 0.0f}, {100.0f, 50.0f}, [this] { OnUIClick("viewer"); });
    viewerCountTxt = &MakeText(*viewerObj, "count", "0", {0.0f, -36.0f, 0.0f}, {80.0f, 22.0f}, 16.0f);
    spectatorObj = &MakeImage(*node_, "spectator", "panel", {0.0f, -200.0f, 0.0f}, {360.0f, 50.0f});
    MakeText(*spectatorObj, "label", "You are watching this table", {}, {350.0f, 40.0f}, 22.0f);
    spectatorObj->SetActive(false);

    soloScore = &node_->AddChild<SoloScoreUI>("SoloScoreUI", *this);
}

// ---- Opening and the header ---------------------------------------------------------------------------

void PlayUI::OpenPlayUI(const std::string& screen) {
    // This runs for every OnOpenUI broadcast, whichever screen it names. Cancelling both timers
    // first means that reopening the table does not run them twice and that opening another screen
    // stops them.
    updateDetail_.Cancel();
    viewerBackground_.Cancel();
    if (screen != "PlayUI") {
        // A change between two other screens also comes through here, so the banner is destroyed
        // only when the table was really showing.
        if (IsShown()) table_ads::DestroyBanner();
        DisableScreen();
        return;
    }
    node_->scale = engine::Vec3::One();
    gs_.currentState = UIState::Play;
    ApplyTableStyle();
    PlayDataUI();
    // The first number is the initial delay and the second the period: the details refresh at 1,
    // 3, 5 seconds and so on, the viewer request goes out at 1, 11, 21.
    updateDetail_ = engine::Every(*node_, 1.0, 2.0, [this] { UpdateDetail(); }, engine::TimeBase::Real);
    viewerBackground_ = engine::Every(*node_, 1.0, 10.0, [this] { ViewerBackground(); }, engine::TimeBase::Real);
    table_ads::ShowTableBanner();
}

void PlayUI::ApplyTableStyle() {
    const int style = table_style::Stored(gs_.GetPrefs());
    cardBackPicture = table_style::BackKey(style);
    if (engine::Node* felt = node_->FindChild("felt"); felt && felt->GetImage()) felt->GetImage()->picture = table_style::FeltKey(style);
    if (deckCardRef[4] && deckCardRef[4]->GetImage()) deckCardRef[4]->GetImage()->picture = cardBackPicture;
    for (CardCell* back : allOpponentCards) back->ShowBack();
}

void PlayUI::PlayDataUI() {
    onPlayDataUI.Raise();
    // AddTablePlayerDetail copies the marker's position into the seat widget once, so the marker
    // has to be moved before the seats are filled; a widget already seated does not follow it.
    _4userRef[2]->position = gs_.internetAvail() ? player3RefOrig : player3RefCenter;
    soloScore->SetRounds(gs_._tableInfo.totalRound);
    soloScore->ResetResult();
    Mode->text = gs_._tableInfo.joker_deuces ? "JOKER & DEUCES" : "CLASSIC";
    tableRoundTxt->text = "Round: " + std::to_string(gs_._tableInfo.round);
    // Only the text is blanked. The sum in _tableAmount stays as it is until CleanPlay sets it to
    // zero.
    tableAmountTxt->text = "";
    bagPointTxt->text = "Bag Amount : " + std::to_string(bagPoint);
    privateTableTxtBox->SetActive(!privateTableCode.empty());
    privateTableTxt->text = privateTableCode;
    // Chat exists on private tables only.
    chatBtnObj->SetActive(!privateTableCode.empty());
}

void PlayUI::DisableScreen() { node_->scale = {0.0f, 0.0f, 0.0f}; }

bool PlayUI::IsShown() const { return !table_nodes::ScaledToNothing(*node_); }

// ---- Seating ------------------------------------------------------------------------------------------

int PlayUI::getSeatIndex(int si) const { return (((si - gs_._myDetail.si) % 4) + 4) % 4; }

// Searches by the server's seat number, not by the place on the screen. The result is null for an
// empty seat or an unknown number, so callers have to check it.
SPlayer* PlayUI::FindSeat(int si) const {
    for (SPlayer* seat : playersData) {
        if (seat->_player.si == si) return seat;
    }
    return nullptr;
}

SPlayer* PlayUI::LocalSeat() const {
    for (SPlayer* seat : playersData) {
        if (seat->isLocalUser()) return seat;
    }
    return nullptr;
}

// A seated player gets the invite and viewer buttons, a watcher gets the banner. Hiding viewerObj
// also silences ViewerBackground, which returns early while that button is inactive.
void PlayUI::ShowIndicators() {
    const bool seated = IsLocalPlayerSeated();
    spectatorObj->SetActive(!seated);
    inviteBtnObj->SetActive(seated);
    viewerObj->SetActive(seated);
}

void PlayUI::AddTablePlayerDetail(const JSONObject& entry) {
    std::optional<PlayerDetail> player = PlayerDetail::FromJson(entry);
    if (!player) return;
    // The check has to come before getSeatIndex, which folds any number into 0 to 3: with the
    // local player in seat 0, a seat 5 would become place 1 and cover the player of seat 1.
    if (player->si < 0 || player->si > 3) {
        spdlog::warn("[table] a seat entry names seat {}, which the table does not have: not seated", player->si);
        return;
    }
    // Places are counted from the local player, who is at 0. With the local player in seat 3, seat
    // 1 gives -2 % 4 = -2, then -2 + 4 = 2, so place 2; the added 4 is needed because the C++
    // remainder keeps the sign.
    const int p = getSeatIndex(player->si);
    _4userRef[static_cast<std::size_t>(p)]->SetActive(false);
    SPlayer& seat = _playerParent->AddChild<SPlayer>("player" + std::to_string(player->si), *this);
    seat.position = _4userRef[static_cast<std::size_t>(p)]->position;
    seat.Init(*player, p);
    seat.ShowPlayerChip();
    seat.ImageUpdate();
    playersData.push_back(&seat);

    ShowIndicators();
    viewerCountTxt->text = kNoViewers;
    if (PlayerSearching::Inst) PlayerSearching::Inst->AddPlayer(ToSearchSeat(seat));
    if (playersData.size() <= 3) SetWaiting(kSearching);
}

void PlayUI::LeftUser(int si) {
    SPlayer* seat = FindSeat(si);
    if (!seat) return;
    _4userRef[static_cast<std::size_t>(seat->posSeatIndex)]->SetActive(true);
    // The pointer leaves playersData before the widget is destroyed, so that no later loop over
    // the seats reaches a dead node. The marker and the search screen are updated first because
    // they need posSeatIndex from the widget.
    playersData.erase(std::remove(playersData.begin(), playersData.end(), seat), playersData.end());
    if (PlayerSearching::Inst) PlayerSearching::Inst->LeaveUser(seat->posSeatIndex);
    seat->Destroy();
}

void PlayUI::LeaveUser(const JSONObject& data) {
    enableBackBtn();
    const int si = GS::checkINTParseAndGetValue(data, "si", 0);
    // Without the isComputer flag the seat is emptied. With it a computer takes over the same
    // widget: si and the entry in playersData stay, so the table still counts as full and a
    // running countdown goes on.
    if (GS::checkINTParseAndGetValue(data, "isComputer", 0) == 0) {
        LeftUser(si);
        return;
    }
    SPlayer* seat = FindSeat(si);
    if (!seat) return;
    seat->_player.username = "Computer";
    seat->_player.profilePicUrl = "computer";
    seat->_player.chips = 0;
    seat->ShowPlayerChip();
    seat->ImageUpdate();
}

void PlayUI::OpenWaitingPopups() {
    if (isPrivate) {
        // The host alone at a new private table gets the code to share.
        if (playersData.size() == 1) PlayerInvitation::Open(*node_, privateTableCode, [this] { OnUIClick("private"); });
        return;
    }
    // The search screen opens only while a seat is free and only once. It starts from a copy of
    // the present seats; players who come later are passed on by AddTablePlayerDetail.
    if (playersData.size() > 3 || PlayerSearching::Inst) return;
    std::vector<SearchSeat> seats;
    for (const SPlayer* seat : playersData) seats.push_back(ToSearchSeat(*seat));
    PlayerSearching::Open(*node_, gs_._tableInfo._varient, seats);
}

// ---- The status line and the back button -------------------------------------------------------------

void PlayUI::SetWaiting(const std::string& text) {
    waitingLbl->text = text;
    waitingObj->SetActive(true);
}

void PlayUI::HideWaiting() { waitingObj->SetActive(false); }

bool PlayUI::IsWaitingShown() const { return waitingObj->Active(); }

std::string PlayUI::WaitingText() const { return waitingObj->Active() ? waitingLbl->text : std::string(); }

// The flag and the button change together here, so go through this method instead of setting
// interactable directly, or BackButtonUsable would report the wrong state.
void PlayUI::SetBackUsable(bool usable) {
    backUsable_ = usable;
    backBtn->GetButton()->interactable = usable;
}

bool PlayUI::BackButtonUsable() const { return backUsable_; }

void PlayUI::enableBackBtn() { SetBackUsable(true); }

// ---- The pre-game countdown ---------------------------------------------------------------------------

void PlayUI::StartRoundTIMER(int seconds) {
    waitingObj->SetActive(true);
    spectatorObj->SetActive(!IsLocalPlayerSeated());
    inviteBtnObj->SetActive(!spectatorObj->Active());
    // A countdown that is still running is stopped first, or two routines would write to the same
    // status line. The back button is enabled before the new start because the routine's first
    // step turns it off again.
    _roundTimerRoutine.Cancel();
    enableBackBtn();
    localBalanceFresh_ = false;   // a balance from before the countdown does not include this game's boot
    _roundTimerRoutine = node_->Start(RoundTimer(seconds));
    if (PlayerSearching::Inst) PlayerSearching::Inst->closeScreen();
}

// Shows one number per real second. Started with 5 it shows 5, 4, 3, 2, 1 and then the boot line,
// so the boot text appears about five seconds after the start.
engine::Task PlayUI::RoundTimer(int seconds) {
    SetBackUsable(false);
    if (AlertUI::Inst && AlertUI::Inst->IsShown()) AlertUI::Inst->CloseAlert();
    int i = seconds;
    while (true) {
        // Checked again on each pass, so a player leaving in mid-countdown ends it within about a
        // second. This exit gives the back button back, as no boot collection follows.
        if (playersData.size() < 4) {
            SetWaiting(kSearching);
            SetBackUsable(true);
            co_return;
        }
        if (i <= 0) {
            SetWaiting("Collecting boot amount ..");
            co_return;
        }
        if (i < 3) {
            // Leaving in the last seconds would race the boot collection: the button comes back 5 s later.
            SetBackUsable(false);
            // Both i = 2 and i = 1 come here, and the Active test lets only the first start the
            // timer. The button therefore returns about 3 s after the count reaches zero. The
            // timer is separate from this routine and is not stopped when the countdown is
            // cancelled.
            if (!enableBack_.Active()) enableBack_ = engine::After(*node_, 5.0, [this] { enableBackBtn(); }, engine::TimeBase::Real);
        }
        SetWaiting("Game Starting in " + std::to_string(i) + " Second..");
        co_await engine::WaitReal(1.0);
        --i;
    }
}

// ---- Boot and pot -------------------------------------------------------------------------------------

void PlayUI::CollectBootAmount(const JSONObject& seats) {
    gs_.PlaySFX(1);
    if (!seats.is_array()) {
        spdlog::warn("[table] the boot collection names its seats as a {} value, not an array", seats.type_name());
        return;
    }
    const long long boot = gs_._tableInfo.boot_amount;
    for (const JSONObject& element : seats) {
        long long si = -1;
        // A seat number may come as a number or as quoted text. What cannot be read becomes -1, a
        // seat AddTablePlayerDetail never fills, so FindSeat returns null and the element is
        // skipped.
        if (!GS::ParseIntText(GS::StripQuotes(GS::TextForm(element)), si)) si = -1;
        SPlayer* seat = FindSeat(static_cast<int>(si));
        if (!seat) continue;
        seat->dealerTag->SetActive(seat->_player.si == gs_.DEALER_SI);
        seat->_userBG->alpha = 1.0f;
        // A fresh local balance already has the boot taken off, and subtracting it again would
        // show it twice. With a boot of 100, a fresh 900 stays 900 while another seat goes from
        // 1000 to 900. A seat at 0, such as a computer's, is left alone so that it does not turn
        // negative.
        const bool already_paid = localBalanceFresh_ && seat->_player._id == gs_._myDetail._id;
        if (seat->_player.chips != 0 && !already_paid) seat->_player.chips -= boot;
        seat->ShowPlayerChip();
        CollectChip(*seat, boot, static_cast<float>(kBootFlightSeconds));
    }
    // The mark counts for one collection only; the next game's boot is subtracted again unless a
    // new balance sets it.
    localBalanceFresh_ = false;
}

void PlayUI::CollectChip(SPlayer& seat, long long amount, float seconds) {
    engine::Node& label = MakeImage(seat, "collectChip", "chip", {}, {36.0f, 36.0f});
    MakeText(label, "chips", GS::FormatNumber(amount), {0.0f, -26.0f, 0.0f}, {120.0f, 22.0f}, 18.0f);
    engine::Node* anchor = seat.posSeatIndex == 3 ? seat.playerChipNodeLeft : seat.playerChipNodeRight;
    // The anchor's position is relative to its parent, and the chip is a child of the seat, so
    // both offsets are added to get the starting point in the seat's frame.
    label.position = anchor->Parent()->position + anchor->position;
    // The seat widget is neither rotated nor scaled, so the pot's place in its frame is a difference.
    const engine::Vec3 destination = tableAmountNode->position - seat.position;
    // The chip is a child of the seat and disappears with it when the player leaves, so the
    // callback holds a handle, which can be tested, and not a reference. The pot grows only when
    // the chip lands.
    engine::NodeHandle handle = label.Handle();
    engine::Tween::Move(handle, destination, seconds).OnComplete([this, handle, amount] {
        centerChip->SetActive(true);
        UpdatePotValue(amount, true);
        if (handle) handle->Destroy();
    });
}

void PlayUI::UpdatePotValue(long long amount, bool animate) {
    if (animate) {
        // The tween takes its end values before the sum grows. With 200 in the pot and 100 added,
        // the text counts from 200 to 300 while _tableAmount becomes 300 at once; adding first
        // would make it count from 300 to 400.
        engine::Tween::Value(tableAmountNode->Handle(), static_cast<double>(_tableAmount),
                             static_cast<double>(_tableAmount + amount), kPotSeconds,
                             [this](double value) { ValueUpdateBoot(static_cast<float>(value)); });
    }
    // This tests the amount passed in, not the sum, so a call with 0 hides the chip stack;
    // ClearPlayTable relies on that.
    centerChip->SetActive(amount != 0);
    _tableAmount += amount;
    if (!animate) tableAmountTxt->text = GS::FormatNumber(_tableAmount);
}

void PlayUI::ValueUpdateBoot(float value) { tableAmountTxt->text = GS::FormatNumber(static_cast<long long>(value)); }

// ---- Clearing -----------------------------------------------------------------------------------------

void PlayUI::CleanPlay(bool fullReset) {
    // The lists only point at views that live in the node tree. Each view is destroyed while its
    // list still names it, and the lists are cleared right after, before ResetPlayers or a new
    // deal can walk them.
    for (CardCell* view : UserCards) view->Destroy();
    for (CardCell* view : allOpponentCards) view->Destroy();
    for (CardCell* view : _4DeckCardlist) view->Destroy();
    UserCards.clear();
    allOpponentCards.clear();
    _4DeckCardlist.clear();
    FourDeckCardList.clear();
    pendingThrow_.reset();
    teamInfo_->ForgetTrick();
    handFlipped_ = false;
    _tableAmount = 0;
    isSpadesBroken = false;
    ResetPlayers(fullReset);
}

void PlayUI::ResetPlayers(bool fullReset) {
    for (SPlayer* seat : playersData) seat->Clear_ResetPlayer(fullReset);
    DestroyspadeBroken();
}

void PlayUI::ClearPlayTable() {
    deckCardRef[4]->scale = {0.0f, 0.0f, 0.0f};
    // The routines stop before the seats go. A countdown left running would find fewer than four
    // players and put the searching line back on a cleared table.
    showBiding_.Cancel();
    _roundTimerRoutine.Cancel();
    CloseBidPanel();
    if (PlayerSearching::Inst) PlayerSearching::Inst->closeScreen();
    if (PlayerInvitation::Inst) PlayerInvitation::Inst->closeScreen();
    if (ViewerUI::Inst) ViewerUI::Inst->CloseUI();
    // The seats are removed here without LeftUser, so the markers that seating had hidden have to
    // be brought back in one go.
    for (engine::Node* marker : _4userRef) marker->SetActive(true);
    for (SPlayer* seat : playersData) seat->Destroy();
    playersData.clear();
    UpdatePotValue(0, false);
    // This comes after playersData is emptied, so ResetPlayers inside it finds no seats and does
    // not touch the widgets just destroyed.
    CleanPlay(true);
    // A new table starts with the screen taking touches and nothing in progress.
    isMyTurn = false;
    isDistribution = false;
    SetGameEventSystem(true);
    HideWaiting();
}

// ---- Periodic refreshes -------------------------------------------------------------------------------

void PlayUI::UpdateDetail() {
    ShowIndicators();
    viewerCountTxt->text = ViewerUI::Inst ? ViewerUI::Inst->totalcurrentViewer() : kNoViewers;
    // With an open seat the searching line comes back every two seconds, whatever was written
    // there in between. With four players the status line is left to the countdown and the game.
    if (playersData.size() <= 3) SetWaiting(kSearching);
}

void PlayUI::ViewerBackground() {
    if (!viewerObj->Active()) return;
    // Set before the request goes out. The viewer button sends the same event with the flag
    // cleared, so the flag is the only difference between the two requests.
    backgroundCall = true;
    gs_.SocketHandler_OnSocketEmit("WatchingModeUserList", OrderedJSON::object());
}

// ---- The table's buttons ------------------------------------------------------------------------------

void PlayUI::OnUIClick(const std::string& button) {
    // Buttons and the UIRegistry click handler both end here, so automation takes the same path as
    // a touch. A name that matches no branch plays the click sound and does nothing else.
    gs_.PlaySFX(0);
    if (button == "invite") {
        gs_.SocketHandler_OnSocketEmit("buddyListForWatch", OrderedJSON::object());
    } else if (button == "viewer") {
        table_ads::SetBannerVisible(false);
        backgroundCall = false;
        gs_.SocketHandler_OnSocketEmit("WatchingModeUserList", OrderedJSON::object());
    } else if (button == "setting") {
        if (openSettings) openSettings();
        else spdlog::info("[table] the settings screen is not part of this build");
    } else if (button == "back") {
        // Back does not leave the table by itself; it only brings up the exit alert.
        if (AlertUI::Inst) AlertUI::Inst->InitTableExitAlert();
    } else if (button == "private") {
        GS::CopyToClipboard(privateTableCode);
        gs_.ShowToastMsg("Private code coppied", 2);
        engine::ShareRequest share;
        share.text = "Hey, Let's go! Use my private table code '" + privateTableCode +
                     "' and come on the game to play a private table with " + Mode->text + " mode on " +
                     GS::FormatNumber(gs_._tableInfo.boot_amount) +
                     " wager amount. If you had not installed yet then go to play store and download now! You can "
                     "download that zanderhop multiplayer from" +
                     gs_.androidAppLink;
        share.subject = gs_.GetDevice().ProductName() + gs_.GetDevice().AppVersion();
        share.file = gs_.GameIconPath;
        gs_.GetDevice().Share(share);
        // Without a platform share sheet the player copies the text from a dialog.
        if (!gs_.GetDevice().HasShareSheet()) ShareTextDialog::Open(*node_, share.text);
    } else if (button == "chat" && onChatClick) {
        onChatClick();
    } else if (button == "chat") {
        // Reached only when no onChatClick handler is set, because the branch before this one
        // takes the click otherwise.
        table_ads::SetBannerVisible(false);
        if (PreLoader::Inst) PreLoader::Inst->EnablePreloader(10, "");
        OrderedJSON data;
        data["lastId"] = "";
        gs_.SocketHandler_OnSocketEmit("chatHistory", std::move(data));
    } else if (button == "score") {
        if (playersData.size() < 4) gs_.ShowToastMsg("Not enough data to show!", 2);
        else soloScore->UpdateSoloScore(nullptr, -1);
    }
}

// ---- Gifts --------------------------------------------------------------------------------------------

void PlayUI::SendGift(const JSONObject& data) {
    SPlayer* giver = FindSeat(GS::checkINTParseAndGetValue(data, "from", 0));
    SPlayer* receiver = FindSeat(GS::checkINTParseAndGetValue(data, "to", 0));
    const int gift = GS::checkINTParseAndGetValue(data, "gift", 0);
    // Without a seated giver there is no starting point for the flight, so nothing is shown. A
    // missing receiver matters only for a gift of type "one", where the list then stays empty.
    if (!giver) return;
    if (gift < 0 || gift >= kGiftCount) {
        spdlog::warn("[table] a gift names picture {}, which does not exist: not shown", gift);
        return;
    }
    const std::string picture = "gift-" + std::to_string(gift);
    std::vector<SPlayer*> receivers;
    // Any type other than "one", including a missing one, sends the gift to the whole table, the
    // giver's own seat among them.
    if (GS::checkSTRINGParseAndGetValue(data, "type", "") != "one") receivers = playersData;
    else if (receiver) receivers.push_back(receiver);
    for (SPlayer* to : receivers) {
        // The picture is a child of the receiver, so it starts at the difference of the two seats:
        // a giver at (-400, 0) and a receiver at (0, 300) give (-400, -300).
        engine::Node& flying = MakeImage(*to, "giftFlight", picture, giver->position - to->position, {44.0f, 44.0f});
        to->GiftImage->GetImage()->picture = picture;
        to->GiftImage->SetActive(false);
        // The receiver can leave during the 0.4 s flight, so the callback looks the seat up
        // through a handle and skips it once it is gone.
        engine::NodeHandle seat = to->Handle();
        engine::Tween::Move(flying.Handle(), to->GiftImage->position, 0.4).OnComplete([this, seat] {
            if (auto* widget = seat.As<SPlayer>()) OnGiftAnimCompleted(*widget);
        });
        engine::NodeHandle handle = flying.Handle();
        // The flying picture is removed 0.1 s after it lands, when the seat's own GiftImage is
        // already showing, so the gift does not blink.
        engine::After(flying, 0.5, [handle] {
            if (handle) handle->Destroy();
        });
    }
}

void PlayUI::OnGiftAnimCompleted(SPlayer& receiver) { receiver.GiftImage->SetActive(true); }

// ---- The game's end -----------------------------------------------------------------------------------

void PlayUI::WinnerDeclare(const JSONObject& data) {
    table_ads::SetBannerVisible(false);
    centerChip->SetActive(false);
    // A result screen left from the previous game is hidden before a new one is built, as each
    // call adds its own WinUI node.
    if (WinUI::Inst) WinUI::Inst->Hide();
    WinUI& win = node_->AddChild<WinUI>("WinUI", *this);
    win.OpenWinUI(data);
    soloScore->ResetResult();
}

void PlayUI::GenerateBlastShower() {
    // Removing the old shower first keeps it to one at a time, since blast can hold only one
    // handle.
    ClearBlastShower();
    engine::Node& shower = MakeImage(*node_, "goldenShower", "golden-shower", {0.0f, 200.0f, 0.0f}, {1280.0f, 300.0f});
    shower.AddParticles().Play();
    // Its celebration sounds: 1.25 s after it starts, then every 2.5 s, one of the clips but the last.
    static constexpr const char* kBlastClips[] = {"blast-0", "blast-1", "blast-2"};
    engine::Every(shower, 1.25, 2.5, [this] {
        // Read at each tick, so switching the sound off during the shower silences the following
        // clips while the timer keeps running.
        if (!gs_.isSound) return;
        gs_.GetAudio().Play("blast", kBlastClips[random_.Range(0, 2)]);
    });
    blast = shower.Handle();
}

void PlayUI::ClearBlastShower() {
    // The handle is tested because the shower may already be gone, for example with the screen
    // node it hangs under; calling this twice is harmless.
    if (blast) blast->Destroy();
    blast = {};
}

}  // namespace client
