// A round of Spades played by computer players: through the whole game server (JSON messages, strands,
// the store, timers) against the same round played directly with rules/ and the easy computer player
// (the baseline); the server's table is a free one, whose computer seats play easy too. The ratio is the
// server's cost per round over the bare rules.
#include <algorithm>

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>
#include <spdlog/spdlog.h>

#include "rules/Scoring.h"
#include "bots/Match.h"
#include "server/game/GameServer.h"
#include "server/game/Timers.h"
#include "server/store/Store.h"

namespace {

void BareRound(benchmark::State& state) {
    bots::MatchRules match;
    match.rounds = 1;
    const std::array<bots::Level, 4> levels{bots::Level{bots::Policy::easy}, bots::Level{bots::Policy::easy},
                                            bots::Level{bots::Policy::easy}, bots::Level{bots::Policy::easy}};
    std::uint64_t seed = 0;
    for (auto _ : state) {
        ++seed;
        benchmark::DoNotOptimize(bots::PlayGame(match, levels, seed, seed));
    }
}
BENCHMARK(BareRound);

// Counts finished rounds and logs the single player in and onto a table; the player never acts, so the
// server plays its turns on time-out and the computer players fill the other seats.
class CountingOutbound : public server::Outbound {
public:
    void Send(server::ConnectionId, const nlohmann::ordered_json& message) override {
        const std::string en = message.value("en", "");
        if (en == "GAME_LOGIN") token = message.value("token", "");
        if (en == "soloroundResult") ++rounds;
        ++messages;
    }
    void Close(server::ConnectionId) override {}
    std::string token;
    long rounds = 0;
    long messages = 0;
};

void ServerRound(benchmark::State& state) {
    spdlog::set_level(spdlog::level::off);
    boost::asio::io_context io;
    server::ManualTimers timers;
    CountingOutbound out;
    auto store = server::Store::Open(":memory:", nullptr);
    server::GameSettings settings;
    settings.reconnect_grace_seconds = 1e9;
    server::GameServer game(io, out, settings, *store, timers);
    auto drain = [&] {
        for (;;) {
            io.restart();
            if (io.poll() == 0) break;
        }
    };
    game.OnOpen(1, "127.0.0.1");
    game.OnRequest(1, {{"en", "GAME_LOGIN"}, {"did", "bench"}, {"token", ""}, {"data", {{"ult", "guest"}}}});
    drain();
    game.OnRequest(1, {{"en", "selectTableAndJoin"}, {"did", "bench"}, {"token", out.token},
                       {"data", {{"bv", 0}, {"totalRound", 5}}}});
    drain();
    for (auto _ : state) {
        const long target = out.rounds + 1;
        while (out.rounds < target && timers.FireNext()) drain();
    }
    state.counters["messages/round"] = benchmark::Counter(static_cast<double>(out.messages) / std::max(1L, out.rounds));
}
BENCHMARK(ServerRound);

}  // namespace

BENCHMARK_MAIN();
