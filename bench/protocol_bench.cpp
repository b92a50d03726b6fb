// Game protocol figures: the dispatch of 2,000 bug-report messages (0x1A) in one network
// message, with no Lua fields, with the statistics paused (the target: at most 300 ns per
// opcode) and collecting.

#include <string>

#include <benchmark/benchmark.h>

#include "game/protocol/protocolgame.h"
#include "game/state/game.h"
#include "game/values/gameconfig.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "net/inputmessage.h"
#include "util/stats.h"

namespace {

// Each message body packs this many two-byte records, 4,000 bytes in all, so the cost of one
// parseMessage call is spread over 2,000 opcodes.
constexpr int kMessages = 2000;

// Google Benchmark may call this several times while it settles the iteration count, so each call
// sets up Lua and the client version itself and undoes both at the end.
void dispatch(benchmark::State& state, bool statistics)
{
    g_lua.init();
    g_lua.registerBoundClass<Protocol, LuaObject>();
    g_lua.registerBoundClass<ProtocolGame, Protocol>();
    g_lua.registerBoundClass<InputMessage, LuaObject>();
    g_gameConfig.setLastSupportedVersion(1600);
    g_game.setClientVersion(1100);
    std::string body;
    for (int i = 0; i < kMessages; ++i)
        body += std::string("\x1A\x01", 2);
    const auto protocol = ProtocolGame::create();
    const auto message = InputMessage::create();
    if (statistics)
        g_stats.resume();
    else
        g_stats.pause();
    for (auto _ : state) {
        // Refilled on every pass, inside the timed loop, so each parse starts from the full body;
        // the figure therefore includes this call.
        message->setBuffer(body);
        protocol->parseMessage(message);
    }
    // Stops collecting and drops what was gathered, so a run with statistics leaves nothing behind
    // for the next.
    g_stats.pause();
    g_stats.clearAll();
    state.SetItemsProcessed(state.iterations() * kMessages);
    // Inverted rate: elapsed seconds divided by opcodes. A pass of 600 us gives 600 us / 2,000 =
    // 300 ns, shown as "300n".
    state.counters["ns_per_opcode"] = benchmark::Counter(double(state.iterations()) * kMessages,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    g_game.setClientVersion(0);
    g_lua.terminate();
}

void BM_DispatchBugReports(benchmark::State& state) { dispatch(state, false); }
BENCHMARK(BM_DispatchBugReports)->Unit(benchmark::kMicrosecond);

void BM_DispatchBugReportsWithStatistics(benchmark::State& state) { dispatch(state, true); }
BENCHMARK(BM_DispatchBugReportsWithStatistics)->Unit(benchmark::kMicrosecond);

} // namespace
