// Cost of the client's Lua API as modules reach it, on a Lua state holding the framework's and
// the client's whole registration, as at start-up:
// - four call forms, each against a hand-written lua_CFunction of the same shape in the same
//   run (bound_over_by_hand): g_game.isOnline(), creature:getId() (on a Creature and on a
//   Monster, which takes the class check's slower branch), Item.create(id) and
//   g_map.getTile(pos) with its Position cast;
// - g_map.getSpectators(pos, false) with 50 creatures around pos, the list handed to Lua as a
//   table of objects, beside the native search alone;
// - Client::registerLuaFunctions on a fresh state that already has the framework's
//   registration, in milliseconds.
// Thing types come from our own thing-type writer.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>

#include <lua.hpp>

#include "app/application/client.h"
#include "app/runtime/eventdispatcher.h"
#include "bindings/appregistration.h"
#include "game/map/map.h"
#include "game/state/game.h"
#include "game/things/creature.h"
#include "game/things/item.h"
#include "game/things/tile.h"
#include "game/view/minimap.h"
#include "lua/luainterface.h"
#include "lua/luavaluecasts.h"
#include "util/heap.h"

#include "benchworld.h"
#include "luaratio.h"

namespace {

using luaratio::addByHand;
using luaratio::elapsedNs;
using luaratio::handWrittenSelf;

// The heap as the client's main sets it up.
[[maybe_unused]] const bool g_heapSetUp = (stdext::keepFreedHeap(), true);

enum : uint16_t
{
    Ground = 100,
};

const Position kCentre(3000, 3000, 7);
constexpr int kSpectators = 50;

// One ground and one outfit loaded, the minimap and the map started; once per program.
class World
{
public:
    static World& get()
    {
        static World world;
        return world;
    }

private:
    World() : m_world("velmora-clientapi", makeFile(), 1)
    {
        g_minimap.init();
        g_map.init();
    }
    ~World()
    {
        g_map.clean();
        g_minimap.terminate();
    }

    static thingfile::File makeFile()
    {
        thingfile::File file;
        thingfile::Record ground;
        ground.attributes = thingfile::Bytes().u8(0).u16(150);
        ground.groups[0].sprites = {1};
        file.items = {ground};
        thingfile::Record outfit;
        outfit.groups[0].patternX = 4;
        file.creatures.push_back(outfit);
        return file;
    }

    BenchThingWorld m_world;
};

template<typename C>
std::shared_ptr<C> makeCreature(uint32_t id)
{
    auto c = std::make_shared<C>();
    c->setId(id);
    Outfit outfit;
    outfit.setCategory(ThingCategoryCreature);
    outfit.setId(1);
    c->setOutfit(outfit, false);
    return c;
}

// The map around kCentre: ground under kSpectators creatures, ten to a row, on its floor.
void populateSpectators()
{
    g_map.clean();
    g_map.resetAwareRange();
    g_map.setCentralPosition(kCentre);
    g_dispatcher.poll();
    for (int i = 0; i < kSpectators; ++i) {
        const Position pos = kCentre.translated(-5 + i % 10, -2 + i / 10);
        g_map.addThing(Item::create(Ground), pos);
        const CreaturePtr c = makeCreature<Monster>(0x40000000u + uint32_t(i));
        g_map.addCreature(c);
        g_map.addThing(c, pos);
    }
}

// ---- what the bindings would be written as by hand ----

int handWrittenIsOnline(lua_State* L)
{
    lua_pushboolean(L, g_game.isOnline());
    return 1;
}

int handWrittenCreatureId(lua_State* L)
{
    Creature* creature = handWrittenSelf<Creature>();
    if (!creature)
        return luaL_error(L, "not a Creature");
    lua_pushnumber(L, static_cast<lua_Number>(creature->getId()));
    return 1;
}

int handWrittenItemCreate(lua_State* L)
{
    if (!lua_isnumber(L, 1))
        return luaL_error(L, "not an item id");
    g_lua.pushObject(Item::create(static_cast<int>(lua_tointeger(L, 1))));
    return 1;
}

// A position field as the cast reads it: a missing or non-numeric value is 0.
int64_t handWrittenField(lua_State* L, const char* key)
{
    lua_getfield(L, 1, key);
    const int64_t v = lua_isnumber(L, -1) ? static_cast<int64_t>(lua_tonumber(L, -1)) : 0;
    lua_pop(L, 1);
    return v;
}

int handWrittenGetTile(lua_State* L)
{
    if (!lua_istable(L, 1))
        return luaL_error(L, "not a position");
    const int64_t x = handWrittenField(L, "x");
    const int64_t y = handWrittenField(L, "y");
    const int64_t z = handWrittenField(L, "z");
    constexpr int64_t lo = std::numeric_limits<int32_t>::min();
    constexpr int64_t hi = std::numeric_limits<int32_t>::max();
    if (x < lo || x > hi || y < lo || y > hi || z < 0 || z > 255)
        return luaL_error(L, "not a position");
    const TilePtr& tile = g_map.getTile(Position(int32_t(x), int32_t(y), uint8_t(z)));
    if (tile)
        g_lua.pushObject(tile);
    else
        lua_pushnil(L);
    return 1;
}

// A Lua state as the client has it once started: the framework's registration, then the
// client's; the hand-written twins are added beside the bound functions.
struct ClientEngine
{
    ClientEngine()
    {
        World::get();
        g_lua.init();
        Registration::registerAll();
        Client::registerLuaFunctions();
        addByHand("g_game", "isOnlineByHand", &handWrittenIsOnline);
        addByHand("Creature", "getIdByHand", &handWrittenCreatureId);
        addByHand("Item", "createByHand", &handWrittenItemCreate);
        addByHand("g_map", "getTileByHand", &handWrittenGetTile);
        creature = makeCreature<Creature>(0x10000001u);
        monster = makeCreature<Monster>(0x40001000u);
        luavalue_push(creature);
        g_lua.setGlobal("c");
        luavalue_push(monster);
        g_lua.setGlobal("m");
        populateSpectators();
        // One loop per function, each spelling its call as modules do.
        g_lua.loadChunk(R"(
            function isOnlineBound(n) local s = 0 for i = 1, n do if not g_game.isOnline() then s = s + 1 end end return s end
            function isOnlineByHand(n) local s = 0 for i = 1, n do if not g_game.isOnlineByHand() then s = s + 1 end end return s end
            function creatureIdBound(n) local s = 0 for i = 1, n do s = s + c:getId() end return s end
            function creatureIdByHand(n) local s = 0 for i = 1, n do s = s + c:getIdByHand() end return s end
            function monsterIdBound(n) local s = 0 for i = 1, n do s = s + m:getId() end return s end
            function monsterIdByHand(n) local s = 0 for i = 1, n do s = s + m:getIdByHand() end return s end
            function itemCreateBound(n) local s = 0 for i = 1, n do if Item.create(100) then s = s + 1 end end return s end
            function itemCreateByHand(n) local s = 0 for i = 1, n do if Item.createByHand(100) then s = s + 1 end end return s end
            local p = { x = 3000, y = 3000, z = 7 }
            function getTileBound(n) local s = 0 for i = 1, n do if g_map.getTile(p) then s = s + 1 end end return s end
            function getTileByHand(n) local s = 0 for i = 1, n do if g_map.getTileByHand(p) then s = s + 1 end end return s end
            function spectators(n) local s = 0 for i = 1, n do s = s + #g_map.getSpectators(p, false) end return s end
        )",
                        "=bench");
        g_lua.safeCall(0, 0);
    }
    ~ClientEngine()
    {
        creature.reset();
        monster.reset();
        g_lua.terminate();
        g_map.clean();
    }
    ClientEngine(const ClientEngine&) = delete;
    ClientEngine& operator=(const ClientEngine&) = delete;

    CreaturePtr creature;
    CreaturePtr monster;
};

constexpr int kCallsPerRun = 1000;

// `bound(n)` against `byHand(n)`, alternated; both loops must count the same.
void runClientRatio(benchmark::State& state, const char* bound, const char* byHand)
{
    ClientEngine engine;
    double counts[2] = {0, 0};
    luaratio::alternate(state, kCallsPerRun, [&](bool runByHand) {
        const auto start = std::chrono::steady_clock::now();
        g_lua.getGlobal(runByHand ? byHand : bound);
        g_lua.pushInteger(kCallsPerRun);
        g_lua.call(1, 1);
        counts[runByHand] = g_lua.popNumber();
        return elapsedNs(start);
    });
    if (counts[0] != counts[1] || counts[0] == 0)
        state.SkipWithError("the bound and the hand-written loop disagree");
}
void BM_ClientRatio_GameIsOnline(benchmark::State& state) { runClientRatio(state, "isOnlineBound", "isOnlineByHand"); }
void BM_ClientRatio_CreatureGetId(benchmark::State& state)
{
    runClientRatio(state, "creatureIdBound", "creatureIdByHand");
}
void BM_ClientRatio_MonsterGetId(benchmark::State& state)
{
    runClientRatio(state, "monsterIdBound", "monsterIdByHand");
}
void BM_ClientRatio_ItemCreate(benchmark::State& state)
{
    runClientRatio(state, "itemCreateBound", "itemCreateByHand");
}
void BM_ClientRatio_MapGetTile(benchmark::State& state) { runClientRatio(state, "getTileBound", "getTileByHand"); }
BENCHMARK(BM_ClientRatio_GameIsOnline);
BENCHMARK(BM_ClientRatio_CreatureGetId);
BENCHMARK(BM_ClientRatio_MonsterGetId);
BENCHMARK(BM_ClientRatio_ItemCreate);
BENCHMARK(BM_ClientRatio_MapGetTile);

// g_map.getSpectators(pos, false) from Lua: the search, the list and its 50 objects pushed,
// and the collection of what earlier calls left (ten calls per iteration).
void BM_ClientSpectators50(benchmark::State& state)
{
    ClientEngine engine;
    constexpr int kCalls = 10;
    for (auto _ : state) {
        g_lua.getGlobal("spectators");
        g_lua.pushInteger(kCalls);
        g_lua.call(1, 1);
        if (g_lua.popInteger() != int64_t(kCalls) * kSpectators) {
            state.SkipWithError("the search did not find every creature");
            break;
        }
    }
    state.counters["per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * kCalls,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ClientSpectators50)->Unit(benchmark::kMicrosecond);

// The same search without Lua, for scale.
void BM_ClientSpectators50Native(benchmark::State& state)
{
    World::get();
    populateSpectators();
    for (auto _ : state) {
        const auto spectators = g_map.getSpectators(kCentre, false);
        if (spectators.size() != size_t(kSpectators)) {
            state.SkipWithError("the search did not find every creature");
            break;
        }
        benchmark::DoNotOptimize(spectators.data());
    }
    g_map.clean();
}
BENCHMARK(BM_ClientSpectators50Native)->Unit(benchmark::kMicrosecond);

// The client's registration at start-up: a fresh state with the framework's registration
// (untimed, its time given as framework_ms), then Client::registerLuaFunctions.
void BM_ClientRegistration(benchmark::State& state)
{
    double frameworkNs = 0;
    for (auto _ : state) {
        g_lua.init();
        auto start = std::chrono::steady_clock::now();
        Registration::registerAll();
        frameworkNs += elapsedNs(start);
        start = std::chrono::steady_clock::now();
        Client::registerLuaFunctions();
        state.SetIterationTime(elapsedNs(start) / 1e9);
        g_lua.terminate();
    }
    state.counters["framework_ms"] = frameworkNs / 1e6 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ClientRegistration)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
