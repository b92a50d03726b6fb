// Attached effects in the map pass: 1,000 thing-type effects on 250 tiles (four each), half of
// them bouncing and fading, drawn under and over their tiles as the tile drawing does; with
// the heap allocations of a frame's draws counted. Thing types and sprites come from our own
// writers.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

#include "benchworld.h"

#include "alloccount.h"
#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "core/resources/resourcemanager.h"
#include "game/effects/attachedeffect.h"
#include "game/state/game.h"
#include "game/values/gameconfig.h"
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

// One item type and one effect type of four phases, a sprite per phase; loaded once.
class EffectWorld
{
public:
    static EffectWorld& get()
    {
        static EffectWorld world;
        return world;
    }

private:
    EffectWorld() : m_world("velmora-attached", makeFile(), 6) {}

    static thingfile::File makeFile()
    {
        thingfile::File file;
        thingfile::Record item;
        item.groups[0].sprites = {1};
        file.items = {item};
        thingfile::Record effect;
        effect.groups[0].phases = 4;
        effect.groups[0].sprites = {2, 3, 4, 5};
        file.effects = {effect};
        return file;
    }

    BenchThingWorld m_world;
};

void BM_MapPassAttachedEffects1000(benchmark::State& state)
{
    EffectWorld::get();
    const bool gl = benchgl::makeGlContext();
    g_drawPool.init();
    g_drawPool.get(DrawPoolType::Map)->resize(Size(256, 256));
    g_clock.setMicros(Clock::realMillis() * 1000);

    constexpr int Tiles = 250;
    std::vector<TilePtr> tiles;
    for (int i = 0; i < Tiles; ++i) {
        tiles.push_back(std::make_shared<Tile>(Position(6000 + i % 16, 6000 + i / 16, 7)));
        for (int k = 0; k < 4; ++k) {
            const AttachedEffectPtr e = AttachedEffect::create(1, ThingCategoryEffect);
            if (k % 2 == 0) {
                e->setBounce(0, 10, 100);
                e->setFade(20, 80, 300);
            }
            e->setOnTop(k >= 2);
            tiles.back()->attachEffect(e);
        }
    }
    g_dispatcher.poll();

    uint64_t allocations = 0;
    for (auto _ : state) {
        g_clock.setMicros(g_clock.micros() + 16'000);
        g_drawPool.preDraw(DrawPoolType::Map, [&] {
            g_allocations = 0;
            g_countAllocations = true;
            for (int i = 0; i < Tiles; ++i) {
                const Point dest((i % 8) * 32, (i / 8 % 8) * 32);
                tiles[size_t(i)]->drawAttachedEffect(dest, dest, nullptr, false);
                tiles[size_t(i)]->drawAttachedEffect(dest, dest, nullptr, true);
            }
            g_countAllocations = false;
            allocations += g_allocations;
        });
    }
    state.counters["gl"] = gl ? 1 : 0;
    state.counters["allocs/frame"] = double(allocations) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * Tiles * 4);
    for (const TilePtr& tile : tiles)
        tile->clearAttachedEffects(true);
    g_drawPool.terminate();
    g_clock.update();
}
BENCHMARK(BM_MapPassAttachedEffects1000)->Unit(benchmark::kMicrosecond);

} // namespace
