// The steady clock's timer queue: calls of a group are dropped at once when the group is cancelled.
#include <chrono>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "server/game/Timers.h"

namespace {

using server::TimerGroup;

TEST(SteadyTimers, ACancelledGroupDropsItsPendingCallsAndKeepsTheOthers) {
    boost::asio::io_context io;
    auto timers = server::MakeSteadyTimers();
    TimerGroup step;
    TimerGroup next_step;
    int due_now = 0, dropped = 0, kept = 0;
    timers->AfterInGroup(io.get_executor(), 0, [&] { ++due_now; }, step);
    io.run();   // the call due at once has run before the group is cancelled
    io.restart();
    timers->AfterInGroup(io.get_executor(), 3600, [&] { ++dropped; }, step);
    timers->AfterInGroup(io.get_executor(), 3600, [&] { ++dropped; }, step);
    timers->AfterInGroup(io.get_executor(), 0, [&] { ++kept; }, next_step);
    step.Cancel();
    step.Cancel();   // a second time: nothing left to drop
    // An hour-long wait that was not dropped would keep the context busy past the bound.
    io.run_for(std::chrono::seconds(10));
    EXPECT_TRUE(io.stopped());
    EXPECT_EQ(due_now, 1);
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(kept, 1);
}

}  // namespace
