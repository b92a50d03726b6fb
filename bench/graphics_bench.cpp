// Draw-pool figures: the cost of queueing one textured rectangle, the number of GL draw calls
// a frame of 10,000 sprites takes (one texture; four textures interleaved in a pool that
// groups by state) and the heap allocations of one steady-state frame.
//
// With an X display (run under xvfb-run with LIBGL_ALWAYS_SOFTWARE=1) the frame is replayed
// through the painter on a GLX context and draw calls are counted there; without one the
// render side is left out and the commands handed over are counted instead (each becomes
// exactly one glDrawArrays when replayed).

#include <benchmark/benchmark.h>

#include <vector>

#include "app/runtime/clock.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/graphics.h"
#include "graphics/painter.h"
#include "graphics/texture.h"

#include <GL/glew.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include "benchgl.h"

#include "alloccount.h"

namespace {

struct Scene
{
    Scene()
    {
        withGl = benchgl::makeGlContext();
        g_drawPool.init();
        for (int i = 0; i < 4; ++i)
            textures.push_back(withGl ? std::make_shared<Texture>(Size(32, 32)) : std::make_shared<Texture>());
    }
    ~Scene() { g_drawPool.terminate(); }

    // Fills the pool with `count` sprites cycling over `textureCount` textures.
    void fill(DrawPoolType type, int count, int textureCount)
    {
        g_drawPool.preDraw(type, [&] {
            for (int i = 0; i < count; ++i)
                g_drawPool.addTexturedRect(Rect((i * 7) % 224, (i / 32) % 224, 32, 32), textures[i % textureCount],
                                           Rect(0, 0, 32, 32));
        });
    }

    // Replays the frame; returns the GL draw calls (or, without GL, the commands handed over).
    uint64_t render(DrawPoolType type)
    {
        if (withGl) {
            const uint64_t before = g_painter->getDrawCallCount();
            g_drawPool.draw();
            return g_painter->getDrawCallCount() - before;
        }
        DrawPool* pool = g_drawPool.get(type);
        pool->takeReadyList();
        uint64_t commands = 0;
        for (const auto& object : pool->getReplayList())
            commands += object.coords ? 1 : 0;
        return commands;
    }

    bool withGl = false;
    std::vector<TexturePtr> textures;
};

void BM_QueueTexturedRect(benchmark::State& state)
{
    Scene scene;
    const TexturePtr& texture = scene.textures[0];
    g_drawPool.select(DrawPoolType::Light);
    DrawPool* pool = g_drawPool.getCurrentPool();
    pool->resetState();
    int i = 0;
    for (auto _ : state) {
        g_drawPool.addTexturedRect(Rect(i & 255, (i >> 8) & 255, 32, 32), texture, Rect(0, 0, 32, 32));
        if (++i == 4096) {
            // Keep the buffer bounded: hand over and drop the list, as a frame would.
            state.PauseTiming();
            pool->release();
            pool->takeReadyList();
            pool->resetState();
            i = 0;
            state.ResumeTiming();
        }
    }
    g_drawPool.select(DrawPoolType::Last);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QueueTexturedRect);

// Arg 0: textures in the frame (1: the light pool's run merging; 4 interleaved: the
// foreground-map pool, which groups by state).
void BM_FrameDrawCalls(benchmark::State& state)
{
    Scene scene;
    const int textureCount = int(state.range(0));
    const DrawPoolType type = textureCount == 1 ? DrawPoolType::Light : DrawPoolType::ForegroundMap;
    uint64_t drawCalls = 0;
    for (auto _ : state) {
        scene.fill(type, 10000, textureCount);
        drawCalls = scene.render(type);
    }
    state.counters["draw_calls"] = double(drawCalls);
    state.counters["gl"] = scene.withGl ? 1 : 0;
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_FrameDrawCalls)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

// Heap allocations of one frame once the pools' lists and buffers have grown: a fill of the
// foreground-map pool (4 interleaved textures) and of the light pool, the hand-over and the
// render side.
void BM_SteadyStateFrameAllocations(benchmark::State& state)
{
    Scene scene;
    const auto frame = [&] {
        scene.fill(DrawPoolType::ForegroundMap, 10000, 4);
        scene.fill(DrawPoolType::Light, 2000, 1);
        scene.render(DrawPoolType::ForegroundMap);
        if (!scene.withGl)
            scene.render(DrawPoolType::Light);
    };
    state.counters["allocs_per_frame"] = allocationsPerStep(state, 8, frame);
    state.counters["gl"] = scene.withGl ? 1 : 0;
}
BENCHMARK(BM_SteadyStateFrameAllocations)->Unit(benchmark::kMicrosecond);

} // namespace
