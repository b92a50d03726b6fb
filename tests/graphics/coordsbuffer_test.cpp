/*
 * Checks the float lists a CoordsBuffer builds from rectangles, repeated tiles, frames and
 * triangles. Each test fills a fresh buffer and compares its vertices, and where they matter its
 * texture coordinates, with lists spelled out through quad and concat. The comparison is exact and
 * element by element, so the order of corners, tiles and bars counts as much as the values. Rect
 * corners are inclusive pixels, while the expected floats reach one past them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

#include "graphics/coordsbuffer.h"

namespace {

using Floats = std::vector<float>;

// Six vertices of the quad (l, t)-(r, b) in the buffer's order.
Floats quad(float l, float t, float r, float b) { return {l, t, r, t, l, b, l, b, r, t, r, b}; }

// Joins the quads in the order given, which must be the order in which the buffer emits its tiles
// or bars.
Floats concat(std::initializer_list<Floats> parts)
{
    Floats out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(CoordsBuffer, AddRectReachesOnePastTheInclusiveCorner)
{
    CoordsBuffer b;
    b.addRect(Rect(0, 0, 10, 10), Rect(0, 0, 10, 10));
    EXPECT_EQ(b.vertices(), quad(0, 0, 10, 10));
    EXPECT_EQ(b.texCoords(), quad(0, 0, 10, 10));

    CoordsBuffer solid;
    solid.addRect(Rect(5, 6, 3, 2), Rect()); // invalid source: a solid rectangle
    // Width 3 from x = 5 covers pixels 5 to 7, so the right edge is 8; height 2 from y = 6 covers
    // 6 and 7, so the bottom edge is 8 as well.
    EXPECT_EQ(solid.vertices(), quad(5, 6, 8, 8));
    EXPECT_TRUE(solid.texCoords().empty());
    EXPECT_EQ(solid.getVertexCount(), 6);
}

TEST(CoordsBuffer, RepeatedRectsCutTheLastTileWithItsTexels)
{
    struct Case
    {
        const char* name;
        Rect dest, src;
        Floats vertices, texCoords;
    };
    const std::vector<Case> cases = {
        {"10 wide over 4: columns 0, 4, 8, the last 2 wide", Rect(0, 0, 10, 4), Rect(20, 0, 4, 4),
         concat({quad(0, 0, 4, 4), quad(4, 0, 8, 4), quad(8, 0, 10, 4)}),
         concat({quad(20, 0, 24, 4), quad(20, 0, 24, 4), quad(20, 0, 22, 4)})},
        {"8 wide over 4: exactly two columns", Rect(0, 0, 8, 4), Rect(0, 0, 4, 4),
         concat({quad(0, 0, 4, 4), quad(4, 0, 8, 4)}), concat({quad(0, 0, 4, 4), quad(0, 0, 4, 4)})},
        {"rows outer, columns inner; bottom row cut", Rect(10, 10, 6, 5), Rect(0, 0, 3, 3),
         concat({quad(10, 10, 13, 13), quad(13, 10, 16, 13), quad(10, 13, 13, 15), quad(13, 13, 16, 15)}),
         concat({quad(0, 0, 3, 3), quad(0, 0, 3, 3), quad(0, 0, 3, 2), quad(0, 0, 3, 2)})},
        {"empty source", Rect(0, 0, 8, 8), Rect(), {}, {}},
        {"empty destination", Rect(), Rect(0, 0, 4, 4), {}, {}},
    };
    for (const auto& c : cases) {
        CoordsBuffer b;
        b.addRepeatedRects(c.dest, c.src);
        EXPECT_EQ(b.vertices(), c.vertices) << c.name;
        EXPECT_EQ(b.texCoords(), c.texCoords) << c.name;
    }
}

TEST(CoordsBuffer, BoundingRectTilesTheFrameClockwise)
{
    CoordsBuffer b;
    b.addBoundingRect(Rect(0, 0, 10, 10), 1);
    // Each bar stops one frame width short of a corner that the next bar covers, so no corner is
    // drawn twice: the top bar ends at x = 9 and the right bar begins there.
    EXPECT_EQ(b.vertices(), concat({quad(0, 0, 9, 1), quad(9, 0, 10, 9), quad(1, 9, 10, 10), quad(0, 1, 1, 10)}));
    EXPECT_TRUE(b.texCoords().empty());

    CoordsBuffer wide;
    wide.addBoundingRect(Rect(2, 2, 10, 10), 3);
    EXPECT_EQ(wide.vertices(), concat({quad(2, 2, 9, 5), quad(9, 2, 12, 9), quad(5, 9, 12, 12), quad(2, 5, 5, 12)}));
}

TEST(CoordsBuffer, CornersAtTheEndsOfTheIntRangeAreDrawnWithoutOverflow)
{
    // A far-drifted particle's rectangle saturates at INT_MAX; the step past the inclusive
    // corner and the tile and frame sums must not leave int (UBSan ends the test if they do).
    // Near 2^31 a float holds multiples of 128 or 256 only: the values are what float gives.
    constexpr float kMax = 2147483648.0f; // INT_MAX + 1 and INT_MAX - 2 alike
    // Exactly representable as a float, but kMin + 1 rounds back to the same value, so the frame's
    // one-pixel bars below collapse to zero thickness.
    constexpr float kMin = -2147483648.0f;
    const Rect far(Point(INT_MAX - 2, INT_MAX - 2), Point(INT_MAX, INT_MAX));
    // 2^32 pixels a side, a width that does not fit in an int.
    const Rect whole(Point(INT_MIN, INT_MIN), Point(INT_MAX, INT_MAX));
    struct Case
    {
        const char* name;
        // Lets one table drive different methods. The lambdas capture far and whole by reference,
        // so both must outlive the table.
        std::function<void(CoordsBuffer&)> add;
        Floats vertices, texCoords;
    };
    const std::vector<Case> cases = {
        {"rect at INT_MAX", [&](CoordsBuffer& b) { b.addRect(far, far); }, quad(kMax, kMax, kMax, kMax),
         quad(kMax, kMax, kMax, kMax)},
        {"rect over the whole range", [&](CoordsBuffer& b) { b.addRect(whole); }, quad(kMin, kMin, kMax, kMax), {}},
        {"one tile at INT_MAX", [&](CoordsBuffer& b) { b.addRepeatedRects(far, far); }, quad(kMax, kMax, kMax, kMax),
         quad(kMax, kMax, kMax, kMax)},
        {"frame at INT_MAX",
         [&](CoordsBuffer& b) { b.addBoundingRect(far, 1); },
         concat({quad(kMax, kMax, kMax, kMax), quad(kMax, kMax, kMax, kMax), quad(kMax, kMax, kMax, kMax),
                 quad(kMax, kMax, kMax, kMax)}),
         {}},
        {"frame over the whole range",
         [&](CoordsBuffer& b) { b.addBoundingRect(whole, 1); },
         concat({quad(kMin, kMin, kMax, kMin + 1), quad(kMax, kMin, kMax, kMax), quad(kMin + 1, kMax, kMax, kMax),
                 quad(kMin, kMin + 1, kMin + 1, kMax)}),
         {}},
    };
    for (const auto& c : cases) {
        CoordsBuffer b;
        c.add(b);
        EXPECT_EQ(b.vertices(), c.vertices) << c.name;
        EXPECT_EQ(b.texCoords(), c.texCoords) << c.name;
    }

    // Tiles of 2^31 - 1 texels over the whole range: three a side, the last cut to 2 texels.
    CoordsBuffer tiles;
    // Two full tiles cover 2^32 - 2 of the 2^32 pixels a side, which leaves 2 for the third.
    tiles.addRepeatedRects(whole, Rect(Point(0, 0), Point(INT_MAX - 1, INT_MAX - 1)));
    // Must stop the test on a wrong count, since the iterator arithmetic below needs at least 12
    // vertex floats, the six x, y pairs of one tile.
    ASSERT_EQ(tiles.getVertexCount(), 9 * 6);
    const Floats first(tiles.vertices().begin(), tiles.vertices().begin() + 12);
    const Floats last(tiles.vertices().end() - 12, tiles.vertices().end());
    const Floats lastTexels(tiles.texCoords().end() - 12, tiles.texCoords().end());
    // The first tile ends at -2^31 + (2^31 - 1) = -1.
    EXPECT_EQ(first, quad(kMin, kMin, -1, -1));
    EXPECT_EQ(last, quad(kMax, kMax, kMax, kMax));
    // The last tile's vertices all round to 2^31, so only its texels can show that it was cut to
    // 2.
    EXPECT_EQ(lastTexels, quad(0, 0, 2, 2));
}

TEST(CoordsBuffer, TriangleAppendAndClear)
{
    CoordsBuffer b;
    b.addTriangle({0, 0}, {10, 0}, {0, 10});
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into several macro arguments.
    EXPECT_EQ(b.vertices(), (Floats{0, 0, 10, 0, 0, 10}));

    CoordsBuffer empty;
    b.append(empty);
    EXPECT_EQ(b.vertices().size(), 6u);

    CoordsBuffer textured;
    textured.addRect(Rect(0, 0, 2, 2), Rect(0, 0, 2, 2));
    CoordsBuffer target;
    target.addRect(Rect(0, 0, 1, 1), Rect(1, 1, 1, 1));
    target.append(textured);
    EXPECT_EQ(target.vertices(), concat({quad(0, 0, 1, 1), quad(0, 0, 2, 2)}));
    EXPECT_EQ(target.texCoords(), concat({quad(1, 1, 2, 2), quad(0, 0, 2, 2)}));

    // Taken before the clear, to check that clearing drops the contents but keeps the storage for
    // the next fill.
    const size_t capacity = target.vertices().capacity();
    target.clear();
    EXPECT_TRUE(target.empty());
    EXPECT_EQ(target.vertices().capacity(), capacity);
}

} // namespace
