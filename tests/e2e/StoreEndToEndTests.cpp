// The server on a PostgreSQL store: a whole paid game against it, then the database read directly.

#include <gtest/gtest.h>

#include <signal.h>

#include "Processes.h"
#include "server/store/Sql.h"
#include "server/store/Store.h"
#include "tests/support/PostgresServer.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

TEST(StoreEndToEnd, AGameOnAPostgresStorePaysOutAndTheLogNamesTheStoreWithoutItsPassword) {
    std::string why;
    testsupport::PostgresServer* postgres = testsupport::PostgresServer::Shared(&why);
    if (!postgres) GTEST_SKIP() << "PostgreSQL is not available: " << why;
    const auto uri = postgres->NewDatabase(&why);
    ASSERT_TRUE(uri) << why;
    // The throwaway server trusts loopback: the password is only there to be kept out of the log.
    std::string with_password = *uri;
    with_password.replace(with_password.find("spades@"), 7, "spades:not-for-logs@");

    TempDir dir{"e2e-store"};
    Server server(dir.Path(), R"({"store": {"target": ")" + with_password + R"(", "node": "node-e2e"},
      "game": {"tables": [{"stake": 100, "rounds": 1, "name": "Classic", "variant": "normal", "listed": true}]}})");
    ASSERT_TRUE(server.Started()) << ReadFile(dir.Path() / "server.err");
    const auto out = dir.Path() / "client.out";
    ChildProcess client = StartProcess(
        SPADES_CLIENT_PATH,
        ClientArgs(server, dir.Path() / "client", {"--games", "1", "--table", "100", "--speed", "10", "--log-level", "warn"}),
        out, dir.Path() / "client.err");
    const std::optional<int> status = client.Wait(180s);
    ASSERT_TRUE(status.has_value()) << ReadFile(out);
    EXPECT_EQ(*status, 0) << ReadFile(out) << ReadFile(dir.Path() / "client.err");
    server.Proc().Signal(SIGTERM);
    ASSERT_TRUE(server.Proc().Wait(20s).has_value());

    const std::string log = ReadFile(dir.Path() / "server.err");
    EXPECT_NE(log.find("store: PostgreSQL at postgresql://spades:***@127.0.0.1"), std::string::npos) << log;
    EXPECT_NE(log.find("node \"node-e2e\""), std::string::npos) << log;
    EXPECT_EQ(log.find("not-for-logs"), std::string::npos) << log;
    EXPECT_EQ(log.find("payout failed"), std::string::npos) << log;

    // The node as it starts again: the table may have begun its next game (computer players stay) before
    // the stop, and that pot is this node's to refund.
    std::string error;
    auto store = server::Store::Open(*uri, &error, server::StoreOptions{.node = "node-e2e"});
    ASSERT_TRUE(store) << error;
    ASSERT_TRUE(store->RefundOpenPots(&error).has_value()) << error;
    const auto count = [&](const char* sql) {
        return store->WithDb([&](server::sql::Db& db) {
            server::sql::Statement st(db, sql);
            return st.Row() ? st.Int(0) : -1;
        });
    };
    EXPECT_GE(count("SELECT COUNT(*) FROM pots WHERE open = 0 AND node = 'node-e2e'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM pots WHERE open = 1"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM pots WHERE node <> 'node-e2e'"), 0);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT pot_id) FROM ledger WHERE kind IN ('payout', 'house_take')"), 1) << "the client's game was settled";
    EXPECT_EQ(count("SELECT COUNT(*) FROM player_stats WHERE played = 1"), 1) << "the statistics went with the payout";
    const auto summary = store->Summary();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->balances + summary->open_pots, summary->grants - summary->sinks);
    EXPECT_EQ(store->IntegrityCheck(), "ok");
}

}  // namespace
}  // namespace e2e
