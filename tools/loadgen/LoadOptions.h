// What one run of spades-loadgen does: where it connects, how many bots, and which load they make.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace loadgen {

enum class Mode {
    game,   // bots join tables of four and play every turn that comes to them
    echo,   // bots log in, then repeat one cheap request for raw request/answer throughput
    idle,   // bots connect, log in and only answer pings (memory per idle connection)
};

std::optional<Mode> ParseMode(std::string_view name);
std::string_view ModeName(Mode mode);

struct LoadOptions {
    std::string url = "ws://127.0.0.1:8370";   // server to drive; loopback addresses only
    int bots = 100;                 // connections, one bot each
    double ramp = 200;              // new connections per second while ramping up
    double duration = 30;           // seconds of the measured window, after every bot has logged in
    bool encrypt = false;           // wrap "req"/"res" payloads with the local-play key and IV
    Mode mode = Mode::game;
    double rate = 0;                // echo: requests per second over all bots; 0 keeps `inflight` open per bot
    int inflight = 1;               // echo at rate 0: requests each bot keeps unanswered
    int threads = 4;                // I/O threads; each drives its share of the bots
    int server_pid = 0;             // process whose CPU and memory are reported; 0 for none
    double settle_timeout = 30;     // seconds, after the ramp, to wait for every bot's login
    std::string echo_request = "WatchingModeUserList";   // the request echo mode repeats
    std::int64_t stake = 0;         // game: the table asked for (stake and rounds, as the server lists them)
    int rounds = 1;
    std::string label;              // printed in the summary line so that scripts can tell runs apart
};

// A loopback WebSocket address taken apart: "ws://127.0.0.1:8370" or "ws://localhost:8370/".
struct Endpoint {
    std::string address;            // numeric, "127.0.0.1" for localhost
    std::uint16_t port = 0;
    std::string host_header;        // "127.0.0.1:8370", as the handshake's Host field
};

// Refuses, with a reason: a scheme other than ws://, a path, a missing or zero port, and any host that
// is not a loopback address, so that a load run can never be aimed at another machine.
std::optional<Endpoint> ParseUrl(std::string_view url, std::string* error);

}  // namespace loadgen
