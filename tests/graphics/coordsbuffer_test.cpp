#include <gtest/gtest.h>

#include <vector>

#include "graphics/coordsbuffer.h"

namespace {

using Floats = std::vector<float>;

// Six vertices of the quad (l, t)-(r, b) in the buffer's order.
Floats quad(float l, float t, float r, float b)
{
    return { l, t, r, t, l, b, l, b, r, t, r, b };
}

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
        { "10 wide over 4: columns 0, 4, 8, the last 2 wide", Rect(0, 0, 10, 4), Rect(20, 0, 4, 4),
          concat({ quad(0, 0, 4, 4), quad(4, 0, 8, 4), quad(8, 0, 10, 4) }),
          concat({ quad(20, 0, 24, 4), quad(20, 0, 24, 4), quad(20, 0, 22, 4) }) },
        { "8 wide over 4: exactly two columns", Rect(0, 0, 8, 4), Rect(0, 0, 4, 4),
          concat({ quad(0, 0, 4, 4), quad(4, 0, 8, 4) }), concat({ quad(0, 0, 4, 4), quad(0, 0, 4, 4) }) },
        { "rows outer, columns inner; bottom row cut", Rect(10, 10, 6, 5), Rect(0, 0, 3, 3),
          concat({ quad(10, 10, 13, 13), quad(13, 10, 16, 13), quad(10, 13, 13, 15), quad(13, 13, 16, 15) }),
          concat({ quad(0, 0, 3, 3), quad(0, 0, 3, 3), quad(0, 0, 3, 2), quad(0, 0, 3, 2) }) },
        { "empty source", Rect(0, 0, 8, 8), Rect(), {}, {} },
        { "empty destination", Rect(), Rect(0, 0, 4, 4), {}, {} },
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
    EXPECT_EQ(b.vertices(), concat({ quad(0, 0, 9, 1), quad(9, 0, 10, 9), quad(1, 9, 10, 10), quad(0, 1, 1, 10) }));
    EXPECT_TRUE(b.texCoords().empty());

    CoordsBuffer wide;
    wide.addBoundingRect(Rect(2, 2, 10, 10), 3);
    EXPECT_EQ(wide.vertices(), concat({ quad(2, 2, 9, 5), quad(9, 2, 12, 9), quad(5, 9, 12, 12), quad(2, 5, 5, 12) }));
}

TEST(CoordsBuffer, TriangleAppendAndClear)
{
    CoordsBuffer b;
    b.addTriangle({ 0, 0 }, { 10, 0 }, { 0, 10 });
    EXPECT_EQ(b.vertices(), (Floats{ 0, 0, 10, 0, 0, 10 }));

    CoordsBuffer empty;
    b.append(empty);
    EXPECT_EQ(b.vertices().size(), 6u);

    CoordsBuffer textured;
    textured.addRect(Rect(0, 0, 2, 2), Rect(0, 0, 2, 2));
    CoordsBuffer target;
    target.addRect(Rect(0, 0, 1, 1), Rect(1, 1, 1, 1));
    target.append(textured);
    EXPECT_EQ(target.vertices(), concat({ quad(0, 0, 1, 1), quad(0, 0, 2, 2) }));
    EXPECT_EQ(target.texCoords(), concat({ quad(1, 1, 2, 2), quad(0, 0, 2, 2) }));

    const size_t capacity = target.vertices().capacity();
    target.clear();
    EXPECT_TRUE(target.empty());
    EXPECT_EQ(target.vertices().capacity(), capacity);
}

} // namespace
