// Game session figures: a talk event raised to a Lua handler and to no handler (the lookup a
// missing handler costs), and an add to a full page of a paged container (the dropped last
// item, the insert and the slot positions), without handlers.

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "game/values/position.h"
#include "game/state/container.h"
#include "game/state/game.h"
#include "game/things/item.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"

namespace {

const std::string kName = "Aya of the Hills";
const std::string kText = "Hello there, would you trade that shield for my sword?";

void BM_TalkToLuaHandler(benchmark::State& state)
{
    g_lua.init();
    g_lua.loadFunction("g_game = { onTalk = function(name, level, mode, text, channel, pos) end }");
    g_lua.safeCall();
    const Position pos(1000, 1000, 7);
    for (auto _ : state)
        g_game.processTalk(kName, 120, 1, kText, 0, pos);
    g_lua.terminate();
}
BENCHMARK(BM_TalkToLuaHandler);

// The baseline of the same call: the field is looked up and found missing.
void BM_TalkWithoutHandler(benchmark::State& state)
{
    g_lua.init();
    g_lua.loadFunction("g_game = {}");
    g_lua.safeCall();
    const Position pos(1000, 1000, 7);
    for (auto _ : state)
        g_game.processTalk(kName, 120, 1, kText, 0, pos);
    g_lua.terminate();
}
BENCHMARK(BM_TalkWithoutHandler);

void BM_AddToFullPagedContainer(benchmark::State& state)
{
    g_lua.init();
    g_lua.registerBoundClass<Container, LuaObject>();
    std::vector<ItemPtr> page;
    for (int i = 0; i < 36; ++i)
        page.push_back(Item::create(0));
    const auto container = std::make_shared<Container>(1, 36, "depot", nullptr, false, true, true, 500, 0);
    container->onAddItems(page);
    const ItemPtr item = Item::create(0);
    int slot = 0;
    for (auto _ : state) {
        container->onAddItem(item, slot);
        slot = (slot + 7) % 36;
    }
    benchmark::DoNotOptimize(container->getSize());
    g_lua.terminate();
}
BENCHMARK(BM_AddToFullPagedContainer);

} // namespace
