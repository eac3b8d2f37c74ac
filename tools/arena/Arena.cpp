/*
 * Plays two bot levels against each other and reports how often each wins and how well it bids.
 * RunArena spreads deal sets over threads; a set is two games with the same deal seed and the
 * seats swapped, so good cards favour both players alike. Count adds each game to the slot of its
 * set, and the slots are summed once the threads have been joined. Report turns the sums into text
 * and takes the range of the win rate from WinInterval.
 */
#include "tools/arena/Arena.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace arena {

namespace {

using rules::kSeats;

// Derives a seed from the run's seed, the deal set and a salt, so any game can be repeated without
// a generator shared between threads. Unsigned arithmetic wraps, which is intended here. Changing
// a constant or a salt changes the games that a given seed produces.
std::uint64_t Mix(std::uint64_t seed, std::uint64_t index, std::uint64_t salt) {
    std::uint64_t z = seed * 0x9E3779B97F4A7C15ULL + index * 0xBF58476D1CE4E5B9ULL + salt * 0x94D049BB133111EBULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Totals and counts are added so that a mean can still be taken after merging; the maximum cannot
// be added and keeps the larger value.
void Merge(bots::DecisionTime& into, const bots::DecisionTime& from) {
    into.count += from.count;
    into.total_us += from.total_us;
    into.max_us = std::max(into.max_us, from.max_us);
}

void MergeSide(SideFigures& into, const SideFigures& from) {
    into.wins += from.wins;
    into.rounds += from.rounds;
    into.points += from.points;
    into.bags += from.bags;
    into.nils_bid += from.nils_bid;
    into.nils_made += from.nils_made;
    into.contracts += from.contracts;
    into.contracts_made += from.contracts_made;
    Merge(into.card_time, from.card_time);
    Merge(into.bid_time, from.bid_time);
}

// Adds one game to the figures; `a_even`: the first player holds seats 0 and 2.
void Count(const bots::MatchRules& rules, const bots::GameRecord& game, bool a_even, ArenaResult& out) {
    // With a_even false, seat 1 gives false == false and so belongs to the first player, as does
    // seat 3; seats 0 and 2 then go to the second.
    auto side_of = [&](int seat) -> SideFigures& { return ((seat % 2 == 0) == a_even) ? out.a : out.b; };
    const bool partnership = rules::IsPartnership(rules.variant);
    ++out.games;
    out.refused += game.refused;
    for (int s = 0; s < kSeats; ++s) {
        Merge(side_of(s).card_time, game.card_time[s]);
        Merge(side_of(s).bid_time, game.bid_time[s]);
    }
    if (partnership) {
        // In a partnership game points are held per team: index 0 for seats 0 and 2, index 1 for
        // seats 1 and 3.
        const int a_seat = a_even ? 0 : 1;
        const int b_seat = 1 - a_seat;
        if (game.points[a_seat] > game.points[b_seat]) out.a.wins += 1;
        else if (game.points[a_seat] < game.points[b_seat]) out.b.wins += 1;
        else {
            // A tie counts as half a win for each, so the wins of both players still add up to the
            // number of games.
            out.a.wins += 0.5;
            out.b.wins += 0.5;
        }
    } else {
        const std::vector<int> winners = rules::GameWinners(game.points);
        // Tied winners share one win. If seats 0, 1 and 2 tie, each is worth a third, and the
        // player holding seats 0 and 2 gets two thirds.
        for (int w : winners) side_of(w).wins += 1.0 / static_cast<double>(winners.size());
    }
    for (const bots::RoundRecord& round : game.rounds) {
        // Score lines are per team in a partnership and per seat otherwise, so in a game without
        // partners each player's rounds grow by two for every round played.
        const int sides = partnership ? 2 : kSeats;
        for (int first = 0; first < sides; ++first) {
            SideFigures& side = side_of(first);
            const rules::ScoreLine& line = round.lines[first];
            ++side.rounds;
            side.points += line.Change();
            side.bags += line.round_bags;
            int contract_tricks = 0;
            // The partner sits two seats on; without partners the -1 is skipped.
            for (int seat : {first, partnership ? first + 2 : -1}) {
                if (seat < 0) continue;
                if (rules::IsNilBid(rules.variant, round.bids[seat])) {
                    ++side.nils_bid;
                    if (round.tricks[seat] == 0) ++side.nils_made;
                } else {
                    // Tricks taken by a nil bidder do not help the contract. If one partner bids
                    // nil and takes 1 trick while the other takes 3 against a line bid of 4, both
                    // the nil and the contract fail.
                    contract_tricks += round.tricks[seat];
                }
            }
            // A bid of 0 leaves no contract to judge, so the round does not enter the contract
            // rate.
            if (line.bid > 0) {
                ++side.contracts;
                if (contract_tricks >= line.bid) ++side.contracts_made;
            }
        }
    }
}

}  // namespace

// Wilson score interval at 95%, in percent. 50 wins in 100 games give a centre of 0.5 and a half
// width of about 0.096, so roughly 40.4 to 59.6. Unlike the simple normal interval, it keeps a
// width when a player wins every game or none. The rate itself is the plain share of wins, not the
// centre.
Interval WinInterval(double wins, long long games) {
    Interval out;
    // No games would mean dividing by zero, so the default Interval is returned.
    if (games <= 0) return out;
    const double n = static_cast<double>(games);
    const double p = wins / n;
    const double z = 1.96;
    const double denom = 1 + z * z / n;
    const double centre = (p + z * z / (2 * n)) / denom;
    const double half = z * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / denom;
    out.rate = 100 * p;
    out.low = 100 * std::max(0.0, centre - half);
    out.high = 100 * std::min(1.0, centre + half);
    return out;
}

ArenaResult RunArena(const ArenaOptions& options) {
    const int total = std::max(0, options.deal_sets);
    // Each deal set's pair of games is counted into its own slot, and slots merge in order: the figures do
    // not depend on the threads' timing.
    std::vector<ArenaResult> slots(static_cast<std::size_t>(total));
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    auto work = [&] {
        // The atomic increment gives each index to one thread only, which is why the slots need no
        // lock.
        for (int i = next++; i < total; i = next++) {
            // This seed does not depend on a_even, so both games of the set get the same one,
            // while the play seeds differ through salts 2 and 3.
            const std::uint64_t deal_seed = Mix(options.seed, static_cast<std::uint64_t>(i), 1);
            ArenaResult& slot = slots[static_cast<std::size_t>(i)];
            for (bool a_even : {true, false}) {
                std::array<bots::Level, kSeats> levels;
                for (int s = 0; s < kSeats; ++s) levels[s] = ((s % 2 == 0) == a_even) ? options.a : options.b;
                const std::uint64_t play_seed = Mix(options.seed, static_cast<std::uint64_t>(i), a_even ? 2 : 3);
                Count(options.rules, bots::PlayGame(options.rules, levels, deal_seed, play_seed), a_even, slot);
            }
            ++done;
        }
    };
    const int threads = std::clamp(options.threads, 1, 64);
    std::vector<std::thread> pool;
    // Counting starts at 1 because the calling thread runs work too; with one thread the pool
    // stays empty.
    for (int t = 1; t < threads; ++t) pool.emplace_back(work);
    if (options.progress) {
        // The callback runs on this extra thread while games are played, and on the calling thread
        // only after the join below, so its calls do not overlap.
        std::thread reporter([&] {
            int last = -1;
            // The count is polled twice a second, so the end may be noticed up to half a second
            // late; an unchanged count is not reported again.
            while (done.load() < total) {
                const int now = done.load();
                if (now != last) options.progress(now, total);
                last = now;
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
        });
        work();
        for (std::thread& t : pool) t.join();
        reporter.join();
        options.progress(total, total);
    } else {
        work();
        for (std::thread& t : pool) t.join();
    }
    ArenaResult result;
    // All workers are joined by now, so the slots can be read without a lock. A fixed order
    // matters because floating-point sums depend on it.
    for (const ArenaResult& slot : slots) {
        result.games += slot.games;
        result.refused += slot.refused;
        MergeSide(result.a, slot.a);
        MergeSide(result.b, slot.b);
    }
    return result;
}

std::string Report(const ArenaOptions& options, const ArenaResult& result) {
    std::string out;
    char line[512];
    // Only the hard policy shows its sample counts. With 20 and 10 samples and caps of 50 and 0 ms
    // it adds "(20/10 samples, cap 50/0 ms)": one positive cap is enough to print both.
    auto name = [](const bots::Level& level) {
        std::string text(bots::PolicyName(level.policy));
        if (level.policy == bots::Policy::hard) {
            text += "(" + std::to_string(level.card_samples) + "/" + std::to_string(level.bid_samples) + " samples";
            if (level.card_ms > 0 || level.bid_ms > 0) {
                char cap[64];
                std::snprintf(cap, sizeof cap, ", cap %.0f/%.0f ms", level.card_ms, level.bid_ms);
                text += cap;
            }
            text += ")";
        }
        return text;
    };
    // The strings behind the c_str() calls are temporaries that live until the call ends. Text
    // longer than the buffer is cut by snprintf.
    std::snprintf(line, sizeof line, "%s vs %s: %s%s, %d rounds, bag point %d, seed %llu, %d deal sets, %lld games\n",
                  name(options.a).c_str(), name(options.b).c_str(), std::string(rules::VariantName(options.rules.variant)).c_str(),
                  options.rules.joker_deuces ? " with promoted deuces" : "", options.rules.rounds, options.rules.bag_point,
                  static_cast<unsigned long long>(options.seed), options.deal_sets, result.games);
    out += line;
    const Interval win = WinInterval(result.a.wins, result.games);
    std::snprintf(line, sizeof line, "  %s wins %.1f%% (95%% interval %.1f%%..%.1f%%)\n", name(options.a).c_str(), win.rate,
                  win.low, win.high);
    out += line;
    out += "  player  pts/round  bags/round  nils bid  made  failed  made%  contracts made%  ms/card (mean, max)  ms/bid (mean, max)\n";
    for (const auto* side : {&result.a, &result.b}) {
        const bots::Level& level = side == &result.a ? options.a : options.b;
        // At least 1, so that a run without rounds prints zeros instead of dividing by zero; the
        // rates below guard their own divisors.
        const double rounds = std::max<long long>(1, side->rounds);
        const double nil_rate = side->nils_bid ? 100.0 * side->nils_made / side->nils_bid : 0.0;
        const double contract_rate = side->contracts ? 100.0 * side->contracts_made / side->contracts : 0.0;
        // Times are summed in microseconds: 3 decisions totalling 6000 give a mean of 2 ms.
        auto mean_ms = [](const bots::DecisionTime& t) { return t.count ? t.total_us / t.count / 1000 : 0.0; };
        std::snprintf(line, sizeof line,
                      "  %-7s %9.1f  %10.2f  %8lld  %4lld  %6lld  %5.1f  %15.1f  %8.3f, %8.3f    %8.3f, %8.3f\n",
                      std::string(bots::PolicyName(level.policy)).c_str(), side->points / rounds, side->bags / rounds,
                      side->nils_bid, side->nils_made, side->nils_bid - side->nils_made, nil_rate, contract_rate,
                      mean_ms(side->card_time), side->card_time.max_us / 1000, mean_ms(side->bid_time), side->bid_time.max_us / 1000);
        out += line;
    }
    if (result.refused > 0) {
        std::snprintf(line, sizeof line, "  moves refused by the rules: %lld\n", result.refused);
        out += line;
    }
    return out;
}

}  // namespace arena
