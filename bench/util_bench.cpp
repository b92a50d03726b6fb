// Utility-library costs: colour parsing, number reading, splitting and timed sections.

#include "util/color.h"
#include "util/stats.h"
#include "util/string.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> kColorTexts = {
    "#ff8c00",
    "#f008",
    "#ff000080",
    "white",
    "darkRed",
    "rebeccapurple",
    "LightGoldenRodYellow",
    "rgb(255, 128, 0)",
    "rgba(10,20,30,0.5)",
    "hsl(120, 100%, 50%)",
    "hsla(240,50%,50%,50%)",
    "transparent",
};

void BM_ColorParse(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state) {
        Color c(kColorTexts[i]);
        benchmark::DoNotOptimize(c);
        if (++i == kColorTexts.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ColorParse);

// One text form at a time, to see which forms cost most.
void BM_ColorParseForm(benchmark::State& state)
{
    const std::string& text = kColorTexts[size_t(state.range(0))];
    state.SetLabel(text);
    for (auto _ : state) {
        Color c(text);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_ColorParseForm)->DenseRange(0, 11);

void BM_ColorFormat(benchmark::State& state)
{
    std::ostringstream out;
    const Color c(12, 34, 56, 78);
    for (auto _ : state) {
        out.str({});
        out << c;
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ColorFormat);

void BM_RoundNumber(benchmark::State& state)
{
    const std::vector<std::string> texts = {"12px", "-2.5", "100%", "1.49", "  42  ", "3.14159265"};
    int64_t bytes = 0;
    for (const auto& t : texts)
        bytes += int64_t(t.size());
    for (auto _ : state) {
        for (const auto& t : texts)
            benchmark::DoNotOptimize(stdext::round_number(t));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(texts.size()));
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_RoundNumber);

void BM_Split(benchmark::State& state)
{
    // A style value line of typical shape.
    std::string text;
    for (int i = 0; i < state.range(0); ++i)
        text += "word" + std::to_string(i) + (i % 3 ? " " : ", ");
    for (auto _ : state) {
        auto pieces = stdext::split(text, " ,");
        benchmark::DoNotOptimize(pieces);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_Split)->Arg(4)->Arg(64)->Arg(1024);

// A timed section while profiling is paused: one atomic load, nothing else.
void BM_StatsTimerPaused(benchmark::State& state)
{
    g_stats.pause();
    for (auto _ : state) {
        StatsTimer timer(1, "BenchSection");
        benchmark::DoNotOptimize(timer);
    }
}
BENCHMARK(BM_StatsTimerPaused);

// The same section while profiling runs: a record, two clock reads and the locked add.
void BM_StatsTimerRunning(benchmark::State& state)
{
    g_stats.resume();
    for (auto _ : state) {
        StatsTimer timer(1, "BenchSection");
        benchmark::DoNotOptimize(timer);
    }
    g_stats.pause();
    g_stats.clearAll();
}
BENCHMARK(BM_StatsTimerRunning)->Threads(1)->Threads(4);

} // namespace
