// The local player's figures: one key press (the walk check and a predicted step), and a
// statistic setter raising "onHealthChange" to an empty Lua handler and to none at all (the
// missing handler is cached after the first look).

#include <benchmark/benchmark.h>

#include <memory>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "game/map/map.h"
#include "game/state/game.h"
#include "game/state/gamecasts.h"
#include "game/state/localplayer.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "lua/luavaluecasts.h"

namespace {

// Lua with the creature classes, g_dispatcher, the clock held by the benchmark, and a local
// player standing at (1000, 1000, 7).
struct PlayerWorld
{
    PlayerWorld()
    {
        g_lua.init();
        g_lua.registerBoundClass<AttachableObject, LuaObject>();
        g_lua.registerBoundClass<Thing, AttachableObject>();
        g_lua.registerBoundClass<Creature, Thing>();
        g_lua.registerBoundClass<Player, Creature>();
        g_lua.registerBoundClass<LocalPlayer, Player>();
        g_dispatcher.init();
        g_clock.setMicros(Clock::realMillis() * 1000);
        player = std::make_shared<LocalPlayer>();
        player->setPosition(Position(1000, 1000, 7));
    }
    ~PlayerWorld()
    {
        player.reset();
        g_map.clean();
        g_dispatcher.shutdown();
        g_lua.terminate();
    }

    // Runs what became due after ms more milliseconds.
    static void frame(int64_t ms)
    {
        g_clock.setMicros(g_clock.micros() + ms * 1000);
        g_dispatcher.poll();
    }

    LocalPlayerPtr player;
};

// One key press: the walk check, then the predicted step (east and west in turn). Speed 0 ends
// each step at once, so every press finds the player standing; every 64 presses a frame runs
// the correction that drops the predictions and clears the cancelled ones. It counts: it is
// part of what the presses cost.
void BM_KeyPressCanWalkAndPreWalk(benchmark::State& state)
{
    PlayerWorld world;
    g_game.setWalkMaxSteps(0);
    LocalPlayer& player = *world.player;
    int64_t presses = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(player.canWalk(true));
        player.preWalk(presses % 2 == 0 ? Lmr::East : Lmr::West);
        if (++presses % 64 == 0)
            PlayerWorld::frame(200);
    }
    g_game.setWalkMaxSteps(1);
}
BENCHMARK(BM_KeyPressCanWalkAndPreWalk);

// setHealth with a changed value each time, its event going to an empty handler.
void BM_SetHealthToAnEmptyHandler(benchmark::State& state)
{
    PlayerWorld world;
    luavalue_push(world.player);
    g_lua.setGlobal("player");
    g_lua.loadChunk("function player.onHealthChange(self, health, maxHealth, oldHealth, oldMaxHealth) end", "=bench");
    g_lua.safeCall(0, 0);
    uint32_t health = 0;
    for (auto _ : state)
        world.player->setHealth(++health, 1000);
}
BENCHMARK(BM_SetHealthToAnEmptyHandler);

// The same with no handler: after the first call the miss is cached.
void BM_SetHealthWithoutHandler(benchmark::State& state)
{
    PlayerWorld world;
    uint32_t health = 0;
    world.player->setHealth(++health, 1000);
    for (auto _ : state)
        world.player->setHealth(++health, 1000);
}
BENCHMARK(BM_SetHealthWithoutHandler);

} // namespace
