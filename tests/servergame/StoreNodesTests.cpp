// Several server nodes on one PostgreSQL database: chip movements of two nodes on one account at once
// lose nothing, each node refunds only its own open pots at its start, and a connection the database
// ends is made again without a unit failing.
#include <atomic>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "server/store/Sql.h"
#include "server/store/Store.h"
#include "server/store/StoreThread.h"
#include "server/store/TableLedger.h"
#include "tests/servergame/StoreBackends.h"

namespace server {
namespace {

using testing_backends::Backend;
using testing_backends::ExpectBalanced;

class StoreNodes : public testing_backends::StoreBackendTest {
protected:
    void SetUp() override {
        StoreBackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        a_ = OpenStore("node-a");
        b_ = OpenStore("node-b");
        ASSERT_TRUE(a_ && b_);
    }
    std::unique_ptr<Store> a_;
    std::unique_ptr<Store> b_;
};

// Each game: the account pays a boot of 10, the house stakes 30 for the other seats, and the payout
// gives the account 25 and the house 15: +15 for the account per game, on whichever node it ran.
TEST_P(StoreNodes, TwoNodesPayingOneAccountAtOnceLoseNoUpdate) {
    const auto account = a_->LogIn(LoginKind::guest, "shared-0123456789abcdef", Profile{}, 1000, nullptr)->account.id;
    constexpr int kGames = 40;
    std::atomic<int> paid{0};
    std::atomic<int> failed{0};
    auto play = [&](Store& store, bool through_thread) {
        boost::asio::io_context io;
        StoreThread thread(store);
        for (int game = 0; game < kGames; ++game) {
            auto run = [&, game](Store& s) {
                PotCell cell;
                const auto boots = CollectBoots(s, cell, "t" + std::to_string(game), "q", 10, {account, 0, 0, 0});
                if (!boots.pot_opened || boots.results[0] != BootResult::collected) return false;
                return PayOut(s, cell, {{account, 25}, {0, 15}}, "payout", {account}).paid;
            };
            if (through_thread) {
                thread.Post(run, io.get_executor(), [&](bool ok) { ++(ok ? paid : failed); });
            } else {
                ++(run(store) ? paid : failed);   // direct calls: each retries on its own
            }
        }
        thread.WaitIdle();
        io.run();
    };
    for (const bool through_thread : {true, false}) {
        paid = failed = 0;
        std::thread node_b([&] { play(*b_, through_thread); });
        play(*a_, through_thread);
        node_b.join();
        EXPECT_EQ(paid, 2 * kGames) << (through_thread ? "store threads" : "direct calls");
        EXPECT_EQ(failed, 0);
    }
    EXPECT_EQ(a_->FindAccount(account)->chips, 1000 + 2 * 2 * kGames * 15);
    ExpectBalanced(*a_);
    EXPECT_EQ(b_->IntegrityCheck(), "ok");
}

TEST_P(StoreNodes, ANodeRefundsOnlyItsOwnOpenPotsAtItsStart) {
    const auto ann = a_->LogIn(LoginKind::guest, "ann-0123456789abcdef", Profile{}, 500, nullptr)->account.id;
    const auto bob = b_->LogIn(LoginKind::guest, "bob-0123456789abcdef", Profile{}, 500, nullptr)->account.id;
    const auto pot_a = a_->OpenPot("table-on-a", nullptr);
    const auto pot_b = b_->OpenPot("table-on-b", nullptr);
    ASSERT_TRUE(pot_a && pot_b);
    ASSERT_EQ(a_->CollectBoot(*pot_a, ann, 100, "boot", nullptr), BootResult::collected);
    ASSERT_TRUE(a_->StakeHouse(*pot_a, 100, "house", nullptr));
    ASSERT_EQ(b_->CollectBoot(*pot_b, bob, 200, "boot", nullptr), BootResult::collected);

    a_ = OpenStore("node-a");   // node A restarts; node B plays on
    std::string error;
    EXPECT_EQ(a_->RefundOpenPots(&error), 1) << error;
    EXPECT_EQ(a_->FindAccount(ann)->chips, 500);
    EXPECT_FALSE(a_->PotAmount(*pot_a));
    EXPECT_EQ(b_->PotAmount(*pot_b), 200) << "node B's game is still running";
    EXPECT_EQ(a_->FindAccount(bob)->chips, 300);
    ExpectBalanced(*a_);
    EXPECT_TRUE(b_->SettlePot(*pot_b, {{bob, 200}}, "payout", &error)) << error;
    ExpectBalanced(*b_);
}

TEST_P(StoreNodes, AConnectionTheDatabaseEndsIsMadeAgain) {
    const auto account = a_->LogIn(LoginKind::guest, "carl-0123456789abcdef", Profile{}, 100, nullptr)->account.id;
    auto end_a = [&] {
        return b_->WithDb([](sql::Db& db) {
            sql::Statement st(db, "SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity"
                                  " WHERE datname = current_database() AND pid <> pg_backend_pid()");
            return st.Row() ? st.Int(0) : -1;
        });
    };
    ASSERT_EQ(end_a(), 1);
    std::string error;
    EXPECT_TRUE(a_->Grant(account, 5, GrantKind::bonus, "direct", &error)) << error;

    ASSERT_EQ(end_a(), 1);
    boost::asio::io_context io;
    StoreThread thread(*a_);
    std::optional<bool> granted;
    thread.Post([account](Store& s) { return s.Grant(account, 7, GrantKind::bonus, "batched", nullptr); },
                io.get_executor(), [&](bool ok) { granted = ok; });
    thread.WaitIdle();
    io.run();
    ASSERT_TRUE(granted);
    EXPECT_TRUE(*granted);
    EXPECT_EQ(b_->FindAccount(account)->chips, 112);
    ExpectBalanced(*b_);
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreNodes, ::testing::Values(Backend::postgresql), testing_backends::BackendName);

}  // namespace
}  // namespace server
