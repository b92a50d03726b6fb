#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <new>
#include <thread>
#include <string>
#include <vector>

#include "app/runtime/workerpool.h"
#include "core/logging/logger.h"
#include "game/effects/animatedtext.h"
#include "game/effects/statictext.h"
#include "game/state/localplayer.h"
#include "game/view/mapview.h"
#include "game/view/minimap.h"
#include "game/worldtestenv.h"
#include "platform/window/inputevent.h"
#include "platform/window/keys.h"
#include "platform/window/platformwindow.h"
#include "sound/soundmanager.h"
#include "support/allocationfaults.h"
#include "support/heapuse.h"

namespace {

using namespace world;

// A thing that flies: the map keeps it per floor, never on a tile.
class FlyingThing : public Thing
{
public:
    bool isMissile() override { return true; }
    ThingType* getThingType() const override { return nullptr; }
};

class MapModelTest : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        enterMapWorld();
        g_minimap.init();
        g_map.init();
        g_map.setCentralPosition(kCentre);
        drain();
    }

    void TearDown() override
    {
        for (const auto& view : std::vector(g_map.getMapViews()))
            g_map.removeMapView(view);
        g_map.setFloatingEffect(true);
        g_game.disableFeature(Lmr::GameFeature(72));
        g_game.disableFeature(Lmr::GameFeature(125));
        g_minimap.clean();
        g_textDispatcher.poll();
        WorldTest::TearDown();
        g_map.resetAwareRange();
        g_sounds.resetAmbience();
    }

    static constexpr Position kCentre{1000, 1000, 7};

    static MapViewPtr addView()
    {
        auto view = std::make_shared<MapView>();
        g_map.addMapView(view);
        view->clearRequests();
        return view;
    }

    static CreaturePtr placeCreature(const Position& pos, uint32_t id)
    {
        CreaturePtr c = creature(id);
        g_map.addCreature(c);
        g_map.addThing(c, pos);
        return c;
    }

    static void groundAt(const Position& pos, uint16_t id = Ground) { g_map.addThing(item(id), pos); }

    static std::vector<uint32_t> ids(const std::vector<CreaturePtr>& creatures)
    {
        std::vector<uint32_t> out;
        for (const CreaturePtr& c : creatures)
            out.push_back(c->getId());
        return out;
    }

    // Lines logged at error level while `run` runs.
    template<typename F>
    static std::vector<std::string> errorsOf(F&& run)
    {
        g_logger.clearHistory();
        run();
        std::vector<std::string> lines;
        for (const auto& line : g_logger.getHistory()) {
            if (line.level == Fw::LogError)
                lines.push_back(line.message);
        }
        return lines;
    }
};

// ---- tiles and things ----

TEST_F(MapModelTest, TilesExistOnlyAtValidPositionsEachInItsOwnBlock)
{
    for (const Position& pos : {Position(65535, 100, 7), Position(100, 65535, 7), Position(100, 100, 16),
                                Position(-1, 100, 7), Position(100, -1, 7), Position()}) {
        EXPECT_EQ(g_map.createTile(pos), nullptr) << pos.x << "," << pos.y << "," << int(pos.z);
        EXPECT_EQ(g_map.getTile(pos), nullptr) << pos.x << "," << pos.y << "," << int(pos.z);
    }
    const TilePtr first = g_map.createTile(Position(1000, 1000, 7));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getPosition(), Position(1000, 1000, 7));
    // Same slot in the blocks 1024 rows and 2048 columns further, and on another floor.
    for (const Position& pos :
         {Position(1000, 1000 + 1024, 7), Position(1000 + 2048, 1000, 7), Position(1000, 1000, 6)})
        EXPECT_EQ(g_map.getTile(pos), nullptr) << pos.x << "," << pos.y << "," << int(pos.z);
    const TilePtr far = g_map.createTile(Position(1000, 1000 + 1024, 6));
    EXPECT_NE(far, first);
    EXPECT_EQ(g_map.getTile(Position(1000, 1000, 7)), first);
    EXPECT_EQ(g_map.createTile(Position(1000, 1000, 7)), first);
}

TEST_F(MapModelTest, AFailedAllocationLeavesNoEmptyTileBlockBehind)
{
    ASSERT_TRUE(allocationfaults::available());
    // Blocks beside it first, so the floor's table of blocks has room for one more and the first
    // allocation of a tile in a block of its own is the block's.
    for (int block = 1; block <= 5; ++block)
        ASSERT_NE(g_map.createTile(Position(1000 + 32 * block, 1000, 7)), nullptr);
    const Position pos(1000, 1000, 7);
    EXPECT_THROW(
        {
            const allocationfaults::Scope fault(1);
            g_map.createTile(pos);
        },
        std::bad_alloc);
    // Whatever looks at the blocks finds no block that is not there.
    EXPECT_EQ(g_map.getTile(pos), nullptr);
    g_map.setCentralPosition(kCentre);
    const TilePtr tile = g_map.createTile(pos);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(g_map.getTile(pos), tile);
}

TEST_F(MapModelTest, OnlyThingsThatMayStandArePlaced)
{
    struct Case
    {
        const char* name;
        bool floating;
        bool ground;
        ThingPtr thing;
        bool placed;
    };
    const Case cases[] = {
        {"item", true, false, item(Ordinary), true},        {"item of id 0", true, true, item(0), false},
        {"floating effect", true, false, effect(1), true},  {"effect without ground", false, false, effect(1), false},
        {"effect on ground", false, true, effect(1), true},
    };
    int column = 0;
    for (const Case& c : cases) {
        const Position pos(kCentre.x + column++, kCentre.y, kCentre.z);
        g_map.setFloatingEffect(c.floating);
        if (c.ground)
            groundAt(pos);
        g_map.addThing(c.thing, pos);
        const TilePtr& tile = g_map.getTile(pos);
        const bool onTile = tile && (tile->getThingStackPos(c.thing) >= 0 ||
                                     (tile->getEffects() && !tile->getEffects()->empty()));
        EXPECT_EQ(onTile, c.placed) << c.name;
    }
}

TEST_F(MapModelTest, MissilesFlyPerFloorAndNeverOffTheMap)
{
    const auto missile = std::make_shared<FlyingThing>();
    g_map.addThing(missile, Position(kCentre.x, kCentre.y, 6));
    ASSERT_EQ(g_map.getFloorMissiles(6).size(), 1u);
    EXPECT_EQ(missile->getPosition(), Position(kCentre.x, kCentre.y, 6));
    EXPECT_EQ(g_map.getTile(Position(kCentre.x, kCentre.y, 6)), nullptr);
    EXPECT_TRUE(g_map.removeThing(missile));
    EXPECT_FALSE(g_map.removeThing(missile));
    EXPECT_TRUE(g_map.getFloorMissiles(6).empty());

    // From the wire or Lua a missile may come with any position: it is neither kept nor searched.
    for (const Position& pos : {Position(), Position(10, 10, 200), Position(-5, 10, 7)}) {
        const auto stray = std::make_shared<FlyingThing>();
        g_map.addThing(stray, pos);
        stray->setPosition(pos);
        EXPECT_FALSE(g_map.removeThing(stray));
    }
    for (uint8_t z = 0; z <= 15; ++z)
        EXPECT_TRUE(g_map.getFloorMissiles(z).empty()) << int(z);
}

// A burst of missiles grew the floor's list without end, and each removal searched and shifted
// it: the map keeps at most its bounds, the oldest on the tile or on the map giving way, and
// any listed missile leaves it at once.
TEST_F(MapModelTest, MissilesAreBoundOnATileAndOnTheMapTheOldestGoingFirst)
{
    const auto flying = [] { return std::make_shared<FlyingThing>(); };
    const auto floor = [](uint8_t z) {
        return std::vector<ThingPtr>(g_map.getFloorMissiles(z).begin(), g_map.getFloorMissiles(z).end());
    };

    // On one tile: the one past the bound takes the first one's place; another tile keeps its own.
    std::vector<ThingPtr> onTile;
    const ThingPtr beside = flying();
    g_map.addThing(beside, kCentre.translated(1, 0));
    for (size_t i = 0; i <= Map::kMaxMissilesPerTile; ++i) {
        onTile.push_back(flying());
        g_map.addThing(onTile.back(), kCentre);
    }
    std::vector<ThingPtr> expected{beside};
    expected.insert(expected.end(), onTile.begin() + 1, onTile.end());
    EXPECT_EQ(floor(7), expected);
    EXPECT_FALSE(g_map.removeThing(onTile.front()));

    // One from the middle leaves at once, the others keep their order, and the tile takes one
    // more without pushing anyone out; one added again moves, listed once.
    EXPECT_TRUE(g_map.removeThing(onTile[5]));
    expected.erase(std::find(expected.begin(), expected.end(), onTile[5]));
    EXPECT_EQ(floor(7), expected);
    const ThingPtr late = flying();
    g_map.addThing(late, kCentre);
    expected.push_back(late);
    EXPECT_EQ(floor(7), expected);
    g_map.addThing(beside, kCentre.translated(0, 1));
    expected.erase(expected.begin());
    expected.push_back(beside);
    EXPECT_EQ(floor(7), expected);
    EXPECT_EQ(beside->getPosition(), kCentre.translated(0, 1));
    EXPECT_EQ(g_map.getMissileCount(), expected.size());

    // On the map: one a tile, taking turns on two floors; past the bound the oldest of the map
    // goes, whichever floor it flies on.
    g_map.clean();
    EXPECT_EQ(g_map.getMissileCount(), 0u);
    std::vector<ThingPtr> all;
    for (size_t i = 0; i < Map::kMaxMissiles; ++i) {
        all.push_back(flying());
        g_map.addThing(all.back(), Position(kCentre.x + int(i % 100), kCentre.y + int(i / 100), uint8_t(6 + i % 2)));
    }
    EXPECT_EQ(g_map.getFloorMissiles(6).size() + g_map.getFloorMissiles(7).size(), Map::kMaxMissiles);
    g_map.addThing(flying(), Position(kCentre.x, kCentre.y + 50, 7));
    EXPECT_FALSE(g_map.removeThing(all[0])) << "the oldest, on floor 6";
    EXPECT_EQ(g_map.getFloorMissiles(6).front(), all[2]);
    g_map.addThing(flying(), Position(kCentre.x, kCentre.y + 51, 6));
    EXPECT_FALSE(g_map.removeThing(all[1])) << "then the oldest, on floor 7";
    EXPECT_EQ(g_map.getFloorMissiles(7).front(), all[3]);
    EXPECT_EQ(g_map.getMissileCount(), Map::kMaxMissiles);
    EXPECT_TRUE(g_map.removeThing(all[500]));
    EXPECT_EQ(g_map.getMissileCount(), Map::kMaxMissiles - 1);
    g_map.clean();
    for (uint8_t z = 0; z <= 15; ++z)
        EXPECT_TRUE(g_map.getFloorMissiles(z).empty()) << int(z);
}

TEST_F(MapModelTest, ColourGoesToItemsAndToTheTopThingUnderACreature)
{
    const ItemPtr marked = item(Ordinary);
    g_map.addThing(marked, kCentre);
    g_map.colorizeThing(marked, Color(255, 0, 0, 255));
    EXPECT_TRUE(marked->isMarked());
    EXPECT_GT(marked->getMarkedColor().r(), 0);
    EXPECT_EQ(marked->getMarkedColor().g(), 0);
    g_map.removeThingColor(marked);
    EXPECT_EQ(marked->getMarkedColor().r(), 0);

    // A creature that stands nowhere has no tile and no top thing.
    const CreaturePtr lost = creature(0x40000010);
    g_map.colorizeThing(lost, Color(0, 255, 0, 255));
    g_map.removeThingColor(lost);
    g_map.colorizeThing(nullptr, Color(0, 255, 0, 255));
}

// ---- centre, aware range and unaware cleanup ----

TEST_F(MapModelTest, OnlyCentreMovesBeyondOneStepAskForASoundRescan)
{
    struct Case
    {
        Position from;
        Position to;
        bool rescan;
    };
    const Case cases[] = {
        {kCentre, kCentre.translated(1, 1), false},         {kCentre, kCentre.translated(-1, 0), false},
        {kCentre, kCentre.translated(2, 0), true},          {kCentre, kCentre.translated(1, 2), true},
        {kCentre, Position(kCentre.x, kCentre.y, 6), true}, {Position(), kCentre, true},
    };
    for (const Case& c : cases) {
        g_map.setCentralPosition(c.from);
        g_sounds.resetAmbience();
        g_map.setCentralPosition(c.to);
        EXPECT_EQ(g_sounds.isRebuildPending(), c.rescan) << c.to.x << "," << c.to.y << "," << int(c.to.z);
    }
}

TEST_F(MapModelTest, TheSameCentreChangesNothingAndAMoveChecksThePlayer)
{
    g_lua.registerBoundClass<LocalPlayer, Player>();
    const auto player = creature<LocalPlayer>(0x10000001);
    g_game.setLocalPlayer(player);
    const MapViewPtr view = addView();

    // A player the map lost track of is put at the centre.
    player->setPosition(Position(50, 50, 7));
    g_map.setCentralPosition(kCentre.translated(1, 0));
    EXPECT_TRUE(view->mustRefreshVisibleTiles());
    drain();
    EXPECT_EQ(player->getPosition(), kCentre.translated(1, 0));

    view->clearRequests();
    g_sounds.resetAmbience();
    player->setPosition(Position(60, 60, 7));
    g_map.setCentralPosition(kCentre.translated(1, 0));
    drain();
    EXPECT_EQ(player->getPosition(), Position(60, 60, 7));
    EXPECT_FALSE(view->mustRefreshVisibleTiles());
    EXPECT_FALSE(g_sounds.isRebuildPending());

    // A player standing on its own tile is left there.
    g_map.addThing(player, kCentre.translated(2, 2));
    g_map.setCentralPosition(kCentre.translated(1, 1));
    drain();
    EXPECT_EQ(player->getPosition(), kCentre.translated(2, 2));
}

TEST_F(MapModelTest, UnawareTilesGoByFeatureWhileUnawareCreaturesAlwaysLeave)
{
    struct Case
    {
        int feature; // 0: none
        int offset;  // columns east of the new centre
        bool tileKept;
        bool creatureStays;
    };
    const Case cases[] = {
        {0, 9, true, true},     {0, 10, false, false},  {72, 40, true, false},
        {125, 20, true, false}, {125, 36, true, false}, {125, 37, false, false},
    };
    for (const Case& c : cases) {
        g_map.clean();
        g_map.setCentralPosition(kCentre);
        if (c.feature)
            g_game.enableFeature(Lmr::GameFeature(c.feature));
        const Position tilePos = kCentre.translated(c.offset, 1);
        groundAt(tilePos);
        const CreaturePtr walker = placeCreature(tilePos, 0x40000020);
        g_map.setCentralPosition(kCentre.translated(0, 1));
        const TilePtr& tile = g_map.getTile(tilePos);
        EXPECT_EQ(tile != nullptr, c.tileKept) << c.feature << " +" << c.offset;
        EXPECT_EQ(tile && tile->hasCreature(), c.creatureStays) << c.feature << " +" << c.offset;
        EXPECT_EQ(g_map.getCreatureById(0x40000020), walker);
        if (c.feature)
            g_game.disableFeature(Lmr::GameFeature(c.feature));
    }
}

TEST_F(MapModelTest, FourTimesARangeOfSeventyKeepsTheWholeByte)
{
    g_game.enableFeature(Lmr::GameFeature(125));
    const Position far = kCentre.translated(-200, 0);
    groundAt(far);
    // 70 x 4 held in 8 bits would wrap to 24 and drop the tile 200 columns west.
    g_map.setAwareRange(AwareRange{70, 6, 9, 7});
    EXPECT_NE(g_map.getTile(far), nullptr);
    g_map.setAwareRange(AwareRange{40, 6, 9, 7});
    EXPECT_EQ(g_map.getTile(far), nullptr);
}

TEST_F(MapModelTest, AwareFloorsStopAtTheTopFloor)
{
    struct Case
    {
        uint8_t centreZ;
        uint8_t range;
        uint8_t first;
        uint8_t last;
    };
    const Case cases[] = {{7, 2, 0, 7}, {8, 2, 6, 10}, {14, 2, 12, 15}, {8, 10, 0, 15}, {9, 255, 0, 15}};
    for (const Case& c : cases) {
        g_gameConfig.setMapAwareUndergroundFloorRange(c.range);
        const Position centre(kCentre.x, kCentre.y, c.centreZ);
        g_map.setCentralPosition(centre);
        EXPECT_EQ(g_map.getFirstAwareFloor(), c.first) << int(c.centreZ) << " " << int(c.range);
        EXPECT_EQ(g_map.getLastAwareFloor(), c.last) << int(c.centreZ) << " " << int(c.range);
        EXPECT_TRUE(g_map.isAwareOfPosition(centre)) << int(c.centreZ) << " " << int(c.range);
    }
    // Other floors are seen through the centre's: a floor down one tile further south-east, a
    // floor up one tile further north-west (range 8 west, 9 east, 6 north, 7 south).
    g_gameConfig.setMapAwareUndergroundFloorRange(2);
    g_map.setCentralPosition(Position(kCentre.x, kCentre.y, 8));
    struct Shift
    {
        Position pos;
        bool aware;
    };
    const Shift shifts[] = {
        {Position(kCentre.x + 8, kCentre.y + 6, 9), true}, {Position(kCentre.x + 9, kCentre.y, 9), false},
        {Position(kCentre.x, kCentre.y + 7, 9), false},    {Position(kCentre.x + 7, kCentre.y + 5, 10), true},
        {Position(kCentre.x - 7, kCentre.y, 7), true},     {Position(kCentre.x - 8, kCentre.y, 7), false},
        {Position(kCentre.x, kCentre.y - 4, 6), true},     {Position(kCentre.x, kCentre.y - 5, 6), false},
        {Position(kCentre.x, kCentre.y, 5), false},        {Position(kCentre.x, kCentre.y, 11), false},
    };
    for (const Shift& s : shifts)
        EXPECT_EQ(g_map.isAwareOfPosition(s.pos), s.aware) << s.pos.x << "," << s.pos.y << "," << int(s.pos.z);
}

TEST_F(MapModelTest, ResetWorldWalksACopyOfTheKnownCreatures)
{
    g_game.enableTileThingLuaCallback(true);
    const TilePtr tile = g_map.createTile(kCentre);
    // Every removal makes the map learn more creatures: the walk must not be disturbed.
    uint32_t next = 0x40001000;
    g_lua.pushCppFunction([&next](LuaInterface*) {
        for (int i = 0; i < 40; ++i)
            g_map.addCreature(creature(next++));
        return 0;
    });
    tile->luaSetField("onRemoveThing");
    for (uint32_t id = 1; id <= 8; ++id)
        placeCreature(kCentre, 0x40000100 + id);
    g_map.resetWorld();
    EXPECT_EQ(g_map.getKnownCreatureCount(), 0u);
    EXPECT_EQ(g_map.getTile(kCentre), nullptr);
    g_game.enableTileThingLuaCallback(false);
}

// Ever new creatures past the index's limit: those known longest that stand on no tile are
// forgotten first (their ids then find nobody); the local player, creatures on tiles and the
// newest stay. Before, every creature ever known stayed in the index.
TEST_F(MapModelTest, TheCreatureIndexForgetsTheOldestCreaturesThatStandNowhere)
{
    const LocalPlayerPtr player = std::make_shared<LocalPlayer>();
    player->setId(0x10000001);
    g_game.setLocalPlayer(player);
    g_map.addCreature(player);
    groundAt(kCentre);
    const CreaturePtr onTile = placeCreature(kCentre, 0x40000001);
    const Position beside = kCentre.translated(1, 0);
    groundAt(beside);
    const CreaturePtr offStack = creature(0x40000002); // where a tile is, but not on it
    offStack->setPosition(beside);
    g_map.addCreature(offStack);
    const CreaturePtr nowhere = creature(0x40000003);
    g_map.addCreature(nowhere);

    constexpr uint32_t kFirst = 0x40010000;
    const uint32_t count = uint32_t(Map::kMaxKnownCreatures) * 3;
    for (uint32_t i = 0; i < count; ++i)
        g_map.addCreature(creature(kFirst + i));
    EXPECT_LE(g_map.getKnownCreatureCount(), Map::kMaxKnownCreatures);
    EXPECT_GE(g_map.getKnownCreatureCount(), Map::kMaxKnownCreatures / 2);

    struct Case
    {
        const char* name;
        uint32_t id;
        bool known;
    };
    const Case cases[] = {
        {"the local player", 0x10000001, true},
        {"a creature on a tile", 0x40000001, true},
        {"a creature off its tile's stack", 0x40000002, false},
        {"a creature without a position", 0x40000003, false},
        {"the first of the new ones", kFirst, false},
        {"the newest", kFirst + count - 1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(g_map.getCreatureById(c.id) != nullptr, c.known) << c.name;
    EXPECT_EQ(g_map.getCreatureById(0x40000001), onTile);
    g_game.setLocalPlayer(nullptr);
}

// Ever new creatures that all stand on tiles (a server can widen the aware range to 255 x 255
// tiles and fill them): past the limit the oldest of them are forgotten too and taken off their
// tiles, a tile left holding nothing goes, one with a ground stays; the local player and the
// newest stay. A handler of the removals that knows yet another creature finds the index whole.
// Before, the index held every creature that stood on a tile.
TEST_F(MapModelTest, TheCreatureIndexForgetsTheOldestCreaturesOnTilesWhenThoseAlonePassItsLimit)
{
    const LocalPlayerPtr player = std::make_shared<LocalPlayer>();
    player->setId(0x10000001);
    g_game.setLocalPlayer(player);
    g_map.addCreature(player);
    groundAt(kCentre);
    g_map.addThing(player, kCentre);
    const Position grounded = kCentre.translated(0, 1);
    groundAt(grounded);
    placeCreature(grounded, 0x40000001);
    const Position bare = kCentre.translated(0, 2);
    placeCreature(bare, 0x40000002);

    g_game.enableTileThingLuaCallback(true);
    uint32_t learned = 0x50000000;
    g_lua.pushCppFunction([&learned](LuaInterface*) {
        g_map.addCreature(creature(learned++));
        return 0;
    });
    g_map.getTile(grounded)->luaSetField("onRemoveThing");

    constexpr uint32_t kFirst = 0x40010000;
    const uint32_t count = uint32_t(Map::kMaxKnownCreatures) * 2;
    size_t mostKnown = 0;
    Position last;
    for (uint32_t i = 0; i < count; ++i) {
        last = Position(kCentre.x + 10 + int(i % 128), kCentre.y - 64 + int(i / 128), kCentre.z);
        placeCreature(last, kFirst + i);
        mostKnown = std::max(mostKnown, g_map.getKnownCreatureCount());
    }
    g_game.enableTileThingLuaCallback(false);
    EXPECT_LE(mostKnown, Map::kMaxKnownCreatures);
    EXPECT_GE(g_map.getKnownCreatureCount(), Map::kMaxKnownCreatures / 2);
    EXPECT_GT(learned, 0x50000000u);

    struct Case
    {
        const char* name;
        uint32_t id;
        Position pos;
        bool known;
    };
    const Case cases[] = {
        {"the local player", 0x10000001, kCentre, true},
        {"the first, on a ground", 0x40000001, grounded, false},
        {"the second, alone on its tile", 0x40000002, bare, false},
        {"the first of the new ones", kFirst, Position(kCentre.x + 10, kCentre.y - 64, kCentre.z), false},
        {"the newest", kFirst + count - 1, last, true},
    };
    for (const Case& c : cases) {
        const CreaturePtr known = g_map.getCreatureById(c.id);
        EXPECT_EQ(known != nullptr, c.known) << c.name;
        const TilePtr& tile = g_map.getTile(c.pos);
        EXPECT_EQ(known && tile && tile->getThingStackPos(known) >= 0, c.known) << c.name;
    }
    EXPECT_EQ(g_map.getCreatureById(0x10000001), player);
    ASSERT_NE(g_map.getTile(grounded), nullptr);
    EXPECT_NE(g_map.getTile(grounded)->getGround(), nullptr);
    EXPECT_EQ(g_map.getTile(bare), nullptr);
    g_game.setLocalPlayer(nullptr);
}

// One creature known and forgotten over and over leaves nothing behind in the index's order.
TEST_F(MapModelTest, KnowingAndForgettingOneCreatureOverAndOverLeavesNothingBehind)
{
    const CreaturePtr c = creature(0x40000005);
    for (int i = 0; i < 1000; ++i) {
        g_map.addCreature(c);
        g_map.removeCreatureById(c->getId());
    }
    const size_t before = support::heapInUse();
    for (int i = 0; i < 200000; ++i) {
        g_map.addCreature(c);
        g_map.removeCreatureById(c->getId());
    }
    const size_t after = support::heapInUse();
    EXPECT_LT(after, before + (256u << 10)) << "grew by " << (after - before) / 1024 << " KiB";
}

TEST_F(MapModelTest, CleanLetsGoOfAnUnknownCreatureAndTheTileItWalksAcross)
{
    const Position from(kCentre.x - 1, kCentre.y, kCentre.z);
    groundAt(from);
    groundAt(kCentre);
    std::weak_ptr<Creature> walker;
    std::weak_ptr<Tile> walkedOn;
    {
        // On the map but never known to it, half-way into its first step east.
        const CreaturePtr c = creature(0x40000200, 100);
        g_map.addThing(c, kCentre);
        c->walk(from, kCentre);
        ASSERT_EQ(c->getWalkingTile(), g_map.getTile(from));
        walker = c;
        walkedOn = c->getWalkingTile();
    }
    // No walk update is left to end the step (the dispatcher dropped it, as at termination).
    g_dispatcher.shutdown();
    g_dispatcher.init();
    g_map.clean();
    advance(1000);
    EXPECT_TRUE(walker.expired());
    EXPECT_TRUE(walkedOn.expired());
}

// ---- notifications ----

TEST_F(MapModelTest, TileChangesReachEveryViewAndItemsTheMinimap)
{
    const MapViewPtr first = addView(), second = addView();
    const Position pos = kCentre.translated(1, 1);
    const CreaturePtr walker = placeCreature(pos, 0x40000030);
    for (const MapViewPtr& view : {first, second}) {
        EXPECT_TRUE(view->mustResetCoveredCache());
        EXPECT_FALSE(view->mustRefreshVisibleTiles());
        view->clearRequests();
    }
    // A creature is no item: the minimap does not hear of it.
    EXPECT_EQ(g_minimap.getTile(pos).first, nullptr);

    groundAt(pos);
    EXPECT_EQ(g_minimap.getTile(pos).second, (MinimapTile{MinimapFlagSeen, 255, 15}));
    g_map.addThing(item(Blocking), pos);
    EXPECT_EQ(g_minimap.getTile(pos).second, (MinimapTile{MinimapFlagSeen | MinimapFlagUnwalkable, 255, 15}));

    g_map.cleanTile(pos);
    for (const MapViewPtr& view : {first, second})
        EXPECT_TRUE(view->mustRefreshVisibleTiles());
    EXPECT_EQ(g_map.getTile(pos), nullptr);

    // A cleaned slot without a tile in a block that exists: nothing can stand there.
    g_map.cleanTile(pos);
    EXPECT_EQ(g_minimap.getTile(pos).second, (MinimapTile{MinimapFlagUnpathable | MinimapFlagUnwalkable, 255, 10}));
}

TEST_F(MapModelTest, ShiftReachesTheViewsOnTheLogicThread)
{
    const MapViewPtr view = addView();
    const TilePtr tile = g_map.createTile(kCentre);
    tile->select(TileSelectType::Normal);
    view->setHighlightTile(tile);
    InputEvent event;
    event.keyboardModifiers = Fw::KeyboardShiftModifier;
    // The window calls its listeners on the main thread: the views hear of it at the next poll.
    for (const auto& listener : g_window->inputListeners())
        listener(event);
    EXPECT_FALSE(view->isHighlightingAnyFloor());
    g_dispatcher.poll();
    EXPECT_TRUE(view->isHighlightingAnyFloor());
    EXPECT_EQ(view->getHighlightTile(), nullptr);
    EXPECT_FALSE(tile->isSelected());
}

// The window's thread hands Shift changes over and runs the text tasks (merging, cleaning,
// unaware removal) and what drawing reads of the texts, while the logic thread adds, changes
// and reads texts and views as its scripts do. ThreadSanitizer's build runs this too.
TEST_F(MapModelTest, TextAndShiftTasksRunWhileTheLogicThreadChangesTextsAndViews)
{
    const MapViewPtr view = addView();
    // A plain text away from the speech: the unaware-text task judges it by the centre.
    const auto sign = std::make_shared<StaticText>();
    sign->setText("sign");
    g_map.addStaticText(sign, kCentre.translated(5, 2));
    g_textDispatcher.poll();

    std::atomic<bool> stop{false};
    std::atomic<bool> lastShift{false};
    std::thread windowThread([&] {
        InputEvent event;
        for (int i = 0; !stop; ++i) {
            const bool shift = i % 2 == 0;
            event.keyboardModifiers = shift ? Fw::KeyboardShiftModifier : 0;
            for (const auto& listener : g_window->inputListeners())
                listener(event);
            lastShift = shift;
            g_textDispatcher.poll();
            for (const StaticTextPtr& text : g_map.getStaticTexts()) {
                if (text->hasMessages())
                    (void)text->getTextRect(Point(10, 10), Rect(0, 0, 100, 100));
                (void)text->getPosition();
            }
            for (const AnimatedTextPtr& text : g_map.getAnimatedTexts())
                (void)text->getOffset();
        }
        g_textDispatcher.poll();
    });

    for (int i = 0; i < 300; ++i) {
        const Position pos = kCentre.translated(i % 4, 0);
        const auto speech = std::make_shared<StaticText>();
        speech->addMessage(i % 3 ? "Ann" : "Bob", Lmr::MessageMode(1), "hello");
        g_map.addStaticText(speech, pos);
        g_map.addAnimatedText(std::make_shared<AnimatedText>(std::to_string(i), 5), pos);
        sign->setText(std::to_string(i));
        sign->setColor(Color(i % 256, 0, 0));
        (void)sign->getColor();
        speech->addMessage("Ann", Lmr::MessageMode(1), "more");
        if (i % 50 == 0)
            g_map.cleanTile(pos.translated(0, 1));
        g_map.setCentralPosition(kCentre.translated(i % 2, 0));
        const TilePtr tile = g_map.createTile(pos);
        tile->select(TileSelectType::Normal);
        view->setHighlightTile(tile);
        (void)view->isHighlightingAnyFloor();
        g_dispatcher.poll();
    }
    stop = true;
    windowThread.join();
    g_dispatcher.poll();
    EXPECT_EQ(view->isHighlightingAnyFloor(), lastShift.load());
    EXPECT_NE(std::find(g_map.getStaticTexts().begin(), g_map.getStaticTexts().end(), sign),
              g_map.getStaticTexts().end());
}

TEST_F(MapModelTest, TheMinimapStoresGroundSpeedInTensRoundedUpToAByte)
{
    struct Case
    {
        uint16_t ground; // 0: no ground
        uint8_t speed;
    };
    const Case cases[] = {{FastestGround, 255}, {OddGround, 10}, {Ground, 15}, {SlowGround, 0}, {0, 10}};
    int column = 0;
    for (const Case& c : cases) {
        const Position pos = kCentre.translated(column++, 0);
        g_map.addThing(item(c.ground ? c.ground : uint16_t(Ordinary)), pos);
        EXPECT_EQ(g_minimap.getTile(pos).second.speed, c.speed) << c.ground;
    }
    // Where nothing is known.
    EXPECT_EQ(g_minimap.getTile(kCentre.translated(0, 300)).second, (MinimapTile{0, 255, 10}));
    EXPECT_EQ(g_minimap.getTile(Position()).second, (MinimapTile{0, 255, 10}));
}

// A worker copies a minimap tile while the logic thread rewrites it: the copy is always one of
// the two stored values (ThreadSanitizer's build reports the write if it were unlocked).
TEST_F(MapModelTest, MinimapTilesAreCopiedWhole)
{
    const Position pos = kCentre.translated(3, 3);
    groundAt(pos);
    const TilePtr walkable = g_map.getTile(pos);
    const MinimapTile open = Minimap::describe(walkable), closed = Minimap::describe(nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop.load(std::memory_order_acquire)) {
            const MinimapTile copy = g_minimap.getTile(pos).second;
            if (!(copy == open) && !(copy == closed) && !(copy == MinimapTile{}))
                torn.fetch_add(1);
        }
    });
    for (int i = 0; i < 20000; ++i)
        g_minimap.updateTile(pos, i % 2 ? walkable : nullptr);
    stop.store(true, std::memory_order_release);
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

TEST_F(MapModelTest, PlainTextsLeaveWithTheirTileAndSpeechStays)
{
    const auto plain = std::make_shared<StaticText>();
    plain->setText("sign");
    const auto speech = std::make_shared<StaticText>();
    speech->addMessage("Bob", Lmr::MessageMode(1), "hello");
    g_map.addStaticText(plain, kCentre);
    g_map.addStaticText(speech, kCentre.translated(0, 1));
    g_textDispatcher.poll();
    ASSERT_EQ(g_map.getStaticTexts().size(), 2u);
    g_map.cleanTile(kCentre);
    g_map.cleanTile(kCentre.translated(0, 1));
    g_textDispatcher.poll();
    EXPECT_EQ(g_map.getStaticTexts(), std::vector<StaticTextPtr>{speech});
    // The speech expires by its own timer.
    for (int i = 0; i < 4; ++i) {
        at(int64_t(1) << 40 | i);
        g_dispatcher.poll();
        g_textDispatcher.poll();
    }
    EXPECT_TRUE(g_map.getStaticTexts().empty());
}

// ---- speech bubbles ----

// A bubble of one line said by `name` at the position, handed to the map as a chat module does.
StaticTextPtr say(const std::string& name, const Position& pos, const std::string& line = "hello", int mode = 1)
{
    const auto text = std::make_shared<StaticText>();
    text->addMessage(name, Lmr::MessageMode(mode), line);
    g_map.addStaticText(text, pos);
    return text;
}

// The listed texts at the position, oldest first: each speaker's name and lines.
std::vector<std::string> bubblesAt(const Position& pos)
{
    std::vector<std::string> out;
    for (const StaticTextPtr& text : g_map.getStaticTexts()) {
        if (text->getPosition() == pos)
            out.push_back(text->getName() + ":" + std::to_string(text->getMessageCount()));
    }
    return out;
}

// Speakers "s<first>" ... "s<last>" with one line each, as bubblesAt lists them.
std::vector<std::string> speakers(int first, int last, size_t lines = 1)
{
    std::vector<std::string> out;
    for (int i = first; i <= last; ++i)
        out.push_back("s" + std::to_string(i) + ":" + std::to_string(lines));
    return out;
}

TEST_F(MapModelTest, ASpeakersLinesJoinItsBubbleAtItsPositionInItsMode)
{
    const Position here = kCentre, there = kCentre.translated(1, 0);
    say("Ann", here);
    say("Bob", here);
    say("Ann", here, "again");
    say("Ann", there);
    say("Ann", here, "whispered", 2);
    g_textDispatcher.poll();
    EXPECT_EQ(bubblesAt(here), (std::vector<std::string>{"Ann:2", "Bob:1", "Ann:1"}));
    EXPECT_EQ(bubblesAt(there), std::vector<std::string>{"Ann:1"});
    // A text handed over twice is listed once, where it was handed last.
    const StaticTextPtr moved = say("Cid", here);
    g_map.addStaticText(moved, there.translated(1, 0));
    g_textDispatcher.poll();
    EXPECT_EQ(std::count(g_map.getStaticTexts().begin(), g_map.getStaticTexts().end(), moved), 1);
    EXPECT_EQ(moved->getPosition(), there.translated(1, 0));
    EXPECT_EQ(bubblesAt(here).size(), 3u);
}

TEST_F(MapModelTest, BubblesAreBoundOnATileAndOnTheMapTheOldestGoingFirst)
{
    // On one tile: the ninth speaker's bubble takes the first one's place; a listed speaker's
    // line still joins its bubble, and the first speaker, back, is a new bubble.
    const Position tile = kCentre;
    for (int i = 0; i <= int(Map::kMaxStaticTextsPerTile); ++i)
        say("s" + std::to_string(i), tile);
    say("other", tile.translated(0, 1));
    g_textDispatcher.poll();
    EXPECT_EQ(bubblesAt(tile), speakers(1, int(Map::kMaxStaticTextsPerTile)));
    say("s3", tile, "again");
    say("s0", tile, "back");
    g_textDispatcher.poll();
    std::vector<std::string> expected = speakers(2, int(Map::kMaxStaticTextsPerTile));
    expected[1] = "s3:2";
    expected.push_back("s0:1");
    EXPECT_EQ(bubblesAt(tile), expected);
    EXPECT_EQ(bubblesAt(tile.translated(0, 1)), std::vector<std::string>{"other:1"});

    // On the map: one speaker a tile, the oldest bubble of the map gives way.
    g_map.cleanTexts();
    const auto spot = [](int i) { return kCentre.translated(i % 100, i / 100); };
    for (int i = 0; i <= int(Map::kMaxStaticTexts); ++i)
        say("s" + std::to_string(i), spot(i));
    g_textDispatcher.poll();
    ASSERT_EQ(g_map.getStaticTexts().size(), Map::kMaxStaticTexts);
    EXPECT_EQ(g_map.getStaticTexts().front()->getName(), "s1");
    EXPECT_EQ(g_map.getStaticTexts().back()->getName(), "s" + std::to_string(Map::kMaxStaticTexts));
    EXPECT_TRUE(bubblesAt(spot(0)).empty());
    say("s0", spot(0), "back");
    g_textDispatcher.poll();
    EXPECT_EQ(bubblesAt(spot(0)), std::vector<std::string>{"s0:1"});
    EXPECT_TRUE(bubblesAt(spot(1)).empty());
    EXPECT_EQ(g_map.getStaticTexts().size(), Map::kMaxStaticTexts);
}

// However texts leave the map, what stays at their position counts against the tile's bound
// afterwards, and a later line finds no text that left (a dangling entry would be offered it).
TEST_F(MapModelTest, TextsLeavingTheMapLeaveTheirTilesBoundFree)
{
    const Position tile = kCentre.translated(2, 2);
    const Position far = kCentre.translated(40, 0);
    const auto speech = [](const Position& pos) {
        for (size_t i = 0; i < Map::kMaxStaticTextsPerTile; ++i)
            say("old" + std::to_string(i), pos);
    };
    // A plain text (more of them at one position would join the first, which takes any line).
    const auto plainText = [](const Position& pos) {
        const auto sign = std::make_shared<StaticText>();
        sign->setText("sign");
        g_map.addStaticText(sign, pos);
    };
    struct Case
    {
        const char* way;
        Position pos;
        std::function<void(const Position&)> fill, remove;
    };
    const Case cases[] = {
        {"expiry", tile, speech,
         [](const Position&) {
             advance(int64_t(1) << 32);
             g_textDispatcher.poll();
         }},
        {"removeStaticText", tile, speech,
         [](const Position&) {
             for (const StaticTextPtr& text : std::vector(g_map.getStaticTexts()))
                 EXPECT_TRUE(g_map.removeStaticText(text));
             EXPECT_FALSE(g_map.removeStaticText(std::make_shared<StaticText>()));
         }},
        {"cleanTile", tile, plainText, [](const Position& pos) { g_map.cleanTile(pos); }},
        {"unaware", far, plainText, [](const Position&) { g_map.setCentralPosition(kCentre.translated(1, 0)); }},
        {"cleanTexts", tile, speech, [](const Position&) { g_map.cleanTexts(); }},
    };
    for (const Case& c : cases) {
        g_map.setCentralPosition(kCentre);
        c.fill(c.pos);
        g_textDispatcher.poll();
        ASSERT_FALSE(g_map.getStaticTexts().empty()) << c.way;
        c.remove(c.pos);
        g_textDispatcher.poll();
        EXPECT_TRUE(g_map.getStaticTexts().empty()) << c.way;
        for (int i = 0; i <= int(Map::kMaxStaticTextsPerTile); ++i)
            say("s" + std::to_string(i), c.pos);
        g_textDispatcher.poll();
        EXPECT_EQ(bubblesAt(c.pos), speakers(1, int(Map::kMaxStaticTextsPerTile))) << c.way;
        g_map.cleanTexts();
        g_textDispatcher.poll();
    }
}

// 20,000 speakers, two lines each, crowded on 10 tiles or each on a tile of its own: the map
// lists no more than its bounds at any time, every second line joins its speaker's bubble, and
// each line looks at no more than one tile's bound of texts (the list's walk looked at every
// text listed, 20,000 of them at the end, for every line).
TEST_F(MapModelTest, ACrowdOfSpeakersIsBoundAndEachLineLooksAtOneTile)
{
    constexpr int kSpeakers = 20000;
    struct Case
    {
        int tiles;
        size_t listed; // at the end
    };
    for (const Case c : {Case{10, 10 * Map::kMaxStaticTextsPerTile}, Case{kSpeakers, Map::kMaxStaticTexts}}) {
        const auto spot = [&](int i) { return kCentre.translated(i % c.tiles % 150, i % c.tiles / 150); };
        const uint64_t visitsBefore = g_map.getStaticTextVisits();
        size_t mostListed = 0;
        for (int i = 0; i < kSpeakers; ++i) {
            const std::string name = "speaker " + std::to_string(i);
            say(name, spot(i), "first");
            say(name, spot(i), "second");
            // A frame's text pass now and then.
            if (i % 500 == 499) {
                g_textDispatcher.poll();
                mostListed = std::max(mostListed, g_map.getStaticTexts().size());
            }
        }
        g_textDispatcher.poll();
        EXPECT_LE(mostListed, Map::kMaxStaticTexts) << c.tiles;
        ASSERT_EQ(g_map.getStaticTexts().size(), c.listed) << c.tiles;
        for (const StaticTextPtr& text : g_map.getStaticTexts())
            EXPECT_EQ(text->getMessageCount(), 2u) << text->getName();
        EXPECT_EQ(g_map.getStaticTexts().back()->getName(), "speaker " + std::to_string(kSpeakers - 1));
        const uint64_t visits = g_map.getStaticTextVisits() - visitsBefore;
        EXPECT_LE(visits, uint64_t(2 * kSpeakers) * Map::kMaxStaticTextsPerTile) << c.tiles;
        g_map.cleanTexts();
        g_textDispatcher.poll();
    }
}

// ---- animated texts ----

// A floating word (never merged) at the position, handed to the map as the protocol does.
AnimatedTextPtr floatText(const Position& pos, const std::string& text = "hit!", int color = 180)
{
    const auto t = std::make_shared<AnimatedText>(text, color);
    g_map.addAnimatedText(t, pos);
    return t;
}

// The listed animated texts at the position, oldest first.
std::vector<std::string> floatingAt(const Position& pos)
{
    std::vector<std::string> out;
    for (const AnimatedTextPtr& text : g_map.getAnimatedTexts()) {
        if (text->getPosition() == pos)
            out.push_back(text->getText());
    }
    return out;
}

std::vector<std::string> words(int first, int last)
{
    std::vector<std::string> out;
    for (int i = first; i <= last; ++i)
        out.push_back("w" + std::to_string(i));
    return out;
}

TEST_F(MapModelTest, AnimatedTextsAreBoundOnATileAndOnTheMapTheOldestGoingFirst)
{
    // On one tile: the ninth word takes the first one's place; a number still merges into a
    // young number there, and the stacking still follows the last text at the position.
    const Position tile = kCentre;
    for (int i = 0; i <= int(Map::kMaxAnimatedTextsPerTile); ++i)
        floatText(tile, "w" + std::to_string(i));
    floatText(tile.translated(0, 1), "other");
    g_textDispatcher.poll();
    EXPECT_EQ(floatingAt(tile), words(1, int(Map::kMaxAnimatedTextsPerTile)));
    EXPECT_EQ(floatingAt(tile.translated(0, 1)), std::vector<std::string>{"other"});
    g_map.cleanTexts();
    const AnimatedTextPtr number = floatText(tile, "10", 35);
    for (int i = 0; i < int(Map::kMaxAnimatedTextsPerTile) - 1; ++i)
        floatText(tile, "w" + std::to_string(i));
    floatText(tile, "5", 35);
    const AnimatedTextPtr last = floatText(tile, "w7");
    g_textDispatcher.poll();
    EXPECT_EQ(number->getText(), "15");
    EXPECT_EQ(last->getOffset(), Point(0, 12));
    ASSERT_EQ(floatingAt(tile).size(), Map::kMaxAnimatedTextsPerTile);
    EXPECT_EQ(floatingAt(tile).front(), "w0");

    // On the map: one text a tile, the oldest of the map gives way, and nothing holds it any
    // more (its removal, a lifetime later, held it).
    g_map.cleanTexts();
    const auto spot = [](int i) { return kCentre.translated(i % 100, i / 100); };
    std::weak_ptr<AnimatedText> first = floatText(spot(0), "w0");
    for (int i = 1; i <= int(Map::kMaxAnimatedTexts); ++i)
        floatText(spot(i), "w" + std::to_string(i));
    g_textDispatcher.poll();
    ASSERT_EQ(g_map.getAnimatedTexts().size(), Map::kMaxAnimatedTexts);
    EXPECT_EQ(g_map.getAnimatedTexts().front()->getText(), "w1");
    EXPECT_EQ(g_map.getAnimatedTexts().back()->getText(), "w" + std::to_string(Map::kMaxAnimatedTexts));
    EXPECT_TRUE(floatingAt(spot(0)).empty());
    EXPECT_TRUE(first.expired());
    EXPECT_FALSE(g_map.removeAnimatedText(std::make_shared<AnimatedText>("w0", 180)));
    EXPECT_TRUE(g_map.removeAnimatedText(g_map.getAnimatedTexts().back()));
    EXPECT_EQ(g_map.getAnimatedTexts().size(), Map::kMaxAnimatedTexts - 1);
    // Every removal event run: the list ends empty however its texts left.
    advance(int64_t(1) << 32);
    g_textDispatcher.poll();
    EXPECT_TRUE(g_map.getAnimatedTexts().empty());
    EXPECT_TRUE(floatingAt(spot(5)).empty());
}

// 20,000 texts, as a server's burst sends them, on one tile or each on a tile of its own, a
// frame's text pass after every 1,000: the map lists no more than its bounds, and each new text
// looks at no more than one tile's bound of listed texts (the list's walk looked at every text
// listed, and 100,000 words on one tile hung the client).
TEST_F(MapModelTest, ABurstOfAnimatedTextsIsBoundAndEachTextLooksAtOneTile)
{
    constexpr int kTexts = 20000;
    struct Case
    {
        int tiles;
        const char* text; // a word, or a number (which merges into the young one on its tile)
        size_t listed;
    };
    const Case cases[] = {
        {1, "hit!", Map::kMaxAnimatedTextsPerTile},
        {1, "7", 1},
        {kTexts, "hit!", Map::kMaxAnimatedTexts},
    };
    for (const Case& c : cases) {
        const auto spot = [&](int i) { return kCentre.translated(i % c.tiles % 300, i % c.tiles / 300); };
        const uint64_t visitsBefore = g_map.getAnimatedTextVisits();
        size_t mostListed = 0;
        for (int i = 0; i < kTexts; ++i) {
            floatText(spot(i), c.text);
            if (i % 1000 == 999) {
                g_textDispatcher.poll();
                mostListed = std::max(mostListed, g_map.getAnimatedTexts().size());
            }
        }
        EXPECT_LE(mostListed, Map::kMaxAnimatedTexts) << c.tiles;
        EXPECT_EQ(g_map.getAnimatedTexts().size(), c.listed) << c.tiles << c.text;
        const uint64_t visits = g_map.getAnimatedTextVisits() - visitsBefore;
        EXPECT_LE(visits, uint64_t(kTexts) * Map::kMaxAnimatedTextsPerTile) << c.tiles << c.text;
        g_map.cleanTexts();
        g_textDispatcher.poll();
    }
}

// What waits for the text thread while nobody runs its tasks is bound, whatever comes: the
// oldest arrivals of each kind go (and with them the last hold of their texts), the newest are
// placed at the next text pass, and a shutdown of the text dispatcher drops what waits.
TEST_F(MapModelTest, WhatWaitsForTheTextThreadIsBoundAndAShutdownDropsIt)
{
    constexpr int kPosts = 5000;
    const auto post = [](int i) {
        const Position pos = kCentre.translated(i % 150, i / 150 % 100);
        const auto speech = std::make_shared<StaticText>();
        speech->addMessage("s" + std::to_string(i), Lmr::MessageMode(1), "hello");
        g_map.addStaticText(speech, pos);
        return std::make_pair(std::weak_ptr<StaticText>(speech), std::weak_ptr<AnimatedText>(floatText(pos)));
    };
    const auto firstPosted = post(0);
    for (int i = 1; i < kPosts; ++i)
        post(i);
    EXPECT_EQ(g_map.getWaitingStaticTextCount(), Map::kMaxWaitingTexts);
    EXPECT_EQ(g_map.getWaitingAnimatedTextCount(), Map::kMaxWaitingTexts);
    EXPECT_TRUE(firstPosted.first.expired());
    EXPECT_TRUE(firstPosted.second.expired());
    g_textDispatcher.poll();
    EXPECT_EQ(g_map.getWaitingStaticTextCount(), 0u);
    ASSERT_EQ(g_map.getStaticTexts().size(), std::min(Map::kMaxWaitingTexts, Map::kMaxStaticTexts));
    EXPECT_EQ(g_map.getStaticTexts().back()->getName(), "s" + std::to_string(kPosts - 1));
    EXPECT_EQ(g_map.getStaticTexts().front()->getName(), "s" + std::to_string(kPosts - Map::kMaxWaitingTexts));
    EXPECT_EQ(g_map.getAnimatedTexts().size(), std::min(Map::kMaxWaitingTexts, Map::kMaxAnimatedTexts));
    g_map.cleanTexts();
    g_textDispatcher.poll();

    // At the exit: nothing that waits is placed.
    for (int i = 0; i < kPosts; ++i)
        post(i);
    g_textDispatcher.shutdown();
    g_textDispatcher.init();
    EXPECT_EQ(g_map.getWaitingStaticTextCount(), 0u);
    EXPECT_EQ(g_map.getWaitingAnimatedTextCount(), 0u);
    EXPECT_TRUE(g_map.getStaticTexts().empty());
    EXPECT_TRUE(g_map.getAnimatedTexts().empty());
    // The queue goes on as before after the dispatcher is started again.
    floatText(kCentre);
    g_textDispatcher.poll();
    EXPECT_EQ(g_map.getAnimatedTexts().size(), 1u);
}

// Arrivals wait in the map, but every text task still runs in the order it was asked for: an
// arrival before a clean is cleaned, one after it stays, whatever other text tasks come between.
TEST_F(MapModelTest, WaitingArrivalsKeepTheirOrderWithTheOtherTextTasks)
{
    const auto sign = [](const Position& pos, const std::string& text) {
        const auto t = std::make_shared<StaticText>();
        t->setText(text);
        g_map.addStaticText(t, pos);
        return t;
    };
    const Position pos = kCentre.translated(1, 1);
    floatText(pos, "before");
    say("Ann", pos, "before");
    g_map.cleanTexts();
    floatText(pos, "after");
    say("Bob", pos, "after");
    // A plain text before its tile's clean goes, one after it stays.
    const StaticTextPtr cleaned = sign(pos.translated(1, 0), "cleaned");
    g_map.cleanTile(pos.translated(1, 0));
    const StaticTextPtr kept = sign(pos.translated(1, 0), "kept");
    // The same with the unaware texts' removal: a text far off before the centre moves goes,
    // one after it (placed after the judgement) stays until the next.
    sign(kCentre.translated(40, 0), "far");
    g_map.setCentralPosition(kCentre.translated(1, 0));
    const StaticTextPtr late = sign(kCentre.translated(41, 0), "late");
    g_textDispatcher.poll();
    EXPECT_EQ(floatingAt(pos), std::vector<std::string>{"after"});
    EXPECT_EQ(bubblesAt(pos), std::vector<std::string>{"Bob:1"});
    std::vector<StaticTextPtr> plain;
    for (const StaticTextPtr& text : g_map.getStaticTexts())
        if (text->getMessageMode() == Lmr::MessageMode(0))
            plain.push_back(text);
    EXPECT_EQ(plain, (std::vector<StaticTextPtr>{kept, late}));
    (void)cleaned;
}

// ---- spectators and searches ----

TEST_F(MapModelTest, SpectatorsAreListedOnceInReadingOrder)
{
    placeCreature(kCentre, 1);
    placeCreature(kCentre.translated(1, 0), 2);
    placeCreature(kCentre.translated(-1, 1), 3);
    placeCreature(kCentre.translated(0, -2), 4);
    placeCreature(Position(kCentre.x, kCentre.y, 6), 5);
    struct Case
    {
        int minX, maxX, minY, maxY;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {0, 0, 0, 0, {1}},
        {1, 1, 1, 1, {1, 2, 3}},
        {0, 1, 2, 0, {4, 1, 2}},
        {5, 5, 5, 5, {4, 1, 2, 3}},
        // Ranges from Lua near the 32-bit ends neither wrap nor loop for ever.
        {2147483647, 2147483647, 0, 0, {1, 2}},
        {2147483647, 2147483647, 2147483647, 2147483647, {4, 1, 2, 3}},
        {-2147483647 - 1, -2147483647 - 1, 0, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(g_map.getSpectatorsInRangeEx(kCentre, false, c.minX, c.maxX, c.minY, c.maxY)), c.expected)
            << c.minX << " " << c.maxX << " " << c.minY << " " << c.maxY;
    EXPECT_EQ(ids(g_map.getSpectatorsInRange(kCentre, true, 0, 0)), (std::vector<uint32_t>{5, 1}));
    EXPECT_EQ(ids(g_map.getSpectatorsInRange(Position(), true, 1, 1)), std::vector<uint32_t>{});

    // A creature reported by the tile it leaves and the tile it enters.
    g_map.getTile(kCentre.translated(1, 0))->addThing(g_map.getCreatureById(1), -1);
    EXPECT_EQ(ids(g_map.getSpectatorsInRange(kCentre, false, 1, 1)), (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(MapModelTest, PatternsSelectCellsAroundTheCentre)
{
    placeCreature(kCentre, 1);
    placeCreature(kCentre.translated(1, 0), 2);
    placeCreature(kCentre.translated(-1, 1), 3);
    placeCreature(kCentre.translated(0, -2), 4);
    const std::vector<uint32_t> square = ids(g_map.getSpectatorsInRange(kCentre, false, 1, 1));
    for (const Lmr::Direction d : {Lmr::North, Lmr::East, Lmr::South, Lmr::West}) {
        EXPECT_EQ(ids(g_map.getSpectatorsByPattern(kCentre, "111\n111\n111", d)), square) << int(d);
        EXPECT_EQ(ids(g_map.getSpectatorsByPattern(kCentre, "111\r\n+++\r\n111", d)), square) << int(d);
    }
    struct Case
    {
        std::string pattern;
        Lmr::Direction direction;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {"N", Lmr::North, {1}},
        {"N", Lmr::East, {}},
        {"000\n0e1\n000", Lmr::East, {1, 2}},
        {"000\n0e1\n000", Lmr::West, {2}},
        {"---\n---\n---\n---\n-1-", Lmr::North, {}},
        {"0s0\n000\n0-0\n000\n000", Lmr::South, {4}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(g_map.getSpectatorsByPattern(kCentre, c.pattern, c.direction)), c.expected) << c.pattern;

    struct Bad
    {
        std::string pattern;
        std::string error;
    };
    const Bad bad[] = {
        {"11\n11", "Invalid pattern for getSpectatorsByPattern, width and height should be odd (height: 2 width: 2)"},
        {"111\n11", "Invalid pattern for getSpectatorsByPattern: 111\n11"},
        {"111\n11\n111", "Invalid pattern for getSpectatorsByPattern: 111\n11\n111"},
        {"", "Invalid pattern for getSpectatorsByPattern, width and height should be odd (height: 0 width: 0)"},
    };
    for (const Bad& b : bad) {
        std::vector<CreaturePtr> out{creature(9)};
        const auto errors = errorsOf([&] { out = g_map.getSpectatorsByPattern(kCentre, b.pattern, Lmr::North); });
        EXPECT_TRUE(out.empty()) << b.pattern;
        EXPECT_EQ(errors, std::vector<std::string>{b.error}) << b.pattern;
    }
}

TEST_F(MapModelTest, ItemSearchesStopAtTheirMaximum)
{
    for (int i = 0; i < 3; ++i)
        g_map.addThing(item(Torch), kCentre.translated(i, 0));
    g_map.addThing(item(Torch), kCentre.translated(0, 0));
    g_map.addThing(item(Ordinary), kCentre.translated(0, 1));
    EXPECT_EQ(g_map.findItemsById(Torch, 1).size(), 1u);
    EXPECT_EQ(g_map.findItemsById(Torch, 0).size(), 1u);
    // Four matches on three tiles: the doubled tile counts twice, so 3 stops after two tiles
    // or three.
    const auto all = g_map.findItemsById(Torch, 5);
    EXPECT_EQ(all.size(), 3u);
    EXPECT_TRUE(all.contains(kCentre.translated(2, 0)));
    EXPECT_TRUE(g_map.findItemsById(Lamp, 5).empty());

    g_map.createTile(Position(kCentre.x, kCentre.y, 3));
    EXPECT_EQ(g_map.getTiles(-1).size(), 5u);
    EXPECT_EQ(g_map.getTiles(-128).size(), 5u);
    EXPECT_EQ(g_map.getTiles(7).size(), 4u);
    EXPECT_EQ(g_map.getTiles(3).size(), 1u);
    EXPECT_TRUE(g_map.getTiles(16).empty());
    EXPECT_TRUE(g_map.getTiles(127).empty());
}

TEST_F(MapModelTest, WallsBlockSightOnTheWayAndAtTheEndButNotAtTheStart)
{
    const Position from = kCentre, to = kCentre.translated(4, 2);
    EXPECT_TRUE(g_map.isSightClear(from, to));
    g_map.addThing(item(Wall), to);
    EXPECT_FALSE(g_map.isSightClear(from, to));
    EXPECT_TRUE(g_map.isSightClear(to, from));
    EXPECT_TRUE(g_map.isLookPossible(from) == false); // no tile there
    g_map.cleanTile(to);
    g_map.addThing(item(Wall), kCentre.translated(2, 1));
    EXPECT_FALSE(g_map.isSightClear(from, to));
    EXPECT_FALSE(g_map.isLookPossible(kCentre.translated(2, 1)));

    // Down a floor: any thing above the target hides it.
    const Position below(kCentre.x + 6, kCentre.y, 8);
    EXPECT_TRUE(g_map.isSightClear(Position(kCentre.x + 6, kCentre.y - 3, 7), below));
    g_map.addThing(item(Ordinary), Position(below.x, below.y, 7));
    EXPECT_FALSE(g_map.isSightClear(Position(kCentre.x + 6, kCentre.y - 3, 7), below));
}

} // namespace
