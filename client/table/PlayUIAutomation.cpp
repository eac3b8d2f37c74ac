// What automation sees of the table, and the card touches it can make.

#include <spdlog/spdlog.h>

#include "client/core/GS.h"
#include "client/table/BidSelectionUI.h"
#include "client/table/CardCell.h"
#include "client/table/PlayUI.h"
#include "client/table/SPlayer.h"
#include "client/table/TeamInfo.h"
#include "client/table/SoloScoreUI.h"
#include "client/table/WinUI.h"
#include "engine/core/Input.h"
#include "engine/core/Loop.h"
#include "engine/core/Widgets.h"

namespace client {

namespace {

// Gives automation one JSON snapshot of the table and a way to touch the cards of the local hand.
// AutomationState only reads: it gathers the screen's own fields, then the seats, the hand, the
// open trick and whichever panels exist, and uses null where a panel is absent. TouchCard goes the
// other way and passes a card's view to the loop's Input, so a scripted touch takes the input path
// instead of calling the play methods. The two meet in the card names, since a "name" listed under
// "hand" is what TouchCard looks up.
JSONObject Position(const engine::Node& node) { return JSONObject{{"x", node.position.x}, {"y", node.position.y}}; }

}  // namespace

// The text nodes are read without a null test, so the screen must have been built before the first
// call. The snapshot is taken whether or not the screen is shown, and "shown" tells the two cases
// apart.
JSONObject PlayUI::AutomationState() const {
    JSONObject state;
    const TableInfo& table = gs_._tableInfo;
    state["shown"] = IsShown();
    state["tableId"] = table._id;
    state["variant"] = std::string(VarientName(table._varient));
    state["round"] = table.round;
    state["totalRound"] = table.totalRound;
    state["boot"] = table.boot_amount;
    state["jokerDeuces"] = table.joker_deuces;
    state["pot"] = _tableAmount;
    state["potText"] = tableAmountTxt->text;
    state["status"] = WaitingText();
    state["mode"] = Mode->text;
    state["roundText"] = tableRoundTxt->text;
    state["bagText"] = bagPointTxt->text;
    state["spadesBroken"] = isSpadesBroken;
    state["isMyTurn"] = isMyTurn;
    state["isDistribution"] = isDistribution;
    state["inputEnabled"] = gameEventSystem;
    state["awaitingThrow"] = pendingThrow_.has_value();
    state["backUsable"] = backUsable_;
    // Seat numbers start at 0, so a viewer without a seat is reported as -1.
    state["localSeat"] = IsLocalPlayerSeated() ? gs_._myDetail.si : -1;
    state["dealer"] = gs_.DEALER_SI;

    JSONObject seats = JSONObject::array();
    for (const SPlayer* seat : playersData) {
        const TableUserData& info = seat->userInfo;
        // "ringSeconds" is empty unless the ring is active, which keeps the text of a finished
        // turn out of the snapshot. "cards" adds the cards known by face to those only counted: no
        // known card and 13 hidden ones give 13.
        seats.push_back({{"si", seat->_player.si},
                         {"position", seat->posSeatIndex},
                         {"screen", Position(*seat)},
                         {"name", seat->_player.username},
                         {"picture", seat->_player.profilePicUrl},
                         {"chips", seat->_player.chips},
                         {"robot", seat->_player.isRobo},
                         {"local", seat->isLocalUser()},
                         {"bidFigure", seat->playerBidTxt->text},
                         {"bid", info.Bid},
                         {"bidDecided", info.bid_decide},
                         {"made", info.Made},
                         {"totalPoints", info.TotalPoints},
                         {"totalBags", info.TotalBags},
                         {"dealer", seat->DealerShown()},
                         {"turn", seat->isTurn},
                         {"ring", seat->RingFill()},
                         {"ringSeconds", seat->turnRing->ActiveInHierarchy() ? seat->ringSecondsTxt->text : ""},
                         {"cards", static_cast<int>(info.player_cards.size()) + info.hiddenCards}});
    }
    state["seats"] = std::move(seats);

    // The partnership panel (null at solo tables) and the trick the peek would show.
    const TeamInfo& teams = Teams();
    state["teams"] = teams.PanelShown() ? JSONObject::array({teams.TeamLine(0), teams.TeamLine(1)}) : JSONObject();
    JSONObject last = JSONObject::array();
    for (const PeekCard& card : teams.LastTrick()) last.push_back({{"picture", card.picture}, {"position", card.position}});
    state["lastTrick"] = std::move(last);
    state["lastTrickShown"] = teams.PeekShown();

    JSONObject hand = JSONObject::array();
    for (const CardCell* view : UserCards) {
        // card_Index counts from 1, while the fan's slots count from 0: a card_Index of 5 is
        // reported as slot 4.
        hand.push_back({{"name", view->Name()},
                        {"usable", view->IsPlayable()},
                        {"raised", view->isCardUp},
                        {"slot", view->_card->card_Index - 1}});
    }
    state["hand"] = std::move(hand);

    JSONObject trick = JSONObject::array();
    // Stays null while no card of the trick is marked high. If several were marked, the last one
    // in the list would be reported.
    JSONObject high = nullptr;
    for (const CardCell* view : _4DeckCardlist) {
        trick.push_back({{"name", view->Name()}, {"position", view->_card->_deckindex}, {"high", view->_card->isHigh}});
        if (view->_card->isHigh) high = view->Name();
    }
    state["trick"] = std::move(trick);
    state["highCard"] = std::move(high);

    if (const BidSelectionUI* panel = BidSelectionUI::Inst; panel && panel->IsPanelOpen()) {
        JSONObject usable = JSONObject::array();
        const auto bids = panel->UsableBids();
        // Turns the flags into the bids themselves, where the index is the bid, from 0 to 13. With
        // only entries 0 and 3 set, the list is [0, 3].
        for (int n = 0; n < 14; ++n)
            if (bids[static_cast<std::size_t>(n)]) usable.push_back(n);
        state["bidPanel"] = {{"options", panel->OptionsShown()}, {"selection", panel->SelectionShown()}, {"usable", usable}};
    } else {
        state["bidPanel"] = nullptr;
    }

    // The lines are collected even while the score card is hidden, so a reader has to look at
    // "shown" as well.
    JSONObject lines = JSONObject::array();
    for (const SoloResultCell* line : soloScore->soloPlayerlist) {
        JSONObject scores = JSONObject::array();
        for (const engine::Text* text : line->scoreTexts) scores.push_back(text->text);
        lines.push_back({{"name", line->playernameTxt->text}, {"scores", std::move(scores)}});
    }
    state["scoreCard"] = {{"shown", soloScore->IsShown()},
                          {"countdown", soloScore->ContinueText()},
                          {"continue", soloScore->ContinueButtonShown()},
                          {"lines", std::move(lines)}};

    if (const WinUI* win = WinUI::Inst) {
        state["winner"] = {{"result", win->ResultText()}, {"amount", win->AmountText()}, {"countdown", win->CountDownText()}};
    } else {
        state["winner"] = nullptr;
    }
    return state;
}

// True means that the touch was delivered, not that a card was played. A failure touches nothing
// and fills in the error text, if the caller passed a place for it.
bool PlayUI::TouchCard(const std::string& name, const std::string& action, std::string* error) {
    CardCell* view = FindHandCard(name);
    if (!view) {
        if (error) *error = "no card \"" + name + "\" in the hand";
        return false;
    }
    engine::Input& input = node_->GetLoop()->GetInput();
    if (action == "tap") {
        input.ClickNode(*view);
    } else if (action == "doubletap") {
        // This click may take the card out of the hand, so the view is not used again afterwards.
        // The card is looked up anew by name, and the second click is dropped when it is gone.
        input.ClickNode(*view);
        // The first tap may have played nothing but raised the card; the second one decides.
        if (CardCell* again = FindHandCard(name)) input.ClickNode(*again);
    } else if (action == "swipe") {
        // Sends only the end of a drag, with no start or movement before it.
        input.EndDrag(*view);
    } else if (action == "enter") {
        input.Enter(*view);
    } else {
        if (error) *error = "unknown card action \"" + action + "\" (tap, doubletap, swipe, enter)";
        return false;
    }
    return true;
}

}  // namespace client
