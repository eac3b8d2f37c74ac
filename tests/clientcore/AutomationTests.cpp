// The automation registry as the channel drives it: commands, answers, state and events.
#include "ClientAppFixture.h"
#include "client/core/RoutedScreen.h"
#include "client/core/ToastHelper.h"
#include "client/core/UIRegistry.h"
#include "engine/core/Node.h"

using clienttest::ClientAppTest;
using client::Automation;
using client::JSONObject;

namespace {

// Exercises the automation channel inside the process: request lines go straight into HandleLine,
// and the answers and events come back through a sink that stores them as parsed JSON. Most
// commands answer before Send returns, so a test can look at Last() at once, while wait answers
// only after the clock has been advanced. Events caused by the app itself share the same list with
// the answers, in the order they happen.
class AutomationTest : public ClientAppTest {
protected:
    // The sink can be attached only once Make has built the app. Each line is parsed on arrival,
    // so output that is not valid JSON throws inside the test.
    void MakeWithSink() {
        Make();
        app->GetAutomation().SetSink([this](const std::string& line) { lines.push_back(JSONObject::parse(line)); });
    }
    void Send(const std::string& line) { app->GetAutomation().HandleLine(line); }
    // Gives a null value when nothing has been written yet, so comparisons fail instead of reading
    // past an empty list.
    JSONObject Last() const { return lines.empty() ? JSONObject() : lines.back(); }
    std::vector<JSONObject> lines;
};

}  // namespace

TEST_F(AutomationTest, StateReportsTheCoreSections) {
    MakeWithSink();
    Advance(0.05);
    Send(R"({"cmd":"state","id":7})");
    const JSONObject state = Last();
    EXPECT_EQ(state["event"], "state");
    // The request's id comes back unchanged so that a caller can match answers to requests. A
    // request without one gets an answer without the key, as checked at the end.
    EXPECT_EQ(state["id"], 7);
    EXPECT_EQ(state["currentState"], "None");
    EXPECT_TRUE(state["screen"].is_null());
    EXPECT_EQ(state["popups"], JSONObject::array());
    EXPECT_EQ(state["alert"], (JSONObject{{"shown", false}}));
    EXPECT_EQ(state["loading"]["shown"], true);
    EXPECT_EQ(state["network"]["connected"], false);

    app->GetAlertUI().InitAlert("Nil");
    client::GS::OpenScreenUI("LoginUI");
    // The state is requested again because opening a screen reports an event of its own, which
    // would otherwise be the last line.
    Send(R"({"cmd":"state"})");
    EXPECT_EQ(Last()["alert"], (JSONObject{{"shown", true}, {"kind", "message"}, {"text", "Nil"}}));
    EXPECT_EQ(Last()["screen"], "LoginUI");
    EXPECT_FALSE(Last().contains("id"));
}

TEST_F(AutomationTest, EventsAreReportedAsTheyHappen) {
    MakeWithSink();
    client::GS::OpenScreenUI("Dashboard");
    client::ToastHelper::ShowToast("Thank you for rate us!", 2);
    app->GetAlertUI().InitExitAlert();
    // Each of the three actions writes exactly one line, so the indexes below follow the order of
    // the calls.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], (JSONObject{{"event", "screen"}, {"name", "Dashboard"}}));
    EXPECT_EQ(lines[1], (JSONObject{{"event", "toast"}, {"text", "Thank you for rate us!"}, {"duration", 2}}));
    EXPECT_EQ(lines[2], (JSONObject{{"event", "alert"}, {"text", client::AlertUI::kExitText}}));
}

TEST_F(AutomationTest, ClickPressesTheButtonOfAnOpenScreenByName) {
    MakeWithSink();
    app->GetAlertUI().InitTableExitAlert();
    Send(R"({"cmd":"click","screen":"AlertUI","button":"leave"})");
    EXPECT_EQ(Last(), (JSONObject{{"event", "clicked"}, {"screen", "AlertUI"}, {"button", "leave"}}));
    // The click has its real effect: the button's handler sent leaveRoom over the fake connection.
    EXPECT_EQ(connection.SentNames(), (std::vector<std::string>{"leaveRoom"}));

    // A routed screen is clickable only while it shows.
    std::vector<std::string> pressed;
    engine::Node& node = app->ScreensLayer().AddChild("Dashboard");
    client::RoutedScreen dashboard(node, "Dashboard", {}, [&](const std::string& b) { pressed.push_back(b); });
    // Dashboard is now registered but not showing, which gives a different error from a name that
    // was never registered.
    client::GS::OpenScreenUI("LoginUI");
    Send(R"({"cmd":"click","screen":"Dashboard","button":"leaderboard"})");
    EXPECT_EQ(Last()["event"], "error");
    EXPECT_EQ(Last()["text"], "\"Dashboard\" is not open");
    client::GS::OpenScreenUI("Dashboard");
    Send(R"({"cmd":"click","screen":"Dashboard","button":"leaderboard"})");
    // A single entry shows that the refused click never reached the handler.
    EXPECT_EQ(pressed, (std::vector<std::string>{"leaderboard"}));
}

TEST_F(AutomationTest, BadRequestsGetAnErrorAndTheChannelGoesOn) {
    MakeWithSink();
    // The error texts are compared in full, so a change of wording in the channel has to be made
    // here too.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"cmd":"click","screen":"NoSuchUI","button":"x"})", "no screen or popup named \"NoSuchUI\""},
        {R"({"cmd":"fly"})", "unknown command \"fly\""},
        {R"({"button":"x"})", "request has no \"cmd\""},
        {R"([1,2])", "a request is a JSON object with \"cmd\""},
        {R"({"cmd":"wait","seconds":-1})", "\"seconds\" must be a number of seconds, 0 or more"},
    };
    for (auto [request, text] : cases) {
        Send(request);
        EXPECT_EQ(Last()["event"], "error") << request;
        EXPECT_EQ(Last()["text"], text) << request;
    }
    Send("{not json");
    EXPECT_EQ(Last()["event"], "error");
    // A valid request after all the bad ones still gets its normal answer.
    Send(R"({"cmd":"state"})");
    EXPECT_EQ(Last()["event"], "state");
}

TEST_F(AutomationTest, WaitAnswersWhenItsTimeHasPassed) {
    MakeWithSink();
    Send(R"({"cmd":"wait","seconds":2.5,"id":"w"})");
    EXPECT_TRUE(lines.empty());
    // 2.4 s is just short of the requested 2.5. The next step makes 2.6 and releases the answer.
    Advance(2.4);
    EXPECT_TRUE(lines.empty());
    Advance(0.2);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (JSONObject{{"event", "waited"}, {"seconds", 2.5}, {"id", "w"}}));
}

TEST_F(AutomationTest, QuitAnswersAndEndsTheLoop) {
    MakeWithSink();
    Send(R"({"cmd":"quit"})");
    EXPECT_EQ(Last()["event"], "quit");
    // The loop is only asked to stop. The answer has already been written by then.
    EXPECT_TRUE(app->GetLoop().QuitRequested());
}

TEST_F(AutomationTest, AreasAddCommandsAndStateSectionsForAsLongAsTheyLive) {
    MakeWithSink();
    {
        // The returned objects hold the registrations. Keep them for as long as the section or
        // command should exist, as leaving this block removes both.
        auto section = app->GetAutomation().AddState("table", [] { return JSONObject{{"seats", 4}}; });
        auto command = app->GetAutomation().AddCommand("bid", [](const JSONObject& r, Automation::Reply reply) {
            // Read with the lenient integer reader, so the quoted "3" in the request below comes
            // back as the number 3.
            reply({{"event", "bid"}, {"value", client::GS::checkINTParseAndGetValue(r, "value", 0)}});
        });
        Send(R"({"cmd":"bid","value":"3"})");
        EXPECT_EQ(Last(), (JSONObject{{"event", "bid"}, {"value", 3}}));
        Send(R"({"cmd":"state"})");
        EXPECT_EQ(Last()["table"], (JSONObject{{"seats", 4}}));
    }
    // The command's registration ended with the block, so the same name is now unknown.
    Send(R"({"cmd":"bid"})");
    EXPECT_EQ(Last()["event"], "error");
    Send(R"({"cmd":"state"})");
    EXPECT_FALSE(Last().contains("table"));
}

// Uses the plain fixture, whose Make attaches no sink. Emitting and handling lines must then pass
// without an exception.
TEST_F(ClientAppTest, WithoutASinkNothingIsWritten) {
    Make();
    EXPECT_FALSE(app->GetAutomation().Enabled());
    EXPECT_NO_THROW(app->GetAutomation().Emit({{"event", "toast"}}));
    EXPECT_NO_THROW(app->GetAutomation().HandleLine(R"({"cmd":"state"})"));
}
