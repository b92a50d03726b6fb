// Clipping a drawn rectangle with its texture area: each side trimmed moves the same side of
// the texture area by as much, sides inside stay.

#include "util/cliprect.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ClipRect, EachTrimmedSideMovesTheSameSideOfTheSource)
{
    struct Case
    {
        const char* name;
        Rect dest;
        Rect expectedDest;
        Rect expectedSrc;
    };
    // Bounds x 10..49, y 20..59; the source starts as a 100x100 area at (200, 300) whose top
    // left corner is the destination's.
    const Rect bounds(10, 20, 40, 40);
    const std::vector<Case> cases = {
        {"inside", Rect(12, 22, 5, 6), Rect(12, 22, 5, 6), Rect(200, 300, 100, 100)},
        {"left", Rect(5, 22, 10, 6), Rect(10, 22, 5, 6), Rect(Point(205, 300), Point(299, 399))},
        {"top", Rect(12, 15, 5, 10), Rect(12, 20, 5, 5), Rect(Point(200, 305), Point(299, 399))},
        {"right", Rect(45, 22, 10, 6), Rect(45, 22, 5, 6), Rect(Point(200, 300), Point(294, 399))},
        {"bottom", Rect(12, 55, 5, 10), Rect(12, 55, 5, 5), Rect(Point(200, 300), Point(299, 394))},
        {"all", Rect(0, 0, 100, 100), bounds, Rect(Point(210, 320), Point(249, 359))},
    };
    for (const Case& c : cases) {
        Rect dest = c.dest;
        Rect src(200, 300, 100, 100);
        stdext::clipWithSource(dest, src, bounds);
        EXPECT_EQ(dest, c.expectedDest) << c.name;
        EXPECT_EQ(src, c.expectedSrc) << c.name;
    }
}

} // namespace
