// Creature message figures: one network message of 100 health messages (0x8C) for 100 known
// monsters, with no map view, no Lua fields and the statistics paused (the target: at most
// 0.1 ms per network message). Every message changes the health, so each one is applied.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "game/map/map.h"
#include "game/protocol/protocolgame.h"
#include "game/state/game.h"
#include "game/values/gameconfig.h"
#include "game/things/creature.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "net/inputmessage.h"
#include "util/stats.h"

namespace {

constexpr int kCreatures = 100;
// The ids run on from here without gaps, so the last creature has 0x40000064.
constexpr uint32_t kFirstId = 0x40000001;

// Each creature takes six bytes: the opcode, four id bytes and the percentage, so one body is 600
// bytes. The ids must be the ones given to the monsters in the benchmark below.
std::string healthMessages(uint8_t percent)
{
    std::string body;
    for (int i = 0; i < kCreatures; ++i) {
        const uint32_t id = kFirstId + uint32_t(i);
        body += char(0x8C);
        // Lowest byte first: 0x40000001 goes out as 01 00 00 40.
        for (int b = 0; b < 4; ++b)
            body += char((id >> (8 * b)) & 0xFF);
        body += char(percent);
    }
    return body;
}

void BM_HundredHealthMessages(benchmark::State& state)
{
    g_lua.init();
    g_lua.registerBoundClass<AttachableObject, LuaObject>();
    g_lua.registerBoundClass<Thing, AttachableObject>();
    g_lua.registerBoundClass<Creature, Thing>();
    g_lua.registerBoundClass<Monster, Creature>();
    g_lua.registerBoundClass<Protocol, LuaObject>();
    g_lua.registerBoundClass<ProtocolGame, Protocol>();
    g_lua.registerBoundClass<InputMessage, LuaObject>();
    g_gameConfig.setLastSupportedVersion(1600);
    g_game.setClientVersion(1100);
    g_stats.pause();
    std::vector<CreaturePtr> monsters;
    for (int i = 0; i < kCreatures; ++i) {
        auto monster = std::make_shared<Monster>();
        monster->setId(kFirstId + uint32_t(i));
        g_map.addCreature(monster);
        monsters.push_back(monster);
    }
    // Built before the loop so that composing the bytes is not timed. The low bit of `turn` picks
    // 40, 60, 40 and so on, so no two messages in a row carry the same percentage.
    const std::string bodies[] = {healthMessages(40), healthMessages(60)};
    const auto protocol = ProtocolGame::create();
    const auto message = InputMessage::create();
    size_t turn = 0;
    for (auto _ : state) {
        message->setBuffer(bodies[turn++ & 1]);
        protocol->parseMessage(message);
    }
    // Counts single health messages, so the item rate is per creature while the reported time is
    // per network message.
    state.SetItemsProcessed(state.iterations() * kCreatures);
    benchmark::DoNotOptimize(monsters.front()->getHealthPercent());
    // The library may call this function several times to settle the iteration count, and each
    // call adds the same ids to the map again, so they are taken out here.
    for (const auto& monster : monsters)
        g_map.removeCreatureById(monster->getId());
    // Drops the vector's references while Lua is still running.
    monsters.clear();
    g_game.setClientVersion(0);
    g_lua.terminate();
}
BENCHMARK(BM_HundredHealthMessages)->Unit(benchmark::kMicrosecond);

} // namespace
