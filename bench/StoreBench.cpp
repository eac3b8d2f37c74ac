// Committed chip movements per second on a database file, before and after durable group commits.
//
//   BM_Commits/Before       synchronous=NORMAL, every caller runs its own transaction behind the store's
//                           mutex (the way the lobby and tables called the store before it had a thread)
//   BM_Commits/FullEach     synchronous=FULL, still one transaction (one WAL sync) per movement
//   BM_Commits/FullGrouped  synchronous=FULL through the store's thread: every movement queued while a
//                           commit runs goes into the next one; the caller waits for its completion
//   BM_Commits/PgEach       PostgreSQL (fsync and synchronous commits on), one serializable
//                           transaction per movement
//   BM_Commits/PgGrouped    PostgreSQL through the store's thread: one transaction per batch, a
//                           savepoint per movement
// The PostgreSQL cases start a throwaway server of their own (tests/support/PostgresServer.h) and say
// so when it cannot run here. Compare PgGrouped with FullGrouped at the same thread count.
// Each iteration is one grant the caller waits for; the threads stand for tables and the lobby.
// The file lives in the working directory (SPADES_BENCH_DIR to choose another): a tmpfs would make
// the syncs free.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include <unistd.h>

#include <boost/asio/thread_pool.hpp>

#include "server/store/Store.h"
#include "server/store/StoreThread.h"
#include "tests/support/PostgresServer.h"

namespace {

using server::Store;

struct Fixture {
    std::filesystem::path dir;
    std::unique_ptr<Store> store;
    std::unique_ptr<server::StoreThread> thread;
    boost::asio::thread_pool completions{1};
    std::vector<std::int64_t> accounts;

    Fixture(bool durable, bool grouped, int threads, const std::string& target = "") {
        const char* base = std::getenv("SPADES_BENCH_DIR");
        dir = std::filesystem::path(base ? base : ".") / ("store-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        server::StoreOptions options;
        options.durable = durable;
        store = Store::Open(target.empty() ? (dir / "bench.db").string() : target, nullptr, options);
        for (int i = 0; i < threads; ++i) {
            accounts.push_back(store->LogIn(server::LoginKind::guest, "bench-device-" + std::to_string(i) + "-0123456789",
                                            server::Profile{}, 0, nullptr)->account.id);
        }
        if (grouped) thread = std::make_unique<server::StoreThread>(*store);
    }
    ~Fixture() {
        thread.reset();
        completions.join();
        store.reset();
        std::filesystem::remove_all(dir);
    }
};

Fixture* shared = nullptr;

enum Mode { kBefore = 0, kFullEach = 1, kFullGrouped = 2, kPgEach = 3, kPgGrouped = 4 };

// One durable PostgreSQL server for the whole run; nullptr (and the reason) when it cannot run here.
testsupport::PostgresServer* Postgres(std::string* why) {
    static std::string reason;
    static std::unique_ptr<testsupport::PostgresServer> server = testsupport::PostgresServer::Start(true, &reason);
    *why = reason;
    return server.get();
}

void BM_Commits(benchmark::State& state, Mode mode) {
    const bool postgres = mode == kPgEach || mode == kPgGrouped;
    const bool grouped = mode == kFullGrouped || mode == kPgGrouped;
    std::string target;
    if (postgres) {
        std::string why;
        testsupport::PostgresServer* server = Postgres(&why);
        if (!server) {
            state.SkipWithError(("PostgreSQL is not available: " + why).c_str());
            for (auto _ : state) {
            }
            return;
        }
        // One database per case, made by the first thread before the others start.
        static std::mutex database_mutex;
        static std::string database;
        if (state.thread_index() == 0) {
            std::lock_guard lock(database_mutex);
            database = server->NewDatabase(&why).value_or("");
        }
        target = database;
    }
    if (state.thread_index() == 0) shared = new Fixture(mode != kBefore, grouped, state.threads(), target);
    // The other threads wait for the fixture at the start of the timed loop (benchmark's own barrier).
    std::mutex mutex;
    std::condition_variable done;
    for (auto _ : state) {
        const std::int64_t account = shared->accounts[static_cast<std::size_t>(state.thread_index())];
        if (!grouped) {
            benchmark::DoNotOptimize(shared->store->Grant(account, 1, server::GrantKind::grant, "bench", nullptr));
            continue;
        }
        bool finished = false;
        shared->thread->Post([account](Store& s) { return s.Grant(account, 1, server::GrantKind::grant, "bench", nullptr); },
                             shared->completions.get_executor(), [&](bool) {
                                 std::lock_guard lock(mutex);
                                 finished = true;
                                 done.notify_one();
                             });
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return finished; });
    }
    state.counters["commits/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    if (state.thread_index() == 0) {
        if (shared->thread) {
            shared->thread->WaitIdle();
            const auto stats = shared->thread->stats();
            state.counters["movements/commit"] =
                stats.commits ? static_cast<double>(stats.units) / static_cast<double>(stats.commits) : 0.0;
        }
        delete shared;
        shared = nullptr;
    }
}

BENCHMARK_CAPTURE(BM_Commits, Before, kBefore)->Threads(8)->Threads(64)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Commits, FullEach, kFullEach)->Threads(1)->Threads(8)->Threads(64)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Commits, FullGrouped, kFullGrouped)->Threads(1)->Threads(8)->Threads(64)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Commits, PgEach, kPgEach)->Threads(1)->Threads(8)->Threads(64)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Commits, PgGrouped, kPgGrouped)->Threads(1)->Threads(8)->Threads(64)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
