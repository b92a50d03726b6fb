// Post+poll throughput of the event dispatcher, and the cost of a poll over many scheduled events.

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include "alloccount.h"

namespace {

void BM_ImmediatePostPollOneThread(benchmark::State& state)
{
    EventDispatcher dispatcher(2);
    dispatcher.init(7);
    const int64_t batch = state.range(0);
    int64_t runs = 0;
    // One untimed round warms the queues up to their steady-state capacity.
    const double allocations = allocationsPerStep(state, 1, [&] {
        for (int64_t i = 0; i < batch; ++i)
            dispatcher.addEvent([&runs] { ++runs; });
        dispatcher.poll();
    });
    state.SetItemsProcessed(state.iterations() * batch);
    state.counters["allocs/event"] = allocations / double(batch);
    benchmark::DoNotOptimize(runs);
}
BENCHMARK(BM_ImmediatePostPollOneThread)->Arg(1000)->Arg(10000);

void BM_ImmediatePostPollEightThreads(benchmark::State& state)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 20000;
    EventDispatcher dispatcher(2);
    dispatcher.init(7);
    for (auto _ : state) {
        std::atomic<int64_t> runs{0};
        std::atomic<int> finished{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < kPerThread; ++i)
                    dispatcher.addEvent([&runs] { runs.fetch_add(1, std::memory_order_relaxed); });
                finished.fetch_add(1);
            });
        while (runs.load(std::memory_order_relaxed) < kThreads * kPerThread)
            dispatcher.poll();
        for (auto& t : threads)
            t.join();
    }
    state.SetItemsProcessed(state.iterations() * kThreads * kPerThread);
}
BENCHMARK(BM_ImmediatePostPollEightThreads)->UseRealTime()->Unit(benchmark::kMillisecond);

// 10k scheduled events far in the future: what every poll pays for them.
void BM_PollWithTenThousandPendingScheduled(benchmark::State& state)
{
    g_clock.setMicros(0);
    EventDispatcher dispatcher(2);
    dispatcher.init(7);
    for (int i = 0; i < 10000; ++i)
        dispatcher.scheduleEvent([] {}, 60000 + i % 5000);
    dispatcher.poll();
    for (auto _ : state)
        dispatcher.poll();
}
BENCHMARK(BM_PollWithTenThousandPendingScheduled);

// 10k scheduled events that all fall due in one poll.
void BM_PollRunningTenThousandDueScheduled(benchmark::State& state)
{
    EventDispatcher dispatcher(2);
    dispatcher.init(7);
    int64_t runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        g_clock.setMicros(0);
        for (int i = 0; i < 10000; ++i)
            dispatcher.scheduleEvent([&runs] { ++runs; }, i % 1000);
        dispatcher.poll(); // gathers them; none due yet except delay 0
        g_clock.setMicros(1'000'000);
        state.ResumeTiming();
        dispatcher.poll();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    benchmark::DoNotOptimize(runs);
}
BENCHMARK(BM_PollRunningTenThousandDueScheduled)->Unit(benchmark::kMicrosecond);

} // namespace
