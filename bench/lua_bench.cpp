// Cost of the Lua binding layer, each figure against its baseline in the same run. The *Ratio*
// benchmarks alternate a bound function and a hand-written lua_CFunction doing the same work,
// called from Lua in the same shape, and report bound_over_by_hand, one pair per call form:
// - singleton functions of the real tables: g_app.isRunning() and g_clock.millis();
// - a static class function, Widget.staticValue();
// - a member as a method call, w:getValue() (through the object's __index);
// - a bound function value called directly, f(w);
// - a setter taking a Point (a table {x, y}), called directly;
// - an object event raised with no handler (a cached miss), with the heap allocations counted;
// - global events without and with a handler;
// - events posted from Lua: 200,000 closures through g_dispatcher.addEvent and through
//   g_dispatcher.scheduleEvent(f, 0), posted and run, in events per second, and the same bursts
//   against a hand-written lua_CFunction that queues the function and then calls it;
// - the game classes as the client binds them: creature:getHealthPercent(), item:getId() (a
//   Thing member), tile:getPosition() (a Position table) and a singleton taking a Position and
//   returning a tile (the map's getTile), each against a lua_CFunction doing the same.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

#include <lua.hpp>

#include "app/application/graphicalapplication.h"
#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "bindings/bindings.h"
#include "game/map/map.h"
#include "game/state/gamecasts.h"
#include "game/things/creature.h"
#include "game/things/item.h"
#include "game/things/tile.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "lua/luaobject.h"
#include "lua/luavaluecasts.h"
#include "util/heap.h"

#include "alloccount.h"
#include "luaratio.h"

// A named class, as real script classes are (type identities then compare by address).
class Widget : public LuaObject
{
public:
    int getValue() const { return m_value; }
    void setPos(const Point& pos) { m_pos = pos; }
    const Point& pos() const { return m_pos; }

    static int staticValue() { return 7; }

private:
    int m_value = 42;
    Point m_pos;
};

namespace {

using luaratio::addByHand;
using luaratio::alternate;
using luaratio::elapsedNs;
using luaratio::handWrittenSelf;

// The heap as the client's main sets it up.
[[maybe_unused]] const bool g_heapSetUp = (stdext::keepFreedHeap(), true);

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

int handWrittenStaticValue(lua_State* L)
{
    lua_pushinteger(L, Widget::staticValue());
    return 1;
}

int handWrittenIsRunning(lua_State* L)
{
    lua_pushboolean(L, g_app.isRunning());
    return 1;
}

int handWrittenMillis(lua_State* L)
{
    lua_pushnumber(L, static_cast<lua_Number>(g_clock.millis()));
    return 1;
}

constexpr int kCallsPerRun = 1000;

struct Engine
{
    Engine()
    {
        g_lua.init();
        // The real tables: what scripts call.
        registerApplicationBindings();
        registerClockBindings();
        registerDispatcherBindings();
        registerEventClasses();
        g_lua.registerClass<Widget>("Widget");
        g_lua.bindClassMemberFunction<Widget>("getValue", &Widget::getValue);
        g_lua.bindClassMemberFunction<Widget>("setPos", &Widget::setPos);
        g_lua.bindClassStaticFunction<Widget>("staticValue", &Widget::staticValue);
        addByHand("Widget", "getValueByHand", &handWrittenGetValue);
        addByHand("Widget", "setPosByHand", &handWrittenSetPos);
        addByHand("Widget", "staticValueByHand", &handWrittenStaticValue);
        addByHand("g_app", "isRunningByHand", &handWrittenIsRunning);
        addByHand("g_clock", "millisByHand", &handWrittenMillis);
        widget = std::make_shared<Widget>();
        luavalue_push(widget);
        g_lua.setGlobal("w");
        g_lua.loadChunk(R"(
            function methodCalls(n, name) local s = 0 for i = 1, n do s = s + w[name](w) end return s end
            function directCalls(n, f) local s = 0 for i = 1, n do s = s + f(w) end return s end
            local p = { x = 3, y = 4 }
            function setterCalls(n, f) for i = 1, n do f(w, p) end return n end
            -- One loop per function, each spelling its call as scripts do.
            function isRunningBound(n) local s = 0 for i = 1, n do if g_app.isRunning() then s = s + 1 end end return s end
            function isRunningByHand(n) local s = 0 for i = 1, n do if g_app.isRunningByHand() then s = s + 1 end end return s end
            function millisBound(n) local s = 0 for i = 1, n do s = s + g_clock.millis() end return s end
            function millisByHand(n) local s = 0 for i = 1, n do s = s + g_clock.millisByHand() end return s end
            function staticBound(n) local s = 0 for i = 1, n do s = s + Widget.staticValue() end return s end
            function staticByHand(n) local s = 0 for i = 1, n do s = s + Widget.staticValueByHand() end return s end
            function memberBound(n) local s = 0 for i = 1, n do s = s + w:getValue() end return s end
            function memberByHand(n) local s = 0 for i = 1, n do s = s + w:getValueByHand() end return s end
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

// `function(kCallsPerRun, arg)` with the function to call passed by name or as a value.
void runRatio(benchmark::State& state, const char* function, bool argIsName, const char* bound = "getValue",
              const char* byHand = "getValueByHand")
{
    Engine engine;
    alternate(state, kCallsPerRun, [&](bool runByHand) {
        const char* arg = runByHand ? byHand : bound;
        const auto start = std::chrono::steady_clock::now();
        g_lua.getGlobal(function);
        g_lua.pushInteger(kCallsPerRun);
        if (argIsName)
            g_lua.pushString(arg);
        else
            g_lua.getGlobalField("Widget", arg);
        g_lua.call(2, 1);
        benchmark::DoNotOptimize(g_lua.popInteger());
        return elapsedNs(start);
    });
}
void BM_GetterRatio_Method(benchmark::State& state) { runRatio(state, "methodCalls", true); }
void BM_GetterRatio_Direct(benchmark::State& state) { runRatio(state, "directCalls", false); }
void BM_SetterRatio_Direct(benchmark::State& state) { runRatio(state, "setterCalls", false, "setPos", "setPosByHand"); }

// Loops that spell the call themselves: `bound(n)` against `byHand(n)`, in the engine given.
template<typename EngineType = Engine>
void runLoopRatio(benchmark::State& state, const char* bound, const char* byHand)
{
    EngineType engine;
    alternate(state, kCallsPerRun, [&](bool runByHand) {
        const auto start = std::chrono::steady_clock::now();
        g_lua.getGlobal(runByHand ? byHand : bound);
        g_lua.pushInteger(kCallsPerRun);
        g_lua.call(1, 1);
        benchmark::DoNotOptimize(g_lua.popNumber());
        return elapsedNs(start);
    });
}
void BM_SingletonRatio_IsRunning(benchmark::State& state) { runLoopRatio(state, "isRunningBound", "isRunningByHand"); }
void BM_SingletonRatio_Millis(benchmark::State& state) { runLoopRatio(state, "millisBound", "millisByHand"); }
void BM_StaticRatio(benchmark::State& state) { runLoopRatio(state, "staticBound", "staticByHand"); }
void BM_MemberRatio_Colon(benchmark::State& state) { runLoopRatio(state, "memberBound", "memberByHand"); }
BENCHMARK(BM_SingletonRatio_IsRunning);
BENCHMARK(BM_SingletonRatio_Millis);
BENCHMARK(BM_StaticRatio);
BENCHMARK(BM_MemberRatio_Colon);
BENCHMARK(BM_GetterRatio_Method);
BENCHMARK(BM_GetterRatio_Direct);
BENCHMARK(BM_SetterRatio_Direct);

BENCHMARK(BM_GetterByHand_Method);
BENCHMARK(BM_GetterBound_Method);
BENCHMARK(BM_GetterByHand_Direct);
BENCHMARK(BM_GetterBound_Direct);

// ---- the game classes ----

int handWrittenHealthPercent(lua_State* L)
{
    Creature* creature = handWrittenSelf<Creature>();
    if (!creature)
        return luaL_error(L, "not a Creature");
    lua_pushinteger(L, creature->getHealthPercent());
    return 1;
}

int handWrittenThingId(lua_State* L)
{
    Item* item = handWrittenSelf<Item>();
    if (!item)
        return luaL_error(L, "not an Item");
    lua_pushinteger(L, static_cast<Thing*>(item)->getId());
    return 1;
}

int handWrittenTilePosition(lua_State* L)
{
    Tile* tile = handWrittenSelf<Tile>();
    if (!tile)
        return luaL_error(L, "not a Tile");
    const Position& pos = tile->getPosition();
    lua_createtable(L, 0, 3);
    lua_pushinteger(L, pos.x);
    lua_setfield(L, -2, "x");
    lua_pushinteger(L, pos.y);
    lua_setfield(L, -2, "y");
    lua_pushinteger(L, pos.z);
    lua_setfield(L, -2, "z");
    return 1;
}

int handWrittenGetTile(lua_State* L)
{
    if (!lua_istable(L, 1))
        return luaL_error(L, "not a position");
    lua_getfield(L, 1, "x");
    lua_getfield(L, 1, "y");
    lua_getfield(L, 1, "z");
    const Position pos(static_cast<int32_t>(lua_tointeger(L, -3)), static_cast<int32_t>(lua_tointeger(L, -2)),
                       static_cast<uint8_t>(lua_tointeger(L, -1)));
    lua_pop(L, 3);
    const TilePtr& tile = g_map.getTile(pos);
    if (tile)
        g_lua.pushObject(tile);
    else
        lua_pushnil(L);
    return 1;
}

struct GameEngine
{
    GameEngine()
    {
        g_lua.init();
        registerThingClasses();
        registerCreatureClass();
        registerCreatureKindClasses();
        registerItemClasses();
        registerTileClass();
        g_lua.registerSingletonClass("g_map");
        g_lua.bindSingletonMethod<&Map::getTile>("g_map", "getTile", &g_map);
        addByHand("Creature", "getHealthPercentByHand", &handWrittenHealthPercent);
        addByHand("Item", "getIdByHand", &handWrittenThingId);
        addByHand("Tile", "getPositionByHand", &handWrittenTilePosition);
        addByHand("g_map", "getTileByHand", &handWrittenGetTile);
        creature = std::make_shared<Creature>();
        item = Item::create(100);
        tile = g_map.createTile(Position(100, 100, 7));
        luavalue_push(creature);
        g_lua.setGlobal("c");
        luavalue_push(item);
        g_lua.setGlobal("item");
        luavalue_push(tile);
        g_lua.setGlobal("tile");
        g_lua.loadChunk(R"(
            function healthBound(n) local s = 0 for i = 1, n do s = s + c:getHealthPercent() end return s end
            function healthByHand(n) local s = 0 for i = 1, n do s = s + c:getHealthPercentByHand() end return s end
            function idBound(n) local s = 0 for i = 1, n do s = s + item:getId() end return s end
            function idByHand(n) local s = 0 for i = 1, n do s = s + item:getIdByHand() end return s end
            function positionBound(n) local s = 0 for i = 1, n do s = s + tile:getPosition().x end return s end
            function positionByHand(n) local s = 0 for i = 1, n do s = s + tile:getPositionByHand().x end return s end
            local p = { x = 100, y = 100, z = 7 }
            function getTileBound(n) local s = 0 for i = 1, n do if g_map.getTile(p) then s = s + 1 end end return s end
            function getTileByHand(n) local s = 0 for i = 1, n do if g_map.getTileByHand(p) then s = s + 1 end end return s end
        )",
                        "=bench");
        g_lua.safeCall(0, 0);
    }
    ~GameEngine()
    {
        creature.reset();
        item.reset();
        tile.reset();
        g_lua.terminate();
        g_map.clean();
    }
    CreaturePtr creature;
    ItemPtr item;
    TilePtr tile;
};

void runGameRatio(benchmark::State& state, const char* bound, const char* byHand)
{
    runLoopRatio<GameEngine>(state, bound, byHand);
}
void BM_GameRatio_CreatureHealthPercent(benchmark::State& state) { runGameRatio(state, "healthBound", "healthByHand"); }
void BM_GameRatio_ItemThingId(benchmark::State& state) { runGameRatio(state, "idBound", "idByHand"); }
void BM_GameRatio_TilePosition(benchmark::State& state) { runGameRatio(state, "positionBound", "positionByHand"); }
void BM_GameRatio_MapGetTile(benchmark::State& state) { runGameRatio(state, "getTileBound", "getTileByHand"); }
BENCHMARK(BM_GameRatio_CreatureHealthPercent);
BENCHMARK(BM_GameRatio_ItemThingId);
BENCHMARK(BM_GameRatio_TilePosition);
BENCHMARK(BM_GameRatio_MapGetTile);

// An event whose handler is missing: after the first lookup it is a cache hit.
void BM_EventCachedMiss(benchmark::State& state)
{
    Engine engine;
    Widget& widget = *engine.widget;
    widget.callField("onNothing", 1, std::string("x"));
    state.counters["allocations_per_event"] =
        allocationsPerStep(state, 0, [&] { widget.callField("onNothing", 1, std::string_view("x")); });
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
    state.counters["allocations_per_event"] =
        allocationsPerStep(state, 0, [] { g_lua.callGlobalField("g_game", "onTalk", 1, std::string_view("x")); });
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

// Lua posting 200,000 closures to g_dispatcher and the dispatcher running them: one iteration
// is the post loop in Lua plus the polls that run everything. Every post returns the Event
// object a script could cancel.
constexpr int kPostedEvents = 200000;

void runPosted(benchmark::State& state, const char* loop)
{
    Engine engine;
    g_dispatcher.init(1);
    g_clock.update();
    g_lua.loadChunk(R"(
        ran = 0
        function postAdd(n) local d = g_dispatcher for i = 1, n do d.addEvent(function() ran = ran + 1 end) end end
        function postSchedule(n) local d = g_dispatcher for i = 1, n do d.scheduleEvent(function() ran = ran + 1 end, 0) end end
    )",
                    "=bench");
    g_lua.safeCall(0, 0);
    const double allocations = allocationsPerStep(state, 0, [&] {
        g_lua.getGlobal(loop);
        g_lua.pushInteger(kPostedEvents);
        g_lua.call(1, 0);
        g_dispatcher.poll();
    });
    g_lua.getGlobal("ran");
    const int64_t ran = g_lua.popInteger();
    if (ran != int64_t(state.iterations()) * kPostedEvents)
        state.SkipWithError("not every posted event ran");
    g_dispatcher.shutdown();
    state.SetItemsProcessed(int64_t(state.iterations()) * kPostedEvents);
    state.counters["events_per_s"] = benchmark::Counter(double(state.iterations()) * kPostedEvents,
                                                        benchmark::Counter::kIsRate);
    state.counters["allocations_per_event"] = allocations / kPostedEvents;
}
void BM_LuaPostedAddEvent(benchmark::State& state) { runPosted(state, "postAdd"); }
void BM_LuaPostedScheduleEvent(benchmark::State& state) { runPosted(state, "postSchedule"); }

// The same burst against a hand-written binding doing the same work: the function into the
// registry and its reference into a queue, then each one taken out and called in a protected
// call (it returns nothing to the script). The two alternate burst by burst in one run.
std::vector<int> g_handQueue;

int handWrittenPost(lua_State* L)
{
    if (!lua_isfunction(L, 1))
        return luaL_error(L, "not a function");
    lua_settop(L, 1);
    g_handQueue.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
    return 0;
}

void runHandWrittenQueue()
{
    lua_State* L = g_lua.getLuaState();
    for (const int ref : g_handQueue) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
        if (lua_pcall(L, 0, 0, 0) != 0)
            lua_pop(L, 1);
    }
    g_handQueue.clear();
}

void runPostedRatio(benchmark::State& state, const char* loop)
{
    Engine engine;
    g_dispatcher.init(1);
    g_clock.update();
    g_handQueue.reserve(kPostedEvents);
    addByHand("g_dispatcher", "postByHand", &handWrittenPost);
    g_lua.loadChunk(R"(
        ran = 0
        function postAdd(n) local d = g_dispatcher for i = 1, n do d.addEvent(function() ran = ran + 1 end) end end
        function postSchedule(n) local d = g_dispatcher for i = 1, n do d.scheduleEvent(function() ran = ran + 1 end, 0) end end
        function postByHand(n) local d = g_dispatcher for i = 1, n do d.postByHand(function() ran = ran + 1 end) end end
    )",
                    "=bench");
    g_lua.safeCall(0, 0);
    // Warm-up bursts of both, as in runPosted.
    const auto burst = [&](bool byHand) {
        const auto start = std::chrono::steady_clock::now();
        g_lua.getGlobal(byHand ? "postByHand" : loop);
        g_lua.pushInteger(kPostedEvents);
        g_lua.call(1, 0);
        if (byHand)
            runHandWrittenQueue();
        else
            g_dispatcher.poll();
        return elapsedNs(start);
    };
    for (int i = 0; i < 3; ++i) {
        burst(true);
        burst(false);
    }
    alternate(state, kPostedEvents, burst);
    g_dispatcher.shutdown();
    state.counters["bound_events_per_s"] = 1e9 / state.counters["bound_ns"];
    state.counters["by_hand_events_per_s"] = 1e9 / state.counters["by_hand_ns"];
}
void BM_LuaPostedRatio_AddEvent(benchmark::State& state) { runPostedRatio(state, "postAdd"); }
void BM_LuaPostedRatio_ScheduleEvent(benchmark::State& state) { runPostedRatio(state, "postSchedule"); }
BENCHMARK(BM_LuaPostedRatio_AddEvent)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_LuaPostedRatio_ScheduleEvent)->Unit(benchmark::kMillisecond)->Iterations(15);
// The first burst of a process also pays for first touching the memory 200,000 live events
// take (some 70 MB, page faults included); the warm-up leaves that out, as in a client that
// ran a while (its heap keeps freed memory), and the figure is the steady rate.
BENCHMARK(BM_LuaPostedAddEvent)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->MinTime(2.0);
BENCHMARK(BM_LuaPostedScheduleEvent)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->MinTime(2.0);

} // namespace
