// spades-loadgen: N bot connections from one process against spades-server or the Node baseline.
//
//   spades-loadgen --url ws://127.0.0.1:8370 --bots 1000 --ramp 500 --duration 30 --mode game --server-pid 1234
//
// A run has three phases: the ramp (bots connect at --ramp per second and log in), the measured window
// (--duration seconds, starting once every bot has logged in or failed), and the close. Counters and
// latencies are those of the window; login and join latencies are those of the ramp. The last line on
// stdout is "summary key=value ..." for scripts.
//
// Exit codes: 0 when every bot logged in and stayed connected and no protocol error occurred, 1 otherwise,
// 2 for a bad command line or a descriptor limit too low for the bots asked for.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <unistd.h>

#include "tools/loadgen/Bot.h"
#include "tools/loadgen/LoadOptions.h"
#include "tools/loadgen/ProcessUsage.h"
#include "wire/LocalDefaults.h"

namespace loadgen {
namespace {

constexpr int kExitShortfall = 1;
constexpr int kExitUsage = 2;
constexpr int kDescriptorsBesideBots = 64;   // standard streams, the loop's own descriptors, /proc reads
// Upper bound on the wait for connections to close; after it the I/O threads are stopped
// regardless.
constexpr auto kCloseWait = std::chrono::seconds(5);

// One I/O thread and the bots it drives.
struct Worker {
    // The hint 1 tells Asio that a single thread runs this context.
    boost::asio::io_context io{1};
    // Keeps io.run() from returning while no bot has work queued, as before the first Start. It is
    // declared after `io` so that it is destroyed first.
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work = boost::asio::make_work_guard(io);
    BotStats stats;
    wire::PayloadCodec codec = wire::PayloadCodec::Plain();
    std::thread thread;
};

// A plain copy of the workers' counts, summed at one moment, so that two of them can be
// subtracted.
struct Counters {
    std::uint64_t sent = 0, answered = 0, messages = 0, connect_errors = 0, protocol_errors = 0, dropped = 0, late = 0,
                  skipped = 0;
};

// Adds up the workers' counts while their threads may still be raising them, so the fields are not
// from one exact instant. The counts run from the start of the run; Run subtracts two snapshots
// where it wants the window alone.
Counters Snapshot(const std::vector<std::unique_ptr<Worker>>& workers) {
    Counters c;
    for (const auto& w : workers) {
        const BotStats& s = w->stats;
        c.sent += s.sent.load();
        c.answered += s.answered.load();
        c.messages += s.messages.load();
        c.connect_errors += s.connect_errors.load();
        c.protocol_errors += s.protocol_errors.load();
        c.dropped += s.dropped.load();
        c.late += s.late.load();
        c.skipped += s.skipped.load();
    }
    return c;
}

double Ms(std::uint64_t micros) { return static_cast<double>(micros) / 1000.0; }

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// CPU and memory of one process over the window.
struct UsageWindow {
    std::optional<ProcessUsage> before;   // before the first connection
    std::optional<ProcessUsage> start;    // when the window opened
    std::optional<ProcessUsage> end;      // when it closed

    // Relative to one core, so a process with several busy threads can pass 100: 45 CPU seconds in
    // a 30 s window give 150. A missing reading gives 0.
    double CpuPercent(double seconds) const {
        if (!start || !end || seconds <= 0) return 0;
        return 100.0 * (end->cpu_seconds - start->cpu_seconds) / seconds;
    }
    // Can come out negative, because a thread that ends inside the window takes its earlier
    // switches out of the second sum.
    std::int64_t ContextSwitches() const { return start && end ? end->context_switches - start->context_switches : 0; }
};

// Prints one readable line for a process; `connections` of 0 leaves out the memory per connection.
void PrintUsage(const char* who, const UsageWindow& usage, double seconds, int connections) {
    if (!usage.end) {
        std::printf("%s: not readable\n", who);
        return;
    }
    std::printf("%s: cpu %.1f%% of one core (%.2f s in the window), rss %.1f MB (peak %.1f MB), before the run %.1f MB",
                who, usage.CpuPercent(seconds), usage.end->cpu_seconds - usage.start->cpu_seconds,
                static_cast<double>(usage.end->rss_kb) / 1024.0, static_cast<double>(usage.end->hwm_kb) / 1024.0,
                usage.before ? static_cast<double>(usage.before->rss_kb) / 1024.0 : 0.0);
    // Growth since before the run, shared out: from 20000 KB to 30000 KB with 1000 connections is
    // 10 KB each.
    if (usage.before && connections > 0) {
        std::printf(", %.1f KB per connection", static_cast<double>(usage.end->rss_kb - usage.before->rss_kb) / connections);
    }
    if (usage.start) std::printf(", %lld context switches", static_cast<long long>(usage.ContextSwitches()));
    std::printf("\n");
}

// Carries out one run and returns the exit code. Refusals come first, before a thread is started,
// so that they can simply return. Then come the baseline readings, the workers, the bots, the
// ramp, the window, the close and the report. `shared` is declared before the workers and the
// bots, and so outlives both.
int Run(const LoadOptions& options) {
    std::string error;
    const std::optional<Endpoint> endpoint = ParseUrl(options.url, &error);
    if (!endpoint) {
        std::fprintf(stderr, "--url: %s\n", error.c_str());
        return kExitUsage;
    }
    std::uint64_t hard = 0;
    const std::uint64_t soft = RaiseDescriptorLimit(&hard);
    std::printf("descriptors: limit %llu (hard %llu)\n", static_cast<unsigned long long>(soft),
                static_cast<unsigned long long>(hard));
    // Checked before the first connection, so that the run does not fail halfway through the ramp:
    // 1000 bots need a limit of at least 1064.
    if (soft < static_cast<std::uint64_t>(options.bots) + kDescriptorsBesideBots) {
        std::fprintf(stderr, "%d bots need about %d descriptors; this process may open %llu\n", options.bots,
                     options.bots + kDescriptorsBesideBots, static_cast<unsigned long long>(soft));
        return kExitUsage;
    }

    RunShared shared;
    shared.options = options;
    shared.endpoint = *endpoint;
    // The process id and the start time keep the prefixes of separate runs apart.
    shared.device_prefix = "loadgen-" + std::to_string(::getpid()) + "-" + std::to_string(std::time(nullptr)) + "-";
    if (options.mode == Mode::echo && options.rate > 0) {
        // The total rate is split evenly, so each bot's period is bots / rate: 100 bots at 500
        // requests per second send every 0.2 s each.
        shared.echo_period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.bots / options.rate));
    }

    std::optional<wire::PayloadCodec> codec =
        wire::PayloadCodec::Create(options.encrypt ? wire::Encryption::On : wire::Encryption::Off, wire::kDefaultKey, wire::kDefaultIv, &error);
    if (!codec) {
        std::fprintf(stderr, "encryption: %s\n", error.c_str());
        return kExitUsage;
    }

    UsageWindow server;
    UsageWindow self;
    if (options.server_pid > 0) {
        // An unreadable server process costs only its figures; the run goes on after the message.
        server.before = ReadProcessUsage(options.server_pid, &error);
        if (!server.before) std::fprintf(stderr, "--server-pid %d: %s\n", options.server_pid, error.c_str());
    }
    // Taken before the workers and bots exist, so that their memory counts as growth.
    self.before = ReadProcessUsage(0);

    std::vector<std::unique_ptr<Worker>> workers;
    for (int i = 0; i < options.threads; ++i) {
        auto worker = std::make_unique<Worker>();
        worker->codec = *codec;
        workers.push_back(std::move(worker));
    }
    // The lambda keeps a plain pointer to the Worker, which the unique_ptr holds in place until
    // after the join below.
    for (auto& worker : workers) worker->thread = std::thread([w = worker.get()] { w->io.run(); });

    std::vector<std::shared_ptr<Bot>> bots;
    bots.reserve(static_cast<std::size_t>(options.bots));
    for (int i = 0; i < options.bots; ++i) {
        // Deals the bots out in turn: with 4 threads, bot 5 goes to worker 1. Loads differ by at
        // most one bot, and the modulo relies on the command line refusing 0 threads.
        Worker& w = *workers[static_cast<std::size_t>(i % options.threads)];
        bots.push_back(std::make_shared<Bot>(w.io, shared, w.stats, w.codec, i));
    }

    std::printf("mode %s, %d bots on %d threads, %s, encryption %s\n", std::string(ModeName(options.mode)).c_str(),
                options.bots, options.threads, options.url.c_str(), options.encrypt ? "on" : "off");
    // Output to a pipe is buffered; without the flush a script would see nothing during the ramp.
    std::fflush(stdout);

    // Ramp: bot i starts at i / ramp seconds.
    const auto ramp_start = Clock::now();
    for (int i = 0; i < options.bots; ++i) {
        // The target is computed from ramp_start, not from the previous bot, so delays do not add
        // up and a late loop catches up. At 200 per second, bot 100 starts at 0.5 s.
        std::this_thread::sleep_until(ramp_start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(i / options.ramp)));
        bots[static_cast<std::size_t>(i)]->Start();
    }
    // The timeout counts from the last Start, not from the beginning of the ramp.
    const auto settle_deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.settle_timeout));
    // Waits for the bots to settle by polling. When the deadline passes first, the window opens
    // anyway and the missing logins show in the exit code.
    while (shared.settled.load() < options.bots && Clock::now() < settle_deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const double ramp_seconds = SecondsSince(ramp_start);
    const int logged_in_after_ramp = shared.logged_in.load();
    std::printf("ramp: %d of %d bots logged in after %.1f s\n", logged_in_after_ramp, options.bots, ramp_seconds);
    std::fflush(stdout);

    // The measured window.
    if (options.server_pid > 0) server.start = ReadProcessUsage(options.server_pid);
    // The usage readings and the snapshot come before the clock starts, and the end takes them
    // after the clock has been read, so the time spent on them stays out of `window`.
    self.start = ReadProcessUsage(0);
    const Counters at_start = Snapshot(workers);
    const auto window_start = Clock::now();
    // Set before Begin, so that the load Begin sets off already finds the window open.
    shared.measuring = true;
    for (auto& bot : bots) bot->Begin();
    const auto window_end = window_start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.duration));
    auto next_progress = window_start + std::chrono::seconds(5);
    // The lowest login count seen, starting with the count at the opening. It is sampled about
    // every 100 ms, so a shorter dip can go unnoticed.
    int lowest_up = shared.logged_in.load();
    while (Clock::now() < window_end) {
        // Capped at window_end, so that the last sleep does not stretch the window.
        std::this_thread::sleep_until(std::min(window_end, Clock::now() + std::chrono::milliseconds(100)));
        lowest_up = std::min(lowest_up, shared.logged_in.load());
        if (Clock::now() >= next_progress) {
            const Counters now = Snapshot(workers);
            // Progress goes to stderr and leaves stdout to the results. Requests and answers are
            // counted from the opening of the window, protocol errors from the start of the run.
            std::fprintf(stderr, "  %4.0f s: %d logged in, %llu requests, %llu answered, %llu protocol errors\n",
                         SecondsSince(window_start), shared.logged_in.load(),
                         static_cast<unsigned long long>(now.sent - at_start.sent),
                         static_cast<unsigned long long>(now.answered - at_start.answered),
                         static_cast<unsigned long long>(now.protocol_errors));
            next_progress += std::chrono::seconds(5);
        }
    }
    shared.measuring = false;
    // The time that really passed, which can exceed --duration by a little; the rates below divide
    // by this one.
    const double window = SecondsSince(window_start);
    // The counters, logins and finished games are read before Stop, so that closing the
    // connections does not change the results.
    const Counters at_end = Snapshot(workers);
    if (options.server_pid > 0) server.end = ReadProcessUsage(options.server_pid);
    self.end = ReadProcessUsage(0);
    const int up_at_end = shared.logged_in.load();
    const std::size_t games = shared.GamesFinished();

    for (auto& bot : bots) bot->Stop();
    const auto close_deadline = Clock::now() + kCloseWait;
    // Gives the connections time to close, but one that hangs cannot hold up the report for longer
    // than kCloseWait.
    while (shared.closed.load() < options.bots && Clock::now() < close_deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The work guards are still held, so only stop() makes run() return. All contexts are told to
    // stop before the first join, so the threads wind down together.
    for (auto& worker : workers) worker->io.stop();
    for (auto& worker : workers) worker->thread.join();

    std::array<LatencyHistogram, kKinds> latency;
    for (const auto& worker : workers) {
        // The histograms have no locking, so they are read only after the join. Percentiles of
        // separate workers cannot be averaged; adding up the buckets gives those of all samples
        // together.
        for (int k = 0; k < kKinds; ++k) latency[static_cast<std::size_t>(k)].Merge(worker->stats.latency[static_cast<std::size_t>(k)]);
    }
    // Lets go of the bots while the contexts they were built on still exist.
    bots.clear();

    // Error totals cover the whole run up to the end of the window, so a failure during the ramp
    // counts too. The rates subtract at_start instead.
    const Counters total = at_end;
    const double sent_rate = static_cast<double>(at_end.sent - at_start.sent) / window;
    const double answered_rate = static_cast<double>(at_end.answered - at_start.answered) / window;
    std::printf("connections: %d logged in at the end of the window (lowest %d), connect errors %llu, dropped %llu\n",
                up_at_end, lowest_up, static_cast<unsigned long long>(total.connect_errors),
                static_cast<unsigned long long>(total.dropped));
    const double messages_rate = static_cast<double>(at_end.messages - at_start.messages) / window;
    std::printf("window: %.1f s; requests %.0f/s, answered %.0f/s, server messages %.0f/s\n", window, sent_rate,
                answered_rate, messages_rate);
    for (int k = 0; k < kKinds; ++k) {
        const LatencyHistogram& h = latency[static_cast<std::size_t>(k)];
        // Kinds without samples would print only zeros.
        if (h.Count() == 0) continue;
        std::printf("latency %-27s n=%-9llu p50 %.2f ms  p99 %.2f ms  max %.2f ms\n", KindLabel(static_cast<Kind>(k)),
                    static_cast<unsigned long long>(h.Count()), Ms(h.Percentile(0.5)), Ms(h.Percentile(0.99)), Ms(h.Max()));
    }
    // The headline latency: the requests the mode is about.
    LatencyHistogram headline;
    // A game's headline joins bids and cards into one distribution, so its percentiles weigh each
    // request equally. The other modes take over a single kind. A new mode needs a case here, or
    // its headline stays empty.
    switch (options.mode) {
        case Mode::game:
            headline.Merge(latency[static_cast<std::size_t>(Kind::bid)]);
            headline.Merge(latency[static_cast<std::size_t>(Kind::card)]);
            break;
        case Mode::echo: headline = latency[static_cast<std::size_t>(Kind::echo)]; break;
        case Mode::idle: headline = latency[static_cast<std::size_t>(Kind::login)]; break;
    }
    if (options.mode == Mode::game) {
        std::printf("games finished: %zu (%.2f/s)\n", games, static_cast<double>(games) / window);
    }
    std::printf("errors: protocol %llu; server acted for a late bot %llu; paced requests skipped %llu\n",
                static_cast<unsigned long long>(total.protocol_errors), static_cast<unsigned long long>(total.late),
                static_cast<unsigned long long>(total.skipped));
    if (options.server_pid > 0) PrintUsage("server", server, window, up_at_end);
    // The 0 leaves out memory per connection, which is reported for the server alone.
    PrintUsage("loadgen", self, window, 0);

    // Takes the field as a member pointer, so one lambda serves both memory figures. A missing
    // reading gives -1, which a script can tell from a measured value; the CPU percentages give 0
    // in that case.
    auto kb = [](const std::optional<ProcessUsage>& u, std::int64_t ProcessUsage::*field) {
        return u ? static_cast<long long>((*u).*field) : -1LL;
    };
    // Scripts split this line at spaces and '=', so an empty label is printed as "-". The
    // arguments must keep the order of the keys. The last value divides by answered_rate * window,
    // which is the number of answers again: 6000 switches over 3000 answers give 2.000, and no
    // answers give 0.
    std::printf("summary label=%s mode=%s bots=%d up=%d lowest_up=%d window_s=%.2f rps=%.1f answered_rps=%.1f "
                "messages_ps=%.1f p50_ms=%.3f p99_ms=%.3f max_ms=%.3f samples=%llu games=%zu games_per_s=%.3f protocol_errors=%llu "
                "connect_errors=%llu dropped=%llu late=%llu skipped=%llu server_cpu_pct=%.1f server_rss_kb=%lld "
                "server_hwm_kb=%lld server_rss_before_kb=%lld self_cpu_pct=%.1f self_rss_kb=%lld server_cs_per_answer=%.3f\n",
                options.label.empty() ? "-" : options.label.c_str(), std::string(ModeName(options.mode)).c_str(),
                options.bots, up_at_end, lowest_up, window, sent_rate, answered_rate, messages_rate, Ms(headline.Percentile(0.5)),
                Ms(headline.Percentile(0.99)), Ms(headline.Max()), static_cast<unsigned long long>(headline.Count()), games,
                static_cast<double>(games) / window, static_cast<unsigned long long>(total.protocol_errors),
                static_cast<unsigned long long>(total.connect_errors), static_cast<unsigned long long>(total.dropped),
                static_cast<unsigned long long>(total.late), static_cast<unsigned long long>(total.skipped),
                server.CpuPercent(window), kb(server.end, &ProcessUsage::rss_kb), kb(server.end, &ProcessUsage::hwm_kb),
                kb(server.before, &ProcessUsage::rss_kb), self.CpuPercent(window), kb(self.end, &ProcessUsage::rss_kb),
                answered_rate > 0 ? static_cast<double>(server.ContextSwitches()) / (answered_rate * window) : 0.0);
    std::fflush(stdout);

    // Checks the count after the ramp as well as the lowest one in the window, so a late login or
    // a dip fails the run even if all bots are up at the end. Late actions and skipped requests
    // are reported but do not affect the code.
    const bool whole = logged_in_after_ramp == options.bots && lowest_up == options.bots && total.connect_errors == 0 &&
                       total.dropped == 0 && total.protocol_errors == 0;
    return whole ? 0 : kExitShortfall;
}

}  // namespace
}  // namespace loadgen

// Reads the command line into LoadOptions and hands over to Run. The range checks here are what
// Run relies on when it divides by the ramp and takes the remainder by the thread count.
int main(int argc, char** argv) {
    // A write to a connection the server has just closed must fail with an error, not end the process.
    ::signal(SIGPIPE, SIG_IGN);

    loadgen::LoadOptions options;
    // Mode and encryption are parsed as text first and converted once the parser has accepted
    // them.
    std::string mode = "game";
    std::string encrypt = "off";
    CLI::App app{"spades-loadgen: bot connections against the game server or the Node baseline (loopback only)"};
    app.add_option("--url", options.url, "server address, ws://127.0.0.1:<port>")->capture_default_str();
    app.add_option("--bots", options.bots, "connections, one bot each")->check(CLI::Range(1, 1'000'000))->capture_default_str();
    app.add_option("--ramp", options.ramp, "new connections per second")->check(CLI::PositiveNumber)->capture_default_str();
    app.add_option("--duration", options.duration, "seconds measured once every bot has logged in")
        ->check(CLI::PositiveNumber)->capture_default_str();
    app.add_option("--encrypt", encrypt, "payload encryption with the local-play key")
        ->check(CLI::IsMember({"on", "off"}))->capture_default_str();
    app.add_option("--mode", mode, "game, echo or idle")->check(CLI::IsMember({"game", "echo", "idle"}))->capture_default_str();
    app.add_option("--rate", options.rate, "echo: requests per second over all bots; 0 keeps --inflight unanswered per bot")
        ->check(CLI::NonNegativeNumber)->capture_default_str();
    app.add_option("--inflight", options.inflight, "echo at rate 0: unanswered requests per bot")
        ->check(CLI::Range(1, 1000))->capture_default_str();
    app.add_option("--threads", options.threads, "I/O threads")->check(CLI::Range(1, 64))->capture_default_str();
    // The default 0 means no process; the check applies to a value that is given, so an explicit 0
    // is refused.
    app.add_option("--server-pid", options.server_pid, "process whose CPU and memory to report")->check(CLI::PositiveNumber);
    app.add_option("--settle-timeout", options.settle_timeout, "seconds after the ramp to wait for the logins")
        ->check(CLI::PositiveNumber)->capture_default_str();
    app.add_option("--echo-request", options.echo_request, "the request echo mode repeats")->capture_default_str();
    app.add_option("--stake", options.stake, "game: the stake of the table the bots join")->check(CLI::NonNegativeNumber)->capture_default_str();
    app.add_option("--rounds", options.rounds, "game: the rounds of the table the bots join")->check(CLI::PositiveNumber)->capture_default_str();
    app.add_option("--label", options.label, "a word copied into the summary line");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // exit() prints the help or the error text. Its code is 0 for --help; the library's other
        // codes are folded into kExitUsage, so that they cannot be mistaken for a run that fell
        // short.
        const int code = app.exit(e);
        return code == 0 ? 0 : loadgen::kExitUsage;
    }
    // The dereference relies on the IsMember list above holding only names that ParseMode knows;
    // keep the two in step when adding a mode.
    options.mode = *loadgen::ParseMode(mode);
    options.encrypt = encrypt == "on";
    // A blank or '=' inside the label would break the key=value words of the summary line.
    if (options.label.find_first_of(" \t\n=") != std::string::npos) {
        std::fprintf(stderr, "--label: one word without '='\n");
        return loadgen::kExitUsage;
    }
    return loadgen::Run(options);
}
