// The map view's frame: a 15 x 11 view (18 x 14 drawn tiles) over 8 floors in floor view mode
// Always with the camera on floor 7, a ground and two items on every tile from the map atlas,
// 20 missiles and 40 lights (and a variant with 30 creatures). Measured per pass on the CPU (map pass with the screen hooks, light pass with
// the light-map build, foreground pass), the GL draw calls of the map pool's replay, and the
// heap allocations of whole frames once warm. Thing types and sprites come from our own
// writers.

#include <memory>

#include <benchmark/benchmark.h>

#include "benchworld.h"

#include "alloccount.h"
#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "game/effects/attachableobject.h"
#include "game/map/map.h"
#include "game/values/gameconfig.h"
#include "game/things/creature.h"
#include "game/things/item.h"
#include "game/things/missile.h"
#include "game/things/tile.h"
#include "game/view/lightview.h"
#include "game/view/mapview.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/painter.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"

// Last: the GL headers bring X11 macros.
#include "benchgl.h"
#undef None
#undef Bool
#undef Status
#undef Success
#undef Always

namespace {

constexpr uint16_t kGround = 100, kItemA = 101, kItemB = 102, kLamp = 103;
const Position kCamera(1000, 1000, 7);
const Rect kViewRect(0, 0, 480, 352);

// The world and the view, made once per program.
class FrameWorld
{
public:
    static FrameWorld& get()
    {
        static FrameWorld world;
        return world;
    }

    MapViewPtr view;
    bool gl = false;

private:
    FrameWorld() : m_world("velmora-mapview", mapThingTypes(), 6)
    {
        gl = benchgl::makeGlContext();
        g_clock.setMicros(Clock::realMillis() * 1000);
        startMapDrawing();
        // Every floor 0..7 covers the drawn area of every floor's shift.
        for (int z = 0; z <= 7; ++z)
            for (int y = -16; y <= 16; ++y)
                for (int x = -16; x <= 16; ++x) {
                    const Position pos(uint16_t(kCamera.x + x), uint16_t(kCamera.y + y), uint8_t(z));
                    g_map.addThing(Item::create(kGround), pos);
                    g_map.addThing(Item::create(kItemA), pos);
                    g_map.addThing(Item::create(kItemB), pos);
                }
        for (int i = 0; i < 40; ++i)
            g_map.addThing(Item::create(kLamp),
                           Position(uint16_t(kCamera.x - 7 + (i * 3) % 15), uint16_t(kCamera.y - 5 + (i * 7) % 11), 7));
        addMissiles(kCamera);
        g_map.setLight(Light{0, 215});

        view = std::make_shared<MapView>();
        g_map.addMapView(view);
        view->setFloorViewMode(Lmr::FloorViewAlways);
        view->setCameraPosition(kCamera);
        view->setDrawLights(true);
        view->setMinimumAmbientLight(0.2f);
        view->updateRect(kViewRect);
        view->preLoad();
        g_mainDispatcher.poll(); // frame-buffer sizes
        for (int i = 0; i < 3; ++i)
            frame();
    }

public:
    void mapPass() { fillMapPool(*view); }
    void lightPass() { fillLightPool(*view, kViewRect); }
    // Puts 30 dressed creatures (two-layer outfit with masks, a mount, a name, a health bar) on
    // the camera floor, or takes them off again.
    void addCreatures()
    {
        for (int i = 0; i < 30; ++i) {
            const auto creature = crowdCreature(i, 1, 2, uint8_t(1 + i * 3));
            const Position pos(uint16_t(kCamera.x - 7 + (i * 4) % 15), uint16_t(kCamera.y - 5 + (i * 5) % 11), 7);
            g_map.addThing(creature, pos);
            m_creatures.push_back(creature);
        }
    }
    void removeCreatures()
    {
        for (const CreaturePtr& c : m_creatures)
            g_map.removeThing(c);
        m_creatures.clear();
    }
    size_t creatureCount() const { return m_creatures.size(); }

    void foregroundPass()
    {
        g_drawPool.preDraw(DrawPoolType::ForegroundMap, [&] { view->drawForeground(kViewRect); });
    }
    void frame()
    {
        view->updateRect(kViewRect);
        view->preLoad();
        mapPass();
        if (view->isDrawingLights())
            lightPass();
        foregroundPass();
        if (gl)
            g_drawPool.draw();
    }

private:
    BenchThingWorld m_world;
    std::vector<CreaturePtr> m_creatures;
};

void BM_MapViewMapPass(benchmark::State& state)
{
    FrameWorld& w = FrameWorld::get();
    for (auto _ : state) {
        w.mapPass();
        state.PauseTiming();
        if (w.gl)
            g_drawPool.draw();
        state.ResumeTiming();
    }
    state.counters["gl"] = w.gl ? 1 : 0;
    state.counters["floors"] = w.view->getFloorMax() - w.view->getFloorMin() + 1;
}
BENCHMARK(BM_MapViewMapPass)->Unit(benchmark::kMicrosecond);

// The map pass with 30 creatures on the camera floor.
void BM_MapViewMapPass30Creatures(benchmark::State& state)
{
    FrameWorld& w = FrameWorld::get();
    w.addCreatures();
    for (int i = 0; i < 3; ++i)
        w.frame();
    for (auto _ : state) {
        w.mapPass();
        state.PauseTiming();
        if (w.gl)
            g_drawPool.draw();
        state.ResumeTiming();
    }
    state.counters["creatures"] = double(w.view->getSpectators().size());
    w.removeCreatures();
}
BENCHMARK(BM_MapViewMapPass30Creatures)->Unit(benchmark::kMicrosecond);

// The light pass with the light map rebuilt every frame (the ambient light alternates).
void BM_MapViewLightPassWithBuild(benchmark::State& state)
{
    FrameWorld& w = FrameWorld::get();
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        flip = !flip;
        w.view->setMinimumAmbientLight(flip ? 0.2f : 0.3f);
        state.ResumeTiming();
        w.lightPass();
    }
    state.counters["lighting"] = w.view->isDrawingLights() ? 1 : 0;
    state.counters["sources"] = double(w.view->getLightView()->getSources().size());
}
BENCHMARK(BM_MapViewLightPassWithBuild)->Unit(benchmark::kMicrosecond);

void BM_MapViewForegroundPass(benchmark::State& state)
{
    FrameWorld& w = FrameWorld::get();
    for (auto _ : state)
        w.foregroundPass();
}
BENCHMARK(BM_MapViewForegroundPass)->Unit(benchmark::kMicrosecond);

// GL draw calls of the map pool's replay (into its frame buffer, and the frame buffer's quad to
// the screen) per frame.
void BM_MapViewReplayDrawCalls(benchmark::State& state)
{
    FrameWorld& w = FrameWorld::get();
    if (!w.gl) {
        state.SkipWithError("no GL context");
        return;
    }
    uint64_t calls = 0;
    for (auto _ : state) {
        g_drawPool.get(DrawPoolType::Map)->repaint();
        w.mapPass();
        const uint64_t before = g_painter->getDrawCallCount();
        g_drawPool.draw();
        calls += g_painter->getDrawCallCount() - before;
    }
    const double floors = w.view->getFloorMax() - w.view->getFloorMin() + 1;
    state.counters["draw_calls"] = double(calls) / double(state.iterations());
    state.counters["per_floor"] = (double(calls) / double(state.iterations()) - 1) / floors;
}
BENCHMARK(BM_MapViewReplayDrawCalls)->Unit(benchmark::kMicrosecond);

// Heap allocations of whole frames (the three fills and the replay) after 1,000 warm frames.
void BM_MapViewFrameAllocations(benchmark::State& state)
{
    FrameWorld& w = FrameWorld::get();
    const double perFrame = allocationsPerStep(state, 1000, [&] {
        g_drawPool.get(DrawPoolType::Map)->repaint();
        w.frame();
    });
    state.counters["allocs/frame"] = perFrame;
}
BENCHMARK(BM_MapViewFrameAllocations)->Unit(benchmark::kMicrosecond)->Iterations(200);

// Whole frames with the 30 creatures.
void BM_MapViewFrameAllocations30Creatures(benchmark::State& state)
{
    FrameWorld& w = FrameWorld::get();
    w.addCreatures();
    const double perFrame = allocationsPerStep(state, 1000, [&] {
        g_drawPool.get(DrawPoolType::Map)->repaint();
        w.frame();
    });
    state.counters["allocs/frame"] = perFrame;
    w.removeCreatures();
}
BENCHMARK(BM_MapViewFrameAllocations30Creatures)->Unit(benchmark::kMicrosecond)->Iterations(200);

// The same without the light pass: what the map view's own passes and the replay allocate.
void BM_MapViewFrameAllocationsWithoutLight(benchmark::State& state)
{
    FrameWorld& w = FrameWorld::get();
    const double perFrame = allocationsPerStep(state, 1000, [&] {
        g_drawPool.get(DrawPoolType::Map)->repaint();
        w.view->updateRect(kViewRect);
        w.view->preLoad();
        w.mapPass();
        w.foregroundPass();
        if (w.gl)
            g_drawPool.draw();
    });
    state.counters["allocs/frame"] = perFrame;
}
BENCHMARK(BM_MapViewFrameAllocationsWithoutLight)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace
