#pragma once
// The headless autoplay: a player that lives inside the client and plays the local seat by itself through
// the same touches a person would make, while printing one line for every event worth reading.
//
// What it does, checked once a frame:
//   - it waits while the loading overlay is up (a login, a rejoin after the login answer named a table);
//   - on the login screen, once connected, it presses "guest" (a stored login kind logs in by itself);
//   - on the dashboard it joins a table: "quick" or "playnow" and then "classic" in the mode popup, or, for
//     a stake, "playontable" and the wager row of that stake;
//   - at the table it sits wherever the server seats it; its bids and cards are the shared computer
//     player's (bots/) at the chosen level, decided from what its seat has seen: its hand, the bids, the
//     cards played with who played them (read from the events of the round), tricks and scores. On its
//     bidding turn it presses "nil" in the first row when the player bids nil, else "see" and then the bid's
//     button (the nearest usable one should the panel disagree); on its playing turn it double-taps the card;
//   - a message in the alert box is read out and closed, as a person would.
// After `games` finished games at which it held a seat it quits with status 0. It quits with status 1 when
// nothing happens at the table or on the way to it for `stall_seconds` of real time (it could not play),
// and with status 2 when the server refuses the join and the player has fewer chips than the table needs
// (the stake asked for, or the smallest listed stake for a quick game).
//
// Lines (to `print`): "table ...", "deal ...", "bid ...", "play ...", "trick ...", "round ...",
// "winner ...", "restore ...", "alert ...", "balance <chips>" (after the login and every chip update),
// "done ..." and "error ...".

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bots/Level.h"
#include "bots/Rng.h"
#include "bots/SeatView.h"
#include "client/core/JSONObject.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Task.h"

namespace client {

class ClientApp;
class GS;
class PlayUI;

struct AutoPlayOptions {
    int games = 1;                         // finished games before it quits; 0: plays on until stopped
    std::string table = "quick";           // "quick", "playnow", a stake of the wager list ("100"), or
                                           // kNoTable: it joins nothing and plays the table it is put at
    double stall_seconds = 180.0;          // real seconds without progress before it gives up
    bots::Level level;                     // the computer player's level and budget ("hard" by default)
    std::uint64_t seed = 1;                // seeds the player's random choices
    std::function<void(const std::string&)> print;   // one line, no newline; empty: stdout
};

class AutoPlayer {
public:
    static constexpr const char* kNoTable = "none";   // the table is chosen elsewhere (automation, a person)
    static constexpr int kTooFewChipsStatus = 2;

    AutoPlayer(ClientApp& app, AutoPlayOptions options);
    ~AutoPlayer();
    AutoPlayer(const AutoPlayer&) = delete;
    AutoPlayer& operator=(const AutoPlayer&) = delete;

    int ExitStatus() const { return exit_status_; }   // 0 when done or still playing, 1 or 2 when it gave up
    int GamesFinished() const { return games_finished_; }
    bool Finished() const { return finished_; }

    // One look at the screen and, when something is the player's to do, one touch. Public for tests.
    void Step();

    // The usable bid (0..13) nearest to `wanted`, lower on a tie; -1 when none is usable.
    static int NearestUsableBid(const bool (&usable)[14], int wanted);

    // What the local seat has seen of the round so far, as the computer player reads it.
    bots::SeatView SeatView(const PlayUI& play) const;

private:
    void OnMessage(const JSONObject& message);
    void OnJoinRefused();
    void Print(const std::string& line);
    void Progress();
    void Finish(int status, const std::string& line);
    bool JoinTable();
    bool PlayTurn(PlayUI& play);
    bool Bid(PlayUI& play);
    std::string SeatName(int si) const;
    void NotePlay(int si, const std::string& card);

    ClientApp& app_;
    GS& gs_;
    AutoPlayOptions options_;
    engine::TaskScope tasks_;
    engine::SubscriptionSet subs_;
    double last_progress_ = 0.0;           // real seconds
    double next_join_ = 0.0;               // real seconds before which no new join is tried
    double next_touch_ = 0.0;              // real seconds before which no card is touched again
    bool guest_pressed_ = false;
    bots::Rng rng_;
    std::optional<int> planned_bid_;        // decided once per bidding turn
    std::vector<rules::PlayedCard> plays_;  // this round's cards in play order, from the events
    bool plays_aligned_ = true;             // false after a restore until the next trick starts
    int games_finished_ = 0;
    int exit_status_ = 0;
    bool finished_ = false;
};

}  // namespace client
