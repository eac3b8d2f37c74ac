#pragma once
// The table screen: one instance for the whole run (PlayUI::Inst), shown for the screen name "PlayUI" and
// hidden for any other. It owns the seats (SPlayer), the local hand (CardCell views in a fan of 13 slots),
// the cards flying to other seats, the open trick on the table, the pot, the score card (SoloScoreUI),
// and makes the bid panel (BidSelectionUI) and the winner screen (WinUI) when they are needed.
//
// The server drives it through the dispatcher rows of TableRows.h; the player through touches on the
// cards, the bid panel's buttons and the table's own buttons (OnUIClick). Everything runs on the loop's
// thread; animations are tweens and timed tasks owned by the nodes they move, so a destroyed card or seat
// ends its own animations quietly.
//
// A played card switches the screen's input off until the server's "throwCard" answers it. When the
// server answers with an error instead, OnThrowRefused puts the card back into the hand and gives the
// input back, so that the player is never locked out of their own turn.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/core/JSONObject.h"
#include "client/table/Card.h"
#include "client/table/TableLayout.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Math.h"
#include "engine/core/Node.h"
#include "engine/core/Task.h"

namespace engine {
class Random;
struct Text;
}  // namespace engine

namespace client {

class CardCell;
class GS;
class SPlayer;
class SoloScoreUI;
class TeamInfo;

class PlayUI {
public:
    static PlayUI* Inst;   // set by the constructor, cleared by the destructor

    // Timings of the deal, the trick and the pot, seconds.
    static constexpr double kDealStep = 0.15;          // between two cards of the deal
    static constexpr double kDealEndPause = 1.0;       // after the last card, before "Bid Selecting."
    static constexpr double kTrickCollectSeconds = 1.0;
    static constexpr double kPotSeconds = 0.5;
    static constexpr double kBootFlightSeconds = 1.5;

    // Builds the screen node "PlayUI" under `parent` (hidden) and registers it for automation.
    PlayUI(engine::Node& parent, GS& gs, engine::Random& random);
    ~PlayUI();
    PlayUI(const PlayUI&) = delete;
    PlayUI& operator=(const PlayUI&) = delete;

    // ---- Session and seating ------------------------------------------------------------------------
    void OpenPlayUI(const std::string& screen);        // OnOpenUI listener
    void PlayDataUI();                                 // the header
    void AddTablePlayerDetail(const JSONObject& entry);
    int getSeatIndex(int si) const;                    // (si - own si) mod 4
    void LeftUser(int si);
    void LeaveUser(const JSONObject& data);            // "si", "isComputer"
    void StartRoundTIMER(int seconds);
    void enableBackBtn();
    void CollectBootAmount(const JSONObject& seats);   // array of seat numbers
    // The local seat's chips were just set from the server's balance ("UC"). The server sends the balance
    // after the boot before its "CBV", so the boot must not be taken from that seat a second time.
    void NoteLocalBalanceFromServer() { localBalanceFresh_ = true; }
    void CollectChip(SPlayer& seat, long long amount, float seconds);
    void UpdatePotValue(long long amount, bool animate);
    void ValueUpdateBoot(float value);
    void CleanPlay(bool fullReset);
    void ResetPlayers(bool fullReset);
    void ClearPlayTable();
    void DisableScreen();
    void UpdateDetail();
    void ViewerBackground();
    void OnUIClick(const std::string& button);         // "invite", "viewer", "setting", "back", "private", "chat", "score"
    void SendGift(const JSONObject& data);             // "from", "to", "gift", "type"
    void OnGiftAnimCompleted(SPlayer& receiver);
    void OpenWaitingPopups();                          // the player-search popup while seats are empty

    // ---- Deal and hand ------------------------------------------------------------------------------
    void DealingCard(const JSONObject& seats, bool quick, bool bidSelected);
    void StartDistributeCard(const JSONObject& seats, bool quick, bool bidSelected);
    void ShowBiding();
    void UserSeeCard();
    void ShowCardWithImage(CardCell& view);
    void RearrangeUserCards();
    void revokeScaleCard(CardCell& view);
    void StartCardAnim(CardCell& view);
    void changeParentOfCard(CardCell& view);

    // ---- Bids ---------------------------------------------------------------------------------------
    void OpenBidSelection(int seat, float seconds);
    void SentSelectBid(int bid);
    void chooseMirrorBid(const JSONObject& data);
    void CloseBidPanel();                              // closes an open bid panel at once

    // ---- Trick play ---------------------------------------------------------------------------------
    void PlayerTurn(int seat, float seconds);
    void UpdateUserCards();
    void UserPickThrowCard(const std::string& name);
    void UserThrowCard(SPlayer& seat, const std::string& name);
    void OppPlayerThrowCard(SPlayer& seat, const std::string& name);
    void DirectShowDeckCard(SPlayer& seat, const std::string& name);
    void AddCardIn4Card(SPlayer& seat, CardCell& view);
    void updateHighCardList(CARD& card);
    void SetHighCardShadow();
    engine::Task PlayerHandWon(JSONObject data);       // "si"
    void ClearTableCards(std::vector<engine::NodeHandle>& views);
    engine::Task ShowBrokeAnimation(float wait, bool atRest);
    void DestroyspadeBroken();
    void OnTimerStart(const std::string& id, float seconds) { onTimerStart.Raise(id, seconds); }
    // The server refused the local player's card: back into the hand, input on again.
    void OnThrowRefused();
    void OnThrowAnswered() { pendingThrow_.reset(); }   // the server confirmed the local player's card
    void SetGameEventSystem(bool on);                  // the screen takes touches (true) or ignores them

    // ---- Scores and results -------------------------------------------------------------------------
    void WinnerDeclare(const JSONObject& data);
    void GenerateBlastShower();
    void ClearBlastShower();

    // ---- Look-ups -----------------------------------------------------------------------------------
    SPlayer* FindSeat(int si) const;                   // the seated player with that seat number
    SPlayer* LocalSeat() const;                        // the seat of the local player, if seated
    bool IsLocalPlayerSeated() const { return LocalSeat() != nullptr; }
    CardCell* FindHandCard(const std::string& name) const;
    bool IsShown() const;
    bool IsWaitingShown() const;
    std::string WaitingText() const;
    bool BackButtonUsable() const;
    long long PotValue() const { return _tableAmount; }
    engine::Node& GetNode() const { return *node_; }
    GS& GetGS() const { return gs_; }
    engine::Random& GetRandom() const { return random_; }
    CardDeck& Deck() { return deck_; }
    bool LocalBidFlag() const { return localBidFlag_; }
    void SetLocalBidFlag(bool flag) { localBidFlag_ = flag; }
    bool AwaitingThrowAnswer() const { return pendingThrow_.has_value(); }

    // Automation: the table's state and the card commands ("tap", "doubletap", "swipe").
    JSONObject AutomationState() const;
    bool TouchCard(const std::string& name, const std::string& action, std::string* error);

    // ---- Fields -------------------------------------------------------------------------------------
    // Session and seating.
    std::vector<SPlayer*> playersData;                 // seated players, in the order added
    std::array<engine::Node*, 4> _4userRef{};          // empty-seat markers by screen position
    engine::Vec3 player3RefOrig = layout::kPlayer3RefOrig;
    engine::Vec3 player3RefCenter = layout::kPlayer3RefCenter;
    engine::Node* _playerParent = nullptr;
    engine::Node* centerChip = nullptr;
    long long _tableAmount = 0;                        // the pot
    engine::Text* tableAmountTxt = nullptr;
    engine::Node* tableAmountNode = nullptr;
    engine::Text* Mode = nullptr;
    engine::Text* tableRoundTxt = nullptr;
    engine::Text* bagPointTxt = nullptr;
    engine::Text* privateTableTxt = nullptr;
    engine::Node* privateTableTxtBox = nullptr;
    engine::Text* waitingLbl = nullptr;
    engine::Node* waitingObj = nullptr;                // the status line's parent
    engine::Node* backBtn = nullptr;
    engine::Node* chatBtnObj = nullptr;
    engine::Node* inviteBtnObj = nullptr;
    engine::Node* spectatorObj = nullptr;
    engine::Node* viewerObj = nullptr;
    engine::Text* viewerCountTxt = nullptr;
    bool isPrivate = false;
    std::string privateTableCode;
    std::function<void(int si)> openGiftScreen;        // the gift picker for a seat (set by the gifts' area)
    std::function<void()> onBidPanelOpen;              // the local bid panel opens (the profile area closes its screen)
    int bagPoint = 10;
    bool backgroundCall = false;
    engine::TaskHandle _roundTimerRoutine;
    int _Count = 0;                                    // taps on playable cards since start-up (the hint)

    // Deal and hand.
    std::vector<CardCell*> UserCards;                  // the local hand, left to right
    std::vector<CardCell*> allOpponentCards;           // card backs still flying to other seats
    std::array<layout::FanSlot, 13> userCardRef = layout::kFanSlots;
    std::array<engine::Node*, 5> deckCardRef{};        // table spots 0..3, then the deck
    engine::Vec3 CenterCardSeeRef = layout::kCenterCardSeeRef;
    engine::Node* UserCardParent = nullptr;
    engine::Node* DeckcardParent = nullptr;
    engine::Node* TempCardParent = nullptr;
    bool isDistribution = false;
    bool isMyTurn = false;

    // Trick play.
    std::vector<CARD*> FourDeckCardList;               // the open trick, lead first
    std::vector<CardCell*> _4DeckCardlist;             // its views
    bool isSpadesBroken = false;
    bool gameEventSystem = true;
    engine::Node* _brokeParent = nullptr;
    engine::Vec3 _brokenRef = layout::kBrokenRef;
    engine::NodeHandle _spadeBrokeObj;

    // Scores and results.
    SoloScoreUI* soloScore = nullptr;
    TeamInfo& Teams() const { return *teamInfo_; }     // partnership marking, team figures, last-trick peek
    engine::NodeHandle blast;

    // The chosen table style (preference "tableSelect"): the cloth, the deck and every card back.
    void ApplyTableStyle();
    std::string cardBackPicture = "card-back";         // what CardCell::ShowBack shows
    std::function<void()> openSettings;                // the "setting" button; empty: a log line

    // Turn rings: a player id ("" stops every ring) and the turn's seconds.
    engine::Broadcast<const std::string&, float> onTimerStart;
    // Raised first in PlayDataUI, when a new table's data is shown (the chat empties its history).
    engine::Broadcast<> onPlayDataUI;
    // The "chat" button's action after its tap sound, set by the chat panel; unset: only "chatHistory".
    std::function<void()> onChatClick;

private:
    void Build();
    void ShowIndicators();
    void SetWaiting(const std::string& text);
    void HideWaiting();
    void SetBackUsable(bool usable);
    engine::Task RoundTimer(int seconds);
    CardCell& MakeCardView(engine::Node& parent, bool hand_card);
    void PlaceOnSpot(CardCell& view, std::size_t spot, double seconds, double turn_seconds);
    bool LandOrBreak(CardCell& view);                  // the landing sound, or the first spade breaks spades

    GS& gs_;
    engine::Random& random_;
    engine::Node* node_ = nullptr;
    CardDeck deck_;
    bool localBidFlag_ = false;
    bool handFlipped_ = false;                         // this round's flip of the hand has begun
    bool backUsable_ = true;
    bool localBalanceFresh_ = false;                   // a balance arrived since the countdown or the last boot
    engine::TimerHandle showBiding_;
    engine::TimerHandle enableBack_;
    engine::TimerHandle updateDetail_;
    engine::TimerHandle viewerBackground_;
    struct PendingThrow {
        std::string name;                              // the card sent
        engine::NodeHandle view;                       // its view, on the table while the answer is awaited
        bool brokeSpades = false;                      // this card broke spades
    };
    engine::TaskHandle brokeTask_;                     // the badge's sequence, while it runs
    std::optional<PendingThrow> pendingThrow_;
    std::unique_ptr<TeamInfo> teamInfo_;
    engine::SubscriptionSet subs_;
};

}  // namespace client
