#include "app/runtime/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// The main thread and the logic thread both update the cached clock: a reader on a third
// thread must never see it step back, in any of its three units.
TEST(Clock, UpdatesFromTwoThreadsNeverStepBack)
{
    g_clock.update();
    std::atomic<bool> stop{false};
    std::vector<std::thread> updaters;
    for (int i = 0; i < 2; ++i) {
        updaters.emplace_back([&] {
            while (!stop.load(std::memory_order_relaxed))
                g_clock.update();
        });
    }
    int64_t lastMicros = g_clock.micros(), lastMillis = g_clock.millis();
    float lastSeconds = g_clock.seconds();
    int backwards = 0;
    for (int i = 0; i < 2'000'000; ++i) {
        const int64_t micros = g_clock.micros(), millis = g_clock.millis();
        const float seconds = g_clock.seconds();
        backwards += micros < lastMicros || millis < lastMillis || seconds < lastSeconds;
        lastMicros = micros;
        lastMillis = millis;
        lastSeconds = seconds;
    }
    stop = true;
    for (std::thread& t : updaters)
        t.join();
    EXPECT_EQ(backwards, 0);
}

TEST(Clock, SetTimeMayGoBackAndTheNextUpdateReadsTheRealClock)
{
    g_clock.setMicros(9'000'000'000'000);
    EXPECT_EQ(g_clock.millis(), 9'000'000'000);
    g_clock.setMicros(5'000'000);
    EXPECT_EQ(g_clock.micros(), 5'000'000);
    EXPECT_EQ(g_clock.seconds(), 5.0f);
    g_clock.setMicros(9'000'000'000'000);
    g_clock.update();
    EXPECT_LT(g_clock.micros(), 9'000'000'000'000);
    EXPECT_GE(g_clock.micros(), Clock::realMicros() - 60'000'000);
}
