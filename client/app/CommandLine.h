#pragma once
// The command line of spades-client.
//
//   --headless               no window: null renderer and null audio
//   --renderer NAME          the window's renderer: auto (default), software, accelerated or an SDL driver name
//   --redraw-every-frame     draw every frame even when nothing changed (the window otherwise draws on changes)
//   --automation             JSON lines on stdin and stdout (docs/automation.md), with or without a window
//   --data-dir DIR           preferences, device id and cache under DIR (default: the XDG folders)
//   --settings FILE          a JSON settings file (client/core/Settings.h); the flags below override it
//   --log-level LEVEL        trace, debug, info (default), warn, error, critical, off; logs go to stderr
//   --speed F                headless speed factor, engine seconds per wall second (default 1)
//   --server-set SET         local (default), dev or live: which address list entry is used
//   --socket-url URL         the game server address of the chosen set
//   --config-url URL         the server-choice (configuration) address of the chosen set
//   --internet-check-url URL the internet check address of the chosen set
//   --encrypt on|off         AES-wrapped payloads (default off)
//   --direct                 skip the server choice and connect straight to the game server
//   --autoplay               play the local seat by itself, one line per event on stdout (client/autoplay)
//   --games N                with --autoplay: quit after N finished games (0, the default: play on)
//   --table T                with --autoplay: "quick" (default), "playnow", the stake of a wager row, or
//                            "none" (it joins nothing; the automation channel or a person picks the table)
//   --level L                with --autoplay: the computer player's level, "easy" or "hard" (default)

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "client/core/Settings.h"

namespace client {

struct CommandLine {
    bool headless = false;
    std::string renderer = "auto";
    bool redraw_every_frame = false;   // --redraw-every-frame
    bool automation = false;
    std::optional<std::filesystem::path> data_dir;
    std::string log_level = "info";
    double speed = 1.0;
    bool autoplay = false;             // --autoplay
    int games = 0;                     // --games
    std::string autoplay_table = "quick";   // --table
    std::string autoplay_level = "hard";    // --level
    Settings settings;                 // defaults, then the settings file, then the flags

    // Parses argv. nullopt when the program should stop at once: `exit_code` says how (0 after --help,
    // whose text went to `output`; 2 for a bad command line, with the reason in `output`).
    static std::optional<CommandLine> Parse(const std::vector<std::string>& args, std::string& output, int& exit_code);
};

}  // namespace client
