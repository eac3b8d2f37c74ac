// spades-server: the local game server. One port serves Socket.IO and the HTTP routes.
//
// The first line on stdout is "listening on <host>:<port>", flushed, so that scripts and tests that
// start the server with --port 0 can read the port. Every log line goes to stderr.
//
// Exit codes: 0 after SIGINT/SIGTERM, 1 when the server cannot start (port in use, database), 2 for a
// bad command line or settings file.
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <future>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <boost/asio/signal_set.hpp>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "server/app/ServerSettings.h"
#include "server/net/IoPool.h"
#include "server/net/SocketIoServer.h"
#include "wire/LocalDefaults.h"

#if SPADES_SERVER_WITH_GAME
#include "server/game/GameServer.h"
#include "server/game/GameSettings.h"
#include "server/modules/Modules.h"
#include "server/profile/Upload.h"
#include "server/store/Store.h"
#endif

namespace {

constexpr int kExitStartFailed = 1;
constexpr int kExitBadSettings = 2;

struct CommandLine {
    std::string host = "127.0.0.1";
    int port = wire::kDefaultPort;
    std::string data_dir = "./spades-data";
    std::string settings_file;
    std::string encrypt;   // "on", "off" or "" for the settings file's choice
    bool fast = false;
    std::string log_level = "info";
};

void SetUpLogging(const std::string& level) {
    auto logger = spdlog::stderr_color_mt("server");
    logger->set_pattern("[%H:%M:%S.%e] [%^%l%$] %v");
    spdlog::set_default_logger(logger);
    spdlog::set_level(spdlog::level::from_str(level));
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine cli;
    CLI::App app{"spades-server: the local game server (Socket.IO and HTTP on one port)"};
    app.add_option("--host", cli.host, "address to listen on")->capture_default_str();
    app.add_option("--port", cli.port, "port; 0 picks a free one")->check(CLI::Range(0, 65535))->capture_default_str();
    app.add_option("--data-dir", cli.data_dir, "accounts database and images/ folder")->capture_default_str();
    app.add_option("--settings", cli.settings_file, "JSON settings file (sections net, crypto, config, game)")
        ->check(CLI::ExistingFile);
    app.add_option("--encrypt", cli.encrypt, "encrypt payloads and the configuration answer")
        ->check(CLI::IsMember({"on", "off"}));
    app.add_flag("--fast", cli.fast, "short timings for tests and demos");
    app.add_option("--log-level", cli.log_level, "trace, debug, info, warn, error or off")
        ->check(CLI::IsMember({"trace", "debug", "info", "warn", "error", "off"}))
        ->capture_default_str();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : kExitBadSettings;
    }
    SetUpLogging(cli.log_level);

    std::string error;
    nlohmann::json document = nlohmann::json::object();
    if (!cli.settings_file.empty()) {
        std::optional<nlohmann::json> read = server::ReadJsonFile(cli.settings_file, &error);
        if (!read) {
            spdlog::error("{}", error);
            return kExitBadSettings;
        }
        document = std::move(*read);
    }
    std::vector<std::string> warnings;
    std::optional<server::ServerSettings> settings = server::ParseServerSettings(document, cli.fast, &warnings, &error);
    for (const std::string& warning : warnings) spdlog::warn("{}", warning);
    if (!settings) {
        spdlog::error("settings refused: {}", error);
        return kExitBadSettings;
    }
    if (!cli.encrypt.empty()) settings->encrypt = cli.encrypt == "on";

    const std::filesystem::path data_dir = cli.data_dir;
    std::error_code ec;
    std::filesystem::create_directories(data_dir / "images", ec);
    if (ec) {
        spdlog::error("cannot create {}: {}", (data_dir / "images").string(), ec.message());
        return kExitStartFailed;
    }

#if SPADES_SERVER_WITH_GAME
    std::optional<server::GameSettings> game_settings = server::GameSettings::FromJson(settings->game, cli.fast, &error);
    if (!game_settings) {
        spdlog::error("settings refused: game: {}", error);
        return kExitBadSettings;
    }
    // The client's turn ring and winner countdown must match the game's clock unless set on purpose.
    // STT is whole seconds; a fractional turn rounds up so that the ring never ends before the turn.
    if (!settings->config_given.count("STT")) {
        settings->config["STT"] = static_cast<long long>(std::ceil(game_settings->turn_seconds));
    }
    if (!settings->config_given.count("WNRT")) settings->config["WNRT"] = game_settings->winner_seconds;
    game_settings->pictures_dir = data_dir / "images";
    std::unique_ptr<server::Store> store = server::Store::Open((data_dir / "spades.db").string(), &error);
    if (!store) {
        spdlog::error("cannot open the accounts database: {}", error);
        return kExitStartFailed;
    }
#endif

    server::IoPool pool(settings->net.threads);
    server::SocketIoServerOptions options;
    options.host = cli.host;
    options.port = static_cast<std::uint16_t>(cli.port);
    options.net = settings->net;
    options.encryption = settings->encrypt ? wire::Encryption::On : wire::Encryption::Off;
    options.key = settings->key;
    options.iv = settings->iv;
    options.config = settings->config;
    options.images_dir = data_dir / "images";
    server::SocketIoServer transport(pool.Context(), options);

#if SPADES_SERVER_WITH_GAME
    server::GameServer game(pool.Context(), transport, *game_settings, *store, server::MakeModules);
    transport.SetHandler(game);
    // Uploads check the session token on the store's thread, never on a network thread.
    server::profile::UploadOptions upload;
    upload.pictures_dir = data_dir / "images";
    server::profile::AddUploadRoute(transport.Routes(), std::move(upload),
                                    [&game](std::string token, std::function<void(std::optional<std::string>)> done) {
                                        game.FindSessionAccount(std::move(token), std::move(done));
                                    });
#else
    spdlog::warn("built without the game logic: connections open, but every request is dropped");
#endif

    if (!transport.Start(&error)) {
        spdlog::error("cannot start: {}", error);
        return kExitStartFailed;
    }
    std::cout << "listening on " << cli.host << ":" << transport.Port() << std::endl;
    spdlog::info("encryption {}, data in {}", settings->encrypt ? "on" : "off", data_dir.string());

    std::promise<int> stop;
    boost::asio::signal_set signals(pool.Context(), SIGINT, SIGTERM);
    signals.async_wait([&stop](const boost::system::error_code& e, int signal_number) {
        if (!e) stop.set_value(signal_number);
    });
    pool.Start();
    const int signal_number = stop.get_future().get();
    spdlog::info("signal {}: stopping", signal_number);

    transport.Stop();
    if (!transport.WaitForConnections(std::chrono::milliseconds(settings->net.close_timeout_ms + 1000))) {
        spdlog::warn("{} connections did not close in time", transport.ConnectionCount());
    }
    pool.Stop();
    pool.Join();
    spdlog::info("stopped");
    return 0;
}
