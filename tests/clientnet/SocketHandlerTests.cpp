// The connection manager: start-up, server choice, heartbeat, reconnection, the envelope on the wire.
#include "SessionFixture.h"

#include "client/net/FormRequest.h"
#include "wire/Cipher.h"
#include "wire/LocalDefaults.h"

namespace clientnet {
namespace {

using client::SocketHandler;
using client::UIState;

// RespondTo and CountFor find requests by this text, so it has to equal the address that default
// settings lead to.
constexpr const char* kConfigUrl = "http://127.0.0.1:8370/config";

// The defaults let the start-up go through: version 1.0 is not newer than the fixture's app
// version "1.0", and no update is forced.
std::string ConfigText(double av = 1.0, bool avfd = false) {
    return wire::DumpJson(JSONObject{{"av", av}, {"avfd", avfd}, {"FRONTEND_LOG", 0}});
}

// A direct start skips the server choice, so the login screen is up at 0.1 s and the socket
// connects by 1.1 s without any configuration request.
TEST_F(SessionTest, DirectStartShowsTheLoginScreenConnectsOneSecondLaterAndMakesNoHttpRequest) {
    client::Settings settings;
    settings.isDirect = true;
    Make(settings);
    Advance(0.1);
    EXPECT_TRUE(login().IsShown());
    EXPECT_EQ(gs().currentState, UIState::Login);
    EXPECT_EQ(socket->connects, 0);
    Advance(1.0);
    EXPECT_EQ(socket->connects, 1);
    EXPECT_EQ(socket->Url(), settings.SocketUrl());
    Advance(10.0);
    EXPECT_TRUE(web.requests.empty());
    EXPECT_TRUE(socket->IsConnected());
    // A direct start leaves the login to the player: no request without a button press.
    EXPECT_TRUE(Requests("GAME_LOGIN").empty());
}

// The client holds the configuration request while the device reports no network and keeps
// looking. Once a network appears, the request is out within 0.6 s; a local network is enough.
TEST_F(SessionTest, NoInternetAtLaunchWaitsAndStartsAsSoonAsTheDeviceReportsIt) {
    Make();
    // Set after Make, which creates the device, and before the first frame, so that start-up never
    // sees a connection.
    fake_device->reachability = engine::Reachability::None;
    Advance(6.0);
    EXPECT_TRUE(web.requests.empty());
    EXPECT_EQ(handler().GetStage(), SocketHandler::Stage::WaitingForInternet);
    fake_device->reachability = engine::Reachability::LocalNetwork;
    Advance(0.6);
    ASSERT_EQ(web.requests.size(), 1u);
    EXPECT_EQ(web.requests[0].url, kConfigUrl);
}

// The connection follows the configuration answer by 1 s: none after 0.5 s, one after 1.1 s. With
// no stored login kind, the remember-login task then opens the login screen instead of sending a
// request.
TEST_F(SessionTest, ServerChoiceAppliesTheConfigurationThenConnectsAndShowsTheLoginToANewPlayer) {
    Make();
    Advance(0.1);
    ASSERT_TRUE(web.RespondTo(kConfigUrl, client::FakeWebClient::Ok(ConfigText())));
    Advance(0.5);
    EXPECT_EQ(socket->connects, 0);
    Advance(0.6);
    EXPECT_EQ(socket->connects, 1);
    EXPECT_EQ(handler().GetStage(), SocketHandler::Stage::Started);
    EXPECT_FALSE(login().IsShown());
    Advance(1.5);   // the remember-login task waits 2 s, then for the connection
    EXPECT_TRUE(login().IsShown());
    EXPECT_TRUE(Requests("GAME_LOGIN").empty());
}

TEST_F(SessionTest, EncryptedConfigurationAnswerIsDecrypted) {
    client::Settings settings;
    settings.isEncrypt = true;
    Make(settings);
    auto cipher = wire::Cipher::Create(wire::kDefaultKey, wire::kDefaultIv);
    ASSERT_TRUE(cipher);
    Advance(0.1);
    // The trailing newline has to be tolerated, as it is not part of the Base64 text.
    ASSERT_TRUE(web.RespondTo(kConfigUrl, client::FakeWebClient::Ok(*cipher->Encrypt(ConfigText(1.0)) + "\n")));
    Advance(1.2);
    // A connection shows that the configuration was read, since the start-up does not get this far
    // with one it cannot read.
    EXPECT_EQ(socket->connects, 1);
}

TEST_F(SessionTest, ForcedUpdateStopsAtThePromptOnlyWhenTheVersionIsNewerAndForced) {
    struct Case {
        double av;
        bool avfd;
        const char* app;
        bool stops;
    };
    const Case cases[] = {{1.5, true, "1.4", true}, {1.5, false, "1.4", false}, {1.4, true, "1.4", false}, {1.3, true, "1.4", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "av " << c.av << " avfd " << c.avfd << " app " << c.app);
        Discard();
        // Make copies this into the fake device, so it has to be set first.
        app_version = c.app;
        int prompts = 0;
        Make();
        // Hooked up before any time passes, so that the prompt cannot be missed. It has to open
        // once, not again on later frames.
        handler().openDownloadPrompt = [&] { ++prompts; };
        Advance(0.1);
        ASSERT_TRUE(web.RespondTo(kConfigUrl, client::FakeWebClient::Ok(ConfigText(c.av, c.avfd))));
        Advance(5.0);
        EXPECT_EQ(handler().UpdateRequired(), c.stops);
        EXPECT_EQ(prompts, c.stops ? 1 : 0);
        EXPECT_EQ(socket->connects, c.stops ? 0 : 1);
        EXPECT_EQ(handler().AutomationState()["updateRequired"], c.stops);
    }
}

// One round is a request and, 1 s after it fails, a fallback request to the same URL. When both
// fail the player is told and the next round waits, with the wait doubling from 2 s up to a
// ceiling of 30 s.
TEST_F(SessionTest, FailedServerChoiceFallsBackThenRetriesWithBackOffAndTellsThePlayer) {
    Make();
    Advance(0.1);
    ASSERT_TRUE(web.RespondTo(kConfigUrl, client::FakeWebClient::Failed()));
    Advance(0.5);
    EXPECT_EQ(web.CountFor(kConfigUrl), 1u);   // the fallback waits 1 s
    Advance(0.6);
    ASSERT_EQ(web.CountFor(kConfigUrl), 2u);
    ASSERT_TRUE(web.RespondTo(kConfigUrl, {500, "oops", ""}));   // the fallback accepts only 200
    Frames();
    EXPECT_EQ(handler().GetStage(), SocketHandler::Stage::ServerUnreachable);
    EXPECT_EQ(alert().ShownText(), SocketHandler::kUnreachableText);

    // Each further round (request, then its fallback 1 s later) starts after 2, 4, 8, 16, 30, 30 s.
    for (double wait : {2.0, 4.0, 8.0, 16.0, 30.0, 30.0}) {
        SCOPED_TRACE(wait);
        const std::size_t before = web.requests.size();
        EXPECT_DOUBLE_EQ(handler().NextRetrySeconds(), wait);
        // Checks the wait from both sides. For 2 s, nothing has been sent after 1.9 s and one
        // request is out after 2.1 s.
        Advance(wait - 0.1);
        EXPECT_EQ(web.requests.size(), before);
        Advance(0.2);
        ASSERT_EQ(web.requests.size(), before + 1);
        ASSERT_TRUE(web.RespondTo(kConfigUrl, client::FakeWebClient::Failed()));
        // Carries the test past the 1 s before the fallback, whose failure ends the round and
        // starts the next, longer wait.
        Advance(1.1);
        ASSERT_TRUE(web.RespondTo(kConfigUrl, client::FakeWebClient::Failed()));
        Frames();
    }
    EXPECT_EQ(socket->connects, 0);

    // The server comes back: the alert goes and the start-up goes on.
    Advance(30.1);
    // A single good answer is enough to end the retries: it closes the alert, and the socket
    // connects 1 s later as in a normal start.
    ASSERT_TRUE(web.RespondTo(kConfigUrl, client::FakeWebClient::Ok(ConfigText())));
    Advance(1.2);
    EXPECT_FALSE(alert().IsShown());
    EXPECT_EQ(socket->connects, 1);
}

// An answer with status 200 still fails when its content cannot be used. The first is not JSON;
// the second is JSON with a text inside MAGIC_BONUS. Together they use up the request and its
// fallback, which ends in the same state as an unreachable server.
TEST_F(SessionTest, UnreadableConfigurationCountsAsAFailure) {
    Make();
    Advance(0.1);
    ASSERT_TRUE(web.RespondTo(kConfigUrl, client::FakeWebClient::Ok("{not json")));
    Advance(1.1);
    ASSERT_TRUE(web.RespondTo(kConfigUrl, client::FakeWebClient::Ok(R"({"MAGIC_BONUS":[1,"x"]})")));
    Frames();
    EXPECT_EQ(handler().GetStage(), SocketHandler::Stage::ServerUnreachable);
    EXPECT_EQ(socket->connects, 0);
}

// Heartbeats go out 3 s apart and pingMissCounter counts those left unanswered in a row. Three
// misses are tolerated; the fourth closes the socket and sets the counter back to 0, so the next
// connection starts with a clean count.
TEST_F(SessionTest, HeartbeatAnswersKeepTheCounterAtZeroAndTheFourthMissInARowCloses) {
    StartDirect();
    Advance(3.5);   // the first heartbeat goes out 4 s after Init
    ASSERT_EQ(socket->Count("hb"), 1);
    // Answers the first heartbeat, which is why the counter is still 0 once the second has gone
    // out.
    socket->Deliver("hb", JSONObject::object());
    Advance(3.1);
    EXPECT_EQ(handler().pingMissCounter, 0);
    ASSERT_EQ(socket->Count("hb"), 2);

    for (int miss = 1; miss <= 3; ++miss) {
        // Each step of 3 s spans one heartbeat, so the counter rises by one per pass.
        Advance(3.0);
        EXPECT_EQ(handler().pingMissCounter, miss);
        EXPECT_TRUE(socket->IsConnected());
    }
    Advance(3.0);
    EXPECT_EQ(handler().pingMissCounter, 0);
    EXPECT_EQ(socket->closes, 1);
    EXPECT_EQ(handler().HeartbeatCloses(), 1);
    Frames();
    EXPECT_TRUE(gs().isSocketDisconnect);   // the normal reconnection takes over
}

// A drop on the dashboard leads to a new connection and a login of the same kind, without the
// player's help. isSocketDisconnect and isReloginCalled stay set until the login answer, which
// clears them and lets the network overlay go.
TEST_F(SessionTest, ReconnectOnTheDashboardLogsInAgainWithTheSameKind) {
    StartOnDashboard();
    EXPECT_EQ(gs().session, client::GameSession::Guest);
    socket->Drop();
    Frames();
    EXPECT_TRUE(gs().isSocketDisconnect);
    EXPECT_TRUE(app->GetNetworkPreLoader().IsShown());
    Advance(1.2);   // the reconnection task waits 1 s, then connects
    // The first connection was made by StartDirect, so 2 means one reconnection.
    EXPECT_EQ(socket->connects, 2);
    Advance(3.1);   // connected: the re-login goes out
    auto logins = Requests("GAME_LOGIN");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0]["data"]["ult"], "guest");
    // The token comes from the first login answer. A re-login carries it, whereas the first login
    // of a run sends an empty one.
    EXPECT_EQ(logins[0]["token"], "tok-123");
    EXPECT_TRUE(gs().isReloginCalled);
    Receive(LoginAnswer({{"_id", "u1"}, {"userName", "alice"}}));
    EXPECT_FALSE(gs().isSocketDisconnect);
    EXPECT_FALSE(gs().onceTry);
    EXPECT_FALSE(gs().isReloginCalled);
    Frames();
    EXPECT_FALSE(app->GetNetworkPreLoader().IsShown());
}

// Without a logged-in player there is nothing to restore, so the new connection alone has to clear
// the reconnection flags; no login answer will come to do it.
TEST_F(SessionTest, ReconnectOnTheLoginScreenDoesNotLogIn) {
    StartDirect();
    socket->Drop();
    Advance(5.0);
    EXPECT_EQ(socket->connects, 2);
    EXPECT_TRUE(socket->IsConnected());
    EXPECT_TRUE(Requests("GAME_LOGIN").empty());
    EXPECT_FALSE(gs().isSocketDisconnect);
    EXPECT_FALSE(gs().onceTry);
    EXPECT_FALSE(gs().isReloginCalled);
}

// After the drop the first attempt comes at about 1 s, then one every 3 s while the server
// refuses: the connect count is 2 at 1.1 s, 3 at 4.1 s and 4 at 7.1 s. The last attempt is
// accepted and its re-login follows.
TEST_F(SessionTest, RefusedReconnectsAreRetriedEveryThreeSeconds) {
    StartOnDashboard();
    // Set before the drop, so that the very first reconnection is refused.
    socket->accept = false;
    socket->Drop();
    Advance(1.1);
    EXPECT_EQ(socket->connects, 2);
    Advance(3.0);
    EXPECT_EQ(socket->connects, 3);
    socket->accept = true;
    Advance(3.0);
    EXPECT_EQ(socket->connects, 4);
    Advance(3.1);
    EXPECT_EQ(Requests("GAME_LOGIN").size(), 1u);
}

// The second drop comes while isReloginCalled is still set from the first. That flag must not
// block the new round, or the client would stay connected without a login.
TEST_F(SessionTest, ADropDuringTheReLoginReconnectsAgain) {
    StartOnDashboard();
    socket->Drop();
    Advance(4.5);
    ASSERT_EQ(Requests("GAME_LOGIN").size(), 1u);
    ASSERT_TRUE(gs().isReloginCalled);
    socket->Drop();   // before the login answer
    Advance(5.0);
    EXPECT_EQ(socket->connects, 3);
    // The emitted list is not cleared between the drops, so this counts both re-logins.
    EXPECT_EQ(Requests("GAME_LOGIN").size(), 2u);
}

// With encryption on, the envelope travels as ciphertext under the single key "data", in both
// directions. The automation events name each message, but the session token must not appear in
// them.
TEST_F(SessionTest, EncryptedRequestsAndMessagesTravelAsBase64CiphertextWithoutTheTokenInTheLogs) {
    client::Settings settings;
    settings.isEncrypt = true;
    StartDirect(settings);
    auto cipher = wire::Cipher::Create(wire::kDefaultKey, wire::kDefaultIv);
    ASSERT_TRUE(cipher);

    gs()._tmpToken = "secret-token";
    gs().SocketHandler_OnSocketEmit("leaderBoard");
    // StartDirect stops at 2.1 s, before the first heartbeat, so the request is the sole entry.
    ASSERT_EQ(socket->emitted.size(), 1u);
    const auto& [event, arg] = socket->emitted[0];
    EXPECT_EQ(event, "req");
    ASSERT_EQ(Keys(arg), std::vector<std::string>{"data"});
    auto plain = cipher->Decrypt(arg["data"].get<std::string>());
    ASSERT_TRUE(plain);
    // Compared as text, which fixes the order of the envelope's fields as well as their values.
    EXPECT_EQ(*plain, R"({"en":"leaderBoard","did":"fake-device-0001","token":"secret-token","data":{}})");

    // Inbound, with the surrounding quotes some servers leave on the text.
    const std::string chips = *cipher->Encrypt(wire::DumpJson(Ok("UC", {{"chips", 77}})));
    socket->Deliver("res", JSONObject{{"data", "\"" + chips + "\""}});
    socket->Deliver("res", JSONObject{{"data", "not base64!"}});   // dropped; the next one still counts
    socket->Deliver("res", JSONObject{{"data", *cipher->Encrypt(wire::DumpJson(Ok("UC", {{"chips", 78}})))}});
    Frames();
    // 78 is the value of the last message, so the unreadable one before it did not stop the queue.
    EXPECT_EQ(gs()._myDetail.chips, 78);

    std::vector<std::string> kinds;
    for (const JSONObject& e : automation_events) {
        EXPECT_EQ(wire::DumpJson(e).find("secret-token"), std::string::npos);
        const std::string kind = e.value("event", "");
        if (kind == "sent" || kind == "received") kinds.push_back(kind + ":" + e.value("en", ""));
    }
    // Two UC entries show that the quoted message was read too, which the balance of 78 alone
    // cannot tell. The unreadable text leaves no entry.
    EXPECT_EQ(kinds, (std::vector<std::string>{"sent:leaderBoard", "received:UC", "received:UC"}));
}

TEST_F(SessionTest, CloseAtQuitClosesTheSocket) {
    StartDirect();
    handler().Close();
    EXPECT_FALSE(socket->IsConnected());
    EXPECT_TRUE(socket->Sid().empty());
    EXPECT_EQ(socket->closes, 1);
}

// The answer is decrypted although the settings leave encryption off, and the markup is removed
// from the plain text afterwards. The order matters: tags inside the encrypted text are harmless,
// while tags around it spoil the Base64.
TEST_F(SessionTest, FormRequestAddsMethodDecryptsStripsMarkupAndHandsTheAnswerOver) {
    Make();
    auto cipher = wire::Cipher::Create(wire::kDefaultKey, wire::kDefaultIv);
    gs()._config.MORE_GAME_URL = "http://127.0.0.1:1/more";
    JSONObject answer;
    handler().Tasks().Start(client::DataSendToServer(gs(), web, "moregames", {{"game", "spades"}},
                                                     [&](const JSONObject& a) { answer = a; }));
    // No frame has run yet, so the request has to go out as soon as the task is started.
    ASSERT_EQ(web.CountFor("http://127.0.0.1:1/more"), 1u);
    const auto& request = web.requests.back();
    EXPECT_EQ(request.method, "POST");
    // The "method" field is added behind the caller's own fields, in addition to the HTTP method.
    EXPECT_EQ(request.fields, (client::FormFields{{"game", "spades"}, {"method", "post"}}));
    ASSERT_TRUE(web.Respond(web.requests.size() - 1, client::FakeWebClient::Ok(*cipher->Encrypt(R"(<pre>{"games":[1]}</pre>)"))));
    Frames();
    EXPECT_EQ(answer, (JSONObject{{"games", {1}}}));

    // Markup around the ciphertext itself makes it unreadable: nothing is handed over.
    answer = nullptr;
    handler().Tasks().Start(client::DataSendToServer(gs(), web, "moregames", {}, [&](const JSONObject& a) { answer = a; }));
    ASSERT_TRUE(web.Respond(web.requests.size() - 1, client::FakeWebClient::Ok("<pre>" + *cipher->Encrypt("{}") + "</pre>")));
    Frames();
    EXPECT_TRUE(answer.is_null());

    fake_device->reachability = engine::Reachability::None;
    const std::size_t before = web.requests.size();
    // With no network the request is not sent at all, so the count stays as it was.
    handler().Tasks().Start(client::DataSendToServer(gs(), web, "moregames", {}, [](const JSONObject&) {}));
    EXPECT_EQ(web.requests.size(), before);
}

}  // namespace
}  // namespace clientnet
