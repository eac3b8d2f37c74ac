// The game server's timings, chips and table list. Every duration is in seconds.
//
// The settings file holds these under snake_case keys (see docs/server-protocol.md). A missing key keeps
// its default; a key of the wrong type or out of range refuses the whole file with a reason.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "rules/Bidding.h"

namespace server {

// One kind of table players can be matched to. A join request that names this entry's stake and round
// count plays this entry's variant.
struct TableEntry {
    std::int64_t stake = 100;                     // "stake": boot collected from each seat per game, chips
    int rounds = 5;                               // "rounds": rounds per game
    std::string name = "Classic";                 // "name": the title of the row in the wager list
    rules::Variant variant = rules::Variant::normal;   // "variant": "normal", "solo", "mirror", "whiz" or "suicide"
    bool joker_deuces = false;                    // "joker_deuces": preferred rules when both tabs match (see docs)
    int bag_point = 10;                           // "bag_point": bags that cost 100 points, 1..100
    bool listed = true;                           // "listed": sent in "tableList"; unlisted entries still match
};

struct GameSettings {
    double turn_seconds = 15;               // "turn_seconds": a playing turn; also the ring length (STT)
    double bid_seconds = 15;                // "bid_seconds": a bidding turn
    double bot_wait_seconds = 8;            // "bot_wait_seconds": computer players fill empty seats after this
    double bot_think_seconds = 1;           // "bot_think_seconds": a computer player's pause before it acts
    double round_timer_seconds = 5;         // "round_timer_seconds": the countdown before a game ("RTS")
    double boot_seconds = 2;                // "boot_seconds": from the boot collection to the deal
    double deal_seconds = 9;                // "deal_seconds": the deal's animation before the first bid turn
    double trick_pause_seconds = 1;         // "trick_pause_seconds": a full trick stays on the table this long
    double trick_collect_seconds = 1;       // "trick_collect_seconds": from "handWon" to the next turn
    int scorecard_seconds = 5;              // "scorecard_seconds": SCORECARD_TIMER of the round result
    int winner_seconds = 10;                // "winner_seconds": WNRT, the winner screen before the next game
    double reconnect_grace_seconds = 60;    // "reconnect_grace_seconds": a dropped player's seat is kept this long
    std::int64_t starting_chips = 5000;     // "starting_chips": granted to every new account
    std::int64_t robot_chips = 5000;        // "robot_chips": the chips shown for a computer player
    std::size_t max_request_bytes = 8192;   // "max_request_bytes": larger requests are dropped
    std::vector<TableEntry> tables = DefaultTables();   // "tables": array of entries
    std::filesystem::path pictures_dir;     // not read from the file: the program's <data-dir>/images

    static std::vector<TableEntry> DefaultTables();
    static GameSettings Fast();   // a whole five-round game with computer players in a few seconds

    // `fast`: start from Fast() instead of the defaults. nullopt with `*error` set on a refused file.
    static std::optional<GameSettings> FromJson(const nlohmann::json& j, bool fast, std::string* error);
};

}  // namespace server
