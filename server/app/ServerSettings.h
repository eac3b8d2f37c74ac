// The local server's settings file, a JSON object with four sections, each optional:
//
//   {
//     "net":    {"ping_interval_ms": 25000, "ping_timeout_ms": 20000, "connect_timeout_ms": 45000,
//                "max_payload": 1000000, "queue_max_messages": 1000, "queue_max_bytes": 8388608,
//                "threads": 4, "http_header_limit": 16384, "image_max_bytes": 8388608,
//                "http_idle_timeout_ms": 30000, "close_timeout_ms": 5000},
//     "crypto": {"key": "<16, 24 or 32 chars>", "iv": "<16 chars>", "encrypt": false},
//     "config": {"IA": 0, "STT": 15, ...},    // what GET /config serves to the client
//     "game":   {...},                        // handed unread to the game's own settings parser
//     "store":  {"target": "postgresql://user@host:port/db", "node": "<name>"}
//   }
//
// store.target: where the accounts, chips and everything else the server keeps live: empty (the
// default) for the SQLite file in the data folder, or a PostgreSQL URI shared by several server nodes.
// store.node: this node's name on a shared database (default: the host name and the port).
//
// A key that is missing keeps its default. An unknown key is reported as a warning (it is most likely
// a typing mistake, but it harms nothing); a value of the wrong type or out of range refuses the whole
// file, because a server running with a setting silently ignored is worse than one that does not start.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/net/NetSettings.h"

namespace server {

struct ServerSettings {
    NetSettings net;                       // transport timings and limits
    std::string key;                       // AES key text; default: the local-play key
    std::string iv;                        // AES IV text; default: the local-play IV
    bool encrypt = false;                  // "req"/"res" payloads and the /config body are encrypted
    nlohmann::ordered_json config;         // the client configuration, every key in the client's order
    std::set<std::string> config_given;    // the "config" keys the file named itself
    nlohmann::json game = nlohmann::json::object();   // the "game" section as written
    std::string store_target;              // "" for SQLite in the data folder, or a postgresql:// URI
    std::string node;                      // "" for the default node name
    nlohmann::json cluster = nlohmann::json::object();   // the "cluster" section as written (server/cluster)

    ServerSettings();   // every default
};

// The client configuration with its defaults, keys in the order the client reads them.
nlohmann::ordered_json DefaultClientConfig();

// Reads a settings document. `fast` starts the transport from FastNetSettings(); the document's own
// values still apply on top. Unknown keys append one line each to `warnings`.
std::optional<ServerSettings> ParseServerSettings(const nlohmann::json& document, bool fast,
                                                  std::vector<std::string>* warnings, std::string* error);

// Reads and parses a JSON file; nullopt with a reason when it cannot be read or is not JSON.
std::optional<nlohmann::json> ReadJsonFile(const std::filesystem::path& path, std::string* error);

}  // namespace server
