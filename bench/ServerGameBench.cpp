// A round of Spades played by computer players: through the whole game server (JSON messages, strands,
// the store, timers) against the same round played directly with rules/ and the computer player (the
// baseline). The ratio is the server's cost per round over the bare rules.
#include <algorithm>
#include <random>

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>
#include <spdlog/spdlog.h>

#include "rules/Scoring.h"
#include "server/game/Bot.h"
#include "server/game/GameServer.h"
#include "server/game/Timers.h"
#include "server/store/Store.h"

namespace {

void BareRound(benchmark::State& state) {
    std::mt19937 rng(1);
    for (auto _ : state) {
        std::vector<rules::Card> deck = rules::Deck(false);
        std::shuffle(deck.begin(), deck.end(), rng);
        server::BotView view;
        std::array<std::vector<rules::Card>, 4> hands;
        for (int s = 0; s < 4; ++s) {
            hands[s].assign(deck.begin() + 13 * s, deck.begin() + 13 * (s + 1));
            rules::SortHand(hands[s]);
            view.bids[s] = server::ChooseBid(rules::Variant::normal, hands[s], view.bids[(s + 2) % 4], false);
        }
        int leader = 0;
        for (int t = 0; t < 13; ++t) {
            view.trick.clear();
            for (int k = 0; k < 4; ++k) {
                const int seat = (leader + k) % 4;
                view.seat = seat;
                view.hand = hands[seat];
                const rules::Card card = server::ChooseCard(view);
                hands[seat].erase(std::find(hands[seat].begin(), hands[seat].end(), card));
                view.trick.push_back({seat, card});
                view.played.push_back(card);
                view.spades_broken = view.spades_broken || card.suit == rules::kSpades;
            }
            leader = rules::TrickWinner(view.trick);
            ++view.tricks[leader];
        }
        rules::RoundInput input;
        for (int s = 0; s < 4; ++s) {
            input.bids[s] = *view.bids[s];
            input.tricks[s] = view.tricks[s];
        }
        benchmark::DoNotOptimize(rules::ScoreRound(input));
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
