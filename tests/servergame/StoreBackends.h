#pragma once
// Store tests that run on both engines: a value-parameterised fixture whose tests get a fresh database
// of their own, a SQLite file in a temporary folder or a new database on the test binary's throwaway
// PostgreSQL server (tests/support/PostgresServer.h). Without PostgreSQL the PostgreSQL half is skipped.

#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "server/store/Store.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/TempDir.h"

namespace server::testing_backends {

enum class Backend { sqlite, postgresql };

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::sqlite ? "SQLite" : "PostgreSQL";
}
inline void PrintTo(Backend backend, std::ostream* os) { *os << (backend == Backend::sqlite ? "SQLite" : "PostgreSQL"); }

// A fresh database for one test, for fixtures that open the store themselves (the game harness).
struct TestDatabase {
    std::string target;        // `sqlite_target` for SQLite, a new database's URI for PostgreSQL
    std::string unavailable;   // why PostgreSQL cannot run here: the test skips (GTEST_SKIP in SetUp)
};
inline TestDatabase NewTestDatabase(Backend backend, const std::string& sqlite_target = ":memory:") {
    TestDatabase db;
    db.target = sqlite_target;
    if (backend == Backend::sqlite) return db;
    testsupport::PostgresServer* server = testsupport::PostgresServer::Shared(&db.unavailable);
    if (!server) {
        db.unavailable = "PostgreSQL is not available: " + db.unavailable;
        return db;
    }
    std::string error;
    if (const auto uri = server->NewDatabase(&error)) {
        db.target = *uri;
    } else {
        db.unavailable = "no database for the test: " + error;
    }
    return db;
}
// Skips the test when PostgreSQL is not installed, fails it when the server is there but refused.
#define SKIP_WITHOUT_DATABASE(db)                                                         \
    do {                                                                                  \
        if ((db).unavailable.starts_with("PostgreSQL is not available")) GTEST_SKIP() << (db).unavailable; \
        ASSERT_TRUE((db).unavailable.empty()) << (db).unavailable;                        \
    } while (false)

class StoreBackendTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::sqlite) {
            target_ = (dir_.Path() / "store.db").string();
            return;
        }
        const TestDatabase db = NewTestDatabase(Backend::postgresql);
        SKIP_WITHOUT_DATABASE(db);
        target_ = db.target;
    }

    // The test's database, opened (again); `node` names the server node on PostgreSQL.
    std::unique_ptr<Store> OpenStore(const std::string& node = "node-a") {
        std::string error;
        StoreOptions options;
        options.node = node;
        auto store = Store::Open(target_, &error, options);
        EXPECT_TRUE(store) << error;
        return store;
    }

    bool postgres() const { return GetParam() == Backend::postgresql; }
    const std::string& target() const { return target_; }

private:
    testsupport::TempDir dir_{"store-backend"};
    std::string target_;
};

inline void ExpectBalanced(Store& store) {
    const auto s = store.Summary();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->balances + s->open_pots, s->grants - s->sinks)
        << "balances " << s->balances << " pots " << s->open_pots << " grants " << s->grants << " sinks " << s->sinks;
}

}  // namespace server::testing_backends

// Runs the fixture's tests on both engines.
#define INSTANTIATE_STORE_BACKENDS(Fixture)                                                                        \
    INSTANTIATE_TEST_SUITE_P(Engines, Fixture,                                                                     \
                             ::testing::Values(::server::testing_backends::Backend::sqlite,                         \
                                               ::server::testing_backends::Backend::postgresql),                    \
                             ::server::testing_backends::BackendName)
