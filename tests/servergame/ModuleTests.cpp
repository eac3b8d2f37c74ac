/*
 * Runs a small module inside the game server and checks the places where modules plug in: a
 * request handler, an addition to the login reply, and hooks for login, logout and finished games.
 * The factory passed to the harness builds the module around the lobby and a recorder owned by the
 * test, so what the hooks store there can be read afterwards. Effects are looked at only once
 * Drain or RunUntil has let the server work. A separate table of cases covers the cleaning of
 * client text, including cuts inside a character.
 */
#include <gtest/gtest.h>

#include "GameHarness.h"
#include "server/game/Wire.h"
#include "server/store/StoreThread.h"

namespace server::test {
namespace {

// A module that answers "echoAccount" with the caller's chips read on the store's thread, and records
// the lobby's notices.
struct Recorder {
    std::vector<std::string> events;
    std::vector<GameResult> games;
};

class EchoModule : public Module {
public:
    EchoModule(Lobby& lobby, Recorder& recorder) : lobby_(lobby), recorder_(recorder) {}
    void Register(Router& router) override {
        router.On("echoAccount", [this](const RequestContext& r) {
            // Both values are copied because the reply runs after this handler has returned, when
            // the request context it got by reference may be gone.
            const ConnectionId id = r.connection;
            const std::int64_t account = r.account_id;
            lobby_.store_thread().Post([account](Store& store) { return store.FindAccount(account); },
                                       lobby_.Executor(), [this, id](std::optional<Account> found) {
                                           nlohmann::ordered_json data;
                                           // -1 cannot be mistaken for an empty balance, so an
                                           // account the store does not find shows up as such.
                                           data["chips"] = found ? found->chips : -1;
                                           lobby_.Send(id, wire::Success("echoAccount", std::move(data)));
                                       });
        });
    }
    void ExtendLogin(Store&, const Account& account, nlohmann::ordered_json& data) override {
        data["echo"] = account.name;
    }
    void OnLogin(std::int64_t, ConnectionId) override { recorder_.events.push_back("login"); }
    void OnLogout(std::int64_t, ConnectionId) override { recorder_.events.push_back("logout"); }
    void OnGameFinished(const GameResult& result) override { recorder_.games.push_back(result); }

private:
    Lobby& lobby_;
    Recorder& recorder_;
};

TEST(Modules, RowsRunAfterTheSessionCheckAndHooksSeeLoginsAndGames) {
    Recorder recorder;
    GameSettings settings = VariantSettings();
    settings.bot_wait_seconds = 1;
    Harness h(settings, ":memory:", {}, Harness::Clock::manual, [&recorder](Lobby& lobby) {
        std::vector<std::unique_ptr<Module>> modules;
        modules.push_back(std::make_unique<EchoModule>(lobby, recorder));
        return modules;
    });
    ScriptedClient& c = h.AddClient("device-modules", 3);
    c.Send("echoAccount", Json::object());
    h.Drain();
    ASSERT_FALSE(c.errors.empty());
    EXPECT_EQ(c.errors.back()["message"], "Please log in first.");

    c.Login();
    h.Drain();
    EXPECT_EQ((*c.Last("GAME_LOGIN"))["data"]["echo"], (*c.Last("GAME_LOGIN"))["data"]["userName"]);
    c.Send("echoAccount", Json::object(), std::string("not-the-token"));
    h.Drain();
    EXPECT_EQ(c.errors.back()["message"], "Your session is no longer valid. Please log in again.");
    c.Send("echoAccount", Json::object());
    h.Drain();
    ASSERT_NE(c.Last("echoAccount"), nullptr);
    EXPECT_EQ((*c.Last("echoAccount"))["data"]["chips"], h.settings.starting_chips);

    c.Join(100, 5);
    ASSERT_TRUE(h.RunUntil([&] { return !recorder.games.empty(); }));
    const GameResult& game = recorder.games.front();
    EXPECT_EQ(game.stake, 100);
    EXPECT_EQ(game.variant, "normal");
    ASSERT_EQ(game.seats.size(), 4u);
    int humans = 0;
    std::int64_t paid = 0;
    for (const GameSeatResult& seat : game.seats) {
        // A seat with account id 0 is not counted as a person; the comparison adds 1 for other
        // ids, so one joined client must give 1.
        humans += seat.account_id != 0;
        paid += seat.payout;
    }
    EXPECT_EQ(humans, 1);
    EXPECT_EQ(paid, game.pot);

    ScriptedClient& again = h.AddClient("device-modules", 4);
    again.Login();
    h.Drain();
    // The second login on the same device id ends the first session, which is why a logout stands
    // between the two logins.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"login", "logout", "login"}));
}

// Names and ids from clients are kept printable and valid UTF-8, within their byte bound.
TEST(WireText, CleanTextKeepsPrintableValidTextWithinItsBound) {
    struct Case {
        std::string in;
        std::size_t max;
        std::string out;
    };
    // The café text is 5 bytes, so a bound of 4 would fall between the two bytes of its last
    // letter and 3 bytes remain. The control character case is split before "d" because a hex
    // escape would take that letter as another digit.
    const std::vector<Case> cases = {
        {"plain-id 42", 64, "plain-id 42"},
        {"abcdef", 4, "abcd"},
        {"a\tb\nc\x7f\x01" "d", 64, "abcd"},
        {"caf\xC3\xA9", 64, "caf\xC3\xA9"},
        {"caf\xC3\xA9", 4, "caf"},                  // the cut does not split a character
        {"x\xC0\xAFy\xED\xA0\x80z", 64, "xyz"},  // an overlong form and a surrogate are dropped
        {"\xE2\x82", 64, ""},                        // a character cut short
        {"", 8, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(wire::CleanText(c.in, c.max), c.out) << c.in;
}

}  // namespace
}  // namespace server::test
