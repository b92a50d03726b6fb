// The map world's figures: filling and cleaning a screen of tiles, one creature step, the walk
// updates of a crowd, the cached step duration, a tile's drawing against its things' own
// draws, and the culling test. Thing types come from our own thing-type writer.

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "benchworld.h"

#include "alloccount.h"
#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "core/resources/resourcemanager.h"
#include "game/things/creature.h"
#include "game/state/game.h"
#include "game/values/gameconfig.h"
#include "game/things/item.h"
#include "game/map/map.h"
#include "game/values/mapposinfo.h"
#include "game/things/spritemanager.h"
#include "game/things/thingtypemanager.h"
#include "game/things/tile.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "support/sprite_writer.h"
#include "support/thingtype_writer.h"

// Last: the GL headers bring X11 macros.
#include "benchgl.h"
#undef None
#undef Bool
#undef Status
#undef Success
#undef Always

namespace fs = std::filesystem;

namespace {

enum : uint16_t
{
    Ground = 100,
    Border = 101,
    Plain = 102,
    Heavy = 103,
};

// Four item types with a sprite each and one outfit, loaded once per program.
class World
{
public:
    static World& get()
    {
        static World world;
        return world;
    }

private:
    World() : m_world("velmora-world", makeFile(), 16) {}
    ~World() { g_map.clean(); }

    static thingfile::File makeFile()
    {
        thingfile::File file;
        const auto item = [](thingfile::Bytes attributes, uint32_t sprite) {
            thingfile::Record r;
            r.attributes = std::move(attributes);
            r.groups[0].sprites = {sprite};
            return r;
        };
        file.items = {item(thingfile::Bytes().u8(0).u16(150), 1), item(thingfile::Bytes().u8(1), 2),
                      item(thingfile::Bytes(), 3), item(thingfile::Bytes().u8(26).u16(8), 4)};
        thingfile::Record outfit;
        outfit.groups[0].patternX = 4;
        outfit.groups[0].phases = 3;
        file.creatures.push_back(outfit);
        return file;
    }

    BenchThingWorld m_world;
};

CreaturePtr makeCreature(uint32_t id, uint16_t speed)
{
    auto c = std::make_shared<Monster>();
    c->setId(id);
    Outfit outfit;
    outfit.setCategory(ThingCategoryCreature);
    outfit.setId(1);
    c->setOutfit(outfit, false);
    c->setSpeed(speed);
    return c;
}

// 18 x 14 x 8 tiles of ground, border and two items, put down and cleaned again.
void BM_TileFillAndClean(benchmark::State& state)
{
    World::get();
    std::vector<TilePtr> tiles;
    std::vector<std::array<ThingPtr, 4>> things;
    for (int z = 0; z < 8; ++z)
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 18; ++x) {
                tiles.push_back(std::make_shared<Tile>(Position(1000 + x, 1000 + y, uint8_t(z))));
                things.push_back(
                    {Item::create(Ground), Item::create(Border), Item::create(Plain), Item::create(Heavy)});
            }
    for (auto _ : state) {
        for (size_t i = 0; i < tiles.size(); ++i) {
            for (const ThingPtr& thing : things[i])
                tiles[i]->addThing(thing, -1);
        }
        for (const TilePtr& tile : tiles)
            tile->clean();
    }
    state.counters["tiles"] = double(tiles.size());
}
BENCHMARK(BM_TileFillAndClean)->Unit(benchmark::kMillisecond);

// One step of a creature: off one tile, onto the next, which starts its walk.
void BM_CreatureStep(benchmark::State& state)
{
    World::get();
    g_map.clean();
    const Position a(2000, 2000, 7), b(2001, 2000, 7);
    g_map.getOrCreateTile(a)->addThing(Item::create(Ground), -1);
    g_map.getOrCreateTile(b)->addThing(Item::create(Ground), -1);
    const CreaturePtr creature = makeCreature(1, 220);
    g_map.getOrCreateTile(a)->addThing(creature, -1);
    bool there = false;
    int64_t steps = 0;
    int64_t now = Clock::realMillis();
    g_clock.setMicros(now * 1000);
    for (auto _ : state) {
        const TilePtr& from = g_map.getTile(there ? b : a);
        const TilePtr& to = g_map.getTile(there ? a : b);
        from->removeThing(creature);
        creature->allowAppearWalk();
        to->addThing(creature, -1);
        there = !there;
        // A frame every 16 steps: its poll drops the cancelled disappearances, walk updates and
        // walk ends once they are due, and runs the live walk's update. It counts: it is part
        // of what the steps cost.
        if (++steps % 16 == 0) {
            now += 16;
            g_clock.setMicros(now * 1000);
            g_dispatcher.poll();
        }
    }
    creature->stopWalk();
    g_map.clean();
    g_clock.update();
    g_dispatcher.poll();
}
BENCHMARK(BM_CreatureStep);

// A frame of walk updates of 300 creatures walking long steps, 16 ms apart.
void BM_WalkUpdates300(benchmark::State& state)
{
    World::get();
    g_map.clean();
    std::vector<CreaturePtr> crowd;
    for (int i = 0; i < 300; ++i) {
        const Position from(3000 + (i % 20) * 3, 3000 + (i / 20) * 3, 7);
        g_map.getOrCreateTile(from)->addThing(Item::create(Ground), -1);
        g_map.getOrCreateTile(from.translated(1, 0))->addThing(Item::create(Ground), -1);
        const CreaturePtr c = makeCreature(uint32_t(100 + i), 1);
        g_map.getOrCreateTile(from.translated(1, 0))->addThing(c, -1);
        crowd.push_back(c);
    }
    // Each stands on the east tile and walks there from the west one, over and over. Speed 1
    // makes each step last 65 seconds: every update cycle moves every creature.
    const auto restart = [&] {
        for (const CreaturePtr& c : crowd) {
            const Position p = c->getPosition();
            c->walk(p.translated(-1, 0), p);
        }
    };
    // One whole round first: the tiles' walking lists reach their size (they grow once).
    int64_t now = Clock::realMillis();
    g_clock.setMicros(now * 1000);
    restart();
    for (int i = 0; i < 2000; ++i) {
        now += 16;
        g_clock.setMicros(now * 1000);
        g_dispatcher.poll();
    }
    restart();
    int frames = 0;
    uint64_t allocations = 0;
    for (auto _ : state) {
        now += 16;
        g_clock.setMicros(now * 1000);
        g_allocations = 0;
        g_countAllocations = true;
        g_dispatcher.poll();
        g_countAllocations = false;
        allocations += g_allocations;
        if (++frames % 2000 == 0) {
            state.PauseTiming();
            restart();
            state.ResumeTiming();
        }
    }
    state.counters["allocs/frame"] = double(allocations) / double(frames);
    for (const CreaturePtr& c : crowd)
        c->stopWalk();
    g_map.clean();
    g_clock.update();
    g_dispatcher.poll();
}
BENCHMARK(BM_WalkUpdates300)->Unit(benchmark::kMicrosecond);

void BM_StepDurationCached(benchmark::State& state)
{
    World::get();
    const Position from(4000, 4000, 7);
    g_map.getOrCreateTile(from.translated(1, 0))->addThing(Item::create(Ground), -1);
    const CreaturePtr c = makeCreature(7, 220);
    c->walk(from, from.translated(1, 0));
    for (auto _ : state)
        benchmark::DoNotOptimize(c->getStepDuration());
    c->stopWalk();
    g_map.clean();
    g_dispatcher.poll();
}
BENCHMARK(BM_StepDurationCached);

// A tile of ground, border, two items and a creature, against the same things drawn one by
// one; the pool is released after every frame's worth of draws. Without the creature the scene
// is the one builds from before creatures were drawn on the map draw too (they drew nothing for
// it): the like-for-like figure against such a build.
struct DrawScene
{
    TilePtr tile;
    std::vector<ThingPtr> things;
    MapPosInfo info;

    explicit DrawScene(bool withCreature)
    {
        tile = std::make_shared<Tile>(Position(5000, 5000, 7));
        things = {Item::create(Ground), Item::create(Border), Item::create(Plain), Item::create(Plain)};
        if (withCreature)
            things.push_back(makeCreature(9, 200));
        for (const ThingPtr& thing : things)
            tile->addThing(thing, -1);
    }
};

void drawFrames(benchmark::State& state, bool wholeTile, bool withCreature = true)
{
    World::get();
    const bool gl = benchgl::makeGlContext();
    g_drawPool.init();
    g_drawPool.get(DrawPoolType::Map)->resize(Size(256, 256));
    DrawScene scene(withCreature);
    constexpr int TilesPerFrame = 200;
    uint64_t allocations = 0;
    for (auto _ : state) {
        g_drawPool.preDraw(DrawPoolType::Map, [&] {
            g_allocations = 0;
            g_countAllocations = true;
            for (int i = 0; i < TilesPerFrame; ++i) {
                const Point dest((i % 8) * 32, (i / 8 % 8) * 32);
                if (wholeTile) {
                    scene.tile->draw(scene.info, dest, 0xffffffff);
                } else {
                    for (const ThingPtr& thing : scene.things)
                        thing->draw(dest, true, nullptr);
                }
            }
            g_countAllocations = false;
            allocations += g_allocations;
        });
    }
    state.counters["gl"] = gl ? 1 : 0;
    // The draws themselves, not the pool's hand-over around them.
    state.counters["allocs/frame"] = double(allocations) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * TilesPerFrame);
    g_drawPool.terminate();
}

void BM_TileDraw(benchmark::State& state) { drawFrames(state, true); }
void BM_TileThingsOwnDraws(benchmark::State& state) { drawFrames(state, false); }
void BM_TileDrawItems(benchmark::State& state) { drawFrames(state, true, false); }
void BM_TileItemsOwnDraws(benchmark::State& state) { drawFrames(state, false, false); }
BENCHMARK(BM_TileThingsOwnDraws)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TileDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TileItemsOwnDraws)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TileDrawItems)->Unit(benchmark::kMicrosecond);

void BM_TrimDrawFlags(benchmark::State& state)
{
    World::get();
    const auto tile = std::make_shared<Tile>(Position(110, 100, 7));
    tile->addThing(Item::create(Ground), -1);
    const uint32_t range = 8u | (6u << 8) | (9u << 16) | (7u << 24);
    const Position camera(100, 100, 7);
    for (auto _ : state) {
        uint32_t mask = 0x1f;
        benchmark::DoNotOptimize(tile->trimDrawFlags(mask, camera, range));
        benchmark::DoNotOptimize(mask);
    }
}
BENCHMARK(BM_TrimDrawFlags);

} // namespace
