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

#include "bots/Level.h"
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
    // "bot_level": "easy" or "hard" for the computer seats; unset: "hard" at paid tables, "easy" at free ones.
    std::optional<bots::Policy> bot_level;
};

struct GameSettings {
    double turn_seconds = 15;               // "turn_seconds": a playing turn; also the ring length (STT)
    double bid_seconds = 15;                // "bid_seconds": a bidding turn
    double bot_wait_seconds = 8;            // "bot_wait_seconds": computer players fill empty seats after this
    double bot_think_seconds = 1;           // "bot_think_seconds": a computer player's pause before it acts
    double round_timer_seconds = 5;         // "round_timer_seconds": the countdown before a game ("RTS")
    double boot_seconds = 2;                // "boot_seconds": from the boot collection to the deal
    double deal_seconds = 9;                // "deal_seconds": the deal's animation before the first bid turn
    // The client's deal animation: 52 cards 0.15 s apart, then 1 s. Outside the fast profile a shorter
    // "deal_seconds" is raised to it (with a log line): the bid panel would open over the running deal.
    static constexpr double kClientDealSeconds = 52 * 0.15 + 1.0;
    double trick_pause_seconds = 1;         // "trick_pause_seconds": a full trick stays on the table this long
    double trick_collect_seconds = 1;       // "trick_collect_seconds": from "handWon" to the next turn
    int scorecard_seconds = 5;              // "scorecard_seconds": SCORECARD_TIMER of the round result
    int winner_seconds = 10;                // "winner_seconds": WNRT, the winner screen before the next game
    double reconnect_grace_seconds = 60;    // "reconnect_grace_seconds": a dropped player's seat is kept this long
    double timer_jitter_seconds = 0.05;     // "timer_jitter_seconds": each table pause grows by a random 0..this
    std::int64_t starting_chips = 5000;     // "starting_chips": granted to every new account
    std::int64_t robot_chips = 5000;        // "robot_chips": the chips shown for a computer player
    std::size_t max_request_bytes = 8192;   // "max_request_bytes": larger requests are dropped
    // New accounts (each granted the starting chips): at most this many per connection, and per source
    // address within a sliding window. 0 lifts a limit. Fast() allows many per address, for tests on
    // one machine.
    int accounts_per_connection = 3;        // "accounts_per_connection"
    int accounts_per_address = 20;          // "accounts_per_address"
    double account_window_seconds = 3600;   // "account_window_seconds"
    int bot_card_samples = 128;             // "bot_card_samples": deals the hard level samples per card, 1..100000
    int bot_bid_samples = 256;              // "bot_bid_samples": deals the hard level samples per bid, 1..100000
    double bot_card_ms = 50;                // "bot_card_ms": time cap of a hard card decision, ms (0: samples only)
    double bot_bid_ms = 100;                // "bot_bid_ms": time cap of a hard bid decision, ms (0: samples only)
    // The program's workers for the hard level's decisions (GameServer::DecideOn): "bot_threads" of
    // them, 0..64 (0: the tables decide on their own threads), with at most "bot_queue" decisions
    // waiting, 1..1000000 (a decision that finds the queue full is made on the table's thread).
    int bot_threads = 2;
    std::size_t bot_queue = 1024;
    std::vector<TableEntry> tables = DefaultTables();   // "tables": array of entries
    // Private tables (docs/server-protocol.md, "Private tables").
    std::vector<std::int64_t> private_wagers = {5, 10, 25, 50, 150, 300, 500, 1000};   // "private_wagers": allowed stakes, ascending
    double private_bot_wait_seconds = 30;   // "private_bot_wait_seconds": computer players fill a private table this long after a second player sits
    int private_bag_point = 10;             // "private_bag_point": the bag point of private tables
    int code_attempts = 5;                  // "code_attempts": wrong private codes a connection may try per window
    double code_window_seconds = 60;        // "code_window_seconds": the window of code_attempts; more wrong codes wait for it
    nlohmann::json economy = nlohmann::json::object();  // "economy": read by server/economy (EconomySettings.h)

    // Social logins, feedback and the share bonus.
    std::string social_token_key = "SpadesLocalSocialKey-0123456789a";   // "social_token_key": signs the social stand-in's tokens (8..256 bytes)
    bool allow_unverified_social = false;   // "allow_unverified_social": accept social logins without a valid token (local play only)
    int feedback_max_chars = 1000;          // "feedback_max_chars": longest feedback message, characters
    double feedback_interval_seconds = 60;  // "feedback_interval_seconds": one feedback per account within this
    std::int64_t share_bonus_chips = 500;   // "share_bonus_chips": paid once per account for a share ("CFSB")
    std::filesystem::path pictures_dir;     // not read from the file: the program's <data-dir>/images

    static std::vector<TableEntry> DefaultTables();
    bots::Level BotLevel(const TableEntry& entry) const;   // the computer seats' level and budget at such a table
    static GameSettings Fast();   // a whole five-round game with computer players in a few seconds

    // `fast`: start from Fast() instead of the defaults. nullopt with `*error` set on a refused file.
    static std::optional<GameSettings> FromJson(const nlohmann::json& j, bool fast, std::string* error);
};

}  // namespace server
