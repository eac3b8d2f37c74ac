// spades-server: the local game server. One port serves Socket.IO and the HTTP routes.
//
// The first line on stdout is "listening on <host>:<port>", flushed, so that scripts and tests that
// start the server with --port 0 can read the port. Every log line goes to stderr.
//
// Exit codes: 0 after SIGINT/SIGTERM, 1 when the server cannot start (port in use, database), 2 for a
// bad command line or settings file.
#include <cmath>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <future>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <boost/asio/signal_set.hpp>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "server/app/ServerSettings.h"
#include "server/game/Cluster.h"
#include "server/cluster/ClusterMessage.h"
#include "server/cluster/ClusterSettings.h"
#include "server/net/HttpRoutes.h"
#include "server/net/IoPool.h"
#include "server/net/SocketIoServer.h"
#include "wire/LocalDefaults.h"

#if SPADES_SERVER_WITH_GAME
#include "server/economy/EconomySettings.h"
#include "server/economy/MoreGamesRoute.h"
#include "server/economy/OrdersCommand.h"
#include "server/game/GameServer.h"
#include "server/game/WorkerPool.h"
#include "server/feedback/FeedbackCommand.h"
#include "server/game/GameSettings.h"
#include "server/game/SocialToken.h"
#include "server/modules/Modules.h"
#include "server/profile/Upload.h"
#include "server/store/Store.h"
#endif
#if SPADES_SERVER_WITH_CLUSTER
#include "server/cluster/RedisCluster.h"
#endif

namespace {

constexpr int kExitStartFailed = 1;
constexpr int kExitBadSettings = 2;

// The initial values are the defaults: an option that is not given leaves its member untouched. An
// empty string means "not given", which is how main knows to fall back to the settings file.
struct CommandLine {
    std::string host = "127.0.0.1";
    int port = wire::kDefaultPort;
    std::string data_dir = "./spades-data";
    std::string store;   // "" for SQLite in data_dir, or a postgresql:// URI
    std::string node;
    std::string settings_file;
    std::string encrypt;   // "on", "off" or "" for the settings file's choice
    bool fast = false;
    std::string log_level = "info";
    std::string redis;   // "redis://host:port": one node of a cluster
};

// The host name and the port: unique among nodes that share a database unless two run on one host
// with --port 0 (then give each its own --node).
std::string DefaultNodeName(int port) {
    // Zero-filled, and gethostname gets one byte less than the size, so the text stays terminated
    // even when a long name is cut off.
    char host[256] = {};
    // A failed call and an empty name are treated alike: port 5000 then gives "localhost:5000".
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == 0) std::snprintf(host, sizeof host, "localhost");
    return std::string(host) + ":" + std::to_string(port);
}

// Call it once: spdlog registers the logger by name and throws when "server" exists already.
// from_str turns an unknown level into off, so the IsMember check on --log-level is what keeps a
// typing mistake from silencing the log.
void SetUpLogging(const std::string& level) {
    auto logger = spdlog::stderr_color_mt("server");
    logger->set_pattern("[%H:%M:%S.%e] [%^%l%$] %v");
    spdlog::set_default_logger(logger);
    spdlog::set_level(spdlog::level::from_str(level));
}

}  // namespace

// Goes from the command line through the one-shot subcommands, the merged settings, the data
// folder and the store to the transport and the game, then sleeps until a signal. The long-lived
// parts are locals that refer to each other, and they are destroyed in reverse order of
// declaration, so moving a declaration can leave a dangling reference during shutdown.
int main(int argc, char** argv) {
    CommandLine cli;
    CLI::App app{"spades-server: the local game server (Socket.IO and HTTP on one port)"};
    app.add_option("--host", cli.host, "address to listen on")->capture_default_str();
    // The range check is what makes the later cast to a 16-bit port lossless.
    app.add_option("--port", cli.port, "port; 0 picks a free one")->check(CLI::Range(0, 65535))->capture_default_str();
    app.add_option("--data-dir", cli.data_dir, "accounts database and images/ folder")->capture_default_str();
    app.add_option("--store", cli.store,
                   "the accounts database: a postgresql://user@host:port/db URI shared by several nodes "
                   "(default: SQLite in --data-dir)");
    app.add_option("--node", cli.node, "this node's name on a shared database (default: host name:port)");
    app.add_option("--settings", cli.settings_file, "JSON settings file (sections net, crypto, config, game)")
        ->check(CLI::ExistingFile);
    app.add_option("--encrypt", cli.encrypt, "encrypt payloads and the configuration answer")
        ->check(CLI::IsMember({"on", "off"}));
    app.add_flag("--fast", cli.fast, "short timings for tests and demos");
    app.add_option("--log-level", cli.log_level, "trace, debug, info, warn, error or off")
        ->check(CLI::IsMember({"trace", "debug", "info", "warn", "error", "off"}))
        ->capture_default_str();
    app.add_option("--redis", cli.redis, "redis://127.0.0.1:PORT: run as one node of a cluster sharing its lobby over Redis");
#if SPADES_SERVER_WITH_GAME
    // The subcommands keep their own variables, apart from the server's options. The returned
    // pointers belong to `app`, and parsed() tells later which subcommand was given.
    std::string orders_dir = cli.data_dir;
    CLI::App* orders = app.add_subcommand("orders", "print the stored prize-shop orders and withdrawal requests, then exit");
    orders->add_option("--data-dir", orders_dir, "the server's data folder")->capture_default_str();
    std::string orders_store;
    orders->add_option("--store", orders_store, "a postgresql:// URI instead of the data folder's database");
    // Operator commands: each does its one job and exits.
    std::string feedback_dir = cli.data_dir;
    CLI::App* feedback = app.add_subcommand("feedback", "list the players' feedback stored in a data folder, then exit");
    feedback->add_option("--data-dir", feedback_dir, "the server's data folder")->capture_default_str();
    std::string feedback_store;
    feedback->add_option("--store", feedback_store, "a postgresql:// URI instead of the data folder's database");
    std::string token_fid;
    std::int64_t token_ttl = 86400;
    std::string token_settings;
    CLI::App* token = app.add_subcommand("social-token", "print a signed token of the local social login stand-in, then exit");
    token->add_option("--fid", token_fid, "the social id the token is for")->required();
    // At most 366 days, 31,622,400 seconds; the default of 86400 is one day.
    token->add_option("--ttl", token_ttl, "seconds until it expires")->check(CLI::Range(1, 366 * 86400))->capture_default_str();
    token->add_option("--settings", token_settings, "settings file holding game.social_token_key")->check(CLI::ExistingFile);
#endif
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit() prints the help or the error. --help also arrives as a ParseError, with code
        // 0, and stays a success; CLI11's own nonzero codes are folded into 2.
        const int code = app.exit(e);
        return code == 0 ? 0 : kExitBadSettings;
    }
#if SPADES_SERVER_WITH_GAME
    // This command and social-token run before logging is set up and report through the plain
    // streams. The orders command reports through spdlog and therefore comes after SetUpLogging.
    if (feedback->parsed()) return server::ListFeedbackCommand(feedback_dir, std::cout, std::cerr, feedback_store);
    if (token->parsed()) {
        std::string why;
        // Without a settings file, or without a "game" section in it, the parser gets an empty
        // object.
        nlohmann::json game = nlohmann::json::object();
        if (!token_settings.empty()) {
            std::optional<nlohmann::json> read = server::ReadJsonFile(token_settings, &why);
            if (!read || !read->is_object()) {
                std::cerr << (read ? "settings must be a JSON object" : why) << "\n";
                return kExitBadSettings;
            }
            if (read->contains("game")) game = (*read)["game"];
        }
        // The same parser as at server start, so the token is signed with the key that a server
        // reading the same settings file gets from it.
        const std::optional<server::GameSettings> parsed = server::GameSettings::FromJson(game, false, &why);
        if (!parsed) {
            std::cerr << "settings refused: game: " << why << "\n";
            return kExitBadSettings;
        }
        // The lifetime becomes an absolute time here: now plus the ttl, in seconds since the
        // epoch.
        std::cout << server::SignSocialToken(parsed->social_token_key, token_fid, std::time(nullptr) + token_ttl) << std::endl;
        return 0;
    }
#endif
    SetUpLogging(cli.log_level);
#if SPADES_SERVER_WITH_GAME
    if (orders->parsed()) {
        std::string why;
        // The file name must match the one the server opens further down, or the command would
        // look at another database.
        const std::string target =
            orders_store.empty() ? (std::filesystem::path(orders_dir) / "spades.db").string() : orders_store;
        if (!server::economy::PrintOrders(target, std::cout, &why)) {
            spdlog::error("{}", why);
            return kExitStartFailed;
        }
        return 0;
    }
#endif

    std::string error;
    // Stays an empty object without --settings, so a start on pure defaults passes through the
    // same checks as one with a file.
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
    // Logged before the result is looked at, so the warnings show up even when the settings are
    // refused.
    for (const std::string& warning : warnings) spdlog::warn("{}", warning);
    if (!settings) {
        spdlog::error("settings refused: {}", error);
        return kExitBadSettings;
    }
    // Only a given option overrides the file, and it works both ways: "off" also turns off an
    // `encrypt` of true.
    if (!cli.encrypt.empty()) settings->encrypt = cli.encrypt == "on";
    std::optional<server::cluster::ClusterSettings> cluster = server::cluster::ClusterSettings::FromJson(settings->cluster, &warnings, &error);
    if (!cluster) {
        spdlog::error("settings refused: {}", error);
        return kExitBadSettings;
    }
    // Has to happen before Problem() and Enabled(), so that both judge the address that will
    // really be used.
    if (!cli.redis.empty()) cluster->redis = cli.redis;
    if (const auto problem = cluster->Problem()) {
        spdlog::error("settings refused: {}", *problem);
        return kExitBadSettings;
    }
    // One name for the node, in the store (its pots) and in the cluster.
    const std::string node_name = !cli.node.empty() ? cli.node : settings->node;
    if (cluster->Enabled()) {
        if (node_name.empty()) {
            spdlog::error("settings refused: a node of a cluster needs a name of its own: give --node (or store.node)");
            return kExitBadSettings;
        }
        // Applies to cluster nodes only; a single server's name is not held to these characters.
        if (!server::cluster::ValidName(node_name)) {
            spdlog::error("settings refused: the node name must be 1 to 64 letters, digits or . _ - :");
            return kExitBadSettings;
        }
    }
#if SPADES_SERVER_WITH_CLUSTER
    // Parsed before the data folder is touched, so a bad address leaves nothing behind on disk.
    // The cluster link dereferences it later under the same Enabled() condition.
    std::optional<server::cluster::RedisAddress> redis_address;
    if (cluster->Enabled()) {
        redis_address = server::cluster::ParseRedisUrl(cluster->redis, &error);
        if (!redis_address) {
            spdlog::error("settings refused: --redis: {}", error);
            return kExitBadSettings;
        }
    }
#else
    // The cluster section can turn this on as well as --redis, so the test is on the merged
    // settings.
    if (cluster->Enabled()) {
        spdlog::error("this spades-server was built without Redis (libhiredis-dev): --redis is not available");
        return kExitBadSettings;
    }
#endif

    const std::filesystem::path data_dir = cli.data_dir;
    std::error_code ec;
    // Creates data_dir on the way as the parent of images. Folders that exist already are no
    // error, so a restart passes.
    std::filesystem::create_directories(data_dir / "images", ec);
    if (ec) {
        spdlog::error("cannot create {}: {}", (data_dir / "images").string(), ec.message());
        return kExitStartFailed;
    }
    // The accounts database lives here: readable by the server's own user only.
    std::filesystem::permissions(data_dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
    // A data folder that belongs to another user ends here, since only the owner or root may
    // change a mode.
    if (ec) {
        spdlog::error("cannot make {} private: {}", data_dir.string(), ec.message());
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
        // A turn of 12.5 seconds gives 13, one of 15 stays 15. The cast keeps the value an
        // integer, the type this key has in the table.
        settings->config["STT"] = static_cast<long long>(std::ceil(game_settings->turn_seconds));
    }
    if (!settings->config_given.count("WNRT")) settings->config["WNRT"] = game_settings->winner_seconds;
    // The private table screen offers the configuration's stakes and the server accepts its own list:
    // one list for both. A list written in one place only is used for both; the game's wins otherwise.
    if (settings->config_given.count("PRIVATE_WAGER") && !settings->game.contains("private_wagers")) {
        std::vector<std::int64_t> wagers;
        // Keeps a value only if it is positive and larger than the last one kept, so the list is
        // strictly rising: 5, 10, 10, 0, 25 becomes 5, 10, 25, and 10, 5, 20 becomes 10, 20.
        for (const auto& v : settings->config["PRIVATE_WAGER"]) {
            if (v.get<std::int64_t>() > 0 && (wagers.empty() || v.get<std::int64_t>() > wagers.back())) wagers.push_back(v.get<std::int64_t>());
        }
        // When nothing survives, for example from an empty list, the game keeps the stakes it
        // already had.
        if (!wagers.empty()) game_settings->private_wagers = std::move(wagers);
    }
    // Written back in every case, so the client is also shown the filtered list and not the one in
    // the file.
    settings->config["PRIVATE_WAGER"] = game_settings->private_wagers;
    // The wheel's amounts and the collect cycle are the configuration's; the promoted games are served here.
    if (!server::economy::PrepareEconomy(game_settings->economy, settings->config, &error)) {
        spdlog::error("settings refused: game.economy: {}", error);
        return kExitBadSettings;
    }
    const server::economy::EconomySettings economy = *server::economy::EconomySettings::FromJson(game_settings->economy, &error);
    // A URL named in the file is kept even when it is empty, because config_given records the key
    // and not the value.
    if (!economy.more_games.empty() && !settings->config_given.count("MORE_GAME_URL")) {
        settings->config["MORE_GAME_URL"] = server::economy::kMoreGamesPath;   // relative: the configuration's own server
    }
    // The game, the transport and the upload route are all given this folder. Change it in all
    // three places, or uploaded pictures land where they are not served from.
    game_settings->pictures_dir = data_dir / "images";
    // The command line wins over the settings file; SQLite in the data folder unless a URI is given.
    const std::string store_target = !cli.store.empty() ? cli.store : settings->store_target;
    // Also covers store.target from the file. An empty target passes, since it stands for SQLite;
    // a plain file path is refused.
    if (!store_target.empty() && !server::sql::IsPostgresTarget(store_target)) {
        spdlog::error("--store must be a postgresql:// URI (the SQLite file is --data-dir's)");
        return kExitBadSettings;
    }
    server::StoreOptions store_options;
    // The store opens before the port is bound, so a default name here carries the port that was
    // asked for, not the one the system picked.
    store_options.node = !node_name.empty() ? node_name : DefaultNodeName(cli.port);
    const std::string target = store_target.empty() ? (data_dir / "spades.db").string() : store_target;
    // Declared before the game, which works on a reference to it, and so destroyed after it.
    std::unique_ptr<server::Store> store = server::Store::Open(target, &error, store_options);
    if (!store) {
        // A PostgreSQL URI can contain a password, so the target is logged through RedactedTarget
        // and not as it stands.
        spdlog::error("cannot open the accounts database {}: {}", server::sql::RedactedTarget(target), error);
        return kExitStartFailed;
    }
    if (store->engine() == server::sql::Engine::postgresql) {
        spdlog::info("store: PostgreSQL at {}, node \"{}\"", server::sql::RedactedTarget(target), store_options.node);
    } else {
        spdlog::info("store: SQLite at {}", target);
    }
#endif

    // The pool does no work until Start() near the end, which lets the setup in between wire
    // routes, handler and game together without locking. It is declared before everything that
    // uses its contexts and so outlives it.
    server::IoPool pool(server::ReactorCount(settings->net));
    spdlog::info("network: {} reactors", pool.Size());
    server::SocketIoServerOptions options;
    options.host = cli.host;
    options.port = static_cast<std::uint16_t>(cli.port);
    options.net = settings->net;
    options.encryption = settings->encrypt ? wire::Encryption::On : wire::Encryption::Off;
    options.key = settings->key;
    options.iv = settings->iv;
    // This is a copy. Every change to the configuration, such as STT, WNRT, PRIVATE_WAGER and
    // MORE_GAME_URL, has to be made above this line to reach the client.
    options.config = settings->config;
    options.images_dir = data_dir / "images";
    server::SocketIoServer transport(pool, options);

#if SPADES_SERVER_WITH_GAME
    server::economy::AddMoreGamesRoute(transport.Routes(), economy, settings->key, settings->iv);
    // Declared after the reactors and before the game: the workers stop (and post their last moves)
    // before the reactors are destroyed.
    std::optional<server::WorkerPool> decisions;
    // With 0 bot threads the optional stays empty and DecideOn is not called below.
    if (game_settings->bot_threads > 0) decisions.emplace(game_settings->bot_threads, game_settings->bot_queue);
    server::GameServer game(pool.Context(), transport, *game_settings, *store, server::MakeModules);
    // The game asks this function for a context and gets the pool's next one. It captures the pool
    // by reference, which holds because the pool outlives the game.
    game.SpreadTables([&pool]() -> boost::asio::io_context& { return pool.Next(); });
    if (decisions) game.DecideOn(*decisions);
    // Set before Start(), so that no connection can arrive without a handler.
    transport.SetHandler(game);
    // Uploads check the session token on the store's thread, never on a network thread.
    server::profile::UploadOptions upload;
    upload.pictures_dir = data_dir / "images";
    // The route lives in the transport, which is destroyed after the game, yet it captures the
    // game by reference. That holds because the reactors are stopped and joined before main
    // returns, so no request can call it during destruction.
    server::profile::AddUploadRoute(transport.Routes(), std::move(upload),
                                    [&game](std::string token, std::function<void(std::optional<std::string>)> done) {
                                        game.FindSessionAccount(std::move(token), std::move(done));
                                    });
#else
    spdlog::warn("built without the game logic: connections open, but every request is dropped");
#endif

    // Written before the I/O threads start, read-only after.
    struct HealthState {
        std::string node;
        std::string store;
        std::shared_ptr<server::ClusterLink> link;
    };
    // Shared with the health route, which is registered before the port and the cluster link are
    // known. The fields filled in further down are seen by the route because both hold the same
    // object.
    auto health = std::make_shared<HealthState>();
#if SPADES_SERVER_WITH_GAME
    health->store = store->engine() == server::sql::Engine::postgresql ? "postgresql" : "sqlite";
#else
    health->store = "none";
#endif
    server::AddHealthRoute(transport.Routes(), [health] {
        server::NodeHealth h{health->node, health->store, server::NodeHealth::Redis::off};
        // Without a link the state stays off, as set above. Reachable() is asked on each request,
        // so the answer follows the connection and not its state at startup.
        if (health->link) h.redis = health->link->Reachable() ? server::NodeHealth::Redis::reachable : server::NodeHealth::Redis::unreachable;
        return h;
    });

    // Binds the port. That has to come before the next step, because with --port 0 the number
    // exists only from here on.
    if (!transport.Start(&error)) {
        spdlog::error("cannot start: {}", error);
        return kExitStartFailed;
    }
    health->node = !node_name.empty() ? node_name : DefaultNodeName(transport.Port());
#if SPADES_SERVER_WITH_GAME && SPADES_SERVER_WITH_CLUSTER
    std::shared_ptr<server::cluster::RedisCluster> link;
    if (cluster->Enabled()) {
        server::cluster::RedisClusterOptions link_options;
        link_options.address = *redis_address;
        // Not the health name: the checks above have made sure that a cluster node was given a
        // name of its own.
        link_options.node.node = node_name;
        link_options.node.prefix = cluster->prefix;
        link_options.node.lease_seconds = cluster->lease_seconds;
        link_options.node.beat_seconds = cluster->beat_seconds;
        link = std::make_shared<server::cluster::RedisCluster>(std::move(link_options));
        // Done before pool.Start(), so the game has its link before the first request is handled.
        game.UseCluster(link);
        // The outcome is not checked: the server starts without Redis too, and the log below then
        // says "not reachable yet". Waiting a little lets that line tell the usual case correctly.
        link->WaitForFirstContact(std::chrono::seconds(2));
    }
    health->link = link;
#endif
    // Takes the port from the transport and not from the command line, since only the transport
    // knows what --port 0 turned into.
    std::cout << "listening on " << cli.host << ":" << transport.Port() << std::endl;
    spdlog::info("encryption {}, data in {}", settings->encrypt ? "on" : "off", data_dir.string());
    spdlog::info("node {}: store {}, cluster {}", health->node, health->store,
                 !cluster->Enabled() ? std::string("off (a single server)")
                 : health->link && health->link->Reachable() ? "on, Redis " + cluster->redis + " reachable"
                                                               : "on, Redis " + cluster->redis + " not reachable yet");

    // Carries the signal number from a reactor thread to this one. It must outlive the handler,
    // which holds a reference to it.
    std::promise<int> stop;
    boost::asio::signal_set signals(pool.Context(), SIGINT, SIGTERM);
    // Waits for one signal only, so the promise is set at most once; setting it twice would throw.
    // The set stays registered during shutdown, so a second Ctrl-C is swallowed and does not kill
    // the process.
    signals.async_wait([&stop](const boost::system::error_code& e, int signal_number) {
        // An error means that the wait was cancelled, not that a signal came.
        if (!e) stop.set_value(signal_number);
    });
    pool.Start();
    // The main thread sleeps here for as long as the server runs; the work happens on the pool's
    // threads and the game's own.
    const int signal_number = stop.get_future().get();
    spdlog::info("signal {}: stopping", signal_number);

    // The transport stops first, while the reactors still run, because the connections need them
    // to close in an orderly way.
    transport.Stop();
    // One second more than a connection's own close timeout, so those timeouts can run out first:
    // 5000 ms gives a wait of 6000 ms. Connections still open after that are only counted in the
    // log, and shutdown goes on.
    if (!transport.WaitForConnections(std::chrono::milliseconds(settings->net.close_timeout_ms + 1000))) {
        spdlog::warn("{} connections did not close in time", transport.ConnectionCount());
    }
    pool.Stop();
    // After this no reactor thread is left that could use the game, the transport or the store, so
    // returning may destroy them.
    pool.Join();
    spdlog::info("stopped");
    return 0;
}
