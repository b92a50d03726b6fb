// The game widgets' own work per frame: the graph widget's recomputation of its points and
// labels (4 series of 1,000 values over a 400 x 200 padding rectangle).

#include <benchmark/benchmark.h>

#include <memory>

#include "game/view/uigraph.h"

namespace {

void BM_GraphRecompute(benchmark::State& state)
{
    const auto graph = std::make_shared<UIGraph>();
    graph->setRect(Rect(0, 0, 400, 200));
    graph->setCapacity(1000);
    for (int s = 1; s <= 4; ++s) {
        graph->createGraph();
        for (int i = 0; i < 1000; ++i)
            graph->addValue(s, (i * 7919 + s * 104729) % 100000 - 50000);
    }
    for (auto _ : state) {
        graph->cacheGraphs();
        benchmark::DoNotOptimize(graph->getGraph(4)->points.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 4000);
}
BENCHMARK(BM_GraphRecompute);

} // namespace
