// The handler table: rows by event name, the gate, replacement, and abandoned messages.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <sstream>

#include "client/core/Dispatcher.h"

using client::Dispatcher;
using client::JSONObject;

// Rows are matched on the exact text of "en". Of the six messages only the first and the fourth
// find a row, so the handlers leave "GT:1" and "JT" in dispatch order.
TEST(Dispatcher, RunsTheRowOfTheEventNameExactly) {
    Dispatcher dispatcher;
    std::vector<std::string> calls;
    auto gt = dispatcher.Register("GT", [&](const JSONObject& m) { calls.push_back("GT:" + m.value("n", std::string())); });
    auto jt = dispatcher.Register("JT", [&](const JSONObject&) { calls.push_back("JT"); });
    dispatcher.Dispatch({{"en", "GT"}, {"n", "1"}});
    dispatcher.Dispatch({{"en", "gt"}});               // case matters
    dispatcher.Dispatch({{"en", "nothing"}});
    dispatcher.Dispatch({{"en", "JT"}});
    dispatcher.Dispatch(JSONObject::array({1, 2}));    // not an object: en is "", no row
    // A null value must be ignored in the same way as the array, without throwing.
    dispatcher.Dispatch(JSONObject());
    EXPECT_EQ(calls, (std::vector<std::string>{"GT:1", "JT"}));
    EXPECT_EQ(dispatcher.Names(), (std::vector<std::string>{"GT", "JT"}));
}

// An event without a row is dropped with a debug line that names it.
TEST(Dispatcher, AnEventWithoutARowIsLoggedAtDebugLevelByName) {
    std::ostringstream lines;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(lines);
    // The default logger is process-wide, so the old one is kept here and put back before the
    // expectations run. Otherwise later tests would log into this test's local stream.
    auto previous = spdlog::default_logger();
    auto logger = std::make_shared<spdlog::logger>("dispatch-test", sink);
    // A new spdlog logger starts at info level, which would filter out the debug line under test.
    logger->set_level(spdlog::level::debug);
    spdlog::set_default_logger(logger);
    Dispatcher dispatcher;
    auto gt = dispatcher.Register("GT", [](const JSONObject&) {});
    dispatcher.Dispatch({{"en", "GT"}});
    dispatcher.Dispatch({{"en", "leaderBoard"}});
    spdlog::set_default_logger(previous);
    EXPECT_EQ(dispatcher.Unhandled(), 1u);
    // The search text starts at the level, because the timestamp and logger name before it in the
    // line are not under test.
    EXPECT_NE(lines.str().find("[debug] [dispatch] no handler for \"leaderBoard\""), std::string::npos) << lines.str();
    EXPECT_EQ(lines.str().find("\"GT\""), std::string::npos);
}

// The gate returns true to let a message through. The first UC has no status and the second has
// "error", so both stop there; the third reaches its handler; "zz" passes but has no row. That
// makes four gated names and one handled message.
TEST(Dispatcher, TheGateSeesEveryMessageFirstAndCanStopIt) {
    Dispatcher dispatcher;
    std::vector<std::string> gated, handled;
    auto row = dispatcher.Register("UC", [&](const JSONObject&) { handled.push_back("UC"); });
    auto gate = dispatcher.SetGate([&](const JSONObject& m, const std::string& en) {
        gated.push_back(en);
        // The contains check must come first, because operator[] on a const JSON object needs the
        // key to exist.
        return m.contains("status") && m["status"] != "error";
    });
    dispatcher.Dispatch({{"en", "UC"}});
    dispatcher.Dispatch({{"en", "UC"}, {"status", "error"}});
    dispatcher.Dispatch({{"en", "UC"}, {"status", "success"}});
    dispatcher.Dispatch({{"en", "zz"}, {"status", "success"}});
    EXPECT_EQ(gated, (std::vector<std::string>{"UC", "UC", "UC", "zz"}));
    EXPECT_EQ(handled, (std::vector<std::string>{"UC"}));
    // Once its handle is reset the gate is gone, so the UC without a status, stopped earlier, now
    // reaches the row.
    gate.Reset();
    dispatcher.Dispatch({{"en", "UC"}});
    EXPECT_EQ(handled.size(), 2u);
}

TEST(Dispatcher, ARegistrationReplacesTheOldRowAndTheOldHandleNoLongerRemovesIt) {
    Dispatcher dispatcher;
    int first = 0, second = 0;
    auto a = dispatcher.Register("GT", [&](const JSONObject&) { ++first; });
    auto b = dispatcher.Register("GT", [&](const JSONObject&) { ++second; });
    // Handle a belongs to the row that was replaced. Resetting it must leave the second row under
    // the same name in place, while b.Reset() below does remove it.
    a.Reset();
    dispatcher.Dispatch({{"en", "GT"}});
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    b.Reset();
    EXPECT_FALSE(dispatcher.Has("GT"));
}

TEST(Dispatcher, AThrowingHandlerAbandonsOnlyItsMessage) {
    Dispatcher dispatcher;
    int later = 0;
    // The message sent below has no "data", so the first at() throws. Dispatch has to catch that,
    // count the message as abandoned and keep the table usable for JT.
    auto bad = dispatcher.Register("GT", [](const JSONObject& m) { (void)m.at("data").at("pi"); });
    auto good = dispatcher.Register("JT", [&](const JSONObject&) { ++later; });
    EXPECT_NO_THROW(dispatcher.Dispatch({{"en", "GT"}}));
    dispatcher.Dispatch({{"en", "JT"}});
    EXPECT_EQ(dispatcher.Abandoned(), 1u);
    EXPECT_EQ(later, 1);
}

TEST(Dispatcher, AHandlerMayUnregisterItselfWhileItRuns) {
    Dispatcher dispatcher;
    int calls = 0;
    // The handle is declared before the handler so that the lambda can capture it by reference; it
    // gets its value only when Register returns.
    engine::Subscription self;
    self = dispatcher.Register("RJT", [&](const JSONObject&) {
        ++calls;
        // This removes the row whose handler is still running, so the table must cope with the
        // removal in the middle of a call. The second RJT then finds no row and the count stays at
        // 1.
        self.Reset();
    });
    dispatcher.Dispatch({{"en", "RJT"}});
    dispatcher.Dispatch({{"en", "RJT"}});
    EXPECT_EQ(calls, 1);
}

TEST(Dispatcher, SubscriptionsOutlivingTheTableAreHarmless) {
    // Declared outside the block so that the handle outlives the dispatcher that issued it.
    engine::Subscription row;
    {
        Dispatcher dispatcher;
        row = dispatcher.Register("GT", [](const JSONObject&) {});
        EXPECT_EQ(Dispatcher::Inst, &dispatcher);
    }
    EXPECT_EQ(Dispatcher::Inst, nullptr);
    // The table is already destroyed here, so Reset must do nothing and not reach back into it.
    row.Reset();
}
