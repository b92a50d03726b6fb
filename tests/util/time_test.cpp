/*
 * Compares the stdext clocks, sleeps and date formatting with the standard library's clocks,
 * leaving room for the time that passes between two readings.
 */
#include "util/time.h"

#include "util/exception.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>

TEST(Time, MillisAndMicrosAgreeAndNeverGoBack)
{
    int64_t lastMicros = stdext::micros();
    int64_t lastMillis = stdext::millis();
    EXPECT_GE(lastMicros, 0);
    for (int i = 0; i < 1000; ++i) {
        const int64_t us = stdext::micros();
        const int64_t ms = stdext::millis();
        EXPECT_GE(us, lastMicros);
        EXPECT_GE(ms, lastMillis);
        // millis is read after micros, so it can only be at or past micros / 1000.
        EXPECT_GE(ms, us / 1000);
        // The extra one covers a millisecond boundary passed between the reads: 4999 us gives 4,
        // while millis may already answer 5.
        EXPECT_LE(ms, us / 1000 + 1);
        lastMicros = us;
        lastMillis = ms;
    }
}

TEST(Time, SleepsAtLeastTheAskedTime)
{
    const auto start = std::chrono::steady_clock::now();
    stdext::microsleep(2000);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(2000));

    const auto start2 = std::chrono::steady_clock::now();
    stdext::millisleep(3);
    EXPECT_GE(std::chrono::steady_clock::now() - start2, std::chrono::milliseconds(3));

    // Zero and negative durations return without sleeping (and must not throw or hang).
    stdext::microsleep(0);
    stdext::microsleep(-5);
    stdext::millisleep(-1);
}

TEST(Time, UnixTimeIsWallClockSeconds)
{
    const int64_t now = int64_t(std::time(nullptr));
    // The two seconds of tolerance let the second turn over between the readings.
    EXPECT_NEAR(double(stdext::unix_time()), double(now), 2.0);
    EXPECT_NEAR(double(stdext::time()), double(now), 2.0);
}

TEST(Time, DateTimeStringFormatsOrThrows)
{
    // With three-letter month names the length is fixed: 3 + 1 + 2 + 1 + 4 + 1 + 8 = 20.
    const std::string stamp = stdext::date_time_string("%b %d %Y %H:%M:%S");
    // e.g. "Dec 15 2026 23:36:24"
    EXPECT_EQ(stamp.size(), 20u) << stamp;
    EXPECT_EQ(stdext::date_time_string("%%"), "%");

    // 128 bytes of output are already too many, while the 127 checked after the loop still fit. An
    // empty format throws the same error.
    for (const std::string& format : {std::string(200, 'x'), std::string(), std::string(128, 'y')}) {
        try {
            stdext::date_time_string(format);
            ADD_FAILURE() << "format of " << format.size() << " bytes accepted";
        } catch (const stdext::string_error& e) {
            EXPECT_STREQ(e.what(), "Failed to format date-time string");
        }
    }
    EXPECT_EQ(stdext::date_time_string(std::string(127, 'z')), std::string(127, 'z'));
}
