// A server's burst of 200,000 distance missiles with the map drawn: copies of one message, all
// on one path, or far flights (to the map's far corner, some 45 s each) from the tiles of the
// view. The missiles come as the network poll hands them over, at most 1,024 a pass, each made
// as the protocol makes it; each pass then runs the logic dispatcher (the removals that are
// due) and fills the map and light pools from a view of the floor, as a frame does. Counters:
// the longest pass ("longestPassMs"), the missiles listed at the end ("listed"), the scheduled
// events the logic dispatcher holds then ("scheduled"), and what the program's own objects hold
// then over the quiet map ("heldMB").

#define VELMORA_ALLOC_LIVE_BYTES
#include "alloccount.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include <benchmark/benchmark.h>

#include "benchworld.h"

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "game/map/map.h"
#include "game/things/item.h"
#include "game/things/missile.h"
#include "graphics/drawpoolmanager.h"

// Last: the GL headers bring X11 macros.
#include "benchgl.h"

namespace {

constexpr uint16_t kGround = 100;
const Position kCamera(100, 100, 7);
const Rect kViewRect(0, 0, 480, 352);

// The floor around the camera with a ground on every tile, and a view of it with lights on.
class MissileScene
{
public:
    MissileScene() : m_world("velmora-missiles", mapThingTypes(), 6)
    {
        gl = benchgl::makeGlContext();
        g_clock.setMicros(int64_t(1'000'000) * 1000);
        startMapDrawing();
        for (int y = -16; y <= 16; ++y)
            for (int x = -16; x <= 16; ++x)
                g_map.addThing(Item::create(kGround), kCamera.translated(x, y));
        view = std::make_shared<MapView>();
        g_map.addMapView(view);
        view->setCameraPosition(kCamera);
        view->setDrawLights(true);
        view->setMinimumAmbientLight(0.2f);
        view->updateRect(kViewRect);
        g_mainDispatcher.poll(); // frame-buffer sizes
        for (int i = 0; i < 3; ++i) {
            frame();
            replay();
        }
    }
    ~MissileScene()
    {
        g_map.removeMapView(view);
        view.reset();
        g_map.clean();
        g_drawPool.terminate();
    }

    // What a pass does after the network poll: the logic dispatcher, then the map and light
    // pools filled.
    void frame()
    {
        g_dispatcher.poll();
        view->preLoad();
        fillMapPool(*view);
        fillLightPool(*view, kViewRect);
    }
    // The render thread's part: replays the pools, so that the next frame fills them again.
    void replay()
    {
        if (gl)
            g_drawPool.draw();
        else
            for (const DrawPoolType type : {DrawPoolType::Map, DrawPoolType::Light})
                g_drawPool.get(type)->takeReadyList();
    }

    MapViewPtr view;
    bool gl = false;

private:
    BenchThingWorld m_world;
};

size_t listedMissiles()
{
    size_t listed = 0;
    for (uint8_t z = 0; z <= 15; ++z)
        listed += g_map.getFloorMissiles(z).size();
    return listed;
}

void BM_MissileBurst(benchmark::State& state)
{
    MissileScene scene;
    constexpr int kMissiles = 200000;
    const bool far = state.range(0) == 1;
    // As parseDistanceMissile makes it.
    const auto missile = [&](int i) {
        const Position from = far ? kCamera.translated(i % 15 - 7, i / 15 % 11 - 5) : Position(92, 94, 7);
        const Position to = far ? Position(65535, 65535, 7) : Position(109, 107, 7);
        const auto m = std::make_shared<Missile>();
        m->setId(1);
        m->setPath(from, to);
        g_map.addThing(m, from, -1);
    };
    double longest = 0, heldMB = 0;
    size_t listed = 0, scheduled = 0;
    for (auto _ : state) {
        const int64_t quiet = g_liveBytes.load();
        int64_t clock = g_clock.millis();
        longest = 0;
        for (int first = 0; first < kMissiles; first += 1024) {
            // The clock of a pass: 1,024 missiles every 16 ms.
            clock += 16;
            g_clock.setMicros(clock * 1000);
            const auto start = std::chrono::steady_clock::now();
            for (int i = first; i < std::min(kMissiles, first + 1024); ++i)
                missile(i);
            scene.frame();
            longest = std::max(
                longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            scene.replay();
        }
        listed = listedMissiles();
        scheduled = g_dispatcher.scheduledEventCount();
        heldMB = double(g_liveBytes.load() - quiet) / (1024.0 * 1024.0);
        // Every flight ends: the floor is quiet again for the next round.
        g_clock.setMicros((clock + 60'000) * 1000);
        g_dispatcher.poll();
    }
    state.counters["longestPassMs"] = longest;
    state.counters["listed"] = double(listed);
    state.counters["scheduled"] = double(scheduled);
    state.counters["heldMB"] = heldMB;
    state.counters["gl"] = scene.gl ? 1 : 0;
}
// Arg: 0 all on one path, 1 far flights from the tiles of the view.
BENCHMARK(BM_MissileBurst)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
