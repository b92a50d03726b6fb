#pragma once

// What the Lua binding ratio benchmarks share: adding a hand-written lua_CFunction beside the
// bound ones of a table, the object check such a function makes, and the alternating runs
// that give a bound form's cost over its hand-written twin.

#include <algorithm>
#include <chrono>
#include <string_view>
#include <typeinfo>
#include <vector>

#include <benchmark/benchmark.h>

#include "lua/luainterface.h"
#include "lua/luaobject.h"

namespace luaratio {

// Stores f as table[name] beside the table's bound functions.
inline void addByHand(std::string_view table, std::string_view name, LuaCFunction f)
{
    g_lua.getGlobal(table);
    g_lua.pushCFunction(f);
    g_lua.setField(name, -2);
    g_lua.pop(1);
}

// The object at index 1 as a C, the way a careful hand-written binding checks it.
template<typename C>
C* handWrittenSelf()
{
    LuaObject* object = g_lua.toObjectRaw(1);
    if (!object)
        return nullptr;
    return typeid(*object) == typeid(C) ? static_cast<C*>(object) : dynamic_cast<C*>(object);
}

inline double elapsedNs(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// Both forms alternate in short runs inside one benchmark, so frequency changes and other load
// on the machine hit them alike: the ratio is the figure to read. It is taken between the
// median runs, so a run that lost the processor to another program does not count.
// runOnce(true) is the by-hand form's run, runOnce(false) the bound form's; each makes
// callsPerRun calls and returns its nanoseconds.
template<typename Run>
void alternate(benchmark::State& state, int callsPerRun, const Run& runOnce)
{
    std::vector<double> bound, byHand;
    for (auto _ : state) {
        byHand.push_back(runOnce(true));
        bound.push_back(runOnce(false));
    }
    const auto median = [](std::vector<double>& runs) {
        std::nth_element(runs.begin(), runs.begin() + runs.size() / 2, runs.end());
        return runs[runs.size() / 2];
    };
    const double boundNs = median(bound), byHandNs = median(byHand);
    state.counters["bound_ns"] = boundNs / callsPerRun;
    state.counters["by_hand_ns"] = byHandNs / callsPerRun;
    state.counters["bound_over_by_hand"] = boundNs / byHandNs;
}

} // namespace luaratio
