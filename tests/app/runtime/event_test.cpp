/*
 * Checks the cached clock, the timer, thread ids and both event types by driving the objects
 * directly, with no dispatcher. Time moves by hand through setMillis or g_clock.setMicros, so due
 * times and elapsed counts are exact numbers. The clock and the Lua thread record are
 * process-wide: tests that rely on clock values set them first, and the Lua test puts its record
 * back. Event lifetimes are watched through a token moved into the callback, which shows when the
 * captures are destroyed.
 */
#include "app/runtime/clock.h"
#include "support/testclock.h"
#include "app/runtime/event.h"
#include "app/runtime/scheduledevent.h"
#include "app/runtime/timer.h"
#include "util/thread.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Tells whether the callback's captures are still alive.
struct Probe
{
    std::shared_ptr<int> token = std::make_shared<int>(0);
    // Declared after `token` because members initialise in that order, and this one is built from
    // it.
    std::weak_ptr<int> watch{token};
    Event::Callback callback(int& runs)
    {
        // The token is moved, which makes the callback its only strong owner, so `watch` expires
        // when the callback is destroyed. Call this once per Probe: a second callback would carry
        // an empty token.
        return [t = std::move(token), &runs] { ++runs; };
    }
    bool released() const { return watch.expired(); }
};

} // namespace

TEST(Clock, CachesMillisAndSecondsFromMicros)
{
    const struct
    {
        int64_t micros, millis;
        // Milliseconds are cut, not rounded: 1999 us gives 1 ms, while the seconds keep the
        // fraction. Near 5000 a float's steps are about 0.0005, so the last case's extra 123 us
        // vanish in the seconds, and the comparison allows for float rounding.
        float seconds;
    } cases[] = {{0, 0, 0.0f}, {1999, 1, 0.001999f}, {2'500'000, 2500, 2.5f}, {5'000'000'123, 5'000'000, 5000.000123f}};
    for (const auto& c : cases) {
        g_clock.setMicros(c.micros);
        EXPECT_EQ(g_clock.micros(), c.micros);
        EXPECT_EQ(g_clock.millis(), c.millis) << c.micros;
        EXPECT_FLOAT_EQ(g_clock.seconds(), c.seconds) << c.micros;
    }
    g_clock.update();
    const int64_t cached = g_clock.millis();
    EXPECT_GE(Clock::realMillis(), cached);
    EXPECT_EQ(g_clock.millis(), cached) << "the cache moves only on update";
}

TEST(Timer, CountsCachedClockMillisFromShiftedStart)
{
    setMillis(1000);
    Timer timer;
    // The argument counts as time already elapsed: restarting at 1000 with 100 acts like a start
    // at 900, so 1250 reads 350 and 1300 reads 400.
    timer.restart(100);
    EXPECT_EQ(timer.ticksElapsed(), 100);
    setMillis(1250);
    EXPECT_EQ(timer.ticksElapsed(), 350);
    timer.stop();
    setMillis(1300);
    EXPECT_EQ(timer.ticksElapsed(), 400) << "stopping does not freeze the count";
    timer.restart();
    EXPECT_EQ(timer.ticksElapsed(), 0);
    EXPECT_FALSE(timer.isStopped());
}

TEST(ThreadId, SequentialStableAndDistinctAcrossThreads)
{
    // Taken before any worker starts: ids follow first use, and the last check needs this thread's
    // to be the lowest.
    const uint16_t mine = getThreadId();
    EXPECT_EQ(getThreadId(), mine);
    EXPECT_NE(mine, 0xFFFF);

    constexpr int kThreads = 16;
    std::vector<uint16_t> ids(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&ids, i] {
            // Each thread writes only its own slot of a vector that is already full size, so no
            // lock is needed. The joins come before the reads.
            ids[i] = getThreadId();
            EXPECT_EQ(getThreadId(), ids[i]);
        });
    for (auto& t : threads)
        t.join();
    std::set<uint16_t> unique(ids.begin(), ids.end());
    unique.insert(mine);
    EXPECT_EQ(unique.size(), kThreads + 1u);
    for (uint16_t id : ids)
        EXPECT_GT(id, mine) << "ids are handed out in order of first use";
}

TEST(ThreadId, LuaThreadRecordDecidesWhoIsOff)
{
    // While the record is -1, no thread counts as off the Lua thread, not even one that never
    // registered.
    EXPECT_EQ(getLuaThreadId(), -1);
    EXPECT_FALSE(isOffLuaThread());
    setLuaThreadId(getThreadId());
    EXPECT_FALSE(isOffLuaThread());
    bool offFromOther = false;
    std::thread([&] { offFromOther = isOffLuaThread(); }).join();
    EXPECT_TRUE(offFromOther);
    // Restores the process-wide record, which the first expectation above relies on when the tests
    // are repeated in one process.
    setLuaThreadId(-1);
}

TEST(Event, RunsOnceThenReleasesItsCallback)
{
    int runs = 0;
    Probe probe;
    Event event(probe.callback(runs), "Named");
    EXPECT_EQ(event.getName(), "Named");
    event.execute();
    event.execute();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(event.isExecuted());
    EXPECT_TRUE(probe.released());
}

TEST(Event, CancelReleasesAtOnceAndRunsNothing)
{
    int runs = 0;
    Probe probe;
    Event event(probe.callback(runs));
    event.cancel();
    EXPECT_TRUE(probe.released()) << "a canceled event must not keep its captures (Lua references) alive";
    event.execute();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(event.isCanceled());
    EXPECT_FALSE(event.isExecuted());
}

TEST(Event, ThrowingCallbackKeepsEventPendingAndEmptyRunsNothing)
{
    int runs = 0;
    // Throws on its first run only. The event must keep its callback and stay unexecuted, so that
    // the second execute runs it again and brings the count to 2.
    Event event([&] {
        if (++runs == 1)
            throw std::runtime_error("first");
    });
    EXPECT_THROW(event.execute(), std::runtime_error);
    EXPECT_FALSE(event.isExecuted());
    EXPECT_TRUE(event.hasCallback());
    event.execute();
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(event.isExecuted());

    Event empty;
    empty.execute();
    EXPECT_FALSE(empty.isExecuted());
    EXPECT_EQ(empty.getName(), "Event");
}

// A callback that cancels its own event (a replay ending itself in its last pass) goes on
// reading what it captured: the capture must live until the callback returns, and go then.
TEST(Event, CancelFromItsOwnCallbackKeepsItAliveUntilItReturns)
{
    const struct
    {
        const char* name;
        // Returns the base pointer so that the same steps run on all three kinds. The one-shot has
        // a budget of 1 cycle, and the 0 of the last kind means no limit.
        std::function<std::shared_ptr<Event>(Event::Callback)> make;
    } kinds[] = {
        {"event", [](Event::Callback cb) { return std::make_shared<Event>(std::move(cb)); }},
        {"one-shot", [](Event::Callback cb) { return std::make_shared<ScheduledEvent>("once", std::move(cb), 0, 1); }},
        {"cycle", [](Event::Callback cb) { return std::make_shared<ScheduledEvent>("cycle", std::move(cb), 5, 0); }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        std::shared_ptr<Event> event;
        Probe probe;
        int runs = 0;
        std::string seen;
        // The text makes the capture too large for std::function's inline storage, so a
        // destroyed capture is freed memory that AddressSanitizer sees being read.
        const std::string text(64, 'x');
        auto inner = probe.callback(runs);
        // `event` is captured by reference because it is still null when the lambda is built and
        // is assigned before the callback runs. `inner` is moved in: a copy left in this scope
        // would hold the token, and the probe would never report its release.
        event = kind.make([&event, &seen, text, inner = std::move(inner)] {
            event->cancel();
            inner();
            seen = text;
        });
        event->execute();
        EXPECT_EQ(seen, text);
        EXPECT_EQ(runs, 1);
        EXPECT_TRUE(event->isCanceled());
        EXPECT_FALSE(event->hasCallback());
        EXPECT_TRUE(probe.released()) << "released once it has returned";
        // The cast gives null for the plain Event, which has no cycles to check.
        if (auto scheduled = std::dynamic_pointer_cast<ScheduledEvent>(event)) {
            EXPECT_FALSE(scheduled->nextCycle()) << "a canceled cycle does not run again";
        }
    }

    // A callback that cancels and then throws: released all the same, the throw goes on.
    Probe probe;
    int runs = 0;
    std::shared_ptr<Event> event;
    auto inner = probe.callback(runs);
    event = std::make_shared<Event>([&event, inner = std::move(inner)] {
        event->cancel();
        inner();
        throw std::runtime_error("after cancel");
    });
    EXPECT_THROW(event->execute(), std::runtime_error);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(probe.released());
    EXPECT_FALSE(event->hasCallback());
}

TEST(Event, CopyCarriesNameCallbackAndFlags)
{
    int runs = 0;
    Event original([&] { ++runs; }, "Copy");
    Event copy(original);
    // Running the copy uses its own callback and flag, so the original stays unexecuted. Both
    // lambdas still count into the same `runs`.
    copy.execute();
    EXPECT_EQ(copy.getName(), "Copy");
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(original.isExecuted());
    original.cancel();
    Event assigned;
    assigned = original;
    EXPECT_TRUE(assigned.isCanceled());
}

// Drives a ScheduledEvent the way the dispatcher does: execute, then nextCycle.
TEST(ScheduledEvent, CycleBudgets)
{
    const struct
    {
        int maxCycles;
        int passes;
        int expectedRuns;
        bool armedAfter;
    } cases[] = {{1, 1, 1, false}, {3, 3, 3, false}, {0, 10, 10, true}};
    for (const auto& c : cases) {
        setMillis(0);
        int runs = 0;
        Probe probe;
        auto event = std::make_shared<ScheduledEvent>("S", probe.callback(runs), 500, c.maxCycles);
        bool armed = true;
        for (int i = 0; i < c.passes; ++i) {
            // Stops the case if the event gives up before its budget is spent.
            ASSERT_TRUE(armed);
            event->execute();
            armed = event->nextCycle();
        }
        EXPECT_EQ(runs, c.expectedRuns) << c.maxCycles;
        EXPECT_EQ(armed, c.armedAfter) << c.maxCycles;
        EXPECT_EQ(probe.released(), !c.armedAfter) << "the callback goes with the last cycle";
        EXPECT_EQ(event->cyclesExecuted(), c.passes);
        EXPECT_TRUE(event->isExecuted());
        // The first due time is 500, and each re-arm adds 500, but the last cycle of a budget does
        // not re-arm. Three of three cycles end at 1500; ten passes without a limit end at 5500.
        EXPECT_EQ(event->fullTicks(), 500 + 500 * (c.armedAfter ? c.passes : c.passes - 1));
    }
}

TEST(ScheduledEvent, CanceledOrSpentStillCountsACycle)
{
    setMillis(0);
    int runs = 0;
    Probe probe;
    ScheduledEvent canceled("S", probe.callback(runs), 10, 0);
    canceled.cancel();
    // A canceled event's execute skips the callback but still adds to the cycle count.
    canceled.execute();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(canceled.cyclesExecuted(), 1);
    EXPECT_FALSE(canceled.nextCycle());

    ScheduledEvent once(
        "S", [&] { ++runs; }, 10, 1);
    once.execute();
    once.execute(); // run again from a script after it already ran
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(once.cyclesExecuted(), 2);
    EXPECT_FALSE(once.hasCallback());

    ScheduledEvent empty("S", {}, 10, 1);
    // Without a callback there is nothing to re-arm, even before the first cycle. The execute that
    // follows counts a cycle but does not mark the event executed.
    EXPECT_FALSE(empty.nextCycle());
    empty.execute();
    EXPECT_EQ(empty.cyclesExecuted(), 1);
    EXPECT_FALSE(empty.isExecuted());
}

TEST(ScheduledEvent, RemainingTicksOnCachedClock)
{
    const struct
    {
        int64_t now;
        int delay;
        int64_t later;
        int remaining;
    } cases[] = {
        {1000, 250, 1000, 250},
        {1000, 250, 1400, -150},
        {1000, 0, 1000, 0},
        {1000, -20, 1000, -20},
        // Past 2^31 ms of uptime the low 32 bits wrap; the answer must not.
        {(int64_t{1} << 31) - 100, 200, (int64_t{1} << 31) - 100, 200},
        {(int64_t{1} << 32) + 5, 1000, (int64_t{1} << 32) + 1005, 0},
    };
    for (const auto& c : cases) {
        setMillis(c.now);
        // Built after the clock is set, because the due time is the cached time at construction
        // plus the delay: 1000 + 250 is due at 1250, so at 1400 it is 150 late.
        ScheduledEvent event(
            "S", [] {}, c.delay, 1);
        setMillis(c.later);
        EXPECT_EQ(event.remainingTicks(), c.remaining) << c.now << " + " << c.delay;
        // ticks() keeps only the low 32 bits of the due time: 2^31 + 100 reads as -2147483548 and
        // 2^32 + 1005 as 1005, while remainingTicks() still gives 200 and 0.
        EXPECT_EQ(event.ticks(), static_cast<int32_t>(c.now + c.delay));
    }
}
