// Particle figures: the cost of one fixed step of 10,000 live particles (one system, one
// textured type, one gravity affector), of queueing them into the user-interface pool with
// the GL draw calls their frame takes (one colour; a colour gradient), and the heap
// allocations per spawned particle.
//
// With an X display (run under xvfb-run with LIBGL_ALWAYS_SOFTWARE=1) the type is textured
// and the frame replayed through the painter; without one the particles are plain and the
// commands handed over are counted (each becomes exactly one glDrawArrays when replayed).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "app/runtime/clock.h"
#include "core/resources/resourcemanager.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "graphics/painter.h"
#include "graphics/particlemanager.h"

#include <GL/glew.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include "benchgl.h"

#include "alloccount.h"

namespace {

constexpr int kParticles = 10000;

// A particle file in a scratch directory, one effect "e" of kParticles particles spawned at
// once (living for ever), and the clock at the effect's start.
struct Scene
{
    explicit Scene(const std::string& colourKeys)
    {
        withGl = benchgl::makeGlContext();
        dir = std::filesystem::temp_directory_path() / ("velmora_particles_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        g_resources.init("bench");
        g_resources.addSearchPath(dir.generic_string() + "/");
        g_resources.setWriteDir(dir.generic_string() + "/");
        g_drawPool.init();
        std::string texture;
        if (withGl) {
            Image(Size(8, 8)).savePNG("/spark.png");
            texture = "  texture: /spark.png\n";
        }
        std::ofstream(dir / "bench.lups")
            << "Particle\n  name: p\n  duration: -1\n  size: 8 8\n"
            << texture << colourKeys << "Effect\n  name: e\n  System\n    Emitter\n      particle-type: p\n"
            << "      burst-rate: 0\n      burst-count: " << kParticles << "\n"
            << "    GravityAffector\n";
        g_particles.importParticle("/bench");
        now = 1'000'000'000;
        g_clock.setMicros(now);
        effect = g_particles.createEffect("e");
    }
    ~Scene()
    {
        g_particles.terminate();
        g_drawPool.terminate();
        g_resources.terminate();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        g_clock.update();
    }
    void step()
    {
        now += ParticleSystem::kStepMicros;
        g_clock.setMicros(now);
        g_particles.poll();
    }
    size_t live() const { return effect->getSystems().at(0)->getParticles().size(); }

    std::filesystem::path dir;
    bool withGl = false;
    int64_t now = 0;
    ParticleEffectPtr effect;
};

void BM_ParticleStep(benchmark::State& state)
{
    Scene scene("");
    scene.step(); // the burst
    for (auto _ : state)
        scene.step();
    state.counters["particles"] = double(scene.live());
    state.counters["textured"] = scene.withGl ? 1 : 0;
}
BENCHMARK(BM_ParticleStep)->Unit(benchmark::kMicrosecond);

// Arg 0: one colour (the default); 1: a gradient over each particle's random life.
void BM_ParticleQueueAndDrawCalls(benchmark::State& state)
{
    Scene scene(state.range(0) ? "  colors: red blue\n  colors-stops: 0 1\n  min-duration: 1\n  max-duration: 10\n"
                               : "");
    scene.step();
    for (int i = 0; i < 30; ++i)
        scene.step();
    uint64_t drawCalls = 0;
    for (auto _ : state) {
        g_drawPool.preDraw(DrawPoolType::Light, [&] { scene.effect->render(); });
        state.PauseTiming();
        if (scene.withGl) {
            const uint64_t before = g_painter->getDrawCallCount();
            g_drawPool.draw();
            drawCalls = g_painter->getDrawCallCount() - before;
        } else {
            DrawPool* pool = g_drawPool.get(DrawPoolType::Light);
            pool->takeReadyList();
            drawCalls = 0;
            for (const auto& object : pool->getReplayList())
                drawCalls += object.coords ? 1 : 0;
        }
        state.ResumeTiming();
    }
    state.counters["particles"] = double(scene.live());
    state.counters["draw_calls"] = double(drawCalls);
    state.counters["gl"] = scene.withGl ? 1 : 0;
}
BENCHMARK(BM_ParticleQueueAndDrawCalls)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Heap allocations of the step that spawns 10,000 particles into a new system (the growth of
// its particle list included), divided by the particles spawned.
void BM_AllocationsPerSpawnedParticle(benchmark::State& state)
{
    double perParticle = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Scene scene("");
        g_allocations.store(0);
        g_countAllocations.store(true);
        state.ResumeTiming();
        scene.step();
        state.PauseTiming();
        g_countAllocations.store(false);
        perParticle = double(g_allocations.load()) / double(scene.live());
        state.ResumeTiming();
    }
    state.counters["allocs_per_particle"] = perParticle;
}
BENCHMARK(BM_AllocationsPerSpawnedParticle)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
