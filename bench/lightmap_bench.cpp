// The light map of a large view: 406 x 406 tiles of 32 pixels lit by 2,000 sources of
// intensity 1 to 8 in random colours, a third of the tiles under shade marks. The setup checks
// once that the build equals the tile-by-tile scan over every source; then the build alone, and
// a whole light frame (clear, the sources, the change keys, the build and the hand-over).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "game/view/lightview.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"

namespace {

constexpr int kSide = 406;
constexpr uint16_t kTile = 32;
constexpr int kSources = 2000;

struct Scene
{
    std::vector<LightSource> sources;
    std::vector<uint64_t> shades;
    Color ambient = Color(40, 40, 40, 255);
};

const Scene& scene()
{
    static const Scene s = [] {
        Scene out;
        std::mt19937 random(406);
        for (int i = 0; i < kSources; ++i) {
            LightSource source;
            source.center = Point(int(random() % uint32_t(kSide * kTile)), int(random() % uint32_t(kSide * kTile)));
            source.intensity = uint8_t(1 + random() % 8);
            source.color = uint8_t(1 + random() % 215);
            out.sources.push_back(source);
        }
        out.shades.assign(size_t(kSide) * kSide, 0);
        for (uint64_t& shade : out.shades)
            if (random() % 3 == 0)
                shade = random() % (kSources + 1);

        std::vector<uint8_t> fast, scan;
        LightView::buildLightMap(Size(kSide, kSide), kTile, out.ambient, out.sources, out.shades, fast);
        LightView::scanLightMap(Size(kSide, kSide), kTile, out.ambient, out.sources, out.shades, scan);
        if (fast != scan) {
            std::fprintf(stderr, "light map build differs from the tile-by-tile scan\n");
            std::abort();
        }
        return out;
    }();
    return s;
}

void BM_LightMapBuild(benchmark::State& state)
{
    const Scene& s = scene();
    std::vector<uint8_t> pixels;
    for (auto _ : state) {
        LightView::buildLightMap(Size(kSide, kSide), kTile, s.ambient, s.sources, s.shades, pixels);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["texels"] = double(kSide) * kSide;
}
BENCHMARK(BM_LightMapBuild)->Unit(benchmark::kMillisecond);

// A whole light frame in the light pool, changed every frame (the source rectangle moves) so
// that each one builds.
void BM_LightFrame(benchmark::State& state)
{
    const Scene& s = scene();
    g_drawPool.init();
    auto view = std::make_shared<LightView>(Size(-1, -1));
    view->resize(Size(kSide, kSide), kTile);
    view->setGlobalLight(Light{40, 215}, 0.0f);
    const Rect area(0, 0, kSide * kTile, kSide * kTile);
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        g_drawPool.preDraw(DrawPoolType::Light, [&] {
            view->clear();
            for (const LightSource& source : s.sources)
                view->addLightSource(source.center, Light{source.intensity, source.color}, 1.0f);
            view->draw(area, Rect(frame % 2, 0, kSide * kTile, kSide * kTile));
        });
        g_drawPool.get(DrawPoolType::Light)->takeReadyList();
    }
    state.counters["builds"] = double(view->getBuildCount());
    view.reset();
    g_drawPool.terminate();
}
BENCHMARK(BM_LightFrame)->Unit(benchmark::kMillisecond);

} // namespace
