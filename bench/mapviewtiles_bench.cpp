// The map view's visible-tile refresh: the default 15 x 11 view over eight floors (mode
// Always, camera on floor 7, a ground and two items on every tile) rebuilt on the calling
// thread, and a view with a side of 201 tiles over the same world rebuilt on the worker pool.
// Thing types come from our own thing-type writer.

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <benchmark/benchmark.h>

#include "benchfiles.h"

#include "app/runtime/eventdispatcher.h"
#include "app/runtime/workerpool.h"
#include "core/resources/resourcemanager.h"
#include "game/map/map.h"
#include "game/state/game.h"
#include "game/values/gameconfig.h"
#include "game/things/item.h"
#include "game/things/thingtypemanager.h"
#include "game/view/mapview.h"
#include "game/view/minimap.h"
#include "support/thingtype_writer.h"

namespace {

enum : uint16_t
{
    TilesGround = 100,
    TilesItem = 101,
    TilesOtherItem = 102,
};

const Position kTilesCamera(5000, 5000, 7);

class TilesWorld
{
public:
    static TilesWorld& get()
    {
        static TilesWorld world;
        return world;
    }

    // Ground and two items on every cell that a view of `side` tiles draws, on floors 0 to 7
    // (an upper floor's cells lie one tile further south-east per floor).
    void populate(int side)
    {
        if (side <= m_populated)
            return;
        g_map.clean();
        g_map.setCentralPosition(kTilesCamera);
        g_dispatcher.poll();
        const int half = side / 2 + 2;
        for (int z = 0; z <= 7; ++z) {
            const int shift = kTilesCamera.z - z;
            for (int y = -half; y <= half + 1; ++y)
                for (int x = -half; x <= half + 1; ++x) {
                    const Position pos(kTilesCamera.x + x + shift, kTilesCamera.y + y + shift, uint8_t(z));
                    g_map.addThing(Item::create(TilesGround), pos);
                    g_map.addThing(Item::create(TilesItem), pos);
                    g_map.addThing(Item::create(TilesOtherItem), pos);
                }
        }
        m_populated = side;
    }

private:
    TilesWorld()
    {
        m_root = makeTempFolder("velmora-mapviewtiles");
        thingfile::File file;
        const auto record = [](thingfile::Bytes attributes) {
            thingfile::Record r;
            r.attributes = std::move(attributes);
            return r;
        };
        file.items = {record(thingfile::Bytes().u8(0).u16(150)), record(thingfile::Bytes()),
                      record(thingfile::Bytes())};
        thingfile::Record outfit;
        outfit.groups[0].patternX = 4;
        file.creatures.push_back(outfit);
        thingfile::Layout layout;
        layout.version = 860;
        layout.u32Sprites = false;
        layout.animations = false;
        writeNative(m_root / "tiles.dat", thingfile::writeFile(file, layout));

        g_resources.init("bench");
        g_resources.addSearchPath(m_root.generic_string() + "/", false);
        g_gameConfig.setLastSupportedVersion(1500);
        g_game.setClientVersion(860);
        g_things.init();
        if (!g_things.loadDat("/tiles.dat"))
            std::abort();
        g_dispatcher.init();
        g_minimap.init();
        g_map.init();
    }
    ~TilesWorld()
    {
        g_map.clean();
        g_minimap.terminate();
        g_dispatcher.shutdown();
        g_things.terminate();
        g_resources.terminate();
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

    std::filesystem::path m_root;
    int m_populated = 0;
};

std::shared_ptr<MapView> makeTilesView(int side)
{
    auto view = std::make_shared<MapView>();
    view->setLimitVisibleDimension(false);
    view->setFloorViewMode(Lmr::FloorViewAlways);
    if (side != 15)
        view->setVisibleDimension(Size(side, side));
    view->setCameraPosition(kTilesCamera);
    view->updateRect(Rect(0, 0, 480, 352));
    view->preLoad();
    return view;
}

// One refresh: what a central-position change asks the next frame to do.
void refresh(MapView& view)
{
    view.onMapCenterChange(kTilesCamera, kTilesCamera);
    view.preLoad();
}

void BM_MapViewUpdateVisibleTiles15x11(benchmark::State& state)
{
    TilesWorld::get().populate(15);
    const auto view = makeTilesView(15);
    for (auto _ : state) {
        refresh(*view);
        benchmark::DoNotOptimize(view->getFloorCache(7).tiles.data());
    }
    size_t tiles = 0;
    for (int z = 0; z <= 7; ++z)
        tiles += view->getFloorCache(uint8_t(z)).tiles.size();
    state.counters["tiles"] = double(tiles);
}
BENCHMARK(BM_MapViewUpdateVisibleTiles15x11)->Unit(benchmark::kMicrosecond);

void BM_MapViewUpdateVisibleTiles201OnWorkerPool(benchmark::State& state)
{
    TilesWorld::get().populate(201);
    const auto view = makeTilesView(201);
    if (!view->isLargeMap())
        std::abort();
    for (auto _ : state) {
        refresh(*view);
        benchmark::DoNotOptimize(view->getFloorCache(7).tiles.data());
    }
    size_t tiles = 0;
    for (int z = 0; z <= 7; ++z)
        tiles += view->getFloorCache(uint8_t(z)).tiles.size();
    state.counters["tiles"] = double(tiles);
    state.counters["threads"] = double(g_workerPool ? g_workerPool->getThreadCount() : 0);
}
BENCHMARK(BM_MapViewUpdateVisibleTiles201OnWorkerPool)->Unit(benchmark::kMillisecond);

} // namespace
