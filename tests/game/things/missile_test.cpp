// Missiles: ids, flight paths (direction, sprite, time, distance), their removal from the map,
// and what their drawing queues; the outfit colours and the floor moves of positions.

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/runtime/eventdispatcher.h"
#include "game/effects/attachedeffect.h"
#include "game/map/map.h"
#include "game/values/gameconfig.h"
#include "game/thingtexturetestenv.h"
#include "game/things/effect.h"
#include "game/things/missile.h"
#include "game/things/outfit.h"
#include "game/things/thingtypemanager.h"
#include "game/values/appview.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"

namespace {

// Runs missiles, effects, outfit colours and positions against a small asset set built anew for
// each missile test. SetUp writes three missile types and two effect types and loads them, and the
// helpers then make missiles, look for them in the map's floor list and move the clock. Flight
// tests set a path, add the missile to the map and poll the dispatcher, which carries out the
// removals that have come due. Drawing tests select a pool, draw into it and read the queued
// objects back. The map, the dispatcher, the clock, the game config and the alpha hooks are
// global, so TearDown puts back or empties what the next test would otherwise inherit.
class MissileTest : public ThingTextureEnv
{
protected:
    static constexpr int kMissileTypes = 3;

    void SetUp() override
    {
        ThingTextureEnv::SetUp();
        g_dispatcher.init();
        g_gameConfig.reset();
        g_gameConfig.setLastSupportedVersion(1500);
        thingfile::File file;
        file.items.push_back(record(thingfile::Group{}));
        for (int i = 0; i < kMissileTypes; ++i) {
            thingfile::Group g;
            g.patternX = 3;
            g.patternY = 3;
            // Nine sprites fill the 3 x 3 patterns, one for each cell a flight direction can
            // select, all of them showing sprite 1.
            g.sprites.assign(9, 1);
            file.missiles.push_back(record(g));
        }
        thingfile::Group effectGroup;
        effectGroup.sprites.assign(1, 1);
        // Two effect types, ids 1 and 2, because the hidden-effect test needs a fresh type for
        // each of its two cases.
        file.effects.push_back(record(effectGroup));
        file.effects.push_back(record(effectGroup));
        loadAssets({spritefile::solid(32, 200, 0, 0)}, file);
        // The drawing test replaces these hooks with its own functions; they are kept here so that
        // TearDown can put them back for later tests.
        savedMissileAlpha = g_appView.getMissileAlpha;
        savedEffectAlpha = g_appView.getEffectAlpha;
    }
    void TearDown() override
    {
        g_appView.getMissileAlpha = savedMissileAlpha;
        g_appView.getEffectAlpha = savedEffectAlpha;
        g_map.clean();
        g_dispatcher.shutdown();
        g_gameConfig.reset();
        ThingTextureEnv::TearDown();
    }

    static MissilePtr missile(uint32_t id = 1)
    {
        // The id goes through setId, so its range check applies here as well: missile(0) or an id
        // past the loaded types gives a missile without a thing type.
        auto m = std::make_shared<Missile>();
        m->setId(id);
        return m;
    }
    static bool onMap(const MissilePtr& m, uint8_t z)
    {
        // Compares pointers, not ids, so two missiles of the same type on one tile are told apart.
        for (const ThingPtr& t : g_map.getFloorMissiles(z))
            if (t == m)
                return true;
        return false;
    }
    static void advanceMs(int64_t ms)
    {
        // The clock counts microseconds, hence the factor 1000. It has to move before the poll,
        // since the poll runs only what is due at the new time.
        g_clock.setMicros(g_clock.micros() + ms * 1000);
        g_dispatcher.poll();
    }

    float (*savedMissileAlpha)() = nullptr;
    float (*savedEffectAlpha)(unsigned) = nullptr;
};

} // namespace

TEST_F(MissileTest, IdsOutsideTheMissileTypesBecomeZero)
{
    struct Case
    {
        uint32_t id;
        uint16_t kept;
    };
    // The edges are 3, the last loaded type, and 4, the first beyond it. 65537 cut to 16 bits
    // would be 1, a valid id, so the range has to be checked on the full 32-bit value before it is
    // narrowed.
    for (const Case c : {Case{1, 1},
                         {kMissileTypes, kMissileTypes},
                         {0, 0},
                         {kMissileTypes + 1, 0},
                         {65536 + 1, 0},
                         {0xffffffffu, 0}}) {
        const MissilePtr m = missile(c.id);
        EXPECT_EQ(m->getId(), c.kept) << c.id;
        EXPECT_EQ(m->getThingType() != nullptr, c.kept != 0) << c.id;
        if (c.kept) {
            EXPECT_EQ(m->getThingType()->getCategory(), ThingCategoryMissile);
        }
    }
    // A valid id followed by an invalid one leaves none.
    const MissilePtr m = missile(2);
    // 8 lies past the three types. The missile must not keep the 2 it had, or it would go on
    // drawing its former type.
    m->setId(kMissileTypes + 5);
    EXPECT_EQ(m->getId(), 0u);
}

TEST_F(MissileTest, ConstructionStartsWithoutAFlight)
{
    const Missile m;
    EXPECT_EQ(m.getDirection(), Missile::kNoDirection);
    EXPECT_EQ(m.getDistance(), 0);
    EXPECT_EQ(m.getDuration(), 0.0f);
    EXPECT_EQ(m.getDelta(), Point(0, 0));
    EXPECT_EQ(m.getAlphaCategory(), 0);
}

TEST_F(MissileTest, PathGivesDirectionSpriteTimeDeltaAndDistance)
{
    struct Case
    {
        int dx, dy;
        uint8_t direction;
        uint8_t px, py;
        int distance;
    };
    // The pattern cell follows the heading: px is 0 for west, 1 for neither and 2 for east, and py
    // is 0 for north, 1 for neither and 2 for south. East is therefore (2, 1) and north-west (0,
    // 0). The distance is the straight length cut to whole tiles: (2, -2) is 2.83 tiles long and
    // gives 2.
    const Case cases[] = {
        {3, 0, 1, 2, 1, 3},     // east
        {0, -3, 0, 1, 0, 3},    // north
        {0, 2, 2, 1, 2, 2},     // south
        {-1, 0, 3, 0, 1, 1},    // west
        {2, -2, 4, 2, 0, 2},    // north-east (2.83 tiles)
        {2, 2, 5, 2, 2, 2},     // south-east
        {-2, 2, 6, 0, 2, 2},    // south-west
        {-2, -2, 7, 0, 0, 2},   // north-west
        {5, -1, 1, 2, 1, 5},    // 11 degrees: still east
        {2, -1, 4, 2, 0, 2},    // 27 degrees: north-east
        {1, 3, 2, 1, 2, 3},     // 288 degrees: south
        {300, 0, 1, 2, 1, 255}, // the distance is a byte and saturates
        {-200, -200, 7, 0, 0, 255},
    };
    const Position from(100, 100, 7);
    for (const Case& c : cases) {
        const MissilePtr m = missile();
        // The target may lie off the map: -200 from 100 gives -100, and the path is still worked
        // out from the plain difference.
        m->setPath(from, Position(from.x + c.dx, from.y + c.dy, 7));
        EXPECT_EQ(m->getDirection(), c.direction) << c.dx << "," << c.dy;
        EXPECT_EQ(m->getPatternX(), c.px) << c.dx << "," << c.dy;
        EXPECT_EQ(m->getPatternY(), c.py) << c.dx << "," << c.dy;
        EXPECT_EQ(m->getDistance(), c.distance) << c.dx << "," << c.dy;
        // Unlike the distance, the delta does not saturate: 300 tiles give 9600 pixels.
        EXPECT_EQ(m->getDelta(), Point(c.dx * 32, c.dy * 32));
        EXPECT_EQ(m->getPosition(), from);
        const double tiles = std::sqrt(double(c.dx) * c.dx + double(c.dy) * c.dy);
        // The time comes from the exact length, neither cut nor saturated. For (2, -2) it is the
        // root of 2.83 times 150, about 252 ms, where the stored distance of 2 would give 212.
        EXPECT_NEAR(m->getDuration(), std::sqrt(tiles) * 150.0, 0.01);
    }

    // The documented flight: three tiles east at 75 ticks per frame.
    const MissilePtr m = missile();
    m->setPath(from, Position(103, 100, 7));
    // The root of 3 is 1.732, and 1.732 x 150 gives 259.8.
    EXPECT_NEAR(m->getDuration(), 259.8, 0.05);
    EXPECT_EQ(m->getDelta(), Point(96, 0));
}

TEST_F(MissileTest, FlightEndsWithItsRemovalFromTheMap)
{
    const Position from(100, 100, 7);
    const MissilePtr flying = missile();
    flying->setPath(from, Position(103, 100, 7));
    g_map.addThing(flying, from);
    const MissilePtr still = missile();
    // A path to its own tile leaves the missile without direction or duration. It is still listed
    // after addThing, because its removal waits for a poll instead of happening inside the call.
    still->setPath(from, from);
    g_map.addThing(still, from);
    ASSERT_TRUE(onMap(flying, 7));
    ASSERT_TRUE(onMap(still, 7));
    EXPECT_EQ(still->getDirection(), Missile::kNoDirection) << "the same tile changes nothing else";
    EXPECT_EQ(still->getDuration(), 0.0f);

    // The clock has not moved, so only a removal with no delay is due: the still missile goes,
    // while the flying one has its 259.8 ms ahead of it.
    g_dispatcher.poll();
    EXPECT_FALSE(onMap(still, 7)) << "the same tile: removed at the next poll";
    EXPECT_TRUE(onMap(flying, 7));
    // 258 ms is just short of the 259.8 ms flight and the next step makes it 260, which brackets
    // the moment of removal whichever way the duration is rounded.
    advanceMs(258);
    EXPECT_TRUE(onMap(flying, 7));
    advanceMs(2);
    EXPECT_FALSE(onMap(flying, 7)) << "removed when the flight time has passed";
}

// Flights to the far corner of the map last some 45 s, and their removals held every missile
// of a burst for as long (3,000,000 held 1.5 GB): one the map's bound pushes out goes at once,
// and so does its removal, while those still listed leave when their flight ends.
TEST_F(MissileTest, AMissilePushedOffTheMapGoesAtOnceWithItsRemoval)
{
    const Position from(100, 100, 7);
    // 65435 tiles on both axes are about 92,540 tiles in a straight line; the root, 304.2, times
    // 150 gives some 45.6 s. No flight can end during the loop, where the clock stands still.
    const Position far(65535, 65535, 7);
    // A weak pointer, so that the test does not itself keep the first missile alive; the loop's
    // own pointer is gone after each round.
    std::weak_ptr<Missile> first;
    size_t mostScheduled = 0;
    // All missiles go onto one tile, and there must be more of them than its bound allows, so that
    // the first are pushed out.
    for (size_t i = 0; i < 4 * EventDispatcher::kScheduledSweepMin; ++i) {
        const MissilePtr m = missile();
        m->setPath(from, far);
        g_map.addThing(m, from);
        if (i == 0)
            first = m;
        // The count is taken right after a poll, once every thousand missiles. As no flight has
        // ended by then, it can stay low only if the removals of pushed-out missiles are dropped
        // early.
        if (i % 1000 == 999) {
            g_dispatcher.poll();
            mostScheduled = std::max(mostScheduled, g_dispatcher.scheduledEventCount());
        }
    }
    // Gives the missiles added since the last full thousand their poll as well.
    g_dispatcher.poll();
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(g_map.getFloorMissiles(7).size(), Map::kMaxMissilesPerTile);
    // Had each removal waited for its flight to end, the count would have climbed to nearly four
    // times the minimum.
    EXPECT_LT(mostScheduled, 2 * EventDispatcher::kScheduledSweepMin);
    const std::weak_ptr<Thing> last = g_map.getFloorMissiles(7).back();
    // 60 s is past the 45.6 s flight, so the removals of the missiles still listed are all due in
    // this one poll.
    advanceMs(60'000);
    EXPECT_TRUE(g_map.getFloorMissiles(7).empty());
    EXPECT_TRUE(last.expired());
}

TEST_F(MissileTest, DrawingMovesAlongTheFlightWithTheAlphaOfItsCategory)
{
    // The hooks are plain function pointers, so these lambdas cannot capture anything. The values
    // differ so that the opacity found below tells which hook it came from.
    g_appView.getMissileAlpha = [] { return 0.5f; };
    g_appView.getEffectAlpha = [](unsigned source) { return source == 2 ? 0.25f : 1.0f; };
    struct Case
    {
        uint8_t category;
        float opacity;
    };
    // Category 0 takes the missile alpha and 2 takes the effect alpha for source 2. The others, up
    // to the large 200, must come out fully opaque.
    for (const Case c : {Case{0, 0.5f}, {2, 0.25f}, {1, 1.0f}, {5, 1.0f}, {200, 1.0f}}) {
        const MissilePtr m = missile();
        m->setAlphaCategory(c.category);
        m->setPath(Position(100, 100, 7), Position(103, 100, 7));
        // The duration is in milliseconds and the clock in microseconds, so times 500 is half the
        // flight: 259.8 gives about 129,900.
        g_clock.setMicros(g_clock.micros() + int64_t(m->getDuration() * 500)); // half the flight
        DrawPool* pool = selectPool(DrawPoolType::Map);
        // Both lists have to be empty beforehand, or the single object expected below could be
        // left from the case before.
        for (auto& list : {DrawOrder::First, DrawOrder::Fourth})
            ASSERT_TRUE(pool->getObjects(list).empty());
        pool->setScale(0.5f);
        m->draw(Point(10, 20), true, nullptr);
        // The missile is queued in the Fourth list, but the pool must return to First, or whatever
        // is drawn next would land in the wrong list.
        EXPECT_EQ(pool->getDrawOrder(), DrawOrder::First) << "the order is set back";
        const auto& objects = pool->getObjects(DrawOrder::Fourth);
        ASSERT_EQ(objects.size(), 1u) << int(c.category);
        EXPECT_FLOAT_EQ(objects[0].state.opacity, c.opacity) << int(c.category);
        // Half of 96 pixels at sprite size, at the pool's half scale: 24 pixels east.
        const auto& v = objects[0].coords->vertices();
        ASSERT_FALSE(v.empty());
        // v[0] is the x of the first vertex. The destination's 10 is not scaled, only the way
        // flown: 10 + 48 x 0.5 = 34, with one pixel left for rounding.
        EXPECT_NEAR(v[0], 10 + 24, 1) << int(c.category);
        EXPECT_EQ(pool->getOpacity(), 1.0f) << "the opacity applied once";
        pool->resetScale();
        pool->release(); // hands the objects over: the next case starts empty
    }
}

TEST_F(MissileTest, HiddenOrUntypedMissilesDrawNothing)
{
    DrawPool* pool = selectPool(DrawPoolType::Map);
    missile(0)->draw(Point(0, 0), true, nullptr);
    EXPECT_TRUE(pool->getObjects(DrawOrder::Fourth).empty());

    const MissilePtr hidden = missile();
    // With a valid type and a real path, only the attached effect can keep this missile from being
    // drawn.
    hidden->setPath(Position(100, 100, 7), Position(101, 100, 7));
    // The attachment tells scripts: the classes it passes must be known to Lua.
    g_lua.registerBoundClass<AttachableObject, LuaObject>();
    g_lua.registerBoundClass<Thing, AttachableObject>();
    g_lua.registerBoundClass<Missile, Thing>();
    g_lua.registerBoundClass<AttachedEffect, LuaObject>();
    const AttachedEffectPtr effect = AttachedEffect::create(2, ThingCategoryMissile);
    ASSERT_TRUE(effect);
    effect->setHideOwner(true);
    hidden->attachEffect(effect);
    // Checked before drawing, so that the empty list below is put down to the hidden owner.
    ASSERT_TRUE(hidden->isOwnerHidden());
    hidden->draw(Point(0, 0), true, nullptr);
    EXPECT_TRUE(pool->getObjects(DrawOrder::Fourth).empty());

    // Outside the map pool (the light pass) the order and opacity stay as they are.
    const MissilePtr light = missile();
    light->setPath(Position(100, 100, 7), Position(101, 100, 7));
    DrawPool* other = selectPool(DrawPoolType::ForegroundMap);
    // This missile has a type and is not hidden. Nothing may reach the Fourth list here, since
    // that order is chosen only when drawing into the map pool.
    light->draw(Point(0, 0), false, nullptr);
    EXPECT_EQ(other->getObjects(DrawOrder::Fourth).size(), 0u);
}

// An effect draws nothing while an attached effect hides it, as missiles and items do.
TEST_F(MissileTest, AnEffectHiddenByAnAttachedEffectDrawsNothing)
{
    g_lua.registerBoundClass<AttachableObject, LuaObject>();
    g_lua.registerBoundClass<Thing, AttachableObject>();
    g_lua.registerBoundClass<Effect, Thing>();
    g_lua.registerBoundClass<AttachedEffect, LuaObject>();
    DrawPool* pool = selectPool(DrawPoolType::Map);
    // Sums over all draw orders, with LastDrawOrder as the excluded end, so the check does not
    // depend on which list an effect is queued in.
    const auto queued = [pool] {
        size_t n = 0;
        for (int order = DrawOrder::First; order < DrawOrder::LastDrawOrder; ++order)
            n += pool->getObjects(DrawOrder(order)).size();
        return n;
    };
    // A type of its own for each case: only the first draw of a type queues here (without a
    // context its texture then stays blank).
    for (const bool hide : {true, false}) {
        SCOPED_TRACE(hide);
        auto shown = std::make_shared<Effect>();
        shown->setId(hide ? 1 : 2);
        const AttachedEffectPtr attached = AttachedEffect::create(2, ThingCategoryMissile);
        ASSERT_TRUE(attached);
        // The false case is the control: the same attachment without the flag must leave the
        // effect visible, which shows that the flag hides it and not the attachment as such.
        attached->setHideOwner(hide);
        shown->attachEffect(attached);
        ASSERT_EQ(shown->isOwnerHidden(), hide);
        shown->draw(Point(0, 0), true, nullptr);
        // Holds in both directions: hidden means nothing queued, and not hidden means at least one
        // object.
        EXPECT_EQ(queued() == 0, hide);
        // Empties the pool, because queued() counts whatever is in it and the next case would
        // include this one's objects.
        pool->release();
    }
}

TEST(OutfitColorTest, IndicesAndTheirColours)
{
    struct Case
    {
        int index;
        Color colour;
    };
    // 133, 255 and the negative -4 all answer the same white as index 0, so a bad index yields a
    // colour and no read outside the range. 19 is a grey, with three equal channels, while 1 is
    // tinted.
    for (const Case c : {Case{0, Color(255, 255, 255)},
                         {133, Color(255, 255, 255)},
                         {255, Color(255, 255, 255)},
                         {-4, Color(255, 255, 255)},
                         {19, Color(218, 218, 218)},
                         {1, Color(255, 212, 191)}}) {
        const Color got = getOutfitColor(c.index);
        EXPECT_EQ(got.rgba(), c.colour.rgba()) << c.index << ": " << got.r() << "," << got.g() << "," << got.b();
    }
}

TEST(PositionFloorTest, UpAndTheCoveringDiagonals)
{
    // These tests have no fixture, so a config left by an earlier test is reset here.
    g_gameConfig.reset();
    struct Case
    {
        Position start;
        int op; // 0 up, 1 coveredUp, 2 coveredDown
        int n;
        bool ok;
        Position end;
    };
    // A smaller z is a higher floor. The covering moves also shift x and y by one a floor: two up
    // from (5, 5, 5) gives (7, 7, 3), one down gives (4, 4, 6). A move is refused as a whole when
    // x or y would leave 0 to 65535 or z would leave 0 to 15, and the position then stays as it
    // was. A negative count turns up into down, so 14 with -1 gives 15.
    const Case cases[] = {
        {{65535, 0, 5}, 1, 1, false, {65535, 0, 5}}, {{0, 5, 5}, 2, 1, false, {0, 5, 5}},
        {{5, 0, 5}, 2, 1, false, {5, 0, 5}},         {{5, 5, 5}, 2, 1, true, {4, 4, 6}},
        {{5, 5, 5}, 1, 2, true, {7, 7, 3}},          {{5, 5, 14}, 2, 2, false, {5, 5, 14}}, // below the last floor
        {{5, 5, 7}, 0, 2, true, {5, 5, 5}},          {{5, 5, 0}, 0, 1, false, {5, 5, 0}},
        {{5, 5, 15}, 0, -1, false, {5, 5, 15}},      {{5, 5, 14}, 0, -1, true, {5, 5, 15}},
    };
    for (const Case& c : cases) {
        // Works on a copy, since the moves change the position in place and the messages below
        // still need the start.
        Position p = c.start;
        const bool ok = c.op == 0   ? p.up(int8_t(c.n))
                        : c.op == 1 ? p.moveUpFloors(int8_t(c.n))
                                    : p.coveredDown(int8_t(c.n));
        EXPECT_EQ(ok, c.ok) << c.start.x << "," << c.start.y << "," << int(c.start.z) << " op " << c.op;
        EXPECT_EQ(p, c.end) << c.start.x << "," << c.start.y << "," << int(c.start.z) << " op " << c.op;
    }
}
