/*
 * Checks map positions as plain values: their validity, neighbours, angles and directions, floor
 * moves, ranges, hash and text form. Mostly, tables of cases pair an input with the exact result,
 * so a changed rule shows up as one failing row. The tests that depend on the lowest floor reset
 * the global configuration first, since that limit is a setting with the default 15. On the map x
 * grows to the east, y to the south and z downwards.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/values/gameconfig.h"
#include "game/values/position.h"
#include "game/values/positionformat.h"

namespace {

// Valid means x and y from 0 to 65534 and a floor no deeper than the configured one. Defined is
// weaker: only the default position fails it, so (-1, 5, 7) is defined but not valid.
TEST(Position, ValidityAndDefinition)
{
    g_gameConfig.reset();
    struct Case
    {
        Position pos;
        bool valid;
        bool defined;
    };
    const Case cases[] = {
        {Position(), false, false},
        {Position(0, 0, 15), true, true},
        {Position(0, 0, 16), false, true},
        {Position(65534, 65534, 7), true, true},
        {Position(65535, 65535, 7), false, true},
        {Position(-1, 5, 7), false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.pos.isValid(), c.valid) << c.pos.x << "," << c.pos.y << "," << int(c.pos.z);
        EXPECT_EQ(c.pos.isDefined(), c.defined) << c.pos.x << "," << c.pos.y << "," << int(c.pos.z);
    }
}

// x is the outer step and y the inner one, with the centre left out between entries 3 and 4. Code
// that indexes the result depends on this order.
TEST(Position, NeighboursRunColumnByColumn)
{
    const auto n = Position(100, 100, 7).getNeighbours();
    const Position expected[] = {{99, 99, 7},   {99, 100, 7}, {99, 101, 7},  {100, 99, 7},
                                 {100, 101, 7}, {101, 99, 7}, {101, 100, 7}, {101, 101, 7}};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(n[i], expected[i]) << i;
}

TEST(Position, AnglesAndDirections)
{
    const Position from(100, 100, 7);
    // -1 marks two positions with the same x and y, whatever their floors; real angles are in
    // radians, counted from east towards north.
    EXPECT_EQ(getAngleFromPos(from, Position(100, 100, 3)), -1.0);
    EXPECT_EQ(getAngleFromPos(from, Position(101, 100, 7)), 0.0);
    EXPECT_NEAR(getAngleFromPos(from, Position(100, 99, 7)), M_PI / 2, 1e-9);
    // The long constant is 2 pi rounded to float, about 1.7e-7 above the true value. With a
    // tolerance of 1e-9, writing 2 * M_PI here would fail.
    EXPECT_NEAR(getAngleFromPos(from, Position(100, 101, 7)), 6.2831854820251465 - M_PI / 2, 1e-9);

    struct Case
    {
        Position to;
        Lmr::Direction dir;
    };
    // A target with the same x and y has no direction of its own and comes out as East, so a
    // caller that cares must compare the positions first.
    const Case cases[] = {
        {{101, 100, 7}, Lmr::East},
        {{100, 99, 7}, Lmr::North},
        {{100, 101, 7}, Lmr::South},
        {{99, 100, 7}, Lmr::West},
        {{99, 99, 7}, Lmr::NorthWest},
        {{101, 101, 7}, Lmr::SouthEast},
        {{101, 99, 7}, Lmr::NorthEast},
        {{99, 101, 7}, Lmr::SouthWest},
        {{100, 100, 3}, Lmr::East},
        // Sector edges: 2 east and 1 north is 26.6 degrees (north-east), 3 east and 1 north 18.4.
        {{102, 99, 7}, Lmr::NorthEast},
        {{103, 99, 7}, Lmr::East},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getDirectionFromPos(from, c.to), c.dir) << c.to.x << "," << c.to.y << "," << int(c.to.z);
}

// Going up one floor adds 1 to x and y and takes 1 from z, so two floors turn (100, 100, 7) into
// (102, 102, 5). A move that would leave the map returns false and changes nothing.
TEST(Position, MoveUpFloors)
{
    g_gameConfig.reset();
    Position p(100, 100, 7);
    EXPECT_TRUE(p.moveUpFloors(2));
    EXPECT_EQ(p, Position(102, 102, 5));

    Position top(100, 100, 0);
    EXPECT_FALSE(top.moveUpFloors(1));
    EXPECT_EQ(top, Position(100, 100, 0));

    Position edge(65535, 10, 8);
    EXPECT_FALSE(edge.moveUpFloors(1));
    EXPECT_EQ(edge, Position(65535, 10, 8));

    Position down(100, 100, 15);
    EXPECT_FALSE(down.moveUpFloors(-1)); // below the lowest floor
}

TEST(Position, InRange)
{
    g_gameConfig.reset();
    const Position p(100, 100, 7);
    // Four-argument form: another floor is never in range, even moved onto this one.
    EXPECT_FALSE(p.isInRange(Position(101, 101, 6), 1, 1, true));
    EXPECT_FALSE(p.isInRange(Position(101, 101, 6), 1, 1, false));
    EXPECT_TRUE(p.isInRange(Position(101, 99, 7), 1, 1));
    EXPECT_FALSE(p.isInRange(Position(102, 100, 7), 1, 1));
    // Six-argument form: (101, 101, 6) moved one floor down is (100, 100, 7).
    EXPECT_TRUE(p.isInRange(Position(101, 101, 6), 1, 1, 1, 1, true));
    EXPECT_FALSE(p.isInRange(Position(101, 101, 6), 1, 1, 1, 1, false));
    // Asymmetric ranges.
    EXPECT_TRUE(p.isInRange(Position(97, 100, 7), 3, 0, 0, 0));
    EXPECT_FALSE(p.isInRange(Position(101, 100, 7), 3, 0, 0, 0));
    EXPECT_TRUE(p.isInRange(Position(100, 102, 7), 0, 0, 0, 2));
    // Near the ends of the 32-bit range nothing wraps.
    const Position far(2147483647, 0, 7);
    // The true distance is 4294967295, which in 32 bits would wrap to -1 and seem to be within 1.
    EXPECT_FALSE(far.isInRange(Position(-2147483647 - 1, 0, 7), 1, 1));
}

// The packed hash value: coordinates in wrapping 32-bit arithmetic, sign-extended to 64 bits.
TEST(Position, PackedHasherValues)
{
    const struct
    {
        Position pos;
        uint64_t hash;
    } cases[] = {
        {Position(0, 0, 0), 0},
        {Position(1, 0, 0), 131072},
        {Position(0, 1, 0), 16},
        {Position(0, 0, 1), 1},
        {Position(65535, 65535, 255), 917743},
        {Position(32000, 32000, 7), uint64_t(int64_t(-100151289))},
        {Position(32768, 0, 0), 0}, // x values 32768 apart collide
    };
    for (const auto& c : cases)
        EXPECT_EQ(Position::Hasher{}(c.pos), c.hash) << c.pos.x << "," << c.pos.y << "," << int(c.pos.z);
}

} // namespace

TEST(Position, TextForm)
{
    struct Case
    {
        const char* format;
        Position pos;
        const char* text;
    };
    const Case cases[] = {
        {"{}", Position(100, 200, 7), "100,200,7"},
        {"{}", Position(), "65535,65535,255"},
        {"{}", Position(-5, 0, 0), "-5,0,0"},
        // width and fill take the whole text, not each number
        {"{:>12}", Position(1, 2, 3), "       1,2,3"},
        {"{:*<9}", Position(10, 20, 3), "10,20,3**"},
    };
    // The formats come from a table at run time, so fmt::runtime is needed to pass them without
    // the compile-time check.
    for (const Case& c : cases)
        EXPECT_EQ(fmt::format(fmt::runtime(c.format), c.pos), c.text) << c.format;
}
