// spades-arena: plays seeded duplicate games between two computer players and prints the figures.
//   spades-arena --a hard --b legacy --deal-sets 2000 --variant normal --threads 6 --seed 1
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "tools/arena/Arena.h"

// Exits with 2 for an unknown player or variant name, with 1 when the rules refused a move, and
// otherwise with 0, so a script can tell bad arguments from a faulty player.
int main(int argc, char** argv) {
    CLI::App cli{"Seeded duplicate games between two computer players (random, legacy, easy, hard)"};
    std::string a = "hard", b = "easy", variant = "normal";
    arena::ArenaOptions options;
    // Collects the sampling and time settings once. Both players are copied from it below, so two
    // hard players search with the same effort.
    bots::Level hard;
    cli.add_option("--a", a, "First player: random, legacy, easy or hard")->capture_default_str();
    cli.add_option("--b", b, "Second player")->capture_default_str();
    cli.add_option("--deal-sets", options.deal_sets, "Deal sets; each is played twice with the sides swapped")
        ->check(CLI::Range(1, 10'000'000))->capture_default_str();
    cli.add_option("--variant", variant, "normal, solo, mirror, whiz or suicide")->capture_default_str();
    cli.add_flag("--joker-deuces", options.rules.joker_deuces, "Two deuces promoted to the highest spades");
    cli.add_option("--rounds", options.rules.rounds, "Rounds per game")->check(CLI::Range(1, 50))->capture_default_str();
    cli.add_option("--bag-point", options.rules.bag_point, "Bags that cost 100 points")->check(CLI::Range(1, 100))->capture_default_str();
    cli.add_option("--seed", options.seed, "Seed of the deals and the players")->capture_default_str();
    cli.add_option("--threads", options.threads, "Worker threads")->check(CLI::Range(1, 64))->capture_default_str();
    // Set before the options are registered, so that the help shows 0 as the default and a run
    // without these flags has no time cap that would make it depend on the machine.
    hard.card_ms = 0;
    hard.bid_ms = 0;
    cli.add_option("--card-samples", hard.card_samples, "hard: deals sampled per card")->check(CLI::Range(1, 100000))->capture_default_str();
    cli.add_option("--bid-samples", hard.bid_samples, "hard: deals sampled per bid")->check(CLI::Range(1, 100000))->capture_default_str();
    cli.add_option("--card-ms", hard.card_ms, "hard: time cap per card in ms, 0 for none (a cap makes runs machine-dependent)")
        ->check(CLI::Range(0.0, 10000.0))->capture_default_str();
    cli.add_option("--bid-ms", hard.bid_ms, "hard: time cap per bid in ms, 0 for none")->check(CLI::Range(0.0, 10000.0))->capture_default_str();
    bool quiet = false;
    cli.add_flag("--quiet", quiet, "No progress on stderr");
    // Returns from main by itself after --help or a bad argument, so the code below sees only
    // values that passed the range checks.
    CLI11_PARSE(cli, argc, argv);

    const auto pa = bots::ParsePolicy(a);
    const auto pb = bots::ParsePolicy(b);
    const auto pv = rules::ParseVariant(variant);
    if (!pa || !pb) {
        std::fprintf(stderr, "spades-arena: a player is random, legacy, easy or hard\n");
        return 2;
    }
    if (!pv) {
        std::fprintf(stderr, "spades-arena: the variant is normal, solo, mirror, whiz or suicide\n");
        return 2;
    }
    // The whole level is copied first and the policy set after it, because the copy would
    // overwrite the policy.
    options.a = hard;
    options.a.policy = *pa;
    options.b = hard;
    options.b.policy = *pb;
    options.rules.variant = *pv;
    if (!quiet) {
        // The carriage return redraws one line in place. It goes to stderr, so stdout carries
        // nothing but the report and can be redirected.
        options.progress = [](int done, int total) { std::fprintf(stderr, "\r%d/%d deal sets", done, total); };
    }
    const arena::ArenaResult result = arena::RunArena(options);
    if (!quiet) std::fputc('\n', stderr);
    std::fputs(arena::Report(options, result).c_str(), stdout);
    return result.refused == 0 ? 0 : 1;
}
