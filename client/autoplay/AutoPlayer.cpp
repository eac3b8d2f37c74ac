/*
 * Plays the game without a person, by pressing the same buttons and cards a player would and
 * printing a line for each event that matters. Two paths drive it. Once per frame Step looks at
 * the screen and takes at most one action for the current state: log in, join a table, bid or
 * throw a card, with next_touch_ and next_join_ holding back the following one. Server messages
 * arrive in OnMessage, which prints them, keeps the log of plays that SeatView turns into history
 * for the bots, and restarts the stall clock. A stall, a hopeless join or enough finished games
 * end the run through Finish, which quits the app.
 */
#include "client/autoplay/AutoPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <spdlog/spdlog.h>

#include "bots/Player.h"
#include "client/core/AlertUI.h"
#include "client/core/Automation.h"
#include "client/core/ClientApp.h"
#include "client/core/GS.h"
#include "client/core/PreLoader.h"
#include "client/core/UIRegistry.h"
#include "client/lobby/ModeSelectPopup.h"
#include "client/lobby/WagerUI.h"
#include "client/table/BidSelectionUI.h"
#include "client/table/CardCell.h"
#include "client/table/PlayUI.h"
#include "client/table/SPlayer.h"
#include "client/table/TableRules.h"
#include "engine/core/Loop.h"

namespace client {

namespace {

constexpr double kPopupSettleSeconds = 0.7;    // a popup's opening animation, with a margin
constexpr double kJoinRetrySeconds = 20.0;     // a join that brought no table is tried again after this
constexpr double kSlideSeconds = 0.4;          // the bid rows' slide, with a margin
constexpr double kAlertSeconds = 0.5;          // the alert's fade out, with a margin

// The separator goes in once the output holds some text, so empty strings at the front leave no
// separator behind.
std::string Join(const std::vector<std::string>& parts, const char* separator) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

std::string HandText(const PlayUI& play) {
    std::vector<std::string> names;
    for (const CardCell* view : play.UserCards) names.push_back(view->Name());
    return Join(names, " ");
}

}  // namespace

// The random generator is seeded from options_, not from the parameter that has been moved from,
// so options_ has to be declared before rng_ in the class. The bots' choices all draw from this
// one generator.
AutoPlayer::AutoPlayer(ClientApp& app, AutoPlayOptions options)
    : app_(app), gs_(app.GetGS()), options_(std::move(options)), tasks_(app.GetLoop()), rng_(options_.seed) {
    // Subscribed after the dispatcher: each message has done its work on the table when this reads it.
    subs_ += gs_.OnSocketResponse.Subscribe([this](const JSONObject& message) { OnMessage(message); });
    tasks_.EveryFrame([this] { Step(); });
    // Starts the stall clock, so the time allowed for the first event counts from here.
    last_progress_ = app_.GetLoop().RealTime();
}

AutoPlayer::~AutoPlayer() = default;

// A line goes to exactly one place: the caller's own printer if there is one, else the automation
// channel if it is enabled, else standard output.
void AutoPlayer::Print(const std::string& line) {
    if (options_.print) {
        options_.print(line);
        return;
    }
    if (Automation::Inst && Automation::Inst->Enabled()) {
        Automation::Inst->Emit({{"event", "autoplay"}, {"text", line}});
        return;
    }
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    // Flushed at once, so that a program reading the output through a pipe sees each line as it
    // happens.
    std::fflush(stdout);
}

// Called for events from the server, not for clicks. Pressing a button over and over without an
// answer therefore still counts as a stall.
void AutoPlayer::Progress() { last_progress_ = app_.GetLoop().RealTime(); }

// The first call decides the status and the last line; later ones return at once. Step and
// OnMessage also stop at finished_, so nothing more is played while the app shuts down.
void AutoPlayer::Finish(int status, const std::string& line) {
    if (finished_) return;
    Print(line);
    finished_ = true;
    exit_status_ = status;
    app_.Quit();
}

// The local player's name is marked with a star. Without a table, or for a seat that is not found,
// it gives for example "seat 2", so the lines can be printed at any time.
std::string AutoPlayer::SeatName(int si) const {
    const SPlayer* seat = PlayUI::Inst ? PlayUI::Inst->FindSeat(si) : nullptr;
    if (!seat) return "seat " + std::to_string(si);
    return seat->_player.username + (seat->isLocalUser() ? "*" : "");
}

// Returns -1 when no bid is usable. The comparison is strict and runs upwards, so a tie goes to
// the lower bid: with 4 and 6 usable and 5 wanted the answer is 4.
int AutoPlayer::NearestUsableBid(const bool (&usable)[14], int wanted) {
    int best = -1;
    for (int n = 0; n < 14; ++n) {
        if (!usable[n]) continue;
        if (best < 0 || std::abs(n - wanted) < std::abs(best - wanted)) best = n;
    }
    return best;
}

// Rebuilds what the bots may know from the table's current state on each call: own hand, bids,
// tricks, totals, the open trick and, where the log allows it, the finished ones.
bots::SeatView AutoPlayer::SeatView(const PlayUI& play) const {
    bots::SeatView view;
    const TableInfo& table = gs_._tableInfo;
    // Converted by number, so both enums have to list the variants with the same values.
    view.variant = static_cast<rules::Variant>(static_cast<int>(table._varient));
    view.joker_deuces = table.joker_deuces;
    view.bag_point = play.bagPoint;
    view.round = table.round;
    view.rounds = table.totalRound > 0 ? table.totalRound : 5;
    // The second modulo brings a negative seat index into range, since the remainder of a negative
    // number is negative in C++; -1 becomes the last seat.
    view.seat = ((gs_._myDetail.si % rules::kSeats) + rules::kSeats) % rules::kSeats;
    for (const CardCell* cell : play.UserCards) {
        if (const auto card = rules::ParseCard(cell->Name())) view.hand.push_back(*card);
    }
    rules::SortHand(view.hand);
    for (const SPlayer* seat : play.playersData) {
        const int si = seat->_player.si;
        // Keeps seats without a valid index from writing outside the per-seat arrays.
        if (si < 0 || si >= rules::kSeats) continue;
        const TableUserData& user = seat->userInfo;
        // A seat that has not decided keeps the view's default bid, so an open bid is not mistaken
        // for a bid of zero.
        if (user.bid_decide) view.bids[si] = user.isBidnil ? rules::kNil : user.Bid;
        view.tricks[si] = user.Made;
        view.totals[si] = {user.TotalPoints, user.TotalBags};
    }
    for (const CARD* card : play.FourDeckCardList) {
        if (const auto parsed = rules::ParseCard(card->card_name)) {
            // The deck index counts from the local player's seat, and adding that seat turns it
            // into a table seat. With four seats, index 3 seen from seat 2 is seat 1.
            view.trick.push_back({(card->_deckindex + view.seat) % rules::kSeats, *parsed});
        }
    }
    view.spades_broken = play.isSpadesBroken;
    // The finished tricks are the logged plays before the open trick's; after a restore the log starts at
    // the first trick begun since.
    if (plays_aligned_ && plays_.size() >= view.trick.size()) {
        // With ten logged plays and two cards on the table, eight plays are finished: two full
        // tricks of four. If the rest does not divide evenly, log and table disagree and the
        // history stays empty rather than holding a broken trick.
        const std::size_t finished = plays_.size() - view.trick.size();
        if (finished % rules::kSeats == 0) view.history.assign(plays_.begin(), plays_.begin() + static_cast<std::ptrdiff_t>(finished));
    }
    return view;
}

// Ignores a card that cannot be read or a seat out of range. The count is then one short, which
// the check for whole tricks in SeatView notices.
void AutoPlayer::NotePlay(int si, const std::string& card) {
    const auto parsed = rules::ParseCard(card);
    if (!parsed || si < 0 || si >= rules::kSeats) return;
    plays_.push_back({si, *parsed});
}

// ---- Looking at the screen ----------------------------------------------------------------------------

void AutoPlayer::Step() {
    if (finished_) return;
    const double now = app_.GetLoop().RealTime();
    // Tested before the alert and the loading screen, both of which leave the function early;
    // otherwise a loading screen that stays up would hold the run forever.
    if (now - last_progress_ > options_.stall_seconds) {
        Finish(1, "error nothing happened for " + std::to_string(static_cast<int>(options_.stall_seconds)) +
                      " s: the game could not be played");
        return;
    }
    // An alert is dealt with before anything else. Its text is printed before the close button is
    // pressed, so the reason stays in the output.
    if (AlertUI::Inst && AlertUI::Inst->IsShown() && AlertUI::Inst->MessageShown() && now >= next_touch_) {
        Print("alert " + AlertUI::Inst->ShownText());
        AlertUI::Inst->OnAlertBtnClick("close");
        next_touch_ = now + kAlertSeconds;
        return;
    }
    if (PreLoader::Inst && PreLoader::Inst->IsShown()) return;
    UIRegistry* registry = UIRegistry::Inst;
    if (!registry || now < next_touch_) return;

    switch (gs_.currentState) {
        case UIState::Login:
            // Pressed once and then again only after the retry time. If the click finds no button,
            // guest_pressed_ stays false and the next frame tries again.
            if (gs_.isSocketConnected() && (!guest_pressed_ || now >= next_join_)) {
                guest_pressed_ = registry->Click("LoginUI", "guest");
                next_join_ = now + kJoinRetrySeconds;
            }
            break;
        case UIState::Dashboard:
            JoinTable();
            break;
        case UIState::Play:
            if (PlayUI* play = PlayUI::Inst) {
                // Bid returns true only when it has pressed something, so bidding and throwing a
                // card do not happen in the same look.
                if (!Bid(*play)) PlayTurn(*play);
            }
            break;
        default:
            break;
    }
}

// Goes from the innermost screen outwards: the mode popup, then the wager list, then the
// dashboard's button. Each call presses at most one thing and later frames carry on from whatever
// is then open. True means that something was pressed.
bool AutoPlayer::JoinTable() {
    UIRegistry& registry = *UIRegistry::Inst;
    const double now = app_.GetLoop().RealTime();
    if (ModeSelectPopup* popup = ModeSelectPopup::Inst) {
        if (popup->Animating()) return false;
        registry.Click("ModeSelectPopup", "classic");
        next_join_ = now + kJoinRetrySeconds;
        return true;
    }
    if (WagerUI* wager = WagerUI::Inst) {
        const std::vector<WagerCell*> rows = wager->Rows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Compared as text, so the option has to be written in plain digits: "0500" would not
            // match a stake of 500.
            if (std::to_string(rows[i]->wagerAmount) == options_.table) {
                registry.Click("WagerUI", "row" + std::to_string(i));
                next_join_ = now + kJoinRetrySeconds;
                return true;
            }
        }
        // An empty list may still be filling, so it is looked at again; only a list with rows and
        // no matching stake ends the run.
        if (!rows.empty()) Finish(1, "error no table with the stake " + options_.table + " in the wager list");
        return false;
    }
    if (now < next_join_ || options_.table == kNoTable) return false;
    // "quick" and "playnow" are themselves the names of dashboard buttons. Anything else is taken
    // as a stake, which is chosen from the wager list behind "playontable".
    const bool stake = options_.table != "quick" && options_.table != "playnow";
    registry.Click("Dashboard", stake ? "playontable" : options_.table);
    // The popup opens with an animation; the next look comes after it.
    next_touch_ = now + kPopupSettleSeconds;
    next_join_ = now + kJoinRetrySeconds;
    return true;
}

bool AutoPlayer::Bid(PlayUI& play) {
    BidSelectionUI* panel = BidSelectionUI::Inst;
    if (!panel || !panel->IsPanelOpen() || panel->BidSent()) {
        // Forgotten once the panel is closed or the bid is sent, so the next round makes a fresh
        // choice.
        planned_bid_.reset();
        return false;
    }
    const double now = app_.GetLoop().RealTime();
    // Chosen once and kept while the panel moves from its first row to the second. Both presses
    // then follow the same decision, and the random generator is not drawn from on every look.
    if (!planned_bid_ && (panel->OptionsShown() || panel->SelectionShown())) {
        planned_bid_ = bots::ChooseBid(SeatView(play), options_.level, rng_);
    }
    if (panel->OptionsShown()) {
        // The first row holds the only nil button; any other bid is chosen after seeing the cards.
        UIRegistry::Inst->Click("BidSelectionUI", planned_bid_ == rules::kNil ? "nil" : "see");
        next_touch_ = now + kSlideSeconds;
        return true;
    }
    if (!panel->SelectionShown()) return false;
    const auto usable = panel->UsableBids();
    bool flags[14];
    // Copied into a plain array because NearestUsableBid takes a reference to exactly fourteen
    // bools.
    for (std::size_t n = 0; n < 14; ++n) flags[n] = usable[n];
    const int wanted = planned_bid_.value_or(0);
    // The planned bid is used if the panel offers it, otherwise the closest one that it does; a
    // negative plan is searched for from 0.
    int bid = wanted >= 0 && wanted < 14 && flags[wanted] ? wanted : NearestUsableBid(flags, std::max(0, wanted));
    // Nothing can be pressed yet. next_touch_ is left alone, so the next frame looks again.
    if (bid < 0) return false;
    if (bid != wanted) spdlog::warn("[autoplay] the bid {} is not on the panel; bidding {}", wanted, bid);
    UIRegistry::Inst->Click("BidSelectionUI", std::to_string(bid));
    next_touch_ = now + kSlideSeconds;
    return true;
}

bool AutoPlayer::PlayTurn(PlayUI& play) {
    // Waits while a thrown card is still unanswered, so that one turn does not send two cards.
    if (!play.isMyTurn || !play.gameEventSystem || play.AwaitingThrowAnswer()) return false;
    std::vector<CardCell*> usable;
    for (CardCell* view : play.UserCards)
        if (view->IsPlayable() && view->isAbleToclick) usable.push_back(view);
    // Having the turn is not enough: the cards may not be open to touch yet, and the choice is put
    // off until at least one is.
    if (usable.empty()) return false;
    const std::string wanted = rules::CardName(bots::ChooseCard(SeatView(play), options_.level, rng_));
    const auto found = std::find_if(usable.begin(), usable.end(), [&](const CardCell* v) { return v->Name() == wanted; });
    // The bot's choice may not be touchable at the moment. The first usable card is thrown
    // instead, which keeps the game moving.
    CardCell* choice = found != usable.end() ? *found : usable.front();
    if (found == usable.end()) spdlog::warn("[autoplay] {} cannot be touched now; playing {}", wanted, choice->Name());
    // A copy, so the name stays valid whatever the touch does to the cell.
    const std::string name = choice->Name();
    std::string error;
    // A refused touch is only logged. The turn is still open, so the same path runs again after
    // the short wait below.
    if (!play.TouchCard(name, "doubletap", &error)) spdlog::warn("[autoplay] {}", error);
    next_touch_ = app_.GetLoop().RealTime() + 0.2;
    return true;
}

// ---- Reading the events -------------------------------------------------------------------------------

// A join the server refused: with fewer chips than the table asked for (or, for a quick game, than the
// smallest stake listed) no retry can succeed, so the run ends instead of trying forever.
void AutoPlayer::OnJoinRefused() {
    long long need = 0;
    const std::string& table = options_.table;
    // Only digits mean a stake. The check also keeps std::stoll from throwing on names such as
    // "quick".
    if (!table.empty() && std::all_of(table.begin(), table.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        need = std::stoll(table);
    } else {
        for (const JSONObject& entry : gs_.tableList) {
            const long long stake = GS::checkLONGParseAndGetValue(entry, "bv", 0);
            // Finds the smallest positive stake; entries without one count as 0 and are skipped.
            // Stakes of 500, 100 and 1000 give 100, so 80 chips end the run and 100 do not.
            if (stake > 0 && (need == 0 || stake < need)) need = stake;
        }
    }
    const long long chips = gs_._myDetail.chips;
    // When no stake is known, need stays 0 and the run goes on; JoinTable then tries again when
    // its retry time is up.
    if (need > 0 && chips < need) {
        Finish(kTooFewChipsStatus, "error too few chips for any table: " + GS::FormatNumber(chips) + " chips, the table needs " +
                                       GS::FormatNumber(need));
    }
}

void AutoPlayer::OnMessage(const JSONObject& message) {
    if (finished_) return;
    const std::string en = GS::checkSTRINGParseAndGetValue(message, "en", "");
    const auto it = message.is_object() ? message.find("data") : message.end();
    // A message without data gives an empty object, so the reads below fall back to their
    // defaults.
    const JSONObject data = message.is_object() && it != message.end() ? *it : JSONObject::object();
    // A missing status counts as an error, so only messages that state another one are read
    // further.
    if (GS::checkSTRINGParseAndGetValue(message, "status", "error") == "error") {
        if (en == "selectTableAndJoin") OnJoinRefused();
        return;
    }
    PlayUI* play = PlayUI::Inst;

    if (en == "GAME_LOGIN") {
        Print("login " + gs_._myDetail.username + " chips " + GS::FormatNumber(gs_._myDetail.chips));
        // The same chips once more as a bare number, which a program can read without undoing the
        // formatting.
        Print("balance " + std::to_string(gs_._myDetail.chips));
        Progress();
    } else if (en == "GT" && play) {
        const std::string tst = GS::checkSTRINGParseAndGetValue(data, "tst", "");
        Print("table " + gs_._tableInfo._id + " " + std::string(VarientName(gs_._tableInfo._varient)) + " stake " +
              std::to_string(gs_._tableInfo.boot_amount) + " rounds " + std::to_string(gs_._tableInfo.totalRound) +
              (play->IsLocalPlayerSeated() ? " seat " + std::to_string(gs_._myDetail.si) : std::string(" watching")) +
              (tst.empty() ? "" : " stage " + tst));
        if (!tst.empty()) Print("restore round " + std::to_string(gs_._tableInfo.round) + " hand " + HandText(*play));
        plays_.clear();
        // A stage in the message means the table was entered mid-game. The plays before that are
        // unknown, so the log is not used until the current trick is over.
        plays_aligned_ = tst.empty();
        Progress();
    } else if (en == "SDC" && play) {
        // A new deal starts an empty log that matches the table from its first card, even after a
        // restore.
        plays_.clear();
        plays_aligned_ = true;
        Print("deal round " + std::to_string(gs_._tableInfo.round) + " hand " + HandText(*play));
        Progress();
    } else if (en == "selectedBid") {
        const int bid = GS::checkINTParseAndGetValue(data, "bid", 0);
        Print("bid " + SeatName(GS::checkINTParseAndGetValue(data, "si", 0)) + " " + (bid == -1 ? "nil" : std::to_string(bid)) +
              (GS::checkINTParseAndGetValue(data, "auto", 0) == 1 ? " (auto)" : ""));
        Progress();
    } else if (en == "mirrorBid") {
        std::vector<std::string> bids;
        const auto list = data.find("mirrorBid");
        if (list != data.end() && list->is_array()) {
            for (const JSONObject& element : *list) {
                const int bid = GS::checkINTParseAndGetValue(element, "bid", 0);
                bids.push_back(SeatName(GS::checkINTParseAndGetValue(element, "si", 0)) + " " + (bid == -1 ? "nil" : std::to_string(bid)));
            }
        }
        Print("bid mirror " + Join(bids, ", "));
        Progress();
    } else if (en == "throwCard") {
        // Here a missing seat reads as -1, which NotePlay ignores; logging it under seat 0 would
        // put a wrong play into the bots' history.
        NotePlay(GS::checkINTParseAndGetValue(data, "si", -1), GS::checkSTRINGParseAndGetValue(data, "card", ""));
        Print("play " + SeatName(GS::checkINTParseAndGetValue(data, "si", 0)) + " " +
              GS::checkSTRINGParseAndGetValue(data, "card", "") +
              (GS::checkINTParseAndGetValue(data, "auto", 0) == 1 ? " (auto)" : ""));
        Progress();
    } else if (en == "handWon") {
        // The first trick to end after a restore was seen only in part. Its plays are dropped, and
        // the log is complete from the next trick on.
        if (!plays_aligned_) {
            plays_.clear();
            plays_aligned_ = true;
        }
        const int si = GS::checkINTParseAndGetValue(data, "si", 0);
        const SPlayer* seat = play ? play->FindSeat(si) : nullptr;
        Print("trick won by " + SeatName(si) + (seat ? " " + seat->playerBidTxt->text : std::string()));
        Progress();
    } else if (en == "soloroundResult") {
        std::vector<std::string> scores;
        const auto points = data.find("userPoint");
        if (points != data.end() && points->is_array()) {
            for (const JSONObject& element : *points) {
                scores.push_back(SeatName(GS::checkINTParseAndGetValue(element, "si", 0)) + " " +
                                 std::to_string(GS::checkINTParseAndGetValue(element, "points", 0)) + " (bags " +
                                 std::to_string(GS::checkINTParseAndGetValue(element, "bags", 0)) + ")");
            }
        }
        Print("round " + std::to_string(gs_._tableInfo.round) + " scores " + Join(scores, ", ") +
              (GS::checkBOOLParseAndGetValue(data, "winner", false) ? " (last round)" : ""));
        Progress();
    } else if (en == "userWinner") {
        // Read from the event itself: the winner screen may already be gone when its wait is 0.
        std::vector<std::string> names;
        // -1 means that the own seat is not among the winners. A winner whose entry has no amount
        // is given the table's stake.
        long long won = -1;
        // -1 for a watcher, which the result below reports as "watching" whoever has won.
        const int own = play && play->IsLocalPlayerSeated() ? gs_._myDetail.si : -1;
        const auto users = data.find("user");
        if (users != data.end() && users->is_array()) {
            for (const JSONObject& element : *users) {
                const int si = GS::checkINTParseAndGetValue(element, "si", -1);
                names.push_back(SeatName(si));
                if (si == own) won = GS::checkLONGParseAndGetValue(element, "userWinnerChips", gs_._tableInfo.boot_amount);
            }
        }
        const std::string result = own < 0 ? "watching"
                                   : won >= 0 ? "you win + " + GS::FormatNumber(won)
                                              : "you lose - " + GS::FormatNumber(gs_._tableInfo.boot_amount);
        Print("winner " + Join(names, ", ") + ": " + result);
        Progress();
        // Games that were only watched do not count towards the limit, and a limit of 0 means
        // playing on without end.
        if (play && play->IsLocalPlayerSeated()) ++games_finished_;
        if (options_.games > 0 && games_finished_ >= options_.games)
            Finish(0, "done " + std::to_string(games_finished_) + (games_finished_ == 1 ? " game" : " games"));
    } else if (en == "leaveTable" && GS::checkSTRINGParseAndGetValue(data, "uid", "") == gs_._myDetail._id) {
        Print("left the table, chips " + GS::FormatNumber(gs_._myDetail.chips));
        // Lifts the retry wait, so the dashboard's button can be pressed as soon as that screen is
        // back.
        next_join_ = 0.0;
        Progress();
    } else if (en == "UC") {
        // The balance the server has told the player, for checks that compare it with what is stored.
        Print("balance " + std::to_string(gs_._myDetail.chips));
    } else if (en == "RTS" || en == "CBV" || en == "BTS" || en == "UTS" || en == "JT" || en == "RJT") {
        // These events print nothing, but they show that the game is moving and so restart the
        // stall clock.
        Progress();
    }
}

}  // namespace client
