#include <gtest/gtest.h>

#include "server/store/Sql.h"
#include "server/store/Store.h"
#include "tests/servergame/StoreBackends.h"

namespace server {
namespace {

using testing_backends::ExpectBalanced;
class StoreOnBoth : public testing_backends::StoreBackendTest {};

TEST_P(StoreOnBoth, LoginFindsOrCreatesAndRotatesTheToken) {
    auto store = OpenStore();
    ASSERT_TRUE(store);
    std::string error;
    const auto first = store->LogIn(LoginKind::guest, "device-1", Profile{"", "", "5"}, 1000, &error);
    ASSERT_TRUE(first) << error;
    EXPECT_TRUE(first->created);
    EXPECT_EQ(first->account.chips, 1000);
    EXPECT_EQ(first->account.public_id.size(), 24u);
    EXPECT_EQ(first->account.name, "Guest" + std::to_string(1000 + first->account.id));
    EXPECT_EQ(first->account.picture, "5");
    EXPECT_GE(first->token.size(), 32u);
    EXPECT_EQ(store->AccountForToken(first->token), first->account.id);

    const auto second = store->LogIn(LoginKind::guest, "device-1", Profile{}, 1000, &error);
    ASSERT_TRUE(second) << error;
    EXPECT_FALSE(second->created);
    EXPECT_EQ(second->account.id, first->account.id);
    EXPECT_EQ(second->account.chips, 1000) << "no second grant";
    EXPECT_NE(second->token, first->token);
    EXPECT_FALSE(store->AccountForToken(first->token)) << "the old token stops working";
    EXPECT_EQ(store->AccountForToken(second->token), first->account.id);
    EXPECT_FALSE(store->AccountForToken(""));
    EXPECT_FALSE(store->AccountForToken("not-a-token"));

    // The same id under another login kind is another account; social logins refresh the profile.
    const auto social = store->LogIn(LoginKind::fb, "device-1", Profile{"Ann", "ann@example.org", ""}, 1000, &error);
    ASSERT_TRUE(social) << error;
    EXPECT_NE(social->account.id, first->account.id);
    const auto renamed = store->LogIn(LoginKind::fb, "device-1", Profile{"Ann B", "", "http://x/p.png"}, 1000, &error);
    ASSERT_TRUE(renamed) << error;
    EXPECT_EQ(renamed->account.name, "Ann B");
    EXPECT_EQ(renamed->account.email, "ann@example.org");
    EXPECT_EQ(renamed->account.picture, "http://x/p.png");
    EXPECT_EQ(store->FindAccountByPublicId(renamed->account.public_id)->id, renamed->account.id);

    EXPECT_FALSE(store->LogIn(LoginKind::gmail, "", Profile{}, 1000, &error));
    EXPECT_FALSE(error.empty());
    ExpectBalanced(*store);
}

TEST_P(StoreOnBoth, TextThatLooksLikeSqlIsStoredAsText) {
    auto store = OpenStore();
    ASSERT_TRUE(store);
    const std::string sneaky = "x'); DROP TABLE accounts; --";
    const auto login = store->LogIn(LoginKind::fb, sneaky, Profile{sneaky, sneaky, sneaky}, 10, nullptr);
    ASSERT_TRUE(login);
    EXPECT_EQ(store->FindAccount(login->account.id)->name, sneaky);
    EXPECT_TRUE(store->LogIn(LoginKind::guest, "other", Profile{}, 10, nullptr));
}

TEST_P(StoreOnBoth, BootsPayoutsAndTheLedgerInvariant) {
    auto store = OpenStore();
    ASSERT_TRUE(store);
    std::vector<std::int64_t> ids;
    for (const char* device : {"a", "b", "c"}) ids.push_back(store->LogIn(LoginKind::guest, device, Profile{}, 300, nullptr)->account.id);
    const auto pot = store->OpenPot("table-1", nullptr);
    ASSERT_TRUE(pot);
    std::int64_t balance = 0;
    EXPECT_EQ(store->CollectBoot(*pot, ids[0], 100, "boot", &balance), BootResult::collected);
    EXPECT_EQ(balance, 200);
    EXPECT_EQ(store->CollectBoot(*pot, ids[1], 100, "boot", &balance), BootResult::collected);
    EXPECT_EQ(store->CollectBoot(*pot, ids[2], 400, "boot", &balance), BootResult::short_of_chips);
    EXPECT_EQ(store->CollectBoot(*pot, 999, 100, "boot", &balance), BootResult::failed);
    EXPECT_EQ(store->FindAccount(ids[2])->chips, 300) << "a refused boot takes nothing";
    EXPECT_TRUE(store->StakeHouse(*pot, 100, "house", nullptr));
    EXPECT_EQ(store->PotAmount(*pot), 300);
    ExpectBalanced(*store);

    std::string error;
    EXPECT_FALSE(store->SettlePot(*pot, {{ids[0], 200}}, "payout", &error)) << "shares must add up to the pot";
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(store->SettlePot(*pot, {{ids[0], 400}, {0, -100}}, "payout", &error));
    EXPECT_EQ(store->PotAmount(*pot), 300) << "a refused settlement changes nothing";
    EXPECT_TRUE(store->SettlePot(*pot, {{ids[0], 150}, {0, 150}}, "payout", &error)) << error;
    EXPECT_FALSE(store->PotAmount(*pot)) << "a settled pot is closed";
    EXPECT_EQ(store->FindAccount(ids[0])->chips, 350);
    EXPECT_FALSE(store->SettlePot(*pot, {}, "again", &error));
    EXPECT_EQ(store->CollectBoot(*pot, ids[2], 10, "late", &balance), BootResult::failed) << "a closed pot takes no boot";
    EXPECT_TRUE(store->Grant(ids[2], 50, GrantKind::bonus, "daily bonus", nullptr));
    EXPECT_FALSE(store->Grant(ids[2], 0, GrantKind::bonus, "nothing", nullptr));
    EXPECT_FALSE(store->Grant(12345, 10, GrantKind::grant, "nobody", nullptr));
    ExpectBalanced(*store);
    const auto s = store->Summary();
    EXPECT_EQ(s->grants, 900 + 100 + 50);
    EXPECT_EQ(s->sinks, 150);
    EXPECT_EQ(s->open_pots, 0);
}

TEST_P(StoreOnBoth, OpenPotsAreRefundedAfterARestart) {
    std::int64_t a = 0;
    std::int64_t b = 0;
    {
        auto store = OpenStore();
        ASSERT_TRUE(store);
        a = store->LogIn(LoginKind::guest, "a", Profile{}, 500, nullptr)->account.id;
        b = store->LogIn(LoginKind::guest, "b", Profile{}, 500, nullptr)->account.id;
        const auto open = store->OpenPot("t", nullptr);
        const auto settled = store->OpenPot("t", nullptr);
        EXPECT_EQ(store->CollectBoot(*open, a, 200, "boot", nullptr), BootResult::collected);
        EXPECT_EQ(store->CollectBoot(*open, b, 200, "boot", nullptr), BootResult::collected);
        EXPECT_TRUE(store->StakeHouse(*open, 200, "house", nullptr));
        EXPECT_EQ(store->CollectBoot(*settled, a, 100, "boot", nullptr), BootResult::collected);
        EXPECT_TRUE(store->SettlePot(*settled, {{b, 100}}, "payout", nullptr));
    }
    {
        std::string error;
        auto store = OpenStore();
        ASSERT_TRUE(store);
        EXPECT_EQ(store->RefundOpenPots(&error), 1) << error;
        EXPECT_EQ(store->FindAccount(a)->chips, 400);   // the settled game's loss stays
        EXPECT_EQ(store->FindAccount(b)->chips, 600);
        EXPECT_EQ(store->Summary()->open_pots, 0);
        ExpectBalanced(*store);
        EXPECT_EQ(store->RefundOpenPots(&error), 0);
        EXPECT_EQ(store->IntegrityCheck(), "ok");
    }
}

TEST(StoreTargets, PasswordsAreKeptOutOfWhatIsLogged) {
    const std::pair<const char*, const char*> cases[] = {
        {"postgresql://spades:secret@10.0.0.5:5432/game", "postgresql://spades:***@10.0.0.5:5432/game"},
        {"postgres://spades:p@ss@host/game", "postgres://spades:***@host/game"},
        {"postgresql://spades@host/game", "postgresql://spades@host/game"},
        {"postgresql://host/game?password=secret&sslmode=require", "postgresql://host/game?password=***&sslmode=require"},
        {"host=db password='se cret' dbname=game", "host=db password=*** dbname=game"},
        {"host=db password = secret", "host=db password = ***"},
        {"/var/lib/spades/spades.db", "/var/lib/spades/spades.db"},
    };
    for (const auto& [target, logged] : cases) EXPECT_EQ(sql::RedactedTarget(target), logged) << target;
    EXPECT_TRUE(sql::IsPostgresTarget("postgresql://h/d"));
    EXPECT_TRUE(sql::IsPostgresTarget("postgres://h/d"));
    EXPECT_FALSE(sql::IsPostgresTarget("spades.db"));
    EXPECT_FALSE(sql::IsPostgresTarget("file:postgresql://x"));
}

TEST(StoreTargets, SchemasWrittenForSqliteAreMappedForPostgres) {
    EXPECT_EQ(sql::PostgresSchema("CREATE TABLE t(id INTEGER PRIMARY KEY, account_id INTEGER PRIMARY KEY REFERENCES a(id),"
                                  " video_id INTEGER NOT NULL, hash BLOB, INTEGERS TEXT) WITHOUT ROWID;"),
              "CREATE TABLE t(id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, account_id BIGINT PRIMARY KEY"
              " REFERENCES a(id), video_id BIGINT NOT NULL, hash BYTEA, INTEGERS TEXT) ;");
}

TEST(Store, AnUnopenableDatabaseGivesAReason) {
    std::string error;
    EXPECT_FALSE(Store::Open("/nonexistent-dir/for/sure/db.sqlite", &error));
    EXPECT_FALSE(error.empty());
}

INSTANTIATE_STORE_BACKENDS(StoreOnBoth);

}  // namespace
}  // namespace server
