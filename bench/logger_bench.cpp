// Logger: lines per second into a log file with the console off, and what a call below the
// minimum level costs.

#include "core/logging/logger.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

void BM_LinesToFileConsoleOff(benchmark::State& state)
{
    const std::string file = (std::filesystem::temp_directory_path() / "velmora_logger_bench.log").string();
    Logger::setConsoleOutput(false);
    g_logger.setLevel(Fw::LogDebug);
    g_logger.setLogFile(file);
    int64_t i = 0;
    for (auto _ : state)
        g_logger.info("player {} moved to {},{},{}", ++i, 1000, 1000, 7);
    // One item is one logged line, so the items rate the library reports is lines per second.
    state.SetItemsProcessed(state.iterations());
    Logger::setConsoleOutput(true);
    std::remove(file.c_str());
}
BENCHMARK(BM_LinesToFileConsoleOff);

void BM_CallBelowMinimumLevel(benchmark::State& state)
{
    g_logger.setLevel(Fw::LogError);
    int64_t i = 0;
    for (auto _ : state) {
        // The arguments are evaluated before the level can reject the call, so `++i` is part of
        // the measured cost.
        g_logger.info("player {} moved to {},{},{}", ++i, 1000, 1000, 7);
        benchmark::ClobberMemory();
    }
    // The logger outlives this benchmark, so a level left at LogError would carry over into the
    // next one.
    g_logger.setLevel(Fw::LogDebug);
}
BENCHMARK(BM_CallBelowMinimumLevel);

// Sets no level itself: it runs at LogDebug after either benchmark above, or at the logger's
// initial level when filtered to run alone.
void BM_DebugCall(benchmark::State& state)
{
    int64_t i = 0;
    for (auto _ : state) {
        g_logger.debug("value {}", ++i);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DebugCall);

} // namespace
