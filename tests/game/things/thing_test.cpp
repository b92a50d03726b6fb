// The thing base: its state off the map, the scale animation, the marked pulse, the stack
// priority and the queries it forwards to its thing type.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/runtime/clock.h"
#include "game/assettestenv.h"
#include "game/map/map.h"
#include "game/things/thing.h"
#include "support/thingtype_writer.h"
#include "util/stats.h"

namespace {

using thingfile::Bytes;

// A thing of any kind over a thing type given by the test.
class TestThing : public Thing
{
public:
    // The type pointer is borrowed and must outlive the thing; null stands for a thing without a
    // type. The two flags are independent of it, so a creature can be put over a ground type.
    explicit TestThing(ThingType* type = nullptr, bool item = true, bool creature = false)
        : m_type(type), m_item(item), m_creature(creature)
    {
        m_clientId = type ? type->getId() : 0;
    }
    ThingType* getThingType() const override { return m_type; }
    bool isItem() override { return m_item; }
    bool isCreature() override { return m_creature; }
    void onPositionChange(const Position& newPos, const Position& oldPos) override
    {
        // Counting the calls lets a test tell a repeated notification from a single one, which the
        // stored positions alone would not show.
        ++changes;
        lastNew = newPos;
        lastOld = oldPos;
    }

    int changes = 0;
    Position lastNew, lastOld;

private:
    ThingType* m_type;
    bool m_item;
    bool m_creature;
};

class ThingTest : public AssetTest
{
protected:
    void SetUp() override
    {
        AssetTest::SetUp();
        g_clock.setMicros(10'000'000); // a whole second: the pulse starts at its peak
    }
    void TearDown() override
    {
        // The tests set the clock by hand, so it is brought back to real time before the next
        // test.
        g_clock.update();
        AssetTest::TearDown();
    }

    // Time stands still between calls, which is why animated values can be compared with exact
    // numbers.
    static void at(int64_t ms) { g_clock.setMicros(ms * 1000); }

    // Loads items 100.. made of the given attribute bytes (the 8.60 codes).
    void loadItems(std::initializer_list<Bytes> items)
    {
        // The version, the attribute codes and the layout below must agree, since the reader picks
        // its format by the version. Items receive ids from 100 upwards in list order.
        version(860);
        thingfile::File file;
        for (const Bytes& attributes : items) {
            thingfile::Record r;
            r.attributes = attributes;
            file.items.push_back(r);
        }
        thingfile::Layout layout;
        layout.version = 860;
        layout.u32Sprites = false;
        layout.animations = false;
        put("things/test.dat", thingfile::writeFile(file, layout));
        ASSERT_TRUE(g_things.loadDat("/things/test"));
    }
    static ThingType* item(uint16_t id) { return g_things.getRawThingType(id, ThingCategoryItem); }
};

TEST_F(ThingTest, NewThingStandsNowhere)
{
    const auto thing = std::make_shared<TestThing>(nullptr, false);
    EXPECT_FALSE(thing->getPosition().isDefined());
    EXPECT_EQ(thing->getPosition(), Position(65535, 65535, 255));
    // Asking for the stack position of a thing that stands nowhere gives -1 and writes the message
    // counted next.
    EXPECT_EQ(thing->getStackPos(), -1);
    EXPECT_EQ(loggedCount("got a thing with invalid stackpos"), 1);
    EXPECT_EQ(thing->getScaleFactor(), 1.0f);
    EXPECT_FALSE(thing->isMarked());
    EXPECT_FALSE(thing->isHighlighted());
    EXPECT_TRUE(thing->canAnimate());
    EXPECT_FALSE(thing->getShader());
    EXPECT_FALSE(thing->getTile());
    EXPECT_FALSE(thing->getParentContainer());
    EXPECT_TRUE(thing->isThing());
    EXPECT_FALSE(thing->isTile());
}

TEST_F(ThingTest, PositionChangesAreReportedOnce)
{
    const auto thing = std::make_shared<TestThing>();
    thing->setPosition(Position(100, 100, 7));
    thing->setPosition(Position(100, 100, 7));
    // The second call passes the position the thing already has, so it must not notify again.
    EXPECT_EQ(thing->changes, 1);
    EXPECT_EQ(thing->lastNew, Position(100, 100, 7));
    EXPECT_EQ(thing->lastOld, Position());

    // On the map the tile at its position is its tile.
    const TilePtr& tile = g_map.createTile(Position(100, 100, 7));
    EXPECT_EQ(thing->getTile(), tile);
    // g_map is global, so the tile is removed again once it has been compared.
    g_map.clean();

    // In slot 3 of open container 2 the slot is the stack position; no container is open.
    thing->setPosition(Position(65535, 0x42, 3));
    g_logger.clearHistory();
    EXPECT_EQ(thing->getStackPos(), 3);
    EXPECT_FALSE(logged("invalid stackpos"));
    EXPECT_FALSE(thing->getParentContainer());
}

TEST_F(ThingTest, ScaleGrowsOverItsDuration)
{
    const auto thing = std::make_shared<TestThing>();
    at(10'000);
    // The growth starts at the current clock, so the time has to be set first. Halfway, at 10'500,
    // the scale is 2.0 * 500 / 1000 = 1.0, and after the duration it stays at 2.0.
    thing->setScaleFactor(2.0f, 1000);
    EXPECT_FLOAT_EQ(thing->getScaleFactor(), 0.0f);
    at(10'500);
    EXPECT_FLOAT_EQ(thing->getScaleFactor(), 1.0f);
    at(11'000);
    EXPECT_FLOAT_EQ(thing->getScaleFactor(), 2.0f);
    at(15'000);
    EXPECT_FLOAT_EQ(thing->getScaleFactor(), 2.0f);

    struct Case
    {
        float scale;
        float expected;
    };
    // Values outside the range are clamped: below zero to 0, too large or infinite to 655.35,
    // which is 65535 hundredths. NaN cannot be clamped and gives the normal scale 1.
    const Case cases[] = {
        {2.0f, 2.0f},  {0.5f, 0.5f},    {std::numeric_limits<float>::quiet_NaN(), 1.0f},
        {-3.0f, 0.0f}, {1e9f, 655.35f}, {std::numeric_limits<float>::infinity(), 655.35f},
    };
    for (const Case& c : cases) {
        // A duration of 0 applies the scale at once, without the growth from zero.
        thing->setScaleFactor(c.scale, 0);
        EXPECT_FLOAT_EQ(thing->getScaleFactor(), c.expected) << c.scale;
    }
}

TEST_F(ThingTest, MarkedColourPulses)
{
    const auto thing = std::make_shared<TestThing>();
    thing->setMarked("red");
    ASSERT_TRUE(thing->isMarked());
    at(20'000);
    // The alpha falls from 0.6 on the whole second to 0.1 at the half and rises again in a
    // straight line: at 750 ms it is 0.1 + 0.5 * 250 / 500 = 0.35.
    EXPECT_FLOAT_EQ(thing->getMarkedColor().aF(), 0.6f);
    EXPECT_EQ(thing->getMarkedColor().r(), 255);
    at(20'500);
    EXPECT_FLOAT_EQ(thing->getMarkedColor().aF(), 0.1f);
    at(20'750);
    EXPECT_FLOAT_EQ(thing->getMarkedColor().aF(), 0.35f);

    // White doubles as the value for no mark, so marking with it removes the mark.
    thing->setMarked("white");
    EXPECT_FALSE(thing->isMarked());
    EXPECT_EQ(thing->getMarkedColor().rgba(), Color::white.rgba());

    // Text that is no colour clears the mark instead of failing.
    thing->setHighlight("blue");
    EXPECT_TRUE(thing->isHighlighted());
    thing->setHighlight("#zz0000");
    EXPECT_FALSE(thing->isHighlighted());
}

TEST_F(ThingTest, StackPriorityByTypeAndVersion)
{
    loadItems({Bytes().u8(11),         // 100 splash
               Bytes().u8(0).u16(150), // 101 ground
               Bytes().u8(1),          // 102 ground border
               Bytes().u8(2),          // 103 on bottom
               Bytes().u8(3),          // 104 on top
               Bytes(),                // 105 ordinary
               Bytes().u8(11).u8(3)}); // 106 splash on top
    struct Case
    {
        uint16_t id;
        uint16_t version;
        bool creature;
        int priority;
    };
    // The splash, item 100, counts as ground at version 800 and as ordinary from 801 on. Item 106
    // shows that being on top still ranks it 3 there. A creature gets 4 even over the ground type
    // 101.
    const Case cases[] =
        {
            {100, 800, false, 0}, {100, 801, false, 5}, {101, 801, false, 0},
            {102, 860, false, 1}, {103, 860, false, 2}, {104, 860, false, 3},
            {105, 860, false, 5}, {106, 801, false, 3}, {101, 860, true, 4}, // a creature is never ground
        };
    for (const Case& c : cases) {
        // The items were loaded once as 860 and just the client version changes, so the priority
        // has to be worked out when it is asked for.
        g_game.setClientVersion(c.version);
        TestThing thing(item(c.id), !c.creature, c.creature);
        EXPECT_EQ(thing.getStackPriority(), c.priority) << c.id << " at " << c.version;
        EXPECT_EQ(thing.isOrdinary(), c.priority == 5) << c.id;
    }
}

TEST_F(ThingTest, QueriesWithoutThingTypeAnswerNothing)
{
    // With no thing type the forwarded queries must return neutral values instead of following the
    // null pointer.
    TestThing none;
    EXPECT_FALSE(none.isGround());
    EXPECT_FALSE(none.isStackable());
    EXPECT_FALSE(none.isContainer());
    EXPECT_FALSE(none.hasLight());
    EXPECT_FALSE(none.isOpaque());
    EXPECT_FALSE(none.isSingleGround());
    // The one query here that answers true: without a type, nothing says that the thing is fixed
    // in place.
    EXPECT_TRUE(none.isMoveable());
    EXPECT_FALSE(none.canDraw());
    EXPECT_EQ(none.getWidth(), 0);
    EXPECT_EQ(none.getElevation(), 0);
    EXPECT_EQ(none.getDisplacement(), Point());
    EXPECT_EQ(none.getExactSize(), 0);
    EXPECT_EQ(none.getSize(), Size());
    EXPECT_EQ(none.getLight().intensity, 0);
    EXPECT_TRUE(none.getMarketData().name.empty());
    EXPECT_TRUE(none.getNpcSaleData().empty());
    EXPECT_EQ(none.getMeanPrice(), 0);
    EXPECT_EQ(none.getDefaultAction(), PLAYER_ACTION_NONE);

    // The counterpart with a real type: the flags set in the file come through, and the ground
    // flag, which was not set, stays false.
    loadItems({Bytes().u8(5).u8(4)}); // stackable container
    TestThing stack(item(100));
    EXPECT_TRUE(stack.isStackable());
    EXPECT_TRUE(stack.isContainer());
    EXPECT_FALSE(stack.isGround());
    EXPECT_TRUE(stack.isSingleDimension());
}

TEST_F(ThingTest, StatisticsCountThings)
{
    // The counters run for the whole process and earlier tests have moved them, so the test
    // compares with these starting values.
    const int created = g_stats.thingsCreated.load();
    const int destroyed = g_stats.thingsDestroyed.load();
    {
        TestThing a, b;
    }
    // Kept alive until the report is read, so that the number of living things differs from the
    // counts before the test by one.
    const auto kept = std::make_shared<TestThing>();
    EXPECT_EQ(g_stats.thingsCreated.load(), created + 3);
    EXPECT_EQ(g_stats.thingsDestroyed.load(), destroyed + 2);
    const std::string report = g_stats.getWidgetsInfo(10, true);
    // The report shows living things, then destroyed and created. Starting from zero it would read
    // "Things: 1 (2/3)": three created, and a and b destroyed at the end of their block.
    EXPECT_NE(report.find(fmt::format("Things: {} ({}/{})", created + 3 - destroyed - 2, destroyed + 2, created + 3)),
              std::string::npos)
        << report;
}

} // namespace
