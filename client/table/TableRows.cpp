/*
 * Turns the server's table messages and errors into calls on the table screen. The constructor
 * ties event names to member functions; a handler reads its fields with defaults and passes them
 * on to play_, keeping shared values such as the dealer seat and the table info in gs_. The
 * longest path is OnTableRecord, which clears the table, seats the players and then lets
 * RestoreStage bring back the stage named by "tst". Later messages look their seats up by number,
 * so they depend on the players that a table record or a join has added.
 */
#include "client/table/TableRows.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include <spdlog/spdlog.h>

#include "client/core/AlertUI.h"
#include "client/core/Automation.h"
#include "client/core/Dispatcher.h"
#include "client/core/GS.h"
#include "client/core/PreLoader.h"
#include "client/events/SessionEvents.h"
#include "client/lobby/DashboardUI.h"
#include "client/lobby/PlayerSearching.h"
#include "client/lobby/SpectateUI.h"
#include "client/table/PlayUI.h"
#include "client/table/SPlayer.h"
#include "client/table/SoloScoreUI.h"
#include "client/table/WinUI.h"
#include "engine/core/Random.h"

namespace client {

namespace {

// The message's `data` object, or null (with a log line) when the message has none to read.
const JSONObject* DataOf(const JSONObject& message, const char* en) {
    // The object test comes first here and again below, so the iterator is dereferenced only when
    // "data" was really found. The returned pointer points into `message` and is valid only as
    // long as that message lives.
    const auto it = message.is_object() ? message.find("data") : message.end();
    if (!message.is_object() || it == message.end() || !it->is_object()) {
        spdlog::warn("[table] \"{}\" without a data object: the message is abandoned", en);
        return nullptr;
    }
    return &*it;
}

// A missing key gives a shared null value instead of an error, so callers can go straight to
// is_array(). The result is a reference into `d` or to that static null, never to a temporary.
const JSONObject& Field(const JSONObject& d, const char* key) {
    static const JSONObject kNull;
    const auto it = d.find(key);
    return it == d.end() ? kNull : *it;
}

}  // namespace

TableRows::TableRows(PlayUI& play, GS& gs, Dispatcher& dispatcher) : play_(play), gs_(gs) {
    const std::pair<const char*, void (TableRows::*)(const JSONObject&)> rows[] = {
        {"GT", &TableRows::OnTableRecord},         {"JT", &TableRows::OnJoinTable},
        {"leaveTable", &TableRows::OnLeaveTable},  {"leaveRoom", &TableRows::OnLeaveRoom},
        {"CBV", &TableRows::OnCollectBoot},        {"SDC", &TableRows::OnDeal},
        {"BTS", &TableRows::OnBidTurn},            {"selectedBid", &TableRows::OnSelectedBid},
        {"mirrorBid", &TableRows::OnMirrorBid},    {"UTS", &TableRows::OnPlayTurn},
        {"throwCard", &TableRows::OnThrowCard},    {"handWon", &TableRows::OnHandWon},
        {"RTS", &TableRows::OnRoundTimer},         {"soloroundResult", &TableRows::OnRoundResult},
        {"userWinner", &TableRows::OnUserWinner},  {"buyGift", &TableRows::OnBuyGift},
    };
    for (const auto& [en, handler] : rows) {
        // The lambda captures `this` and the member pointer by value; the array is gone after the
        // constructor, but the copied pointer stays good. Since the callbacks use this object, it
        // must stay at its address while they are registered, and subs_ holds the registrations.
        subs_ += dispatcher.Register(en, [this, handler](const JSONObject& message) { (this->*handler)(message); });
    }
    subs_ += SessionEvents::OnServerError().Subscribe([this](const std::string& en, const JSONObject&) { OnServerError(en); });
    // A chips update for the local player (after the boot, after a game) shows on its seat as well.
    subs_ += DashboardUI::OnPlayerDataChanged().Subscribe([this] {
        // There may be no local seat, for instance away from a table; then the update is ignored
        // here.
        if (SPlayer* seat = play_.LocalSeat()) {
            seat->_player.chips = gs_._myDetail.chips;
            seat->ShowPlayerChip();
            play_.NoteLocalBalanceFromServer();
        }
    });

    // Checked once, at construction: an Automation created later gets neither the "table" state
    // nor the "card" command.
    if (Automation::Inst) {
        subs_ += Automation::Inst->AddState("table", [this] { return play_.AutomationState(); });
        subs_ += Automation::Inst->AddCommand("card", [this](const JSONObject& request, Automation::Reply reply) {
            std::string error;
            const std::string name = GS::checkSTRINGParseAndGetValue(request, "name", "");
            const std::string action = GS::checkSTRINGParseAndGetValue(request, "action", "tap");
            if (play_.TouchCard(name, action, &error)) reply({{"event", "ok"}, {"name", name}, {"action", action}});
            else reply({{"event", "error"}, {"text", error}});
        });
    }
}

TableRows::~TableRows() = default;

// A refused "throwCard" matters only while a throw is still waiting for its answer; otherwise the
// error changes nothing here. Errors for other requests are ignored too.
void TableRows::OnServerError(const std::string& en) {
    if (en == "GT") play_.ClearPlayTable();
    else if (en == "throwCard" && play_.AwaitingThrowAnswer()) play_.OnThrowRefused();
}

// ---- "GT": the table record ---------------------------------------------------------------------------

void TableRows::OnTableRecord(const JSONObject& message) {
    const JSONObject* data = DataOf(message, "GT");
    if (!data) return;
    const JSONObject& d = *data;
    // Read before anything changes: an unreadable record leaves the current screen as it is.
    std::optional<TableInfo> table = TableInfo::FromJson(d);
    if (!table) return;

    gs_.isRejoin = false;
    if (PreLoader::Inst) PreLoader::Inst->EnablePreloader(1.5f, "");
    gs_.MuteMusic();
    // The old table is cleared before the new info, deck and seats are set, so nothing written
    // below is wiped by this call.
    play_.ClearPlayTable();
    if (SpectateUI::Inst) SpectateUI::Inst->OpenScreen(false);

    gs_._tableInfo = *table;
    // The deck rules are set before RestoreStage deals or puts down cards that depend on them.
    play_.Deck().SetTableDeck(table->joker_deuces, table->spades_deuce);
    OrderedJSON event;
    event["bootvalue"] = table->boot_amount;
    gs_.CustomeEvents(std::string(VarientName(table->_varient)), std::move(event));

    play_.privateTableCode = GS::checkSTRINGParseAndGetValue(d, "privateTableCode", "");
    play_.isPrivate = GS::checkINTParseAndGetValue(d, "ip", 0) == 1;
    play_.bagPoint = GS::checkINTParseAndGetValue(d, "bagPoint", 10);

    if (PreLoader::Inst) PreLoader::Inst->DisablePreloader();
    GS::OpenScreenUI("PlayUI");

    const JSONObject& pi = Field(d, "pi");
    // Defaults for the case that no entry carries the local player's id: seat number 0 and no bid
    // made.
    gs_._myDetail.si = 0;
    play_.SetLocalBidFlag(false);
    if (pi.is_array()) {
        // The first pass only looks for the local player, so that the seat number and bid flag are
        // known before the second pass adds anyone. If the local entry is the last of four, the
        // three before it are still added with the right local seat number in place.
        for (const JSONObject& entry : pi) {
            // An entry without "si" names no seat, so both passes leave it out.
            if (!GS::HasKey(entry, "si")) continue;
            if (GS::checkSTRINGParseAndGetValue(entry, "_id", "") == gs_._myDetail._id) {
                gs_._myDetail.si = GS::checkINTParseAndGetValue(entry, "si", 0);
                play_.SetLocalBidFlag(GS::checkINTParseAndGetValue(entry, "isBid", 0) == 1);
                break;
            }
        }
        for (const JSONObject& entry : pi) {
            if (GS::HasKey(entry, "si")) play_.AddTablePlayerDetail(entry);
        }
    }

    play_.OpenWaitingPopups();

    const JSONObject& up = Field(d, "userPoint");
    play_.soloScore->SetuserData(up);
    if (up.is_array()) {
        for (const JSONObject& entry : up) {
            // The default of -1 keeps an entry without "si" from being written to seat 0.
            if (SPlayer* seat = play_.FindSeat(GS::checkINTParseAndGetValue(entry, "si", -1))) seat->UpdateHandData(entry);
        }
    }

    if (!GS::checkSTRINGParseAndGetValue(d, "tst", "").empty()) RestoreStage(d, pi);
}

// Brings the screen to the stage in "tst" after the seats are in place. The dealer seat is set for
// each stage and the pot for each but "winnerDeclare"; a stage name not listed below changes
// nothing more. Both the bid and the play turn use "userTurnTimer", 30 seconds when it is missing.
void TableRows::RestoreStage(const JSONObject& d, const JSONObject& pi) {
    const std::string tst = GS::checkSTRINGParseAndGetValue(d, "tst", "");
    const int tos = GS::checkINTParseAndGetValue(d, "tos", 0);
    const float turn_timer = GS::checkFLOATParseAndGetValue(d, "userTurnTimer", 30);
    gs_.DEALER_SI = GS::checkINTParseAndGetValue(d, "cd", 0);
    if (tst != "winnerDeclare") play_.UpdatePotValue(GS::checkLONGParseAndGetValue(d, "pv", 0), false);

    if (tst == "winnerDeclare") {
        if (GS::checkINTParseAndGetValue(d, "ap", 0) >= 4) {
            play_.waitingLbl->text = "Wait for next round to start..";
            play_.waitingObj->SetActive(true);
        }
    } else if (tst == "MakeCallBid") {
        // The hand is dealt before the bid panel opens, and the local bid flag found in "pi" tells
        // DealingCard whether this player has already bid.
        play_.DealingCard(pi, true, play_.LocalBidFlag());
        play_.OpenBidSelection(tos, turn_timer);
    } else if (tst == "StartDealingCard") {
        play_.DealingCard(pi, true, play_.LocalBidFlag());
    } else if (tst == "RoundStarted") {
        // The cards of the open trick, put down in the order they were played so that the first one is
        // the lead: from the seat that led (or, without that, the seat after the one whose turn it is).
        const JSONObject& ath = Field(d, "ath");
        if (ath.is_array()) {
            int first = GS::checkINTParseAndGetValue(d, "lead", -1);
            // Without a usable "lead" the walk starts after the seat to play. Example: tos 2 with
            // cards from seats 0 and 1 gives first = 3, so the order is 3, 0, 1, 2; seat 3 is
            // empty and skipped, and seat 0's card goes down first, as the lead. A tos outside 0
            // to 3 starts at seat 0.
            if (first < 0 || first > 3) first = tos >= 0 && tos <= 3 ? (tos + 1) % 4 : 0;
            for (int step = 0; step < 4; ++step) {
                const std::size_t i = static_cast<std::size_t>((first + step) % 4);
                // "ath" is indexed by seat number and may be shorter than four entries.
                if (i >= ath.size()) continue;
                const std::string card = GS::StripQuotes(GS::TextForm(ath[i]));
                // An empty text, or one with a capital U in it, stands for no card; the card names
                // themselves are in lower case.
                if (card.find('U') != std::string::npos || card.empty()) continue;
                if (SPlayer* seat = play_.FindSeat(static_cast<int>(i))) play_.DirectShowDeckCard(*seat, card);
            }
        }
        play_.DealingCard(pi, true, true);
        // Without the key, isSpadesBroken stays as it was before this stage was restored.
        if (GS::HasKey(d, "spadeBreak")) {
            play_.isSpadesBroken = GS::checkINTParseAndGetValue(d, "spadeBreak", 0) == 1;
            if (play_.isSpadesBroken) play_.GetNode().Start(play_.ShowBrokeAnimation(0, true));
        }
        // The turn starts last, once the open trick, the hand and the spades state are in place.
        play_.PlayerTurn(tos, turn_timer);
    } else if (tst == "RoundTimerStarted") {
        play_.StartRoundTIMER(GS::checkINTParseAndGetValue(d, "Timer", 0));
    }
}

// ---- Seats --------------------------------------------------------------------------------------------

void TableRows::OnJoinTable(const JSONObject& message) {
    const JSONObject* data = DataOf(message, "JT");
    if (!data) return;
    // A join for a seat that is already taken is dropped, so a repeated message does not add the
    // player twice. A missing "si" counts as seat 0.
    if (play_.FindSeat(GS::checkINTParseAndGetValue(*data, "si", 0))) return;
    play_.AddTablePlayerDetail(*data);
}

// Leaves the table without touching the chips or offering the rate prompt, unlike the local
// player's own "leaveTable".
void TableRows::BackToDashboard() {
    gs_.RestoreMusic();
    play_.ClearPlayTable();
    if (AlertUI::Inst) AlertUI::Inst->CloseAlert();
    GS::OpenScreenUI("Dashboard");
}

void TableRows::OnLeaveTable(const JSONObject& message) {
    const JSONObject* data = DataOf(message, "leaveTable");
    if (!data) return;
    // The message goes two ways: the local player's own id closes the table, while another id only
    // removes that player and keeps the screen open.
    if (GS::checkSTRINGParseAndGetValue(*data, "uid", "") == gs_._myDetail._id) {
        gs_.RestoreMusic();
        play_.ClearPlayTable();
        gs_._myDetail.chips = GS::checkLONGParseAndGetValue(*data, "chips", 0);
        if (AlertUI::Inst) AlertUI::Inst->CloseAlert();
        GS::OpenScreenUI("Dashboard");
        // One leave in five offers the store's rate prompt over the dashboard.
        if (play_.GetRandom().Range(0, 100) <= kRatePromptChance) {
            // Calling an empty std::function would throw, so the callback is tested first.
            if (openRatePrompt) openRatePrompt();
            else spdlog::info("[table] the rate prompt is not part of this build");
        }
        return;
    }
    play_.LeaveUser(*data);
    // Counted after LeaveUser has run. The waiting popups come back with three or fewer players,
    // but not at a private table or while a PlayerSearching screen exists.
    if (play_.playersData.size() <= 3 && !PlayerSearching::Inst && !play_.isPrivate) play_.OpenWaitingPopups();
}

// The message is not read, so this row works even without a data object.
void TableRows::OnLeaveRoom(const JSONObject&) { BackToDashboard(); }

// ---- Boot and deal ------------------------------------------------------------------------------------

void TableRows::OnCollectBoot(const JSONObject& message) {
    const JSONObject* data = DataOf(message, "CBV");
    if (!data) return;
    // The ids and amounts are stored before the collection starts, so whatever CollectBootAmount
    // reads from gs_ is already that of the new round.
    gs_.qId = GS::checkSTRINGParseAndGetValue(*data, "qid", "");
    gs_.DEALER_SI = GS::checkINTParseAndGetValue(*data, "cd", 0);
    gs_._tableInfo.boot_amount = GS::checkLONGParseAndGetValue(*data, "bv", 0);
    play_.CollectBootAmount(Field(*data, "s"));
}

void TableRows::OnDeal(const JSONObject& message) {
    const JSONObject* data = DataOf(message, "SDC");
    if (!data) return;
    if (WinUI::Inst) WinUI::Inst->Hide();
    // The round number changes only when the message names one; otherwise the earlier value stays.
    if (GS::HasKey(*data, "round")) gs_._tableInfo.round = GS::checkINTParseAndGetValue(*data, "round", 1);
    // The last round's play is cleaned away before the new hand is dealt. The false flags mark a
    // live deal, where RestoreStage passes true to put back a hand already dealt.
    play_.CleanPlay(false);
    play_.DealingCard(Field(*data, "s"), false, false);
}

void TableRows::OnRoundTimer(const JSONObject& message) {
    const JSONObject* data = DataOf(message, "RTS");
    if (!data) return;
    if (WinUI::Inst) WinUI::Inst->Hide();
    gs_.qId = GS::checkSTRINGParseAndGetValue(*data, "qid", "");
    play_.StartRoundTIMER(GS::checkINTParseAndGetValue(*data, "rts", 0));
}

// ---- Bids ---------------------------------------------------------------------------------------------

void TableRows::OnBidTurn(const JSONObject& message) {
    const JSONObject* data = DataOf(message, "BTS");
    if (!data) return;
    // A missing timer gives 10 seconds for a bid, against 30 for a play turn in OnPlayTurn.
    play_.OpenBidSelection(GS::checkINTParseAndGetValue(*data, "nt", 0), GS::checkFLOATParseAndGetValue(*data, "timer", 10));
}

void TableRows::OnSelectedBid(const JSONObject& message) {
    const JSONObject* data = DataOf(message, "selectedBid");
    if (!data) return;
    if (SPlayer* seat = play_.FindSeat(GS::checkINTParseAndGetValue(*data, "si", 0)))
        seat->PlayerBidResult(GS::checkINTParseAndGetValue(*data, "bid", 0), true);
}

void TableRows::OnMirrorBid(const JSONObject& message) {
    // DataOf has already logged a missing data object, so there is no else branch.
    if (const JSONObject* data = DataOf(message, "mirrorBid")) play_.chooseMirrorBid(*data);
}

// ---- Tricks -------------------------------------------------------------------------------------------

void TableRows::OnPlayTurn(const JSONObject& message) {
    const JSONObject* data = DataOf(message, "UTS");
    if (!data) return;
    play_.PlayerTurn(GS::checkINTParseAndGetValue(*data, "nt", 0), GS::checkFLOATParseAndGetValue(*data, "turnTime", 30));
}

void TableRows::OnThrowCard(const JSONObject& message) {
    const JSONObject* data = DataOf(message, "throwCard");
    if (!data) return;
    // Comes before the seat lookup, so it also happens when the seat number matches no one.
    play_.SetGameEventSystem(true);
    SPlayer* seat = play_.FindSeat(GS::checkINTParseAndGetValue(*data, "si", 0));
    if (!seat) return;
    const std::string card = GS::checkSTRINGParseAndGetValue(*data, "card", "");
    // Three cases: another player's card is thrown by the table; a local card with "auto" 1 was
    // not tapped here, so it still has to be thrown; a local card without it only confirms the
    // throw already made, and ends the wait that OnServerError checks.
    if (!seat->isLocalUser()) {
        play_.OppPlayerThrowCard(*seat, card);
    } else if (GS::checkINTParseAndGetValue(*data, "auto", 0) == 1) {
        play_.UserThrowCard(*seat, card);
    } else {
        play_.OnThrowAnswered();
    }
}

void TableRows::OnHandWon(const JSONObject& message) {
    const JSONObject* data = DataOf(message, "handWon");
    if (!data) return;
    // PlayerHandWon is started as a task on the table's node, so this handler returns without
    // waiting for it to finish.
    play_.GetNode().Start(play_.PlayerHandWon(*data));
}

// ---- Results and gifts --------------------------------------------------------------------------------

void TableRows::OnRoundResult(const JSONObject& message) {
    const JSONObject* data = DataOf(message, "soloroundResult");
    if (!data) return;
    // The result opens the score card with a countdown of 5 seconds.
    play_.soloScore->UpdateSoloScore(data, 5);
}

void TableRows::OnUserWinner(const JSONObject& message) {
    if (const JSONObject* data = DataOf(message, "userWinner")) play_.WinnerDeclare(*data);
}

void TableRows::OnBuyGift(const JSONObject& message) {
    if (const JSONObject* data = DataOf(message, "buyGift")) play_.SendGift(*data);
}

}  // namespace client
