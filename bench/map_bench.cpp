// The world map's figures: a tile lookup, a creature step through the map (one view, the
// minimap told), a centre move with the aware area populated on eight floors, a multi-floor
// spectator search, and the three path searches in a 64 x 64 maze. Thing types come from our
// own thing-type writer.

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "benchfiles.h"

#include "app/runtime/eventdispatcher.h"
#include "app/runtime/workerpool.h"
#include "core/resources/resourcemanager.h"
#include "game/map/map.h"
#include "game/state/game.h"
#include "game/values/gameconfig.h"
#include "game/things/creature.h"
#include "game/things/item.h"
#include "game/things/thingtypemanager.h"
#include "game/things/tile.h"
#include "game/view/mapview.h"
#include "game/view/minimap.h"
#include "support/thingtype_writer.h"

namespace fs = std::filesystem;

namespace {

enum : uint16_t
{
    Ground = 100,
    Wall = 101,
};

const Position kCentre(3000, 3000, 7);

// A ground and a wall, one outfit; the map, the minimap and g_dispatcher started once.
class MapWorld
{
public:
    static MapWorld& get()
    {
        static MapWorld world;
        return world;
    }

private:
    MapWorld()
    {
        m_root = makeTempFolder("velmora-map");
        thingfile::File file;
        const auto record = [](thingfile::Bytes attributes) {
            thingfile::Record r;
            r.attributes = std::move(attributes);
            return r;
        };
        file.items = {record(thingfile::Bytes().u8(0).u16(150)), record(thingfile::Bytes().u8(2).u8(12).u8(14))};
        thingfile::Record outfit;
        outfit.groups[0].patternX = 4;
        file.creatures.push_back(outfit);
        thingfile::Layout layout;
        layout.version = 860;
        layout.u32Sprites = false;
        layout.animations = false;
        writeNative(m_root / "map.dat", thingfile::writeFile(file, layout));

        g_resources.init("bench");
        g_resources.addSearchPath(m_root.generic_string() + "/", false);
        g_gameConfig.setLastSupportedVersion(1500);
        g_game.setClientVersion(860);
        g_things.init();
        if (!g_things.loadDat("/map.dat"))
            std::abort();
        g_dispatcher.init();
        g_minimap.init();
        g_map.init();
    }
    ~MapWorld()
    {
        g_map.clean();
        g_minimap.terminate();
        g_dispatcher.shutdown();
        g_things.terminate();
        g_resources.terminate();
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    fs::path m_root;
};

CreaturePtr makeCreature(uint32_t id)
{
    auto c = std::make_shared<Monster>();
    c->setId(id);
    Outfit outfit;
    outfit.setCategory(ThingCategoryCreature);
    outfit.setId(1);
    c->setOutfit(outfit, false);
    return c;
}

// Ground on every tile of the default aware range around the centre, floors 0 to 7.
void populateAwareArea(const Position& centre)
{
    const AwareRange& r = g_map.getAwareRange();
    for (int z = 0; z <= 7; ++z) {
        // The aware area of an upper floor lies one tile further south-east per floor.
        const int shift = centre.z - z;
        for (int y = -r.top; y <= r.bottom; ++y)
            for (int x = -r.left; x <= r.right; ++x)
                g_map.addThing(Item::create(Ground), Position(centre.x + x + shift, centre.y + y + shift, uint8_t(z)));
    }
}

void resetMap(const Position& centre)
{
    g_map.clean();
    g_map.resetAwareRange();
    g_map.setCentralPosition(centre);
    g_dispatcher.poll();
}

void BM_MapGetTile(benchmark::State& state)
{
    MapWorld::get();
    resetMap(kCentre);
    populateAwareArea(kCentre);
    std::vector<Position> positions;
    for (int y = -6; y <= 7; ++y)
        for (int x = -8; x <= 9; ++x)
            positions.push_back(kCentre.translated(x, y));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(g_map.getTile(positions[i]).get());
        if (++i == positions.size())
            i = 0;
    }
}
BENCHMARK(BM_MapGetTile);

// Off one tile and onto the next through the map, with one view listening.
void BM_MapCreatureStep(benchmark::State& state)
{
    MapWorld::get();
    resetMap(kCentre);
    const auto view = std::make_shared<MapView>();
    g_map.addMapView(view);
    const Position a = kCentre, b = kCentre.translated(1, 0);
    g_map.addThing(Item::create(Ground), a);
    g_map.addThing(Item::create(Ground), b);
    const CreaturePtr creature = makeCreature(1);
    g_map.addCreature(creature);
    g_map.addThing(creature, a);
    bool there = false;
    for (auto _ : state) {
        g_map.removeThing(creature);
        g_map.addThing(creature, there ? a : b);
        there = !there;
    }
    g_map.removeMapView(view);
    resetMap(kCentre);
}
BENCHMARK(BM_MapCreatureStep);

// One tile east with the default range populated on eight floors: the west column of each
// floor is dropped. The area is laid anew every 32 moves, outside the timing.
void BM_MapCentreOneTileEast(benchmark::State& state)
{
    MapWorld::get();
    int moves = 0;
    Position centre = kCentre;
    resetMap(centre);
    populateAwareArea(centre);
    for (auto _ : state) {
        centre = centre.translated(1, 0);
        g_map.setCentralPosition(centre);
        if (++moves % 32 == 0) {
            state.PauseTiming();
            g_dispatcher.poll();
            centre = kCentre;
            resetMap(centre);
            populateAwareArea(centre);
            state.ResumeTiming();
        }
    }
    resetMap(kCentre);
}
BENCHMARK(BM_MapCentreOneTileEast)->Unit(benchmark::kMicrosecond);

// 100 creatures spread over the aware area of floors 0 to 7, searched over all of them.
void BM_MapSpectatorsMultiFloor(benchmark::State& state)
{
    MapWorld::get();
    resetMap(kCentre);
    populateAwareArea(kCentre);
    for (uint32_t i = 0; i < 100; ++i) {
        const uint8_t z = uint8_t(i % 8);
        const Position pos(kCentre.x - 8 + int(i * 7 % 18), kCentre.y - 6 + int(i * 5 % 14), z);
        const CreaturePtr c = makeCreature(0x40000000 + i);
        g_map.addCreature(c);
        g_map.addThing(c, pos);
    }
    size_t found = 0;
    for (auto _ : state) {
        const auto spectators = g_map.getSpectatorsInRangeEx(kCentre, true, 8, 9, 6, 7);
        found = spectators.size();
        benchmark::DoNotOptimize(spectators.data());
    }
    state.counters["creatures"] = double(found);
    resetMap(kCentre);
}
BENCHMARK(BM_MapSpectatorsMultiFloor)->Unit(benchmark::kMicrosecond);

// A 64 x 64 area around the centre, all of it in the aware range: ground everywhere and a
// wall of 29 tiles between start and goal, so that the path (60 steps) goes round its end.
void buildMaze()
{
    resetMap(kCentre);
    g_map.setAwareRange(AwareRange{40, 40, 40, 40});
    for (int y = -32; y < 32; ++y) {
        for (int x = -32; x < 32; ++x) {
            const Position pos = kCentre.translated(x, y);
            g_map.addThing(Item::create(Ground), pos);
            if (x == 0 && y >= -14 && y <= 14)
                g_map.addThing(Item::create(Wall), pos);
        }
    }
}

const Position kMazeStart = kCentre.translated(-15, 0);
const Position kMazeGoal = kCentre.translated(15, 0);

void BM_MapFindPathMaze(benchmark::State& state)
{
    MapWorld::get();
    buildMaze();
    size_t steps = 0;
    for (auto _ : state) {
        auto result = g_map.findPath(kMazeStart, kMazeGoal, 100000, 0);
        steps = result.first.size();
        benchmark::DoNotOptimize(result.first.data());
    }
    state.counters["steps"] = double(steps);
    resetMap(kCentre);
}
BENCHMARK(BM_MapFindPathMaze)->Unit(benchmark::kMicrosecond);

// From the call to the callback on this thread (g_dispatcher polled while waiting).
void BM_MapFindPathAsyncDelivered(benchmark::State& state)
{
    MapWorld::get();
    buildMaze();
    size_t steps = 0;
    for (auto _ : state) {
        bool done = false;
        g_map.findPathAsync(kMazeStart, kMazeGoal, [&](const PathFindResultPtr& r) {
            steps = r->path.size();
            done = true;
        });
        while (!done)
            g_dispatcher.poll();
    }
    state.counters["steps"] = double(steps);
    resetMap(kCentre);
}
BENCHMARK(BM_MapFindPathAsyncDelivered)->Unit(benchmark::kMicrosecond);

// The logic thread's share: the goal test and the snapshot of the floor's tiles.
void BM_MapFindPathAsyncLogicPart(benchmark::State& state)
{
    MapWorld::get();
    buildMaze();
    for (auto _ : state) {
        bool done = false;
        g_map.findPathAsync(kMazeStart, kMazeGoal, [&](const PathFindResultPtr&) { done = true; });
        state.PauseTiming();
        while (!done)
            g_dispatcher.poll();
        state.ResumeTiming();
    }
    resetMap(kCentre);
}
BENCHMARK(BM_MapFindPathAsyncLogicPart)->Unit(benchmark::kMicrosecond);

void BM_MapFindEveryPath15(benchmark::State& state)
{
    MapWorld::get();
    buildMaze();
    size_t reached = 0;
    for (auto _ : state) {
        const auto out = g_map.findEveryPath(kCentre.translated(-8, 0), 15, {});
        reached = out.size();
        benchmark::DoNotOptimize(&out);
    }
    state.counters["tiles"] = double(reached);
    resetMap(kCentre);
}
BENCHMARK(BM_MapFindEveryPath15)->Unit(benchmark::kMicrosecond);

} // namespace
