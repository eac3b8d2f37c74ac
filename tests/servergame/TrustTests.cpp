// Who may become an account, and what a leaver gets back: device ids, creation limits, names and
// pictures at login, and forfeits across a restart.
#include <gtest/gtest.h>

#include "GameHarness.h"
#include "tests/support/TempDir.h"

namespace server::test {
namespace {

std::string Refusal(const ScriptedClient& c, const std::string& en) {
    for (auto it = c.errors.rbegin(); it != c.errors.rend(); ++it) {
        if ((*it)["en"] == en) return (*it)["message"].get<std::string>();
    }
    return "";
}

void Guest(ScriptedClient& c, const std::string& device) {
    c.Send("GAME_LOGIN", Json{{"ult", "guest"}, {"DeviceId", device}});
}

TEST(Trust, AGuestDeviceIdTooShortToBeRandomIsRefused) {
    Harness h(VariantSettings());
    ScriptedClient& c = h.AddClient("0123456789abcdef0123456789abcdef");
    c.did.clear();   // the id comes in the login's data only
    Guest(c, "1234");
    h.Drain();
    EXPECT_TRUE(c.token.empty());
    EXPECT_NE(Refusal(c, "GAME_LOGIN").find("too short"), std::string::npos);
    Guest(c, "9f86d081884c7d659a2feaa0c55ad015");
    h.Drain();
    EXPECT_FALSE(c.token.empty()) << "the client's own form of id is accepted";
    // A guest made before the rule (a database of an earlier version) still logs in with its short id.
    ASSERT_TRUE(h.store->LogIn(LoginKind::guest, "old-1", Profile{}, 5000, nullptr));
    ScriptedClient& old = h.AddClient("0123456789abcdef0123456789abcdef");
    old.did.clear();
    Guest(old, "old-1");
    h.Drain();
    EXPECT_FALSE(old.token.empty()) << Refusal(old, "GAME_LOGIN");
}

TEST(Trust, NewAccountsAreLimitedPerAddressAndPerConnection) {
    GameSettings settings = VariantSettings();
    ASSERT_EQ(settings.accounts_per_address, 20);
    ASSERT_EQ(settings.accounts_per_connection, 3);
    Harness h(settings);
    h.address = "203.0.113.7";
    // 1,000 rapid guest logins from one address, each on a connection of its own.
    int created = 0;
    for (int i = 0; i < 1000; ++i) {
        ScriptedClient& c = h.AddClient("rapid-guest-device-" + std::to_string(i));
        c.Login();
        if (i % 50 == 49) h.Drain();
    }
    h.Drain();
    for (const auto& c : h.clients) created += c->token.empty() ? 0 : 1;
    EXPECT_EQ(created, 20);
    EXPECT_EQ(h.store->Summary()->grants, 20 * settings.starting_chips);
    const ScriptedClient& refused = *h.clients.back();
    EXPECT_NE(Refusal(refused, "GAME_LOGIN").find("Too many new accounts"), std::string::npos);

    // Known accounts still log in from there; the window passing opens it again.
    ScriptedClient& known = h.AddClient(h.clients.front()->did);
    known.Login();
    h.Drain();
    EXPECT_FALSE(known.token.empty());
    h.timers.After(h.io.get_executor(), settings.account_window_seconds + 1, [] {});
    ASSERT_TRUE(h.timers.FireNext());
    h.Drain();
    ScriptedClient& later = h.AddClient("rapid-guest-device-later");
    later.Login();
    h.Drain();
    EXPECT_FALSE(later.token.empty());

    // One connection: three new accounts, then no more, whatever the address allows.
    h.address = "198.51.100.9";
    ScriptedClient& one = h.AddClient("one-connection-device-0");
    one.did.clear();
    int made = 0;
    for (int i = 0; i < 6; ++i) {
        one.token.clear();
        Guest(one, "one-connection-device-" + std::to_string(i));
        h.Drain();
        made += one.token.empty() ? 0 : 1;
    }
    EXPECT_EQ(made, 3);
}

TEST(Trust, NamesAndPicturesAreCheckedAtLogin) {
    Harness h(VariantSettings());
    ScriptedClient& c = h.AddClient("phone-device-0123456789");
    c.Send("GAME_LOGIN", Json{{"ult", "gmail"}, {"gid", "g-0"}, {"un", "Ann\xE2\x80\xAE" "nimda"}});
    h.Drain();
    EXPECT_TRUE(c.token.empty());
    EXPECT_NE(Refusal(c, "GAME_LOGIN").find("direction"), std::string::npos);
    c.Send("GAME_LOGIN", Json{{"ult", "gmail"}, {"gid", "g-1"}, {"un", "Ann"}, {"pp", "javascript:alert(1)"}});
    h.Drain();
    EXPECT_TRUE(c.token.empty());
    EXPECT_NE(Refusal(c, "GAME_LOGIN").find("picture"), std::string::npos);
    c.Send("GAME_LOGIN", Json{{"ult", "gmail"}, {"gid", "g-1"}, {"un", "Ann"}, {"pp", "https://example.com/ann.png"}});
    h.Drain();
    ASSERT_FALSE(c.token.empty());
    EXPECT_EQ((*c.Last("GAME_LOGIN"))["data"]["pp"], "https://example.com/ann.png");
}

TEST(Trust, ALeaverIsNotRefundedTheForfeitedBootAfterAServerStop) {
    testsupport::TempDir dir("trust-forfeit");
    Harness h(VariantSettings(), (dir.Path() / "s.db").string());
    std::vector<ScriptedClient*> players;
    for (int i = 0; i < 4; ++i) {
        ScriptedClient& c = h.AddClient("f" + std::to_string(i), 70 + i);
        c.Login();
        h.Drain();
        c.Join(100, 5);
        h.Drain();
        players.push_back(&c);
    }
    ScriptedClient& leaver = *players[3];
    ASSERT_TRUE(h.RunUntil([&] { return leaver.Count("handWon") >= 3; }));
    leaver.Send("leaveTable", Json::object());
    h.Drain();
    ASSERT_TRUE(h.RunUntil([&] { return players[0]->Count("handWon") >= 5; }));
    h.Restart();
    EXPECT_EQ(h.Chips(leaver), h.settings.starting_chips - 100) << "the boot was forfeited";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(h.Chips(*players[i]), h.settings.starting_chips) << "refunded";
    EXPECT_EQ(h.store->Summary()->open_pots, 0);
    h.ExpectLedgerBalanced();
}

}  // namespace
}  // namespace server::test
