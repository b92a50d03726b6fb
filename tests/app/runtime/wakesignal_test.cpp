// WakeSignal: a notify is never lost between "nothing to do" and the sleep, a sleeper wakes on
// a notify from another thread or on its descriptor, and a wait without either times out.

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "app/runtime/wakesignal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <functional>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

TEST(WakeSignal, NotifyBeforeTheWaitIsKeptAndConsumedOnce)
{
    WakeSignal signal;
    signal.notify();
    signal.notify(); // two hand-overs before the owner looks: one wake-up covers both
    EXPECT_TRUE(signal.isNotified());
    EXPECT_TRUE(signal.wait(-1)); // would block for ever if the notify were lost
    EXPECT_FALSE(signal.isNotified());
    EXPECT_FALSE(signal.wait(1000)); // consumed: this one times out
}

TEST(WakeSignal, SleepersWakeOnANotifyFromAnotherThread)
{
    for (const bool watchDescriptor : {false, true}) {
        SCOPED_TRACE(watchDescriptor ? "sleeping on a descriptor" : "sleeping on the word");
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        WakeSignal signal;
        std::thread notifier([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            signal.notify();
        });
        // No limit: only the notify can end this wait.
        EXPECT_TRUE(signal.wait(-1, watchDescriptor ? fds[0] : -1));
        notifier.join();
        close(fds[0]);
        close(fds[1]);
    }
}

TEST(WakeSignal, AReadableDescriptorEndsTheWaitWithoutANotify)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    WakeSignal signal;
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(write(fds[1], "x", 1), 1);
    });
    EXPECT_FALSE(signal.wait(-1, fds[0]));
    writer.join();
    close(fds[0]);
    close(fds[1]);
}

TEST(WakeSignal, AWaitWithNothingToWakeItTimesOut)
{
    WakeSignal signal;
    const auto start = Clock::now();
    EXPECT_FALSE(signal.wait(30000));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_FALSE(signal.wait(0)); // a zero limit only looks
}

// Every way of handing work to a dispatcher notifies its owner's signal, from any thread.
TEST(DispatcherWake, EveryPostNotifiesTheOwner)
{
    const std::vector<std::pair<std::string, std::function<void(EventDispatcher&)>>> posts = {
        {"addEvent", [](EventDispatcher& d) { d.addEvent([] {}); }},
        {"scheduleEvent", [](EventDispatcher& d) { d.scheduleEvent([] {}, 500); }},
        {"cycleEvent", [](EventDispatcher& d) { d.cycleEvent([] {}, 500); }},
        {"deferEvent", [](EventDispatcher& d) { d.deferEvent([] {}); }},
    };
    for (const auto& [name, post] : posts) {
        SCOPED_TRACE(name);
        EventDispatcher dispatcher;
        dispatcher.init(2);
        EXPECT_FALSE(dispatcher.wakeSignal().isNotified());
        std::thread poster([&] { post(dispatcher); });
        poster.join();
        EXPECT_TRUE(dispatcher.wakeSignal().isNotified());
        dispatcher.shutdown();
    }
}

TEST(DispatcherWake, NextDueIsTheEarliestScheduledEvent)
{
    g_clock.setMicros(1000 * 1000);
    EventDispatcher dispatcher;
    dispatcher.init(2);
    dispatcher.poll();
    EXPECT_EQ(dispatcher.nextDueMillis(), INT64_MAX); // nothing to wait for

    dispatcher.scheduleEvent([] {}, 300);
    dispatcher.scheduleEvent([] {}, 120);
    dispatcher.poll(); // gathers both, runs neither
    EXPECT_EQ(dispatcher.nextDueMillis(), 1120);

    // A cycle event that ran is re-armed outside the gathered set until the next poll: its
    // owner is woken so that it does not sleep past it.
    int runs = 0;
    dispatcher.cycleEvent([&] { ++runs; }, 50);
    dispatcher.poll();
    dispatcher.wakeSignal().wait(0); // consume the post's notify
    g_clock.setMicros(1050 * 1000);
    dispatcher.poll();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(dispatcher.wakeSignal().isNotified());
    dispatcher.wakeSignal().wait(0);
    dispatcher.poll();
    EXPECT_EQ(dispatcher.nextDueMillis(), 1100);
    dispatcher.shutdown();
}

} // namespace
