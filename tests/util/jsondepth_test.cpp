#include "util/jsondepth.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/json_nesting.h"
#include "util/exception.h"

namespace {

using jsontest::nestedArrays;
using jsontest::nestedObjects;

TEST(JsonDepth, ArraysAndObjectsCountStringsDoNot)
{
    const size_t limit = stdext::kMaxJsonDepth;
    std::string siblings;
    for (int i = 0; i < 100; ++i)
        siblings += nestedArrays(limit - 1) + ",";
    struct Case
    {
        std::string name, text;
        bool within;
    };
    const std::vector<Case> cases = {
        {"empty", "", true},
        {"scalar", "\"x\"", true},
        {"arrays at the limit", nestedArrays(limit), true},
        {"arrays past it", nestedArrays(limit + 1), false},
        {"objects at the limit", nestedObjects(limit), true},
        {"objects past it", nestedObjects(limit + 1), false},
        {"mixed past it", "{\"a\":" + nestedArrays(limit) + "}", false},
        {"100,000 deep", nestedObjects(100000), false},
        // Depth, not count: siblings side by side stay at their level.
        {"siblings", "[" + siblings + "[]]", true},
        // Brackets inside strings, escaped quotes and backslashes included.
        {"brackets in a string", "[\"" + std::string(5000, '[') + "\"]", true},
        {"escaped quote keeps the string open", "[\"\\\"" + std::string(5000, '{') + "\"]", true},
        {"escaped backslash ends it", "[\"\\\\\"," + nestedArrays(limit) + "]", false},
        {"unmatched closers do not lend depth", std::string(100, ']') + nestedArrays(limit), true},
        {"unterminated string", "[\"" + std::string(5000, '['), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stdext::json_depth_within(c.text), c.within);
    }
    EXPECT_TRUE(stdext::json_depth_within(nestedArrays(3), 3));
    EXPECT_FALSE(stdext::json_depth_within(nestedArrays(4), 3));
}

TEST(JsonDepth, RequireThrowsNamingTheLimit)
{
    EXPECT_NO_THROW(stdext::require_json_depth(nestedObjects(stdext::kMaxJsonDepth)));
    try {
        stdext::require_json_depth(nestedArrays(stdext::kMaxJsonDepth + 1));
        FAIL() << "no exception";
    } catch (const stdext::exception& e) {
        EXPECT_STREQ(e.what(), "JSON nested deeper than 512 levels");
    }
}

} // namespace
