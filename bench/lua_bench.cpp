// Cost of the Lua binding layer, each figure against its baseline in the same run:
// - a bound member getter called from Lua, against a hand-written lua_CFunction doing the same
//   work (find the object in the userdata, check its type, call the getter, push the number),
//   both as a method call (obj:getValue(), through the object's __index) and as a direct call
//   of the function value; the *Ratio* benchmarks alternate the two in one run and report
//   bound_over_by_hand;
//   and the same for a setter taking a Point (a table {x, y});
// - an object event raised with no handler (a cached miss), with the heap allocations counted;
// - global events without and with a handler.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

#include <lua.hpp>

#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "lua/luaobject.h"
#include "lua/luavaluecasts.h"

// A named class, as real script classes are (type identities then compare by address).
class Widget : public LuaObject
{
public:
    int getValue() const { return m_value; }
    void setPos(const Point& pos) { m_pos = pos; }
    const Point& pos() const { return m_pos; }

private:
    int m_value = 42;
    Point m_pos;
};

namespace {

std::atomic<int64_t> g_allocations{0};

// What a binding would be written as by hand.
int handWrittenGetValue(lua_State* L)
{
    LuaObject* object = g_lua.toObjectRaw(1);
    if (!object || typeid(*object) != typeid(Widget))
        return luaL_error(L, "not a Widget");
    lua_pushinteger(L, static_cast<Widget*>(object)->getValue());
    return 1;
}

// The same for a setter taking a Point given as a table {x = .., y = ..}.
int handWrittenSetPos(lua_State* L)
{
    LuaObject* object = g_lua.toObjectRaw(1);
    if (!object || typeid(*object) != typeid(Widget) || !lua_istable(L, 2))
        return luaL_error(L, "bad arguments");
    lua_getfield(L, 2, "x");
    lua_getfield(L, 2, "y");
    const Point pos(static_cast<int>(lua_tointeger(L, -2)), static_cast<int>(lua_tointeger(L, -1)));
    lua_pop(L, 2);
    static_cast<Widget*>(object)->setPos(pos);
    return 0;
}

constexpr int kCallsPerRun = 1000;

struct Engine
{
    Engine()
    {
        g_lua.init();
        g_lua.registerClass<Widget>("Widget");
        g_lua.bindClassMemberFunction<Widget>("getValue", &Widget::getValue);
        g_lua.bindClassMemberFunction<Widget>("setPos", &Widget::setPos);
        g_lua.getGlobal("Widget");
        g_lua.pushCFunction(&handWrittenGetValue);
        g_lua.setField("getValueByHand", -2);
        g_lua.pushCFunction(&handWrittenSetPos);
        g_lua.setField("setPosByHand", -2);
        g_lua.pop(1);
        widget = std::make_shared<Widget>();
        luavalue_push(widget);
        g_lua.setGlobal("w");
        g_lua.loadChunk(R"(
            function methodCalls(n, name) local s = 0 for i = 1, n do s = s + w[name](w) end return s end
            function directCalls(n, f) local s = 0 for i = 1, n do s = s + f(w) end return s end
            local p = { x = 3, y = 4 }
            function setterCalls(n, f) for i = 1, n do f(w, p) end return n end
        )",
                        "=bench");
        g_lua.safeCall(0, 0);
    }
    ~Engine()
    {
        widget.reset();
        g_lua.terminate();
    }
    std::shared_ptr<Widget> widget;
};

// Runs `function(kCallsPerRun, arg)` once per iteration; reports nanoseconds per Lua call.
void runLoop(benchmark::State& state, const char* function, const char* arg, bool argIsName)
{
    Engine engine;
    for (auto _ : state) {
        g_lua.getGlobal(function);
        g_lua.pushInteger(kCallsPerRun);
        if (argIsName)
            g_lua.pushString(arg);
        else
            g_lua.getGlobalField("Widget", arg);
        g_lua.call(2, 1);
        benchmark::DoNotOptimize(g_lua.popInteger());
    }
    // Seconds per Lua call ("24n" reads 24 ns).
    state.counters["per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * kCallsPerRun,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_GetterBound_Method(benchmark::State& state) { runLoop(state, "methodCalls", "getValue", true); }
void BM_GetterByHand_Method(benchmark::State& state) { runLoop(state, "methodCalls", "getValueByHand", true); }
void BM_GetterBound_Direct(benchmark::State& state) { runLoop(state, "directCalls", "getValue", false); }
void BM_GetterByHand_Direct(benchmark::State& state) { runLoop(state, "directCalls", "getValueByHand", false); }

// Both forms alternate in short runs inside one benchmark, so frequency changes and other load
// on the machine hit them alike: the ratio is the figure to read.
void runRatio(benchmark::State& state, const char* function, bool argIsName, const char* bound = "getValue",
              const char* byHand = "getValueByHand")
{
    Engine engine;
    const auto runOnce = [&](const char* arg) {
        const auto start = std::chrono::steady_clock::now();
        g_lua.getGlobal(function);
        g_lua.pushInteger(kCallsPerRun);
        if (argIsName)
            g_lua.pushString(arg);
        else
            g_lua.getGlobalField("Widget", arg);
        g_lua.call(2, 1);
        benchmark::DoNotOptimize(g_lua.popInteger());
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    };
    double boundNs = 0, byHandNs = 0;
    for (auto _ : state) {
        byHandNs += runOnce(byHand);
        boundNs += runOnce(bound);
    }
    const double calls = static_cast<double>(state.iterations()) * kCallsPerRun;
    state.counters["bound_ns"] = boundNs / calls;
    state.counters["by_hand_ns"] = byHandNs / calls;
    state.counters["bound_over_by_hand"] = boundNs / byHandNs;
}
void BM_GetterRatio_Method(benchmark::State& state) { runRatio(state, "methodCalls", true); }
void BM_GetterRatio_Direct(benchmark::State& state) { runRatio(state, "directCalls", false); }
void BM_SetterRatio_Direct(benchmark::State& state)
{
    runRatio(state, "setterCalls", false, "setPos", "setPosByHand");
}
BENCHMARK(BM_GetterRatio_Method);
BENCHMARK(BM_GetterRatio_Direct);
BENCHMARK(BM_SetterRatio_Direct);

BENCHMARK(BM_GetterByHand_Method);
BENCHMARK(BM_GetterBound_Method);
BENCHMARK(BM_GetterByHand_Direct);
BENCHMARK(BM_GetterBound_Direct);

// An event whose handler is missing: after the first lookup it is a cache hit.
void BM_EventCachedMiss(benchmark::State& state)
{
    Engine engine;
    Widget& widget = *engine.widget;
    widget.callField("onNothing", 1, std::string("x"));
    int64_t allocations = 0;
    for (auto _ : state) {
        const int64_t before = g_allocations.load(std::memory_order_relaxed);
        widget.callField("onNothing", 1, std::string_view("x"));
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
    }
    state.counters["allocations_per_event"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_EventCachedMiss);

// The same event with a handler, for scale.
void BM_EventWithHandler(benchmark::State& state)
{
    Engine engine;
    g_lua.loadChunk("function w.onSomething(self, a, b) end", "=bench");
    g_lua.safeCall(0, 0);
    Widget& widget = *engine.widget;
    for (auto _ : state)
        widget.callField("onSomething", 1, std::string_view("x"));
}
BENCHMARK(BM_EventWithHandler);

// Global events: no handler (the usual case for most "g_game" events), and a handler taking
// three arguments.
void BM_GlobalEventNoHandler(benchmark::State& state)
{
    Engine engine;
    g_lua.loadChunk("g_game = {}", "=bench");
    g_lua.safeCall(0, 0);
    int64_t allocations = 0;
    for (auto _ : state) {
        const int64_t before = g_allocations.load(std::memory_order_relaxed);
        g_lua.callGlobalField("g_game", "onTalk", 1, std::string_view("x"));
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
    }
    state.counters["allocations_per_event"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_GlobalEventNoHandler);

void BM_GlobalEventWithHandler(benchmark::State& state)
{
    Engine engine;
    g_lua.loadChunk("g_game = {} function g_game.onTalk(a, b, c) end", "=bench");
    g_lua.safeCall(0, 0);
    for (auto _ : state)
        g_lua.callGlobalField("g_game", "onTalk", 1, std::string_view("x"), true);
}
BENCHMARK(BM_GlobalEventWithHandler);

} // namespace

// Counts heap allocations for the event benchmarks. (GCC cannot see that the replaced new and
// delete below pair malloc with free.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
