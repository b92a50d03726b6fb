#include "app/runtime/timer.h"

#include <gtest/gtest.h>

#include "app/runtime/clock.h"

// checkAndRestart answers true once the interval has fully passed, and then counts afresh
// from that moment.
TEST(Timer, CheckAndRestartAtTheInterval)
{
    g_clock.setMicros(5'000'000);
    Timer timer;
    const struct
    {
        int64_t atMillis; // clock time of the check
        bool expected;
    } steps[] = {
        {5'099, false},                               // 99 ms
        {5'100, true},                                // 100 ms: restarts here
        {5'199, false}, {5'200, true}, {5'350, true}, // 150 ms late still counts once
        {5'351, false},
    };
    for (const auto& s : steps) {
        g_clock.setMicros(s.atMillis * 1000);
        EXPECT_EQ(timer.checkAndRestart(100), s.expected) << s.atMillis;
    }
    g_clock.update();
}
