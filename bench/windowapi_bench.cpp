// Cost of a window getter through the registered table: g_window.getWidth() called from Lua,
// against a hand-written lua_CFunction that pushes the same field. The two alternate in short
// runs inside one benchmark, so load on the machine hits them alike: read bound_over_by_hand.
// Needs no X display (the getter reads the stored size).

#include <benchmark/benchmark.h>

#include <chrono>

#include <lua.hpp>

#include "bindings/bindings.h"
#include "lua/luainterface.h"
#include "platform/window/platformwindow.h"

namespace {

int handWrittenGetWidth(lua_State* L)
{
    lua_pushinteger(L, g_window->getWidth());
    return 1;
}

constexpr int kCallsPerRun = 1000;

void BM_WindowGetWidthRatio(benchmark::State& state)
{
    g_lua.init();
    registerWindowBindings();
    g_lua.pushCFunction(&handWrittenGetWidth);
    g_lua.setGlobal("getWidthByHand");
    g_lua.loadChunk("function calls(n, f) local s = 0 for i = 1, n do s = s + f() end return s end", "=bench");
    g_lua.safeCall(0, 0);

    const auto runOnce = [](bool bound) {
        const auto start = std::chrono::steady_clock::now();
        g_lua.getGlobal("calls");
        g_lua.pushInteger(kCallsPerRun);
        if (bound)
            g_lua.getGlobalField("g_window", "getWidth");
        else
            g_lua.getGlobal("getWidthByHand");
        g_lua.call(2, 1);
        benchmark::DoNotOptimize(g_lua.popInteger());
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    };
    double boundNs = 0, byHandNs = 0;
    for (auto _ : state) {
        byHandNs += runOnce(false);
        boundNs += runOnce(true);
    }
    const double calls = static_cast<double>(state.iterations()) * kCallsPerRun;
    state.counters["bound_ns"] = boundNs / calls;
    state.counters["by_hand_ns"] = byHandNs / calls;
    state.counters["bound_over_by_hand"] = boundNs / byHandNs;
    g_lua.terminate();
}
BENCHMARK(BM_WindowGetWidthRatio);

} // namespace
