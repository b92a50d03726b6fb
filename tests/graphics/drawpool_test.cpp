// The CPU side of the draw pools: queueing, merging, once-only state, change detection and
// the hand-over. No GL context: textures are bare Texture objects (no GL name) and the
// frame-buffer pools have no GL frame buffer, only their hashing and hand-over rules.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <climits>
#include <cmath>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "app/runtime/clock.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/texture.h"
#include "support/allocationwatch.h"
#include "util/heap.h"

namespace {

class DrawPoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_clock.setMicros(1'000'000'000);
        g_drawPool.init();
    }
    void TearDown() override
    {
        g_drawPool.select(DrawPoolType::Last);
        g_drawPool.terminate();
        g_clock.update();
    }

    DrawPool* begin(DrawPoolType type)
    {
        g_drawPool.select(type);
        DrawPool* pool = g_drawPool.getCurrentPool();
        pool->resetState();
        return pool;
    }

    // Vertex counts of the objects with geometry in a list.
    static std::vector<int> vertexCounts(const std::vector<DrawObject>& list)
    {
        std::vector<int> out;
        for (const auto& o : list)
            if (o.coords)
                out.push_back(o.coords->getVertexCount());
        return out;
    }

    static void advanceMs(int64_t ms) { g_clock.setMicros(g_clock.micros() + ms * 1000); }

    // `texts` buffers of `quads` textured quads each, as cached texts hand their glyphs over:
    // text t's quad q covers (q, t) to (q + 1, t + 1).
    static std::vector<CoordsBuffer> glyphRows(int texts, int quads)
    {
        std::vector<CoordsBuffer> rows(static_cast<size_t>(texts));
        for (int t = 0; t < texts; ++t)
            for (int q = 0; q < quads; ++q)
                rows[size_t(t)].addQuad(float(q), float(t), float(q + 1), float(t + 1), 0, 0, 1, 1);
        return rows;
    }

    TexturePtr texA = std::make_shared<Texture>();
    TexturePtr texB = std::make_shared<Texture>();
};

TEST_F(DrawPoolTest, SameStateDrawsShareOneObject)
{
    DrawPool* pool = begin(DrawPoolType::Light);
    g_drawPool.addTexturedRect(Rect(0, 0, 32, 32), texA, Rect(0, 0, 32, 32));
    g_drawPool.addTexturedRect(Rect(32, 0, 32, 32), texA, Rect(0, 0, 32, 32));
    EXPECT_EQ(vertexCounts(pool->getObjects(DrawOrder::First)), (std::vector<int>{12}));

    g_drawPool.addTexturedRect(Rect(64, 0, 32, 32), texA, Rect(0, 0, 32, 32), Color::red); // colour change
    g_drawPool.addTexturedRect(Rect(96, 0, 32, 32), texB, Rect(0, 0, 32, 32), Color::red); // texture change
    g_drawPool.addFilledRect(Rect(0, 40, 8, 8), Color::red);                               // untextured
    EXPECT_EQ(vertexCounts(pool->getObjects(DrawOrder::First)), (std::vector<int>{12, 6, 6, 6}));

    const auto& objects = pool->getObjects(DrawOrder::First);
    EXPECT_EQ(objects[1].state.color, Color::red);
    EXPECT_EQ(objects[1].state.texture, texA);
    EXPECT_EQ(objects[2].state.texture, texB);
    EXPECT_EQ(objects[3].state.texture, nullptr);
    EXPECT_TRUE(objects[3].coords->texCoords().empty());
}

// The user-interface pool joins a draw to an earlier command of its state when no command
// queued after that one shares a pixel with it; anything else keeps the order of the draws.
TEST_F(DrawPoolTest, InterfaceDrawsJoinAnEarlierCommandPastWhatTheyDoNotOverlap)
{
    const Color a = Color::red, b = Color::blue;
    const struct
    {
        const char* name;
        std::function<void()> draws;
        std::vector<uint32_t> colours; // of the commands, in order
        std::vector<int> vertices;
    } cases[] = {
        {"widgets side by side",
         [&] {
             for (int i = 0; i < 4; ++i) {
                 g_drawPool.addFilledRect(Rect(i * 10, 0, 10, 10), a);
                 g_drawPool.addFilledRect(Rect(i * 10 + 2, 2, 6, 6), b);
             }
         },
         {a.rgba(), b.rgba()},
         {24, 24}},
        {"rows of widgets",
         [&] {
             for (int i = 0; i < 12; ++i) {
                 const Rect r((i % 4) * 10, (i / 4) * 10, 10, 10);
                 g_drawPool.addFilledRect(r, a);
                 g_drawPool.addBoundingRect(r, b, 1);
             }
         },
         {a.rgba(), b.rgba()},
         {72, 288}},
        {"overlapping draws",
         [&] {
             g_drawPool.addFilledRect(Rect(0, 0, 10, 10), a);
             g_drawPool.addFilledRect(Rect(5, 5, 10, 10), b);
             g_drawPool.addFilledRect(Rect(8, 8, 10, 10), a);
         },
         {a.rgba(), b.rgba(), a.rgba()},
         {6, 6, 6}},
        {"touching edges share no pixel",
         [&] {
             g_drawPool.addFilledRect(Rect(0, 0, 10, 10), a);
             g_drawPool.addFilledRect(Rect(10, 0, 10, 10), b);
             g_drawPool.addFilledRect(Rect(0, 10, 10, 10), a);
         },
         {a.rgba(), b.rgba()},
         {12, 6}},
        {"an action between",
         [&] {
             g_drawPool.addFilledRect(Rect(0, 0, 10, 10), a);
             g_drawPool.addAction([] {});
             g_drawPool.addFilledRect(Rect(20, 0, 10, 10), a);
         },
         {a.rgba(), a.rgba()},
         {6, 6}},
        {"a rotated draw between",
         [&] {
             g_drawPool.addFilledRect(Rect(0, 0, 10, 10), a);
             g_drawPool.pushTransformMatrix();
             g_drawPool.rotate(50, 5, 0.5f);
             g_drawPool.addFilledRect(Rect(40, 0, 10, 10), b);
             g_drawPool.popTransformMatrix();
             g_drawPool.addFilledRect(Rect(200, 200, 10, 10), a);
         },
         {a.rgba(), b.rgba(), a.rgba()},
         {6, 6, 6}},
        {"too far back",
         [&] {
             g_drawPool.addFilledRect(Rect(0, 0, 10, 10), a);
             for (int i = 1; i <= 8; ++i)
                 g_drawPool.addFilledRect(Rect(i * 10, 0, 10, 10), Color(uint8_t(i), 0, 0, 255));
             g_drawPool.addFilledRect(Rect(100, 0, 10, 10), a);
         },
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DrawPool* pool = begin(DrawPoolType::Foreground);
        c.draws();
        std::vector<uint32_t> colours;
        for (const DrawObject& o : pool->getObjects(DrawOrder::First))
            if (o.coords)
                colours.push_back(o.state.color.rgba());
        if (c.colours.empty()) {
            EXPECT_EQ(colours.size(), 10u);
        } else {
            EXPECT_EQ(colours, c.colours);
            EXPECT_EQ(vertexCounts(pool->getObjects(DrawOrder::First)), c.vertices);
        }
        pool->release();
        pool->takeReadyList();
    }

    // Off, every change of state is a command of its own.
    DrawPool::setShortcuts({true, false, true});
    DrawPool* pool = begin(DrawPoolType::Foreground);
    cases[0].draws();
    EXPECT_EQ(vertexCounts(pool->getObjects(DrawOrder::First)).size(), 8u);
    DrawPool::setShortcuts({});
    pool->release();
}

// The map pool joins a draw to the latest command of its state, however far back, when no
// command queued after that one has geometry in the 32-pixel cells it draws in (creatures put
// four colour masks, multiplied, between the sprites of the tiles); anything else keeps the
// order of the draws.
TEST_F(DrawPoolTest, MapDrawsJoinTheLatestCommandOfTheirStatePastWhatTheyDoNotOverlap)
{
    const auto sprite = [&](const Rect& r) { g_drawPool.addTexturedRect(r, texA, Rect(0, 0, 32, 32)); };
    const auto mask = [&](const Rect& r, const Color& c) {
        g_drawPool.setCompositionMode(CompositionMode::Multiply);
        g_drawPool.addTexturedRect(r, texB, Rect(0, 0, 32, 32), c);
        g_drawPool.resetCompositionMode();
    };
    const auto tile = [](int x, int y) { return Rect(x * 32, y * 32, 32, 32); };
    const struct
    {
        const char* name;
        std::function<void()> draws;
        std::vector<int> vertices; // of the commands, in order
    } cases[] = {
        {"creatures between tiles",
         [&] {
             for (int i = 0; i < 12; ++i) {
                 sprite(tile(i, 0));
                 if (i % 3 != 1)
                     continue;
                 // The creature, then its masks in a colour of its own and three shared.
                 g_drawPool.addTexturedRect(tile(i, 0), texA, Rect(32, 0, 32, 32));
                 mask(tile(i, 0), Color(uint8_t(i * 20), 0, 0, 255));
                 for (const Color& c : {Color::green, Color::blue, Color::yellow})
                     mask(tile(i, 0), c);
             }
             sprite(tile(0, 1));
         },
         {6 * 17, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6}},
        {"a later draw over a mask stays after it",
         [&] {
             sprite(tile(0, 0));
             mask(tile(0, 0), Color::red);
             sprite(Rect(16, 8, 32, 32));
             sprite(tile(3, 0)); // joins the command just before, not the first
         },
         {6, 6, 12}},
        {"touching edges share no cell",
         [&] {
             sprite(tile(0, 0));
             mask(tile(1, 0), Color::red);
             sprite(tile(2, 0));
             sprite(tile(1, 1));
         },
         {18, 6}},
        {"a pixel over the edge",
         [&] {
             sprite(tile(0, 0));
             mask(tile(1, 0), Color::red);
             sprite(Rect(1, 0, 32, 32));
         },
         {6, 6, 6}},
        {"left of and above the picture",
         [&] {
             sprite(tile(2, 2));
             mask(Rect(-40, -40, 32, 32), Color::red);
             sprite(Rect(-20, -20, 32, 32));
             sprite(Rect(-100, -100, 32, 32));
         },
         {6, 6, 12}},
        {"a rotated draw between",
         [&] {
             sprite(tile(0, 0));
             g_drawPool.pushTransformMatrix();
             g_drawPool.rotate(200, 200, 0.5f);
             mask(tile(6, 6), Color::red);
             g_drawPool.popTransformMatrix();
             sprite(tile(3, 0));
         },
         {6, 6, 6}},
        {"far apart in one slot of the grid",
         [&] {
             sprite(tile(0, 0));
             mask(tile(64 + 2, 0), Color::red);
             sprite(tile(2, 0));
         },
         {6, 6, 6}},
        {"a flush forgets the places of every row",
         [&] {
             for (int y : {0, 5, 63, 64 + 5}) {
                 for (int i = 0; i < 3; ++i) {
                     sprite(tile(2, y));
                     mask(tile(2, y), Color(uint8_t(i), 0, 0, 255));
                 }
             }
             g_drawPool.flush();
             sprite(tile(0, 5));
             mask(tile(1, 5), Color::red);
             sprite(tile(2, 5));
         },
         {12, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DrawPool* pool = begin(DrawPoolType::Map);
        c.draws();
        EXPECT_EQ(vertexCounts(pool->getObjects(DrawOrder::First)), c.vertices);
        pool->release();
        pool->takeReadyList();
    }

    // Off, every change of state is a command of its own.
    DrawPool::setShortcuts({true, false, true});
    DrawPool* pool = begin(DrawPoolType::Map);
    cases[2].draws();
    EXPECT_EQ(vertexCounts(pool->getObjects(DrawOrder::First)), (std::vector<int>{6, 6, 12}));
    DrawPool::setShortcuts({});
    pool->release();
    pool->takeReadyList();
}

// A draw of prepared coordinates (a text's glyphs) covers the box of all its vertices,
// wherever the farthest lies in the buffer: a fill over that one vertex stays after it.
TEST_F(DrawPoolTest, PreparedCoordinatesCoverEveryVertex)
{
    const Color fill = Color::blue;
    const std::vector<uint32_t> joined = {fill.rgba(), Color::white.rgba()},
                                apart = {fill.rgba(), Color::white.rgba(), fill.rgba()};
    const Point beyond(100, 100), before(-100, -100);
    const struct
    {
        const char* name;
        int farVertex; // of 15, -1 none
        Point far;
        std::vector<uint32_t> colours;
    } cases[] = {
        {"none far", -1, beyond, joined},
        {"the first, beyond", 0, beyond, apart},
        {"the second, beyond", 1, beyond, apart},
        {"the second, before", 1, before, apart},
        {"one in the middle, before", 6, before, apart},
        {"the last of an odd count, beyond", 14, beyond, apart},
        {"the last of an odd count, before", 14, before, apart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoordsBuffer text;
        std::vector<Point> points;
        for (int i = 0; i < 15; ++i)
            points.push_back(i == c.farVertex ? c.far : Point(i * 3, i % 10));
        for (size_t i = 0; i < points.size(); i += 3)
            text.addTriangle(points[i], points[i + 1], points[i + 2]);
        // A fill over the far vertex alone, on both sides of the text.
        const Rect overFar = c.far == beyond ? Rect(90, 90, 10, 10) : Rect(-100, -100, 10, 10);
        DrawPool* pool = begin(DrawPoolType::Foreground);
        g_drawPool.addFilledRect(overFar, fill);
        g_drawPool.addTexturedCoordsBuffer(texA, text);
        g_drawPool.addFilledRect(overFar, fill);
        std::vector<uint32_t> colours;
        for (const DrawObject& o : pool->getObjects(DrawOrder::First))
            if (o.coords)
                colours.push_back(o.state.color.rgba());
        EXPECT_EQ(colours, c.colours);
        pool->release();
        pool->takeReadyList();
    }
}

TEST_F(DrawPoolTest, GroupByStateCollectsInterleavedStates)
{
    struct Case
    {
        DrawPoolType type;
        std::vector<int> expected;
    };
    // The foreground-map pool groups by state; the light pool does not.
    const std::vector<Case> cases = {{DrawPoolType::ForegroundMap, {12, 12}}, {DrawPoolType::Light, {6, 6, 6, 6}}};
    for (const auto& c : cases) {
        DrawPool* pool = begin(c.type);
        for (int i = 0; i < 4; ++i)
            g_drawPool.addTexturedRect(Rect(i * 10, 0, 8, 8), i % 2 ? texB : texA, Rect(0, 0, 8, 8));
        EXPECT_EQ(vertexCounts(pool->getObjects(DrawOrder::First)), c.expected) << int(c.type);
        if (c.type == DrawPoolType::ForegroundMap) {
            // A's geometry lies in A's object, in queue order.
            const auto& a = pool->getObjects(DrawOrder::First)[0];
            EXPECT_EQ(a.state.texture, texA);
            EXPECT_FLOAT_EQ(a.coords->vertices()[12], 20.0f);
        }
        pool->release();
    }
}

// Creatures queue into the creature-information pool while the map is filled, outside that
// pool's own fill: the state cache of the previous fill must not lead into the lists that
// were handed over (the render thread reads them).
TEST_F(DrawPoolTest, QueueingBetweenFillsStartsFreshObjects)
{
    DrawPool* info = g_drawPool.get(DrawPoolType::CreatureInformation);
    g_drawPool.preDraw(DrawPoolType::CreatureInformation,
                       [&] { g_drawPool.addFilledRect(Rect(0, 0, 4, 4), Color::red); });
    g_drawPool.select(DrawPoolType::CreatureInformation);
    g_drawPool.addFilledRect(Rect(10, 0, 4, 4), Color::red);
    g_drawPool.select(DrawPoolType::Last);
    EXPECT_EQ(vertexCounts(info->getObjects(DrawOrder::First)), (std::vector<int>{6}));
    EXPECT_EQ(vertexCounts(info->getReadyList()), (std::vector<int>{6})) << "the handed-over list is untouched";
    g_drawPool.preDraw(DrawPoolType::CreatureInformation);
    ASSERT_TRUE(info->takeReadyList());
    ASSERT_EQ(info->getReplayList().size(), 1u);
    EXPECT_FLOAT_EQ(info->getReplayList()[0].coords->vertices()[0], 10.0f);
}

TEST_F(DrawPoolTest, MergeComparesStatesNotOnlyHashes)
{
    PoolState a;
    a.hash = 42;
    a.textureUid = 1;
    PoolState b = a;
    EXPECT_TRUE(a.sameAs(b));
    const std::vector<std::function<void(PoolState&)>> changes = {
        [](PoolState& s) { s.textureUid = 2; },
        [](PoolState& s) { s.textureId = 9; },
        [](PoolState& s) { s.color = Color::red; },
        [](PoolState& s) { s.opacity = 0.5f; },
        [](PoolState& s) { s.compositionMode = CompositionMode::Addition; },
        [](PoolState& s) { s.blendEquation = 0x800A; },
        [](PoolState& s) { s.clipRect = Rect(0, 0, 5, 5); },
        [](PoolState& s) { s.transformMatrix = Matrix3(2, 0, 0, 0, 2, 0, 0, 0, 1); },
        [](PoolState& s) { s.action = [] {}; },
    };
    // Equal hashes (a collision) with any other field different never merge.
    for (size_t i = 0; i < changes.size(); ++i) {
        PoolState c = a;
        changes[i](c);
        EXPECT_FALSE(a.sameAs(c)) << i;
    }
}

// Two states whose hashes collide while queueing: blend equation 2 and composition mode 2 are
// both hashed as the same 32-bit value. They must stay apart, whether they meet as neighbours
// or through the state cache of a pool that groups by state.
TEST_F(DrawPoolTest, QueuedStatesWithCollidingHashesStayApart)
{
    const auto queueBlend = [&](int x) {
        g_drawPool.setBlendEquation(2, true);
        g_drawPool.addFilledRect(Rect(x, 0, 4, 4), Color::red);
    };
    const auto queueAddition = [&](int x) {
        g_drawPool.setCompositionMode(CompositionMode::Addition, true);
        g_drawPool.addFilledRect(Rect(x, 0, 4, 4), Color::red);
    };
    for (const DrawPoolType type : {DrawPoolType::Light, DrawPoolType::ForegroundMap}) {
        SCOPED_TRACE(int(type));
        DrawPool* pool = begin(type);
        queueBlend(0);
        const uint64_t blendHash = pool->getObjects(DrawOrder::First).back().state.hash;
        queueAddition(10);
        const auto& list = pool->getObjects(DrawOrder::First);
        ASSERT_EQ(list.size(), 2u);
        ASSERT_EQ(list[1].state.hash, blendHash) << "the two states no longer collide: pick another pair";
        EXPECT_EQ(list[0].state.blendEquation, 2u);
        EXPECT_EQ(list[1].state.compositionMode, CompositionMode::Addition);

        // Apart in the queue: a pool that groups by state looks the first one up by its hash.
        g_drawPool.addFilledRect(Rect(20, 0, 4, 4), Color::blue);
        queueAddition(30);
        queueBlend(40);
        // Grouping: the last blend draw joins the first one, each addition draw gets its own.
        const std::vector<int> expected = type == DrawPoolType::ForegroundMap ? std::vector<int>{12, 6, 6, 6}
                                                                              : std::vector<int>{6, 6, 6, 6, 6};
        EXPECT_EQ(vertexCounts(pool->getObjects(DrawOrder::First)), expected);
        for (const DrawObject& object : pool->getObjects(DrawOrder::First))
            EXPECT_FALSE(object.state.blendEquation == 2u && object.state.compositionMode != CompositionMode::Normal);
        pool->release();
    }
}

TEST_F(DrawPoolTest, HandOverOrdersDrawOrdersAndMergesSeams)
{
    DrawPool* pool = begin(DrawPoolType::Light);
    g_drawPool.setDrawOrder(DrawOrder::Fifth);
    g_drawPool.addTexturedRect(Rect(0, 0, 8, 8), texB, Rect(0, 0, 8, 8));
    g_drawPool.setDrawOrder(DrawOrder::Second);
    g_drawPool.addTexturedRect(Rect(8, 0, 8, 8), texB, Rect(0, 0, 8, 8));
    g_drawPool.setDrawOrder(DrawOrder::First);
    for (int i = 0; i < 3; ++i)
        g_drawPool.addTexturedRect(Rect(0, 8 * i, 8, 8), texA, Rect(0, 0, 8, 8));
    g_drawPool.addAction([] {});
    pool->release();

    const auto& ready = pool->getReadyList();
    ASSERT_EQ(ready.size(), 3u); // order 0 (A), the action, then orders 1 and 4 merged (B)
    EXPECT_EQ(ready[0].state.texture, texA);
    EXPECT_EQ(ready[0].coords->getVertexCount(), 18);
    EXPECT_TRUE(ready[1].action);
    EXPECT_EQ(ready[2].state.texture, texB);
    EXPECT_EQ(ready[2].coords->getVertexCount(), 12);
    EXPECT_FLOAT_EQ(ready[2].coords->vertices()[0], 8.0f); // order 1 before order 4
    EXPECT_TRUE(pool->isFrameReady());
    for (int order = 0; order < LastDrawOrder; ++order)
        EXPECT_TRUE(pool->getObjects(DrawOrder(order)).empty());
}

TEST_F(DrawPoolTest, FlushLayersFloorsOverEachOther)
{
    DrawPool* pool = begin(DrawPoolType::Light);
    // Floor 1: an item (order 1) over ground (order 0); floor 2: ground only.
    g_drawPool.setDrawOrder(DrawOrder::Second);
    g_drawPool.addTexturedRect(Rect(0, 0, 8, 8), texB, Rect(0, 0, 8, 8));
    g_drawPool.setDrawOrder(DrawOrder::First);
    g_drawPool.addTexturedRect(Rect(0, 0, 8, 8), texA, Rect(0, 0, 8, 8));
    g_drawPool.flush();
    g_drawPool.addTexturedRect(Rect(8, 8, 8, 8), texA, Rect(0, 0, 8, 8));
    pool->release();
    std::vector<TexturePtr> textures;
    for (const auto& o : pool->getReadyList())
        textures.push_back(o.state.texture);
    EXPECT_EQ(textures, (std::vector<TexturePtr>{texA, texB, texA}));
}

TEST_F(DrawPoolTest, NewerHandOverReplacesAnUntakenList)
{
    DrawPool* pool = begin(DrawPoolType::Light);
    g_drawPool.addFilledRect(Rect(0, 0, 4, 4));
    pool->release();
    pool->resetState();
    g_drawPool.addFilledRect(Rect(0, 0, 4, 4), Color::red);
    g_drawPool.addFilledRect(Rect(0, 0, 4, 4), Color::blue);
    pool->release();
    // The first list's buffer is back on the free list; the second list waits.
    EXPECT_EQ(pool->getFreeCoordsCount(), 1u);
    ASSERT_TRUE(pool->takeReadyList());
    EXPECT_EQ(vertexCounts(pool->getReplayList()), (std::vector<int>{6, 6}));
    EXPECT_EQ(pool->getReplayList()[0].state.color, Color::red);
    EXPECT_FALSE(pool->takeReadyList()); // nothing new: the replay list stays
    EXPECT_EQ(pool->getReplayList().size(), 2u);
}

// A steady picture reuses its coordinate buffers without growing them: from the first fill
// that gets recycled buffers on, every command gets the buffer of the command at its place,
// which already has room for its geometry; in a pool whose lists the render side takes every
// frame as well as in one whose lists it does not take, and also when a large command joins
// the one before it at a seam of the draw orders (the map's creatures and its ground).
TEST_F(DrawPoolTest, WarmFillsGetBuffersThatFit)
{
    // Commands in alternating colours; every fifth one is 40 quads, the others one.
    const auto alternating = [] {
        for (int i = 0; i < 23; ++i)
            for (int q = 0; q < (i % 5 == 0 ? 40 : 1); ++q)
                g_drawPool.addFilledRect(Rect(q, i, 1, 1), i % 2 ? Color::red : Color::blue);
    };
    // Order 0 ends in red; order 1 begins with 40 red quads, joined to it at the hand-over.
    const auto seam = [] {
        g_drawPool.addFilledRect(Rect(0, 0, 1, 1), Color::blue);
        g_drawPool.addFilledRect(Rect(1, 0, 1, 1), Color::red);
        g_drawPool.setDrawOrder(DrawOrder::Second);
        for (int q = 0; q < 40; ++q)
            g_drawPool.addFilledRect(Rect(q, 1, 1, 1), Color::red);
        g_drawPool.addFilledRect(Rect(0, 2, 1, 1), Color::blue);
        g_drawPool.addFilledRect(Rect(1, 2, 1, 1), Color::red);
        g_drawPool.resetDrawOrder();
    };
    for (const auto& [name, fill] :
         {std::pair<const char*, std::function<void()>>{"alternating", alternating}, {"a seam", seam}})
        for (const bool taken : {true, false}) {
            DrawPool* pool = g_drawPool.get(DrawPoolType::Light);
            std::map<const CoordsBuffer*, const float*> storage; // where each buffer's vertices were
            int grown = 0;
            for (int frame = 0; frame < 16; ++frame) {
                g_drawPool.preDraw(DrawPoolType::Light, fill);
                if (taken)
                    pool->takeReadyList();
                for (const DrawObject& o : taken ? pool->getReplayList() : pool->getReadyList()) {
                    const float*& seen = storage[o.coords.get()];
                    if (seen && seen != o.coords->vertices().data())
                        ++grown;
                    seen = o.coords->vertices().data();
                }
            }
            EXPECT_EQ(grown, 0) << name << (taken ? ", taken every frame" : ", never taken");
        }
}

// The list the render side replayed before its last take is let go when the next fill begins,
// so that fill reuses its buffers: a pool holds two sets of buffers (the replayed list's and
// the fill's), not three (the replayed one before, kept until the hand-over after the fill,
// held a third of what a crowd's texts hold in the foreground map pool). A ready list not yet
// taken is kept until the hand-over replaces it.
TEST_F(DrawPoolTest, AFillReusesTheBuffersOfTheListReplayedBeforeTheLastTake)
{
    const auto threeColours = [] {
        for (const Color& c : {Color::red, Color::blue, Color::green})
            g_drawPool.addFilledRect(Rect(0, 0, 4, 4), c);
    };
    DrawPool* pool = g_drawPool.get(DrawPoolType::Light);
    std::set<const CoordsBuffer*> buffers;
    std::vector<size_t> freeAtFill;
    for (int frame = 0; frame < 6; ++frame) {
        g_drawPool.preDraw(DrawPoolType::Light, [&] {
            freeAtFill.push_back(pool->getFreeCoordsCount());
            threeColours();
        });
        ASSERT_TRUE(pool->takeReadyList());
        for (const DrawObject& o : pool->getReplayList())
            buffers.insert(o.coords.get());
    }
    EXPECT_EQ(freeAtFill, (std::vector<size_t>{0, 0, 3, 3, 3, 3}));
    EXPECT_EQ(buffers.size(), 6u);

    // Not taken: the ready list stays whole while the next fill runs.
    g_drawPool.preDraw(DrawPoolType::Light, threeColours);
    g_drawPool.preDraw(DrawPoolType::Light, [&] { EXPECT_EQ(pool->getReadyList().size(), 3u); });
    EXPECT_TRUE(pool->getReadyList().empty());
}

TEST_F(DrawPoolTest, OnceOnlyValuesApplyToOneCommand)
{
    DrawPool* pool = begin(DrawPoolType::Light);
    g_drawPool.setOpacity(0.8f);
    g_drawPool.setOpacity(0.5f, true);
    g_drawPool.setOpacity(0.25f, true); // the second once-only call keeps the first saved value
    g_drawPool.setClipRect(Rect(1, 1, 5, 5), true);
    g_drawPool.setCompositionMode(CompositionMode::Addition, true);
    g_drawPool.setBlendEquation(0x800A, true);
    g_drawPool.addFilledRect(Rect(0, 0, 4, 4));
    g_drawPool.addFilledRect(Rect(4, 0, 4, 4));

    const auto& objects = pool->getObjects(DrawOrder::First);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_FLOAT_EQ(objects[0].state.opacity, 0.25f);
    EXPECT_EQ(objects[0].state.clipRect, Rect(1, 1, 5, 5));
    EXPECT_EQ(objects[0].state.compositionMode, CompositionMode::Addition);
    EXPECT_EQ(objects[0].state.blendEquation, 0x800Au);
    EXPECT_FLOAT_EQ(objects[1].state.opacity, 0.8f);
    EXPECT_EQ(objects[1].state.clipRect, Rect());
    EXPECT_EQ(objects[1].state.compositionMode, CompositionMode::Normal);
    EXPECT_EQ(objects[1].state.blendEquation, GlEnum::FuncAdd);

    // Input the manager drops still restores the once-only values.
    const std::vector<std::function<void()>> dropped = {
        [&] { g_drawPool.addTexturedRect(Rect(0, 0, 4, 4), texA, Rect()); },
        [&] { g_drawPool.addFilledRect(Rect()); },
        [&] { g_drawPool.addBoundingRect(Rect(0, 0, 4, 4), Color::white, 0); },
        [&] {
            g_drawPool.addFilledTriangle({0, 0}, {0, 0}, {3, 3});
        },
        [&] { g_drawPool.addTexturedCoordsBuffer(texA, CoordsBuffer()); },
    };
    for (size_t i = 0; i < dropped.size(); ++i) {
        g_drawPool.setOpacity(0.1f, true);
        dropped[i]();
        EXPECT_FLOAT_EQ(g_drawPool.getOpacity(), 0.8f) << i;
        EXPECT_EQ(objects.size(), 2u) << i;
    }
}

TEST_F(DrawPoolTest, FrameBufferPoolDropsExactRepeatsOnly)
{
    struct Case
    {
        const char* name;
        std::vector<std::function<void()>> draws;
        int vertices;
    };
    const auto rect = [](Rect r) { return [r] { g_drawPool.addFilledRect(r); }; };
    const auto tri = [](Point a, Point b, Point c) { return [=] { g_drawPool.addFilledTriangle(a, b, c); }; };
    const auto outline = [](Rect r) { return [r] { g_drawPool.addBoundingRect(r, Color::white, 2); }; };
    const std::vector<Case> cases = {
        {"same textured rect twice",
         {[&] { g_drawPool.addTexturedRect(Rect(0, 0, 8, 8), texA, Rect(0, 0, 8, 8)); },
          [&] { g_drawPool.addTexturedRect(Rect(0, 0, 8, 8), texA, Rect(0, 0, 8, 8)); }},
         6},
        {"same corner, other size", {rect(Rect(0, 0, 8, 8)), rect(Rect(0, 0, 16, 16))}, 12},
        {"triangle points at (0, 0) add nothing", {tri({0, 0}, {5, 0}, {0, 5}), tri({5, 0}, {0, 5}, {0, 0})}, 3},
        {"outlines at two corners", {outline(Rect(0, 0, 8, 8)), outline(Rect(1, 0, 8, 8))}, 48},
        {"same outline twice", {outline(Rect(0, 0, 8, 8)), outline(Rect(0, 0, 8, 8))}, 24},
        {"a, b, a", {rect(Rect(0, 0, 8, 8)), rect(Rect(9, 0, 8, 8)), rect(Rect(0, 0, 8, 8))}, 18},
    };
    for (const auto& c : cases) {
        DrawPool* pool = begin(DrawPoolType::Map);
        for (const auto& d : c.draws)
            d();
        int total = 0;
        for (int v : vertexCounts(pool->getObjects(DrawOrder::First)))
            total += v;
        EXPECT_EQ(total, c.vertices) << c.name;
        pool->release();
    }

    // Pools without a frame buffer queue every repeat.
    DrawPool* light = begin(DrawPoolType::Light);
    g_drawPool.addFilledRect(Rect(0, 0, 8, 8));
    g_drawPool.addFilledRect(Rect(0, 0, 8, 8));
    EXPECT_EQ(vertexCounts(light->getObjects(DrawOrder::First)), (std::vector<int>{12}));
}

// A border queued at once is the four bars a widget's sides would be as filled rects (top and
// bottom across the whole width, right and left down the whole height, corners drawn twice), in
// one command; its widths are part of the picture; a once-only value still reaches the first
// bar alone.
TEST_F(DrawPoolTest, ABorderIsItsFourBarsInOneDraw)
{
    const Rect r(Point(10, 20), Point(49, 38));
    const Color colour(200, 100, 50, 128);
    const auto bars = [&](int top, int right, int bottom, int left) {
        return std::vector<Rect>{
            Rect(Point(10, 20), Point(49, 20 + top - 1)), Rect(Point(49 - right + 1, 20), Point(49, 38)),
            Rect(Point(10, 38 - bottom + 1), Point(49, 38)), Rect(Point(10, 20), Point(10 + left - 1, 38))};
    };
    for (const DrawPoolType type : {DrawPoolType::Light, DrawPoolType::Foreground}) {
        DrawPool* pool = begin(type);
        for (const Rect& bar : bars(2, 3, 1, 4))
            g_drawPool.addFilledRect(bar, colour);
        const std::vector<float> expected = pool->getObjects(DrawOrder::First).at(0).coords->vertices();
        pool->release();

        pool = begin(type);
        g_drawPool.addBorder(r, {2, 3, 1, 4}, colour);
        const auto& objects = pool->getObjects(DrawOrder::First);
        ASSERT_EQ(objects.size(), 1u) << int(type);
        EXPECT_EQ(objects[0].coords->vertices(), expected) << int(type);
        EXPECT_EQ(objects[0].state.color, colour);
        pool->release();
    }

    // Other widths, same rect and colour: another picture; the same border again: the same.
    const auto frameHash = [&](const std::array<int, 4>& widths) {
        DrawPool* pool = begin(DrawPoolType::Foreground);
        g_drawPool.addBorder(r, widths, colour);
        const uint64_t hash = pool->getHashController().getCurrent();
        pool->release();
        return hash;
    };
    EXPECT_EQ(frameHash({1, 1, 1, 1}), frameHash({1, 1, 1, 1}));
    EXPECT_NE(frameHash({1, 1, 1, 1}), frameHash({1, 2, 1, 1}));

    DrawPool* pool = begin(DrawPoolType::Light);
    g_drawPool.setOpacity(0.5f, true);
    g_drawPool.addBorder(r, {1, 1, 1, 1}, colour);
    const auto& objects = pool->getObjects(DrawOrder::First);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_FLOAT_EQ(objects[0].state.opacity, 0.5f);
    EXPECT_EQ(objects[0].coords->getVertexCount(), 6);
    EXPECT_FLOAT_EQ(objects[1].state.opacity, 1.0f);
    EXPECT_EQ(objects[1].coords->getVertexCount(), 18);
}

TEST_F(DrawPoolTest, UnchangedPictureIsThrownAwayUntilItChangesOrIsRepainted)
{
    DrawPool* map = g_drawPool.get(DrawPoolType::Map);
    const auto fill = [&](int x) {
        g_drawPool.preDraw(DrawPoolType::Map,
                           [&] { g_drawPool.addTexturedRect(Rect(x, 0, 32, 32), texA, Rect(0, 0, 32, 32)); });
    };
    fill(0);
    ASSERT_TRUE(map->takeReadyList());

    fill(0); // same picture: thrown away
    EXPECT_FALSE(map->isFrameReady());
    EXPECT_EQ(map->getObjects(DrawOrder::First).size(), 0u);
    EXPECT_EQ(map->getObjects(DrawOrder::Third).size(), 0u);

    fill(1); // moved one pixel
    ASSERT_TRUE(map->takeReadyList());

    fill(1);
    EXPECT_FALSE(map->isFrameReady());
    // A repaint forces the next fill through even with an unchanged picture and no refresh
    // delay (the map pool has none).
    map->repaint();
    fill(1);
    ASSERT_TRUE(map->takeReadyList());
    fill(1);
    EXPECT_FALSE(map->isFrameReady()) << "a repaint forces one hand-over only";

    // A repaint that lands during a fill also forces that fill through.
    g_drawPool.preDraw(DrawPoolType::Map, [&] {
        g_drawPool.addTexturedRect(Rect(1, 0, 32, 32), texA, Rect(0, 0, 32, 32));
        std::thread([&] { g_drawPool.repaint(DrawPoolType::Map); }).join();
    });
    EXPECT_TRUE(map->takeReadyList());
}

// The replayed picture tells the clock time of the fill it comes from (a screenshot reports it
// for every layer): the time of the fill handed over, of a newer one that replaced an untaken
// list, and, in a frame-buffer pool, of a later fill that found the picture unchanged, whether
// the picture is already on show or still waits to be taken.
TEST_F(DrawPoolTest, TheReplayedPictureTellsTheTimeOfItsFill)
{
    DrawPool* map = g_drawPool.get(DrawPoolType::Map);
    const auto fillMap = [&](int x) {
        advanceMs(50);
        g_drawPool.preDraw(DrawPoolType::Map,
                           [&] { g_drawPool.addTexturedRect(Rect(x, 0, 32, 32), texA, Rect(0, 0, 32, 32)); });
        return g_clock.millis();
    };
    EXPECT_EQ(map->getReplayFillMillis(), -1) << "nothing taken yet";
    const int64_t first = fillMap(0);
    EXPECT_EQ(map->getReplayFillMillis(), -1) << "handed over, not taken";
    ASSERT_TRUE(map->takeReadyList());
    EXPECT_EQ(map->getReplayFillMillis(), first);

    const int64_t moved = fillMap(1);
    EXPECT_EQ(map->getReplayFillMillis(), first);
    ASSERT_TRUE(map->takeReadyList());
    EXPECT_EQ(map->getReplayFillMillis(), moved);

    const int64_t same = fillMap(1);
    EXPECT_FALSE(map->isFrameReady());
    EXPECT_EQ(map->getReplayFillMillis(), same) << "the picture on show is this fill's too";

    fillMap(2);
    const int64_t sameWaiting = fillMap(2);
    EXPECT_EQ(map->getReplayFillMillis(), same) << "the waiting picture is not on show yet";
    ASSERT_TRUE(map->takeReadyList());
    EXPECT_EQ(map->getReplayFillMillis(), sameWaiting);

    // A pool without a frame buffer hands every fill over; a newer one replaces an untaken list.
    DrawPool* light = g_drawPool.get(DrawPoolType::Light);
    const auto fillLight = [&] {
        advanceMs(50);
        g_drawPool.preDraw(DrawPoolType::Light, [] { g_drawPool.addFilledRect(Rect(0, 0, 4, 4)); });
        return g_clock.millis();
    };
    const int64_t lit = fillLight();
    ASSERT_TRUE(light->takeReadyList());
    EXPECT_EQ(light->getReplayFillMillis(), lit);
    fillLight();
    const int64_t newer = fillLight();
    ASSERT_TRUE(light->takeReadyList());
    EXPECT_EQ(light->getReplayFillMillis(), newer);
}

TEST_F(DrawPoolTest, RefreshDelayPacesTheUserInterfacePoolWithoutRecomposingAnUnchangedPicture)
{
    DrawPool* ui = g_drawPool.get(DrawPoolType::Foreground);
    const auto fill = [&](int x) {
        g_drawPool.preDraw(DrawPoolType::Foreground, [x] { g_drawPool.addFilledRect(Rect(x, 0, 8, 8)); });
    };
    fill(0);
    ASSERT_TRUE(ui->takeReadyList());
    advanceMs(99);
    EXPECT_FALSE(ui->canRepaint());
    advanceMs(1);
    EXPECT_TRUE(ui->canRepaint());

    // The delay elapsed but the picture is the same: nothing is handed over (a client whose
    // screen does not change composes no frame), and the refill restarts the delay.
    fill(0);
    EXPECT_FALSE(ui->isFrameReady()) << "an unchanged picture is not composed again";
    EXPECT_FALSE(ui->canRepaint()) << "the refill restarts the refresh delay";

    advanceMs(100);
    fill(1); // changed
    EXPECT_TRUE(ui->isFrameReady());
    EXPECT_FALSE(ui->canRepaint()) << "its list waits for the render thread";
    ASSERT_TRUE(ui->takeReadyList());

    // A repaint is due at once and forces the unchanged picture through.
    ui->repaint();
    EXPECT_TRUE(ui->canRepaint());
    fill(1);
    EXPECT_TRUE(ui->isFrameReady());
}

TEST_F(DrawPoolTest, AShaderKeepsRefreshingAnUnchangedPicture)
{
    DrawPool* ui = g_drawPool.get(DrawPoolType::Foreground);
    const auto fill = [&](bool shader) {
        g_drawPool.preDraw(DrawPoolType::Foreground, [&] {
            if (shader) // a program whose output may move with time; set and reset before any
                        // draw, so it is never dereferenced
                ui->setShaderProgram(reinterpret_cast<PainterShaderProgram*>(0x1000));
            ui->setShaderProgram(nullptr);
            g_drawPool.addFilledRect(Rect(0, 0, 8, 8));
        });
    };
    fill(true);
    ASSERT_TRUE(ui->takeReadyList());
    EXPECT_EQ(ui->nextShaderRefreshMillis(), g_clock.millis() + 50);
    advanceMs(50);
    fill(true);
    EXPECT_TRUE(ui->isFrameReady()) << "the shader's refresh hands the same picture over";
    ASSERT_TRUE(ui->takeReadyList());

    advanceMs(100);
    fill(false);
    EXPECT_FALSE(ui->isFrameReady()) << "without the shader the refresh delay only paces";
    EXPECT_EQ(ui->nextShaderRefreshMillis(), INT64_MAX);
}

TEST_F(DrawPoolTest, CanRefreshPicksTheShorterDelay)
{
    struct Case
    {
        uint16_t delay;
        bool shader;
        int64_t elapsed;
        bool expected;
    };
    // A shader program other than the replace-colour one sets a 50 ms shader delay.
    const std::vector<Case> cases = {
        {100, true, 50, true}, {100, true, 49, false},  {100, false, 99, false}, {100, false, 100, true},
        {0, true, 50, true},   {0, false, 5000, false}, {2, true, 2, true},
    };
    for (const auto& c : cases) {
        DrawPool* pool = begin(DrawPoolType::Light);
        pool->setRefreshDelay(c.delay);
        if (c.shader)
            pool->setShaderProgram(reinterpret_cast<PainterShaderProgram*>(0x1000)); // never dereferenced
        pool->setShaderProgram(nullptr);
        pool->release(); // restarts the refresh timer
        advanceMs(c.elapsed);
        EXPECT_EQ(pool->canRefresh(), c.expected) << c.delay << " " << c.shader << " " << c.elapsed;
        pool->takeReadyList();
    }
}

TEST_F(DrawPoolTest, TransformOperations)
{
    DrawPool* pool = begin(DrawPoolType::Light);
    const auto map = [&](float x, float y) {
        float ox, oy;
        pool->getCurrentState().transformMatrix.map(x, y, ox, oy);
        return std::pair(ox, oy);
    };
    g_drawPool.translate(5, 7);
    EXPECT_EQ(map(0, 0), std::pair(5.0f, 7.0f));

    pool->resetState();
    g_drawPool.rotate(30, 40, 1.2f);
    const auto [fx, fy] = map(30, 40);
    EXPECT_NEAR(fx, 30, 1e-4);
    EXPECT_NEAR(fy, 40, 1e-4);

    g_drawPool.pushTransformMatrix();
    g_drawPool.setScaleFactor(2.0f); // replaces, not multiplies
    EXPECT_EQ(map(3, 4), std::pair(6.0f, 8.0f));
    g_drawPool.translate(1, 1);
    g_drawPool.setScaleFactor(2.0f); // unchanged value: transform untouched
    EXPECT_EQ(map(0, 0), std::pair(1.0f, 1.0f));
    g_drawPool.popTransformMatrix();
    const auto [px, py] = map(30, 40);
    EXPECT_NEAR(px, 30, 1e-4);
    EXPECT_NEAR(py, 40, 1e-4);

    // A transformed draw does not merge with an untransformed one.
    pool->resetState();
    g_drawPool.addFilledRect(Rect(0, 0, 4, 4));
    g_drawPool.translate(1, 0);
    g_drawPool.addFilledRect(Rect(0, 0, 4, 4));
    EXPECT_EQ(pool->getObjects(DrawOrder::First).size(), 2u);
}

TEST_F(DrawPoolTest, SelectionIsPerThread)
{
    EXPECT_EQ(g_drawPool.getCurrentType(), DrawPoolType::Last);
    EXPECT_FALSE(g_drawPool.isValid());
    g_drawPool.select(DrawPoolType::Map);
    DrawPoolType other = DrawPoolType::Map;
    std::thread([&] { other = g_drawPool.getCurrentType(); }).join();
    EXPECT_EQ(other, DrawPoolType::Last);

    g_drawPool.preDraw(DrawPoolType::Light, [] { EXPECT_EQ(g_drawPool.getCurrentType(), DrawPoolType::Light); });
    EXPECT_EQ(g_drawPool.getCurrentType(), DrawPoolType::Last);
    // The light pool gets no frame-buffer quad; the user-interface pool does.
    ASSERT_TRUE(g_drawPool.get(DrawPoolType::Light)->takeReadyList());
    EXPECT_TRUE(g_drawPool.get(DrawPoolType::Light)->getReplayList().empty());
    g_drawPool.repaint(DrawPoolType::Foreground); // an empty picture equals the last one
    g_drawPool.preDraw(DrawPoolType::Foreground);
    ASSERT_TRUE(g_drawPool.get(DrawPoolType::Foreground)->takeReadyList());
    ASSERT_EQ(g_drawPool.get(DrawPoolType::Foreground)->getReplayList().size(), 1u);
    EXPECT_TRUE(g_drawPool.get(DrawPoolType::Foreground)->getReplayList()[0].hasQuad);
    EXPECT_EQ(g_drawPool.getStats(), "map=disabled | fg=disabled");
}

// Drawing outside a fill (no pool selected on the thread, as on a fresh thread) reaches no
// pool: queue and state calls do nothing and the getters answer a fresh pool's values.
TEST_F(DrawPoolTest, CallsWithoutSelectedPoolAreIgnored)
{
    std::thread([this] {
        EXPECT_EQ(g_drawPool.getCurrentPool(), nullptr);
        g_drawPool.setOpacity(0.5f);
        g_drawPool.setClipRect(Rect(1, 1, 4, 4));
        g_drawPool.setCompositionMode(CompositionMode::Addition);
        g_drawPool.setDrawOrder(DrawOrder::Third);
        g_drawPool.setScale(2.0f);
        g_drawPool.pushTransformMatrix();
        g_drawPool.translate(3, 4);
        g_drawPool.popTransformMatrix();
        g_drawPool.addFilledRect(Rect(0, 0, 8, 8));
        g_drawPool.addTexturedRect(Rect(0, 0, 8, 8), texA);
        g_drawPool.addBoundingRect(Rect(0, 0, 8, 8));
        g_drawPool.addFilledTriangle(Point(0, 0), Point(4, 0), Point(0, 4));
        g_drawPool.addAction([] {});
        g_drawPool.flush();
        EXPECT_EQ(g_drawPool.getOpacity(), 1.0f);
        EXPECT_EQ(g_drawPool.getClipRect(), Rect());
        EXPECT_EQ(g_drawPool.getCompositionMode(), CompositionMode::Normal);
        EXPECT_EQ(g_drawPool.getDrawOrder(), DrawOrder::First);
        EXPECT_EQ(g_drawPool.getScale(), 1.0f);
        EXPECT_FALSE(g_drawPool.shaderNeedsFrameBuffer());
    }).join();

    for (int i = 0; i < DrawPoolManager::kPoolCount; ++i) {
        DrawPool* pool = g_drawPool.get(DrawPoolType(i));
        EXPECT_EQ(pool->getOpacity(), 1.0f) << i;
        EXPECT_EQ(pool->getDrawOrder(), DrawOrder::First) << i;
        g_drawPool.repaint(DrawPoolType(i)); // hand over even an empty picture
        g_drawPool.preDraw(DrawPoolType(i));
        ASSERT_TRUE(pool->takeReadyList()) << i;
        for (const DrawObject& object : pool->getReplayList())
            EXPECT_FALSE(object.coords && object.coords->getVertexCount() > 0) << i;
    }
}

// A pool that groups by state gathers the glyph quads of every text of one font and colour
// into one command (a crowd's speech bubbles: megabytes). Frame after frame of the same texts,
// the pool's buffers hold about what two lists need (the one handed over and the one replayed
// before it), not a buffer grown by doubling to twice that in each; and the texts as drawn are all there.
TEST_F(DrawPoolTest, GroupedLargeCommandHoldsWhatTheFrameNeedsFrameAfterFrame)
{
    // 257 texts of 100 quads: grown by doubling from the first text's 1,200 floats, the arrays
    // pass 256 texts' room by one text and end with room for 512.
    constexpr int kTexts = 257, kQuads = 100;
    const std::vector<CoordsBuffer> texts = glyphRows(kTexts, kQuads);
    DrawMethod method;
    method.type = DrawMethod::Rectangle;
    const size_t frameBytes = size_t(kTexts) * kQuads * 24 * sizeof(float);
    for (const int frames : {3, 8}) {
        SCOPED_TRACE(frames);
        g_drawPool.terminate();
        g_drawPool.init();
        DrawPool* pool = nullptr;
        for (int frame = 0; frame < frames; ++frame) {
            pool = begin(DrawPoolType::ForegroundMap);
            for (int t = 0; t < kTexts; ++t) {
                pool->add(Color::white, texA, method, &texts[size_t(t)]);
                g_drawPool.addTexturedRect(Rect(t, 0, 4, 4), texB, Rect(0, 0, 4, 4), Color::white);
            }
            pool->repaint();
            pool->release();
            ASSERT_TRUE(pool->takeReadyList());
        }
        const auto& list = pool->getReplayList();
        ASSERT_EQ(vertexCounts(list), (std::vector<int>{kTexts * kQuads * 6, kTexts * 6}));
        EXPECT_EQ(list[0].coords->vertices()[12 * (kQuads * 200 + 7)], 7.0f); // text 200, quad 7
        EXPECT_LE(pool->getHeldCoordsBytes(), frameBytes * 5 / 2);
    }
}

// A crowd's bubbles join one command of megabytes in a pool that groups by state. Frame after
// frame of the same crowd, each fill on a thread of its own as the pool tasks run on whichever
// worker is free, that command gets the buffer its state's command left in the list replayed
// before: no warm fill makes a large block. Made anew each fill, the megabytes came from the
// heap of the worker that ran the fill, and each worker's heap kept its freed copies (300 MB
// for a crowd of 20,000 speakers). When the crowd goes, its large buffers go within two fills.
TEST_F(DrawPoolTest, GroupedLargeCommandKeepsItsBuffersFromFillToFillOnAnyThreadUntilTheCrowdGoes)
{
    if (!allocationwatch::install())
        GTEST_SKIP() << "needs the address sanitizer's allocation hook";
    // 360,000 floats of vertices a frame (1.4 MB), past what makes a command's buffer large.
    constexpr int kTexts = 300, kQuads = 100;
    const std::vector<CoordsBuffer> texts = glyphRows(kTexts, kQuads);
    DrawMethod method;
    method.type = DrawMethod::Rectangle;
    DrawPool* pool = g_drawPool.get(DrawPoolType::ForegroundMap);
    const auto fill = [&](bool crowd) {
        std::thread([&] {
            begin(DrawPoolType::ForegroundMap);
            if (crowd)
                for (const CoordsBuffer& text : texts)
                    pool->add(Color::white, texA, method, &text);
            g_drawPool.addTexturedRect(Rect(0, 0, 4, 4), texB, Rect(0, 0, 4, 4), Color::white);
            pool->repaint();
            pool->release();
            g_drawPool.select(DrawPoolType::Last);
        }).join();
        return pool->takeReadyList();
    };
    for (int frame = 0; frame < 3; ++frame) // grown, and its size learnt
        ASSERT_TRUE(fill(true));
    bool taken = true;
    const size_t largest = allocationwatch::largestDuring([&] {
        for (int frame = 0; frame < 6; ++frame)
            taken = fill(true) && taken;
    });
    ASSERT_TRUE(taken);
    EXPECT_LT(largest, size_t(64) << 10);
    ASSERT_EQ(vertexCounts(pool->getReplayList()), (std::vector<int>{kTexts * kQuads * 6, 6}));
    EXPECT_EQ(pool->getReplayList()[0].coords->vertices()[12 * (kQuads * 250 + 7)], 7.0f); // text 250, quad 7

    const uint64_t releases = stdext::heapReleaseCount();
    ASSERT_TRUE(fill(false));
    ASSERT_TRUE(fill(false));
    EXPECT_LT(pool->getHeldCoordsBytes(), size_t(64) << 10);
    EXPECT_GT(stdext::heapReleaseCount(), releases);
}

// Producers fill three pools in parallel while the render thread keeps taking lists: every
// list the render thread takes is complete (all of one fill), and nothing is lost or torn.
TEST_F(DrawPoolTest, ParallelFillsAndRenderTakeOverAreConsistent)
{
    constexpr int kFills = 400;
    const DrawPoolType types[] = {DrawPoolType::Light, DrawPoolType::ForegroundMap, DrawPoolType::CreatureInformation};
    std::atomic<int> running{3};
    std::vector<std::thread> producers;
    for (const DrawPoolType type : types) {
        producers.emplace_back([&, type] {
            for (int fill = 1; fill <= kFills; ++fill) {
                g_drawPool.preDraw(type, [&] {
                    const int count = 1 + fill % 7;
                    for (int i = 0; i < count; ++i)
                        g_drawPool.addTexturedRect(Rect(i, fill, 4, 4), i % 2 ? texA : texB, Rect(0, 0, 4, 4));
                });
            }
            --running;
        });
    }
    int taken = 0;
    const auto check = [&](DrawPool* pool) {
        if (!pool->takeReadyList())
            return;
        ++taken;
        int vertices = 0, fill = -1;
        for (const auto& o : pool->getReplayList()) {
            vertices += o.coords->getVertexCount();
            const int y = int(o.coords->vertices()[1]);
            EXPECT_TRUE(fill == -1 || fill == y) << "a list mixes two fills";
            fill = y;
        }
        EXPECT_EQ(vertices, 6 * (1 + fill % 7));
    };
    while (running.load() > 0)
        for (const DrawPoolType type : types)
            check(g_drawPool.get(type));
    for (auto& t : producers)
        t.join();
    for (const DrawPoolType type : types)
        check(g_drawPool.get(type));
    EXPECT_GE(taken, 3);
}

} // namespace
