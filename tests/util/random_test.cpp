#include "util/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(Random, RangeStaysWithinBoundsInEitherOrder)
{
    struct Case
    {
        int a, b;
    };
    const std::vector<Case> cases = {
        {5, 2}, {2, 5}, {-3, 3}, {7, 7}, {-1, INT_MIN}, {INT_MIN, INT_MAX}, {INT_MAX - 1, INT_MAX}};
    for (const auto& c : cases) {
        const int lo = std::min(c.a, c.b), hi = std::max(c.a, c.b);
        std::set<int> seen;
        for (int i = 0; i < 2000; ++i) {
            const int v = stdext::random_range(c.a, c.b);
            ASSERT_GE(v, lo) << c.a << ".." << c.b;
            ASSERT_LE(v, hi) << c.a << ".." << c.b;
            seen.insert(v);
        }
        const int64_t span = int64_t(hi) - lo + 1;
        if (span <= 8) { // every value of a small range shows up
            EXPECT_EQ(static_cast<int64_t>(seen.size()), span) << c.a << ".." << c.b;
        }
    }
}

// With a span of 3 * 2^30 a draw reduced by modulo would land in the lowest third twice as
// often as it should; the unbiased draw keeps it at a third.
TEST(Random, RangeIsNotModuloBiased)
{
    stdext::random_generator().seed(12345); // fixed seed: the figure is reproducible
    const int hi = static_cast<int>(3u * (1u << 30) - 1 + INT_MIN);
    const int third = INT_MIN + (1 << 30);
    int low = 0;
    const int draws = 60000;
    for (int i = 0; i < draws; ++i)
        low += stdext::random_range(INT_MIN, hi) < third;
    EXPECT_NEAR(static_cast<double>(low) / draws, 1.0 / 3.0, 0.02);
}

TEST(Random, FloatAndNormalRanges)
{
    EXPECT_EQ(stdext::random_range_float(2.5f, 2.5f), 2.5f);
    EXPECT_EQ(stdext::random_range_normal(9, 9), 9);
    for (int i = 0; i < 5000; ++i) {
        const float f = stdext::random_range_float(3.0f, -1.0f);
        ASSERT_GE(f, -1.0f);
        ASSERT_LT(f, 3.0f);
        const int n = stdext::random_range_normal(10, -10);
        ASSERT_GE(n, -10);
        ASSERT_LE(n, 10);
    }
}

TEST(Random, BoolProbability)
{
    for (int i = 0; i < 1000; ++i) {
        ASSERT_FALSE(stdext::random_bool(0.0));
        ASSERT_TRUE(stdext::random_bool(1.0));
    }
    for (const double bad : {1.5, -0.1, std::nan("")}) {
        try {
            stdext::random_bool(bad);
            ADD_FAILURE() << bad << " did not throw";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Probability must be between 0 and 1");
        }
    }
}

TEST(Random, EachThreadHasItsOwnEngine)
{
    std::mt19937* mine = &stdext::random_generator();
    std::mt19937* other = nullptr;
    uint32_t otherFirst = 0;
    std::thread([&] {
        other = &stdext::random_generator();
        otherFirst = (*other)();
    }).join();
    EXPECT_NE(mine, other);
    // A fresh engine seeded from the random device: not the default-seeded sequence.
    EXPECT_NE(otherFirst, std::mt19937()());
}

} // namespace
