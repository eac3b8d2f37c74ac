#pragma once
// Store tests that run on both engines: a value-parameterised fixture whose tests get a fresh database
// of their own, a SQLite file in a temporary folder or a new database on the test binary's throwaway
// PostgreSQL server (tests/support/PostgresServer.h). Without PostgreSQL the PostgreSQL half is skipped.

#include <memory>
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

class StoreBackendTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::sqlite) {
            target_ = (dir_.Path() / "store.db").string();
            return;
        }
        std::string why;
        testsupport::PostgresServer* server = testsupport::PostgresServer::Shared(&why);
        if (!server) GTEST_SKIP() << "PostgreSQL is not available: " << why;
        const auto uri = server->NewDatabase(&why);
        ASSERT_TRUE(uri) << why;
        target_ = *uri;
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
