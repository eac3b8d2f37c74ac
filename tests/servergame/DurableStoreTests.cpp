// The store's durability and its thread: FULL commits grouped per batch, completions only after the
// commit, a database held by another connection retried instead of failing, hashed ids, private files
// and forfeits left out of refunds.
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "server/store/Sql.h"
#include "server/store/Store.h"
#include "server/store/StoreThread.h"
#include "tests/servergame/StoreBackends.h"
#include "tests/support/TempDir.h"

namespace server {
namespace {

// A failed open is recorded with its reason and returned as null. ASSERT cannot be used here,
// because it needs a function that returns void.
std::unique_ptr<Store> OpenAt(const std::filesystem::path& path) {
    std::string error;
    auto store = Store::Open(path.string(), &error);
    EXPECT_TRUE(store) << error;
    return store;
}

// A second connection to the same file, as another process would have it.
struct Outside {
    // Declared before db because members are initialised in order of declaration, and db refers to
    // the object this pointer owns.
    std::unique_ptr<sql::Db> connection;
    sql::Db& db;
    explicit Outside(const std::filesystem::path& path) : connection(Open(path)), db(*connection) {
        // Reads made while the store is writing wait up to five seconds for a lock instead of
        // failing at once.
        db.SetBusyTimeout(5000);
    }
    static std::unique_ptr<sql::Db> Open(const std::filesystem::path& path) {
        std::string error;
        auto db = sql::OpenSqlite(path.string(), &error);
        // The constructor dereferences the result straight away, so a failed open must not come
        // back as null.
        if (!db) throw std::runtime_error(error);
        return db;
    }
    // Gives -1 when there is no row, which cannot be mistaken for a chip count because those are
    // never negative.
    std::int64_t Int(const char* sql) {
        sql::Statement st(db, sql);
        return st.Row() ? st.Int(0) : -1;
    }
};

std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(DurableStore, CommitsAreFullAndGroupedAndCompletionsFollowTheCommit) {
    testsupport::TempDir dir("durable-store");
    auto store = OpenAt(dir.Path() / "s.db");
    // The synchronous setting belongs to a connection and is not stored in the file. It has to be
    // asked through the store's own connection; the outside one would report its own value. SQLite
    // numbers FULL as 2.
    EXPECT_EQ(store->WithDb([](sql::Db& db) {
                  sql::Statement st(db, "PRAGMA synchronous");
                  return st.Row() ? st.Int(0) : -1;
              }),
              2)
        << "synchronous=FULL";
    // The account starts with 0 chips, so its balance later equals the number of one-chip grants
    // that have been committed.
    const auto account = store->LogIn(LoginKind::guest, "0123456789abcdef0123", Profile{}, 0, nullptr)->account.id;

    Outside outside(dir.Path() / "s.db");
    // Completions run on a thread of their own, as on the server, while the store's thread works on.
    boost::asio::io_context io;
    // Without the guard, run() would return at once for lack of work, and the completions posted
    // later would find no thread to run them.
    auto guard = boost::asio::make_work_guard(io);
    std::thread completions([&] { io.run(); });
    StoreThread thread(*store);
    // Hold the store's thread inside a first unit, so that the grants below queue up behind it.
    std::atomic<bool> release{false};
    // Tells this thread that the first unit has started. If the grants were posted earlier they
    // could join its batch, and the commit count at the end would no longer be fixed.
    std::atomic<bool> holding{false};
    thread.Post([&](Store&) {
        holding = true;
        while (!release) std::this_thread::yield();
    });
    while (!holding) std::this_thread::yield();
    constexpr int kGrants = 20;
    // Guards seen_by_outside, which the completions thread fills while this thread looks at its
    // size.
    std::mutex mutex;
    std::vector<std::int64_t> seen_by_outside;
    std::atomic<bool> completed{false};
    for (int i = 0; i < kGrants; ++i) {
        thread.Post([account](Store& s) { return s.Grant(account, 1, GrantKind::grant, "g", nullptr); }, io.get_executor(),
                    [&](bool ok) {
                        EXPECT_TRUE(ok);
                        // By the time a completion runs, another connection sees the grant on the disk.
                        std::lock_guard lock(mutex);
                        seen_by_outside.push_back(outside.Int("SELECT chips FROM accounts"));
                        completed = true;
                    });
    }
    // The batch's last unit gives a completion posted too early the time to run before the COMMIT.
    thread.Post([&](Store&) {
        // Completions must wait for the commit, and this unit is part of that commit, so completed
        // normally stays false and the unit runs for its full 300 ms. The deadline keeps that
        // correct case from hanging.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (!completed && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    });
    // Taken while the first unit is still held, so that unit and its commit fall into the
    // differences checked below.
    const auto before = thread.stats();
    release = true;
    // This waits for the store's thread only. The completions run on another thread and may still
    // be under way, hence the loop that follows. It drops the lock on each pass so that they can
    // add their results.
    thread.WaitIdle();
    while (true) {
        std::lock_guard lock(mutex);
        if (seen_by_outside.size() == static_cast<std::size_t>(kGrants)) break;
    }
    // With the guard gone, run() returns once its queue is empty, and the join can finish.
    guard.reset();
    completions.join();
    // Even the first completion must see all 20 chips, because the grants share one commit. A
    // commit per grant could have shown it a smaller number.
    for (const std::int64_t chips : seen_by_outside) EXPECT_EQ(chips, kGrants);
    const auto after = thread.stats();
    // The holding unit, 20 grants and the waiting unit make 22.
    EXPECT_EQ(after.units - before.units, static_cast<std::uint64_t>(kGrants) + 2);
    EXPECT_EQ(after.commits - before.commits, 2u) << "the holding unit's batch, then one for everything queued behind it";
}

// A unit that fails inside a group commit takes back its own writes only; its neighbours commit.
class DurableOnBoth : public testing_backends::StoreBackendTest {};

// Six units queue up behind a held one and so share a batch; three of them are refused and three
// succeed. The io_context is not run until the store's thread is idle, so the completions run on
// this thread, in the order posted, and their vectors need no lock.
TEST_P(DurableOnBoth, AFailingUnitInABatchLeavesTheOthersCommitted) {
    auto store = OpenStore();
    ASSERT_TRUE(store);
    const auto rich = store->LogIn(LoginKind::guest, "rich-0123456789abcdef", Profile{}, 1000, nullptr)->account.id;
    const auto poor = store->LogIn(LoginKind::guest, "poor-0123456789abcdef", Profile{}, 10, nullptr)->account.id;
    const auto pot = store->OpenPot("t", nullptr);
    boost::asio::io_context io;
    StoreThread thread(*store);
    std::atomic<bool> release{false};
    std::atomic<bool> holding{false};
    thread.Post([&](Store&) {
        holding = true;
        while (!release) std::this_thread::yield();
    });
    while (!holding) std::this_thread::yield();
    std::vector<BootResult> boots;
    std::vector<bool> grants;
    thread.Post([&](Store& s) { return s.CollectBoot(*pot, rich, 100, "boot", nullptr); }, io.get_executor(),
                [&](BootResult r) { boots.push_back(r); });
    // The second account has 10 chips against a boot of 100. Running short is an ordinary result,
    // and the 100 chips already collected from the first account must stay in the pot.
    thread.Post([&](Store& s) { return s.CollectBoot(*pot, poor, 100, "boot", nullptr); }, io.get_executor(),
                [&](BootResult r) { boots.push_back(r); });
    // No account has this id, so the grant must report false.
    thread.Post([&](Store& s) { return s.Grant(424242, 5, GrantKind::grant, "nobody", nullptr); }, io.get_executor(),
                [&](bool ok) { grants.push_back(ok); });
    // A statement the database refuses outside any savepoint of the unit's own (PostgreSQL would spoil
    // the whole batch's transaction with it).
    thread.Post(
        [](Store& s) {
            // This goes to the table directly, past the store's own methods, so it is the database
            // that turns down the amount of -1.
            return s.WithDb([](sql::Db& db) {
                sql::Statement bad(db, "INSERT INTO pots(table_id, amount, open, created) VALUES('x', -1, 1, 0)");
                return bad.Run();
            });
        },
        io.get_executor(), [&](bool ok) { grants.push_back(ok); });
    // Runs after the refused units in the same batch, so its success shows that the shared
    // transaction is still usable. The balance goes from 10 to 15.
    thread.Post([&](Store& s) { return s.Grant(poor, 5, GrantKind::bonus, "bonus", nullptr); }, io.get_executor(),
                [&](bool ok) { grants.push_back(ok); });
    int moved = 0;   // a result that can only be moved comes back too
    thread.Post([](Store&) { return std::make_unique<int>(7); }, io.get_executor(),
                [&](std::unique_ptr<int> p) { moved = p ? *p : -1; });
    const auto before = thread.stats();
    release = true;
    thread.WaitIdle();
    io.run();
    // One commit for the held unit and one for the six behind it.
    EXPECT_EQ(thread.stats().commits - before.commits, 2u) << "the units shared one commit";
    EXPECT_EQ(boots, (std::vector<BootResult>{BootResult::collected, BootResult::short_of_chips}));
    EXPECT_EQ(grants, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(moved, 7);
    EXPECT_EQ(store->FindAccount(rich)->chips, 900);
    EXPECT_EQ(store->FindAccount(poor)->chips, 15);
    EXPECT_EQ(store->PotAmount(*pot), 100);
    const auto s = store->Summary();
    // Chips can be neither made nor lost: 900 and 15 in the accounts plus 100 in the pot are 1015,
    // which is what the logins (1000 and 10) and the bonus (5) gave out.
    EXPECT_EQ(s->balances + s->open_pots, s->grants - s->sinks);
}

TEST(DurableStore, ADatabaseHeldElsewhereIsRetriedUntilTheUnitCommits) {
    testsupport::TempDir dir("durable-busy");
    auto store = OpenAt(dir.Path() / "s.db");
    const auto account = store->LogIn(LoginKind::guest, "0123456789abcdef0123", Profile{}, 100, nullptr)->account.id;
    const auto pot = store->OpenPot("t", nullptr);
    // The boot takes all 100 chips, so the balance is 0 until the payout returns them.
    ASSERT_EQ(store->CollectBoot(*pot, account, 100, "boot", nullptr), BootResult::collected);

    Outside outside(dir.Path() / "s.db");
    // The other connection now holds the write lock, so the store's attempts to write find the
    // database busy until the COMMIT below.
    ASSERT_TRUE(sql::Exec(outside.db, "BEGIN EXCLUSIVE"));
    boost::asio::io_context io;
    StoreThread thread(*store);
    // Empty means that nothing has been reported yet, which the test must tell apart from a
    // reported failure.
    std::optional<bool> paid;
    thread.Post([pot, account](Store& s) { return s.SettlePot(*pot, {{account, 100}}, "payout", nullptr); },
                io.get_executor(), [&](bool ok) { paid = ok; });
    // Far longer than SQLite's own wait per attempt: the unit keeps being retried, not failed.
    while (thread.stats().busy_retries < 5 && !paid) {
        // An io_context that runs out of work is stopped, and a later poll() would return without
        // running anything. Restarting it on each pass keeps an early completion from being
        // missed.
        io.restart();
        io.poll();
        std::this_thread::yield();
    }
    EXPECT_FALSE(paid) << "nothing is reported before the payout has committed";
    // Releases the lock, so that one of the next attempts can commit.
    ASSERT_TRUE(sql::Exec(outside.db, "COMMIT"));
    thread.WaitIdle();
    io.restart();
    io.run();
    ASSERT_TRUE(paid);
    EXPECT_TRUE(*paid);
    EXPECT_EQ(store->FindAccount(account)->chips, 100);
    EXPECT_EQ(store->Summary()->open_pots, 0);
}

TEST(DurableStore, AStopGivesUpOnAHeldDatabaseAndTheRestartRefunds) {
    testsupport::TempDir dir("durable-stop");
    std::int64_t account = 0;
    {
        auto store = OpenAt(dir.Path() / "s.db");
        account = store->LogIn(LoginKind::guest, "0123456789abcdef0123", Profile{}, 100, nullptr)->account.id;
        const auto pot = store->OpenPot("t", nullptr);
        ASSERT_EQ(store->CollectBoot(*pot, account, 100, "boot", nullptr), BootResult::collected);
        Outside outside(dir.Path() / "s.db");
        ASSERT_TRUE(sql::Exec(outside.db, "BEGIN EXCLUSIVE"));
        StoreThreadOptions options;
        // Stop keeps trying for about this long before it gives up on a unit that finds the
        // database busy. The lock is still held at that point, so a Stop without a limit would not
        // return.
        options.stop_grace_ms = 50;
        StoreThread thread(*store, options);
        // The payout goes to id 0 and not to the player. Had it been committed, the pot would be
        // closed, the refund count below would be 0 and the player would stay at 0 chips.
        thread.Post([pot, account](Store& s) { s.SettlePot(*pot, {{0, 100}}, "payout", nullptr); });
        thread.Stop();
        EXPECT_EQ(thread.stats().dropped, 1u);
        // Frees the lock before the store closes. The end of this block closes the store, so the
        // one opened next starts from the file alone, as after a restart.
        sql::Exec(outside.db, "ROLLBACK");
    }
    auto store = OpenAt(dir.Path() / "s.db");
    // The result counts pots, not chips: the one left open goes back to the player who paid into
    // it.
    EXPECT_EQ(store->RefundOpenPots(nullptr), 1);
    EXPECT_EQ(store->FindAccount(account)->chips, 100);
}

TEST(DurableStore, DeviceIdsAreStoredAsHashesAndOlderFilesAreConvertedOnOpen) {
    testsupport::TempDir dir("durable-ids");
    const auto path = dir.Path() / "old.db";
    // Must match the id written in the INSERT below, or the login would create a new account
    // instead of finding the old one.
    const std::string device = "c0ffee00c0ffee00c0ffee00c0ffee00";
    {
        // A file as the previous version wrote it: the device id in the clear, user_version 0.
        Outside old(path);
        // The table is made through the outside connection, so the store first meets this file
        // when it opens it. Nothing sets user_version, which SQLite starts at 0.
        ASSERT_TRUE(sql::Exec(old.db,
                              "CREATE TABLE accounts(id INTEGER PRIMARY KEY, public_id TEXT NOT NULL UNIQUE,"
                              " kind TEXT NOT NULL, external_id TEXT NOT NULL, name TEXT NOT NULL,"
                              " email TEXT NOT NULL DEFAULT '', picture TEXT NOT NULL DEFAULT '',"
                              " chips INTEGER NOT NULL CHECK (chips >= 0), token_hash BLOB, created INTEGER NOT NULL,"
                              " last_login INTEGER NOT NULL, UNIQUE(kind, external_id));"
                              "INSERT INTO accounts(public_id, kind, external_id, name, chips, created, last_login)"
                              " VALUES('00000000000000000000abcd', 'guest', 'c0ffee00c0ffee00c0ffee00c0ffee00',"
                              " 'Guest1001', 777, 0, 0);"));
    }
    auto store = OpenAt(path);
    // The 5000 chips are for a new account only, so a balance of 777 shows that the old row was
    // found.
    const auto again = store->LogIn(LoginKind::guest, device, Profile{}, 5000, nullptr);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->created) << "the earlier account is still found by its device id";
    EXPECT_EQ(again->account.chips, 777);
    EXPECT_EQ(again->account.external_id, ExternalIdHash(device));
    const auto fresh = store->LogIn(LoginKind::fb, "1234567890", Profile{"Ann", "", ""}, 5000, nullptr);
    ASSERT_TRUE(fresh);
    store.reset();   // checkpoints the WAL into the file
    const std::string bytes = FileText(path);
    // Searching the raw bytes goes further than a query: it also covers parts of the file that no
    // row uses any more, where a replaced value could remain.
    EXPECT_EQ(bytes.find(device), std::string::npos);
    EXPECT_EQ(bytes.find("1234567890"), std::string::npos);
    // Opening again leaves the hashes as they are.
    store = OpenAt(path);
    // If the second open hashed the stored hashes again, this login would find nothing and create
    // an account.
    EXPECT_FALSE(store->LogIn(LoginKind::guest, device, Profile{}, 5000, nullptr)->created);
}

TEST(DurableStore, TheDatabaseIsReadableByItsOwnerOnly) {
    testsupport::TempDir dir("durable-mode");
    // This file does not exist yet, while the other one already does and is readable by everyone.
    // The test so covers both creating a file privately and tightening an existing one.
    const auto fresh = dir.Path() / "new.db";
    const auto shared = dir.Path() / "shared.db";
    { std::ofstream(shared.string()) << ""; }
    ::chmod(shared.c_str(), 0644);
    for (const auto& path : {fresh, shared}) {
        auto store = OpenAt(path);
        // The login writes something, so that the -wal file exists when it is looked at. The store
        // must also stay open until then, since SQLite removes that file when the last connection
        // closes.
        ASSERT_TRUE(store->LogIn(LoginKind::guest, "0123456789abcdef0123", Profile{}, 1, nullptr));
        for (const char* suffix : {"", "-wal"}) {
            struct stat st {};
            ASSERT_EQ(::stat((path.string() + suffix).c_str(), &st), 0) << suffix;
            // The mask strips the file type bits and leaves the permissions: read and write for
            // the owner, nothing for group and others.
            EXPECT_EQ(st.st_mode & 0777, 0600u) << path << suffix;
        }
    }
}

TEST_P(DurableOnBoth, AForfeitedBootGoesToTheHouseWhenThePotIsRefunded) {
    auto store = OpenStore();
    ASSERT_TRUE(store);
    const auto leaver = store->LogIn(LoginKind::guest, "leaver-0123456789abcdef", Profile{}, 500, nullptr)->account.id;
    const auto stayer = store->LogIn(LoginKind::guest, "stayer-0123456789abcdef", Profile{}, 500, nullptr)->account.id;
    // This account never pays into the pot, so the store has to refuse a forfeit for it.
    const auto outsider = store->LogIn(LoginKind::guest, "outsider-0123456789abc", Profile{}, 500, nullptr)->account.id;
    const auto pot = store->OpenPot("t", nullptr);
    ASSERT_EQ(store->CollectBoot(*pot, leaver, 200, "boot", nullptr), BootResult::collected);
    ASSERT_EQ(store->CollectBoot(*pot, stayer, 200, "boot", nullptr), BootResult::collected);
    // The pot now holds 600: 200 from each of the two players and 200 from the house.
    ASSERT_TRUE(store->StakeHouse(*pot, 200, "house", nullptr));
    std::string error;
    EXPECT_TRUE(store->RecordForfeit(*pot, leaver, &error)) << error;
    EXPECT_TRUE(store->RecordForfeit(*pot, leaver, &error)) << "recording twice changes nothing";
    EXPECT_FALSE(store->RecordForfeit(*pot, outsider, &error)) << "nothing paid, nothing to forfeit";
    EXPECT_EQ(store->RefundOpenPots(&error), 1) << error;
    // 500 less the boot of 200, which the forfeit keeps from coming back. The stayer's 200 are
    // returned.
    EXPECT_EQ(store->FindAccount(leaver)->chips, 300);
    EXPECT_EQ(store->FindAccount(stayer)->chips, 500);
    const auto s = store->Summary();
    EXPECT_EQ(s->open_pots, 0);
    // The balances come to 300 + 500 + 500 = 1300 while the logins gave out 1500. The equation
    // therefore holds only if the forfeited 200 are booked as leaving the economy.
    EXPECT_EQ(s->balances + s->open_pots, s->grants - s->sinks);
    EXPECT_EQ(store->IntegrityCheck(), "ok");
}

// Runs the TEST_P cases of this class on the store backends. Without an instantiation GoogleTest
// would not run them.
INSTANTIATE_STORE_BACKENDS(DurableOnBoth);

}  // namespace
}  // namespace server
