#pragma once
// The table's rows of the server event dispatcher, and its automation commands.
//
// Rows: "GT" (the table record, restoring every stage after a reconnection), "JT", "leaveTable",
// "leaveRoom", "CBV", "SDC", "BTS", "selectedBid", "mirrorBid", "UTS", "throwCard", "handWon", "RTS",
// "soloroundResult", "userWinner", "buyGift". A row whose message lacks the `data` it reads is abandoned
// with a log line; missing fields take their defaults; seats that match no seat widget are skipped.
//
// It also listens to the server's errors (the gate shows the alert): an error "GT" clears the table, and
// an error answering the local player's card gives the card back and the input with it
// (PlayUI::OnThrowRefused).
//
// Automation (docs/automation.md): the state section "table" (PlayUI::AutomationState), the command
//   {"cmd":"card","name":"k-14","action":"tap"|"doubletap"|"swipe"}
// delivered through the engine's input exactly as a touch, and the buttons of "PlayUI", "BidSelectionUI"
// ("see", "nil", "0".."13"), "SoloScoreUI" ("continue") and "WinUI" ("continue", "exit") through the
// generic click command.

#include <functional>
#include <string>

#include "client/core/JSONObject.h"
#include "engine/core/Broadcast.h"

namespace client {

class Dispatcher;
class GS;
class PlayUI;

class TableRows {
public:
    TableRows(PlayUI& play, GS& gs, Dispatcher& dispatcher);   // registers the rows and automation
    ~TableRows();
    TableRows(const TableRows&) = delete;
    TableRows& operator=(const TableRows&) = delete;

    // After the local player left a table: the store's rate prompt when R <= kRatePromptChance (the
    // settings area sets it; empty: a log line).
    std::function<void()> openRatePrompt;
    static constexpr int kRatePromptChance = 19;

    // The rows, by event name; `message` is the whole server message.
    void OnTableRecord(const JSONObject& message);   // "GT"
    void OnJoinTable(const JSONObject& message);     // "JT"
    void OnLeaveTable(const JSONObject& message);    // "leaveTable"
    void OnLeaveRoom(const JSONObject& message);     // "leaveRoom"
    void OnCollectBoot(const JSONObject& message);   // "CBV"
    void OnDeal(const JSONObject& message);          // "SDC"
    void OnBidTurn(const JSONObject& message);       // "BTS"
    void OnSelectedBid(const JSONObject& message);   // "selectedBid"
    void OnMirrorBid(const JSONObject& message);     // "mirrorBid"
    void OnPlayTurn(const JSONObject& message);      // "UTS"
    void OnThrowCard(const JSONObject& message);     // "throwCard"
    void OnHandWon(const JSONObject& message);       // "handWon"
    void OnRoundTimer(const JSONObject& message);    // "RTS"
    void OnRoundResult(const JSONObject& message);   // "soloroundResult"
    void OnUserWinner(const JSONObject& message);    // "userWinner"
    void OnBuyGift(const JSONObject& message);       // "buyGift"

    // A server error answering the request `en`.
    void OnServerError(const std::string& en);

private:
    void RestoreStage(const JSONObject& d, const JSONObject& pi);
    void BackToDashboard();

    PlayUI& play_;
    GS& gs_;
    engine::SubscriptionSet subs_;
};

}  // namespace client
