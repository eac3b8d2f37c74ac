/*
 * Builds the settings in layers: defaults, then the JSON file, then single flags, so the later
 * layer wins. Flags that override settings are parsed into local strings first, where empty means
 * not given, and are applied once the file has loaded. The server set is settled before the
 * addresses, since each address is stored in that set's entry. Help and failures return early with
 * a text and a status for the caller.
 */
#include "client/app/CommandLine.h"

#include <CLI/CLI.hpp>

namespace client {

std::optional<CommandLine> CommandLine::Parse(const std::vector<std::string>& args, std::string& output, int& exit_code) {
    CommandLine line;
    std::string data_dir, settings_file, server_set, socket_url, config_url, check_url, encrypt;
    bool direct = false;

    CLI::App cli{"The game client. Logs go to stderr; with --automation stdout carries JSON lines only.", "spades-client"};
    cli.add_flag("--headless", line.headless, "No window: null renderer and audio");
    cli.add_option("--renderer", line.renderer, "Window renderer: auto, software, accelerated or an SDL driver name");
    cli.add_flag("--redraw-every-frame", line.redraw_every_frame,
                 "Draw every frame even when nothing on screen changed (for comparison)");
    cli.add_flag("--automation", line.automation, "JSON lines on stdin/stdout (with or without a window)");
    cli.add_option("--data-dir", data_dir, "Folder for preferences, device id and cache");
    cli.add_option("--settings", settings_file, "JSON settings file")->check(CLI::ExistingFile);
    cli.add_option("--log-level", line.log_level, "trace, debug, info, warn, error, critical, off")
        ->check(CLI::IsMember({"trace", "debug", "info", "warn", "error", "critical", "off"}));
    cli.add_option("--speed", line.speed, "Headless speed factor")->check(CLI::PositiveNumber);
    cli.add_option("--server-set", server_set, "local, dev or live")->check(CLI::IsMember({"local", "dev", "live"}, CLI::ignore_case));
    cli.add_option("--socket-url", socket_url, "Game server address of the chosen set");
    cli.add_option("--config-url", config_url, "Server-choice address of the chosen set");
    cli.add_option("--internet-check-url", check_url, "Internet check address of the chosen set");
    cli.add_option("--encrypt", encrypt, "on or off")->check(CLI::IsMember({"on", "off"}));
    cli.add_flag("--direct", direct, "Connect straight to the game server");
    cli.add_flag("--autoplay", line.autoplay, "Play the local seat by itself, printing the game");
    cli.add_option("--games", line.games, "With --autoplay: quit after N finished games")->check(CLI::NonNegativeNumber);
    cli.add_option("--table", line.autoplay_table, "With --autoplay: quick, playnow, a stake, or none");
    cli.add_option("--level", line.autoplay_level, "With --autoplay: the computer player's level, easy or hard")
        ->check(CLI::IsMember({"easy", "hard"}));

    std::vector<std::string> reversed(args.rbegin(), args.rend());   // CLI11 takes them last first
    // The program name, first in `args`, is last here: "spades-client --games 3" leaves {"3",
    // "--games"}. Empty `args` have nothing to drop.
    if (!reversed.empty()) reversed.pop_back();                      // the program name
    try {
        cli.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp is itself a ParseError, so this handler must stand before the general one;
        // otherwise --help would end with status 2.
        output = cli.help();
        exit_code = 0;
        return std::nullopt;
    } catch (const CLI::ParseError& e) {
        output = e.what();
        exit_code = 2;
        return std::nullopt;
    }
    if (!settings_file.empty() && !line.settings.LoadFile(settings_file, &output)) {
        exit_code = 2;
        return std::nullopt;
    }
    if (!data_dir.empty()) line.data_dir = data_dir;
    if (!server_set.empty()) line.settings._server = *ChooseSERVERFromName(server_set);
    // Read after --server-set is applied; taken earlier, it could point the addresses below at the
    // entry of another set.
    const std::size_t set = line.settings.Index();
    if (!socket_url.empty()) line.settings._serverUrls[set] = socket_url;
    // A game server named on the command line also answers the server choice, the internet check and the
    // pictures on its own host, unless those are named too.
    std::string origin;
    if (!socket_url.empty()) {
        origin = socket_url;
        // rfind from position 0 is a prefix test. Swapping only the leading letters keeps the
        // rest, so ws becomes http and wss becomes https.
        if (origin.rfind("ws://", 0) == 0) origin.replace(0, 2, "http");
        if (origin.rfind("wss://", 0) == 0) origin.replace(0, 3, "https");
        const std::size_t scheme = origin.find("://");
        // The search starts behind the scheme's own slashes, which would otherwise match first.
        // With "https", the separator and a one-letter host, the separator is at 5, the search
        // begins at 8 and the cut falls at 9, leaving scheme and host.
        const std::size_t path = origin.find_first_of("/?#", scheme == std::string::npos ? 0 : scheme + 3);
        if (path != std::string::npos) origin.erase(path);
        line.settings._uploadImgpaths[set] = origin + "/images/";
    }
    if (!config_url.empty()) {
        // The flag comes first, then the address derived from the game server, which also replaces
        // one from the settings file. With neither, the loaded entry stays.
        line.settings._versionUrls[set] = config_url;
    } else if (!origin.empty()) {
        line.settings._versionUrls[set] = origin + "/config";
    }
    if (!check_url.empty()) {
        line.settings._internetCheckUrls[set] = check_url;
    } else if (!origin.empty()) {
        line.settings._internetCheckUrls[set] = origin + "/ping";
    }
    // Without --encrypt the loaded value stands, while "off" can undo a file's "on". --direct can
    // only switch its setting on.
    if (!encrypt.empty()) line.settings.isEncrypt = encrypt == "on";
    if (direct) line.settings.isDirect = true;
    return line;
}

}  // namespace client
