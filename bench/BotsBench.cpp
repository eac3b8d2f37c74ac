// Time per decision of each computer player level over the same positions: the card and bid decisions
// met in seeded five-round games of the normal variant (and a mirror-free mix of the other variants for
// the bids). Each benchmark reports the mean (Google Benchmark's time), and the median and the worst
// single decision as counters; the legacy player, the earlier server bot, is the baseline of the ratios.
// The hard level runs with the server's default budget (128 deals per card, 256 per bid, caps 50/100 ms).
#include <algorithm>
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include "bots/Match.h"
#include "bots/Player.h"

namespace {

struct Positions {
    std::vector<bots::SeatView> cards;
    std::vector<bots::SeatView> bids;
};

const Positions& Corpus() {
    static const Positions positions = [] {
        Positions p;
        const std::array<bots::Level, 4> easy{bots::Level{bots::Policy::easy}, bots::Level{bots::Policy::easy},
                                              bots::Level{bots::Policy::easy}, bots::Level{bots::Policy::easy}};
        for (rules::Variant variant : {rules::Variant::normal, rules::Variant::solo, rules::Variant::whiz, rules::Variant::suicide}) {
            bots::MatchRules match;
            match.variant = variant;
            const int games = variant == rules::Variant::normal ? 8 : 2;
            for (int game = 0; game < games; ++game) {
                bots::PlayGame(match, easy, 1000 + game, 1, [&](const bots::SeatView& view, const auto&) {
                    if (!view.bids[view.seat]) p.bids.push_back(view);
                    else if (variant == rules::Variant::normal) p.cards.push_back(view);
                });
            }
        }
        return p;
    }();
    return positions;
}

bots::Level LevelOf(bots::Policy policy) {
    bots::Level level;
    level.policy = policy;
    level.card_samples = 128;
    level.bid_samples = 256;
    level.card_ms = 50;
    level.bid_ms = 100;
    return level;
}

void Decide(benchmark::State& state, bool bids) {
    const bots::Level level = LevelOf(static_cast<bots::Policy>(state.range(0)));
    const std::vector<bots::SeatView>& views = bids ? Corpus().bids : Corpus().cards;
    bots::Rng rng(7);
    std::vector<double> us;
    std::size_t next = 0;
    for (auto _ : state) {
        const bots::SeatView& view = views[next++ % views.size()];
        const auto start = std::chrono::steady_clock::now();
        if (bids) benchmark::DoNotOptimize(bots::ChooseBid(view, level, rng));
        else benchmark::DoNotOptimize(bots::ChooseCard(view, level, rng));
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us.empty() ? 0 : us[us.size() / 2];
    state.counters["worst_us"] = us.empty() ? 0 : us.back();
    state.counters["positions"] = static_cast<double>(views.size());
    state.SetLabel(std::string(bots::PolicyName(level.policy)));
}

void Card(benchmark::State& state) { Decide(state, false); }
void Bid(benchmark::State& state) { Decide(state, true); }

// The time cap at work: a sample budget far beyond it, so every decision with a choice ends on the cap
// (50 ms a card, 100 ms a bid); the worst decision shows how far past the cap one sampled deal can go.
void Capped(benchmark::State& state) {
    const bool bids = state.range(0) == 1;
    bots::Level level = LevelOf(bots::Policy::hard);
    level.card_samples = level.bid_samples = 1'000'000;
    const std::vector<bots::SeatView>& views = bids ? Corpus().bids : Corpus().cards;
    bots::Rng rng(7);
    double worst = 0;
    std::size_t next = 0;
    for (auto _ : state) {
        const bots::SeatView& view = views[(next++ * 7) % views.size()];
        const auto start = std::chrono::steady_clock::now();
        if (bids) benchmark::DoNotOptimize(bots::ChooseBid(view, level, rng));
        else benchmark::DoNotOptimize(bots::ChooseCard(view, level, rng));
        worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["worst_ms"] = worst;
    state.SetLabel(bids ? "hard bid, cap 100 ms" : "hard card, cap 50 ms");
}

// Every position at least once: iterations cover the corpus for the fast levels, and hard gets a fixed count.
BENCHMARK(Card)->Arg(static_cast<int>(bots::Policy::legacy))->Arg(static_cast<int>(bots::Policy::easy))->Iterations(20000);
BENCHMARK(Card)->Arg(static_cast<int>(bots::Policy::hard))->Iterations(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(Bid)->Arg(static_cast<int>(bots::Policy::legacy))->Arg(static_cast<int>(bots::Policy::easy))->Iterations(2000);
BENCHMARK(Bid)->Arg(static_cast<int>(bots::Policy::hard))->Iterations(500)->Unit(benchmark::kMillisecond);
BENCHMARK(Capped)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
