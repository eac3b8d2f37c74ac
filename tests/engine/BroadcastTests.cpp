/*
 * Checks how a Broadcast calls its listeners when the set of them changes between raises or in the
 * middle of one. Subscribing gives a handle, and the listener stays for as long as that handle
 * does. Listeners here write to a log or counter, so the expected value shows both who was called
 * and in what order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Broadcast.h"

namespace engine {
namespace {

TEST(Broadcast, RaisesInSubscriptionOrderAndStopsWhenTheHandleGoes) {
    Broadcast<const std::string&> event;
    std::vector<std::string> log;
    Subscription a = event.Subscribe([&](const std::string& s) { log.push_back("a:" + s); });
    {
        // This handle dies with the inner block, before the second raise, which is why "b:2" is
        // missing from the log.
        Subscription b = event.Subscribe([&](const std::string& s) { log.push_back("b:" + s); });
        event.Raise("1");
    }
    event.Raise("2");
    EXPECT_EQ(log, (std::vector<std::string>{"a:1", "b:1", "a:2"}));
    EXPECT_EQ(event.ListenerCount(), 1u);
}

TEST(Broadcast, UnsubscribeDuringRaiseSkipsTheRemovedListener) {
    Broadcast<int> event;
    std::vector<std::string> log;
    // Declared before the first listener, whose lambda holds it by reference and resets it once it
    // has been filled in.
    Subscription second;
    Subscription first = event.Subscribe([&](int) {
        log.push_back("first");
        second.Reset();   // removes a listener not yet called in this raise
        first.Reset();    // and itself
    });
    second = event.Subscribe([&](int) { log.push_back("second"); });
    Subscription third = event.Subscribe([&](int) { log.push_back("third"); });
    event.Raise(1);
    event.Raise(2);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "third", "third"}));
}

TEST(Broadcast, SubscribeDuringRaiseWaitsForTheNextRaise) {
    Broadcast<> event;
    int late_calls = 0;
    std::vector<Subscription> subs;
    subs.push_back(event.Subscribe([&] {
        // The size check lets only the first raise add a listener. That raise leaves late_calls at
        // 0, and the next one brings it to 1.
        if (subs.size() == 1) subs.push_back(event.Subscribe([&] { ++late_calls; }));
    }));
    event.Raise();
    EXPECT_EQ(late_calls, 0);
    event.Raise();
    EXPECT_EQ(late_calls, 1);
}

TEST(Broadcast, ListenerMayDestroyTheBroadcastAndHandlesMayOutliveIt) {
    auto event = std::make_unique<Broadcast<>>();
    int after = 0;
    // Destroys the broadcast from inside its own raise, before the second listener has been
    // reached.
    Subscription killer = event->Subscribe([&] { event.reset(); });
    Subscription next = event->Subscribe([&] { ++after; });
    event->Raise();
    EXPECT_EQ(event, nullptr);
    EXPECT_EQ(after, 1);   // the raise finished over the listeners it began with
    killer.Reset();        // unsubscribing from a broadcast that is gone
}

TEST(Broadcast, NestedRaiseAndSubscriptionSet) {
    Broadcast<int> event;
    std::vector<int> seen;
    SubscriptionSet set;
    // Each call raises the next lower number before it returns, so 2 leads to 1 and then 0, where
    // the check ends the recursion.
    set += event.Subscribe([&](int n) {
        seen.push_back(n);
        if (n > 0) event.Raise(n - 1);
    });
    event.Raise(2);
    EXPECT_EQ(seen, (std::vector<int>{2, 1, 0}));
    // Clearing the set drops its handles, so raising 5 adds nothing and the three earlier values
    // remain.
    set.Clear();
    event.Raise(5);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_FALSE(event.HasListeners());
}

}  // namespace
}  // namespace engine
