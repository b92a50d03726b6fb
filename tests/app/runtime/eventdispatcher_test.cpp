#include "app/runtime/clock.h"
#include "support/testclock.h"
#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "support/allocationfaults.h"
#include "util/stats.h"
#include "util/thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

class DispatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setMillis(1000);
        dispatcher.init(4);
    }

    std::function<void()> note(std::string what)
    {
        return [this, what] { trail.push_back(what); };
    }

    EventDispatcher dispatcher{2};
    std::vector<std::string> trail;
};

using Trail = std::vector<std::string>;

} // namespace

TEST_F(DispatcherTest, OnePollRunsImmediateThenDueScheduledThenDeferred)
{
    dispatcher.deferEvent(note("defer"));
    dispatcher.scheduleEvent(note("scheduled0"), 0);
    dispatcher.scheduleEvent(note("later"), 50);
    dispatcher.addEvent([this] {
        trail.push_back("immediate");
        dispatcher.addEvent(note("posted-by-immediate"));
        dispatcher.scheduleEvent(note("scheduled-by-immediate"), 0);
        dispatcher.deferEvent(note("deferred-by-immediate"));
    });
    dispatcher.addEvent(note("immediate2"));
    dispatcher.deferEvent([this] {
        trail.push_back("defer2");
        dispatcher.deferEvent(note("deferred-by-deferred"));
    });

    dispatcher.poll();
    EXPECT_EQ(trail, (Trail{"immediate", "immediate2", "scheduled0", "defer", "defer2", "deferred-by-immediate",
                            "deferred-by-deferred"}));
    trail.clear();
    dispatcher.poll();
    EXPECT_EQ(trail, (Trail{"posted-by-immediate", "scheduled-by-immediate"}));
    trail.clear();
    setMillis(1050);
    dispatcher.poll();
    EXPECT_EQ(trail, (Trail{"later"}));
}

TEST_F(DispatcherTest, ScheduledOrderUsesFullTicksThenEntryOrder)
{
    // Around 2^31 ms the 32-bit due times change sign; ordering on them would run "b"
    // (due later, but negative as 32 bits) first.
    const int64_t base = (int64_t{1} << 31) - 10;
    setMillis(base);
    dispatcher.scheduleEvent(note("b"), 20);
    dispatcher.scheduleEvent(note("a"), 5);
    dispatcher.scheduleEvent(note("a2"), 5);
    dispatcher.scheduleEvent(note("c"), 30);
    setMillis(base + 25);
    dispatcher.poll();
    EXPECT_EQ(trail, (Trail{"a", "a2", "b"}));
    EXPECT_EQ(dispatcher.scheduledEventCount(), 1u);
}

TEST_F(DispatcherTest, LateCycleEventCatchesUpOneRunPerPoll)
{
    setMillis(0);
    int runs = 0;
    auto cycle = dispatcher.cycleEvent([&] { ++runs; }, 100);
    setMillis(350);
    std::vector<int> perPoll;
    for (int i = 0; i < 5; ++i) {
        dispatcher.poll();
        perPoll.push_back(runs);
    }
    EXPECT_EQ(perPoll, (std::vector<int>{1, 2, 3, 3, 3}));
    EXPECT_EQ(cycle->fullTicks(), 400);
    setMillis(400);
    dispatcher.poll();
    EXPECT_EQ(runs, 4);
    EXPECT_TRUE(cycle->isExecuted());

    cycle->cancel();
    setMillis(500);
    dispatcher.poll();
    dispatcher.poll();
    EXPECT_EQ(runs, 4);
    EXPECT_EQ(dispatcher.scheduledEventCount(), 0u) << "a canceled cycle event leaves at its due time";
}

TEST_F(DispatcherTest, CanceledEventsRunNothingAndFreeTheirCaptures)
{
    auto token = std::make_shared<int>();
    std::weak_ptr<int> watch = token;
    auto immediate = dispatcher.addEvent([t = token, this] { trail.push_back("immediate"); });
    auto scheduled = dispatcher.scheduleEvent([t = token, this] { trail.push_back("scheduled"); }, 0);
    auto once = dispatcher.scheduleEvent([t = std::move(token)] {}, 0);
    immediate->cancel();
    scheduled->cancel();
    dispatcher.poll();
    EXPECT_TRUE(trail.empty());
    EXPECT_EQ(scheduled->cyclesExecuted(), 1);
    EXPECT_TRUE(once->isExecuted());
    EXPECT_TRUE(watch.expired()) << "run or canceled, no handle keeps the callback's captures alive";
}

// Long delays scheduled and cancelled by the million (far missile flights pushed off a full
// map) were all held until their time came. A cancelled event that only the dispatcher holds
// leaves before it is due, a bounded share of the work each; one somebody holds stays and is
// counted when it is due, and the live ones still run in their order.
TEST_F(DispatcherTest, CancelledEventsNobodyHoldsLeaveBeforeTheyAreDue)
{
    const size_t kMin = EventDispatcher::kScheduledSweepMin;
    const ScheduledEventPtr held = dispatcher.scheduleEvent([this] { trail.push_back("held"); }, 60'000);
    held->cancel();
    dispatcher.scheduleEvent(note("live 2"), 50'000);
    dispatcher.scheduleEvent(note("live 1"), 40'000);
    size_t most = 0;
    for (size_t i = 0; i < 20 * kMin; ++i) {
        dispatcher.scheduleEvent(note("cancelled"), 45'000)->cancel();
        if (i % 1000 == 999) {
            dispatcher.poll();
            most = std::max(most, dispatcher.scheduledEventCount());
        }
    }
    dispatcher.poll();
    EXPECT_LE(most, 2 * kMin + 1000) << "looked over whenever the set doubled";
    EXPECT_LT(dispatcher.scheduledEventCount(), 2 * kMin);
    setMillis(1000 + 70'000);
    dispatcher.poll();
    EXPECT_EQ(trail, (Trail{"live 1", "live 2"}));
    EXPECT_EQ(held->cyclesExecuted(), 1) << "a cancelled event somebody holds is still counted when due";
    EXPECT_EQ(dispatcher.scheduledEventCount(), 0u);
}

TEST_F(DispatcherTest, ThrowingCallbackIsLoggedAndThePollGoesOn)
{
    dispatcher.addEventEx("Exploding", [] { throw std::runtime_error("boom"); });
    dispatcher.addEvent(note("after-immediate"));
    int cycles = 0;
    dispatcher.cycleEventEx(
        "ExplodingCycle",
        [&] {
            ++cycles;
            throw std::runtime_error("cycle boom");
        },
        10);
    int onceRuns = 0;
    dispatcher.scheduleEventEx(
        "ExplodingOnce",
        [&] {
            ++onceRuns;
            throw 42;
        },
        0);
    dispatcher.scheduleEvent(note("after-scheduled"), 0);
    dispatcher.deferEventEx("ExplodingDefer", [] { throw std::logic_error("defer boom"); });
    dispatcher.deferEvent(note("after-defer"));

    setMillis(1010);
    const size_t before = g_logger.getHistory().size();
    ASSERT_NO_THROW(dispatcher.poll());
    EXPECT_EQ(trail, (Trail{"after-immediate", "after-scheduled", "after-defer"}));

    std::vector<std::string> lines;
    for (size_t i = before; i < g_logger.getHistory().size(); ++i)
        lines.push_back(g_logger.getHistory()[i].message);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find("Exploding"), std::string::npos);
    EXPECT_NE(lines[0].find("boom"), std::string::npos);
    EXPECT_NE(lines[1].find("ExplodingOnce"), std::string::npos);  // due at 1000
    EXPECT_NE(lines[2].find("ExplodingCycle"), std::string::npos); // due at 1010
    EXPECT_NE(lines[3].find("ExplodingDefer"), std::string::npos);

    // The throwing cycle event keeps its period; the one-shot one is not re-armed.
    setMillis(1020);
    dispatcher.poll();
    EXPECT_EQ(cycles, 2);
    EXPECT_EQ(onceRuns, 1);
}

TEST_F(DispatcherTest, APostWhoseAllocationFailsLeavesTheDispatcherOpen)
{
    ASSERT_TRUE(allocationfaults::available());
    // A post's list grows when it is full: its allocation there is the second of an immediate
    // or scheduled post (after the event's own) and the first of a deferred one. Posts of each
    // kind until each has failed there more than once.
    int failed = 0;
    for (int round = 0; round < 40; ++round) {
        for (int kind = 0; kind < 3; ++kind) {
            std::function<void()> callback = note("posted");
            try {
                const allocationfaults::Scope fault(kind == 2 ? 1 : 2);
                if (kind == 0)
                    dispatcher.addEvent(std::move(callback));
                else if (kind == 1)
                    dispatcher.scheduleEvent(std::move(callback), 0);
                else
                    dispatcher.deferEvent(std::move(callback));
            } catch (const std::bad_alloc&) {
                ++failed;
            }
        }
    }
    EXPECT_GT(failed, 3);
    // The lists were let go of: posts of every kind go on, and a poll runs them.
    trail.clear();
    dispatcher.addEvent(note("immediate"));
    dispatcher.scheduleEvent(note("scheduled"), 0);
    dispatcher.deferEvent(note("deferred"));
    setMillis(1010);
    dispatcher.poll();
    for (const char* kind : {"immediate", "scheduled", "deferred"})
        EXPECT_NE(std::find(trail.begin(), trail.end(), kind), trail.end()) << kind;
}

TEST_F(DispatcherTest, SelfDeferringWorkCannotKeepAPollRunning)
{
    int runs = 0;
    std::function<void()> again = [&] {
        ++runs;
        dispatcher.deferEvent(again);
    };
    dispatcher.deferEvent(again);
    dispatcher.poll(); // must return
    EXPECT_GT(runs, 1);
    EXPECT_LE(runs, EventDispatcher::kMaxDeferPasses);
    const int firstPoll = runs;
    dispatcher.poll();
    EXPECT_GT(runs, firstPoll) << "the carried work goes on at the next poll";
}

TEST_F(DispatcherTest, ShutdownRunsImmediateWorkOnlyThenRefusesPosts)
{
    auto scheduledToken = std::make_shared<int>();
    std::weak_ptr<int> scheduledWatch = scheduledToken;
    dispatcher.addEvent([this] {
        trail.push_back("immediate");
        dispatcher.addEvent(note("posted-during-shutdown"));
    });
    dispatcher.scheduleEvent([t = std::move(scheduledToken), this] { trail.push_back("scheduled"); }, 0);
    dispatcher.deferEvent(note("deferred"));
    dispatcher.shutdown();
    EXPECT_EQ(trail, (Trail{"immediate", "posted-during-shutdown"}));
    EXPECT_TRUE(scheduledWatch.expired());
    EXPECT_TRUE(dispatcher.isStopped());

    auto late = dispatcher.addEvent(note("late"));
    auto lateScheduled = dispatcher.scheduleEvent(note("late-scheduled"), 0);
    dispatcher.deferEvent(note("late-deferred"));
    dispatcher.poll();
    EXPECT_EQ(trail.size(), 2u);
    EXPECT_FALSE(late->isExecuted());
    EXPECT_FALSE(lateScheduled->hasCallback());
    EXPECT_FALSE(lateScheduled->nextCycle());
}

// Work that posts more work whenever it runs: shutdown still ends, having run what was queued
// whole and a bounded share of what it posted. A short chain still runs to its end. Before,
// shutdown ran until nothing was posted any more, and a self-posting event held it for ever.
TEST_F(DispatcherTest, ShutdownEndsWhateverTheWorkKeepsPosting)
{
    struct Case
    {
        const char* name;
        int fanOut; // events each run posts
        int depth;  // generations after which the chain stops by itself (0: never)
        int queued; // events of the chain queued before shutdown
        bool whole; // the chain runs to its end
    };
    const Case cases[] = {
        {"an event posting itself again", 1, 0, 1, false},
        {"events posting two each", 2, 0, 1, false},
        {"events posting ten each", 10, 0, 3, false},
        {"many queued events each posting itself", 1, 0, 20000, false},
        {"a chain ten generations deep", 1, 10, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventDispatcher d(2);
        d.init(4);
        size_t runs = 0, posted = 0;
        std::function<void(int)> step = [&](int generation) {
            ++runs;
            if (c.depth != 0 && generation >= c.depth)
                return;
            for (int i = 0; i < c.fanOut; ++i) {
                ++posted;
                d.addEvent([&step, generation] { step(generation + 1); });
            }
        };
        for (int i = 0; i < c.queued; ++i)
            d.addEvent([&step] { step(1); });
        d.shutdown(); // must return
        EXPECT_TRUE(d.isStopped());
        EXPECT_GE(runs, size_t(c.queued)) << "what was queued before runs whole";
        if (c.whole) {
            EXPECT_EQ(runs, size_t(c.queued) * size_t(c.depth));
        } else {
            EXPECT_LT(runs, size_t(c.queued) + posted);
            EXPECT_LE(runs, size_t(c.queued) + EventDispatcher::kMaxShutdownEvents);
        }
    }
}

TEST(Dispatcher, PostsBeforeInitAreRefusedSafely)
{
    EventDispatcher fresh(2);
    int runs = 0;
    auto event = fresh.addEvent([&] { ++runs; });
    auto scheduled = fresh.cycleEvent([&] { ++runs; }, 0);
    fresh.deferEvent([&] { ++runs; });
    fresh.poll();
    fresh.shutdown();
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(event->isExecuted());
    EXPECT_FALSE(scheduled->nextCycle());
}

TEST(Dispatcher, MainThreadDispatcherRunsOwnThreadPostsAtOnce)
{
    // The test program's main thread ran the static initialisation, so it is the main thread.
    ASSERT_EQ(getThreadId(), g_mainThreadId);
    setMillis(0);
    EventDispatcher main(2, true);
    main.init(2);
    std::vector<std::string> trail;

    auto event = main.addEvent([&] { trail.push_back("now"); });
    EXPECT_EQ(trail, (Trail{"now"}));
    EXPECT_EQ(event->getName(), "Event");
    EXPECT_FALSE(event->isExecuted());
    EXPECT_FALSE(event->hasCallback());
    EXPECT_THROW(main.addEvent({}), std::bad_function_call);

    main.scheduleEvent([&] { trail.push_back("scheduled"); }, 0);
    main.deferEvent([&] { trail.push_back("deferred"); });
    std::thread([&] { main.addEvent([&] { trail.push_back("from-worker"); }); }).join();
    EXPECT_EQ(trail.size(), 1u) << "scheduled, deferred and other threads' events wait for the poll";
    main.poll();
    EXPECT_EQ(trail, (Trail{"now", "from-worker", "scheduled", "deferred"}));
}

TEST_F(DispatcherTest, PollAndEventsAreTimedUnderTheirNames)
{
    g_stats.clearAll();
    g_stats.resume();
    auto sleeper = [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); };
    dispatcher.addEventEx("SleepyImmediate", sleeper);
    auto canceled = dispatcher.addEventEx("CanceledImmediate", sleeper);
    canceled->cancel();
    dispatcher.scheduleEventEx("SleepyScheduled", sleeper, 0);
    dispatcher.poll();
    g_stats.pause();

    const std::string events = g_stats.get(3, 100, false);
    EXPECT_NE(events.find("SleepyImmediate"), std::string::npos) << events;
    EXPECT_NE(events.find("SleepyScheduled"), std::string::npos) << events;
    EXPECT_NE(g_stats.get(2, 100, false).find("PollDispatcher"), std::string::npos);
    g_stats.clearAll();
}
