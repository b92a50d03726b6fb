// A server that never pauses: batches of 20,000 text messages (one network message each) from
// the tests' scripted game server on loopback, every one raised to a Lua handler, read by the
// client's logic pass (network, dispatcher, network) until the batch is in. The figure is
// messages per second; the counters tell how many passes a batch took and the most messages one
// pass handled, which is what holds a frame (a pass that takes the whole batch freezes the window
// for as long as the server sends).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "benchsession.h"

#include "app/runtime/eventdispatcher.h"
#include "game/map/map.h"
#include "game/state/game.h"
#include "game/values/gameconfig.h"
#include "game/things/thingtypemanager.h"
#include "lua/luainterface.h"
#include "net/connection.h"
#include "support/game_player_builders.h"
#include "support/game_sessionend.h"
#include "support/game_testserver.h"
#include "util/crypt.h"

namespace {

constexpr int kBatch = 20000;

int luaTexts()
{
    g_lua.getGlobal("texts");
    const int value = g_lua.popValue<int>();
    return value;
}

void BM_FloodOfTextMessages(benchmark::State& state)
{
    g_lua.init();
    benchsession::registerClasses();
    g_lua.loadFunction("texts = 0 g_game = { onTextMessage = function() texts = texts + 1 end }");
    g_lua.safeCall();
    g_dispatcher.init();
    g_things.init();
    g_gameConfig.setLastSupportedVersion(1600);
    const auto& key = gametest::rsaTestKey();
    g_crypt.rsaSetPublicKey(key.n, key.e);
    const gametest::Profile profile{};
    g_game.setClientVersion(profile.clientVersion);
    g_game.setProtocolVersion(profile.protocolVersion);
    g_game.init();

    std::atomic<int> requested{0};
    std::atomic<bool> finished{false};
    gametest::GameTestServer server(profile);
    server.timeout = std::chrono::milliseconds(60000);
    server.run([&](gametest::GameTestServer& s) {
        gametest::enterGame(s);
        int sent = 0;
        while (!finished) {
            if (sent < requested) {
                for (int i = 0; i < kBatch; ++i)
                    s.send({gametest::msg::textMessage(1, "flood")});
                ++sent;
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
    });
    const ProtocolGamePtr protocol = benchsession::login(server.port());
    if (!protocol) {
        state.SkipWithError("no session");
    } else {
        // Until the client's answer to the login has reached the script.
        for (int i = 0; i < 2000 && server.clientMessages().size() < 2; ++i) {
            Connection::poll();
            g_dispatcher.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        int64_t passes = 0;
        int mostInOnePass = 0;
        for (auto _ : state) {
            const int start = luaTexts();
            ++requested;
            while (luaTexts() < start + kBatch) {
                const int before = luaTexts();
                Connection::poll();
                g_dispatcher.poll();
                Connection::poll();
                ++passes;
                mostInOnePass = std::max(mostInOnePass, luaTexts() - before);
            }
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
        state.counters["passesPerBatch"] = double(passes) / double(state.iterations());
        state.counters["mostInOnePass"] = mostInOnePass;
    }
    finished = true;
    support::endGameSession(protocol);
    g_things.terminate();
    g_lua.terminate();
}
BENCHMARK(BM_FloodOfTextMessages)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace
