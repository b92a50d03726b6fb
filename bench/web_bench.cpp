// The web client's hot paths:
// - the progress callback of a transfer while it is throttled (the worker calls it for every
//   slice of a body), with its heap allocations counted per call;
// - 64-byte websocket messages from a loopback server into a Lua handler of g_http: the web
//   I/O thread, the hand-over through g_dispatcher and the Lua call, as messages per second.

#include <benchmark/benchmark.h>

#include <string>

#include "alloccount.h"
#include "app/runtime/eventdispatcher.h"
#include "lua/luainterface.h"
#include "support/ws_testserver.h"
#include "util/time.h"
#include "web/client/http.h"

namespace {

void BM_ThrottledProgressCallback(benchmark::State& state)
{
    auto result = std::make_shared<HttpResult>();
    HttpRequest::Progress progress = Http::makeProgressCallback(result, Http::Kind::Download);
    int64_t bytes = 0;
    progress(bytes, int64_t(1) << 40); // the first report goes out; the rest are throttled
    g_allocations = 0;
    g_countAllocations = true;
    for (auto _ : state) {
        bytes += 4096;
        benchmark::DoNotOptimize(progress(bytes, int64_t(1) << 40));
    }
    g_countAllocations = false;
    // A report still goes out every 100 ms: a few allocations over the whole run.
    state.counters["allocs_per_call"] =
        benchmark::Counter(static_cast<double>(g_allocations.load()) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ThrottledProgressCallback);

void BM_WebSocketMessagesIntoLua(benchmark::State& state)
{
    g_dispatcher.init(1);
    g_lua.init();
    g_lua.loadChunk("received = 0; opened = false; g_http = {}\n"
                    "g_http.onWsOpen = function() opened = true end\n"
                    "g_http.onWsMessage = function(id, m) received = received + 1 end",
                    "bench");
    g_lua.safeCall(0, 0);
    g_http.init();
    const auto server = WsTestServer::start();
    const int id = g_http.ws("ws://127.0.0.1:" + std::to_string(server->port()) + "/", 5);
    for (int i = 0; i < 2500; ++i) {
        g_dispatcher.poll();
        g_lua.getGlobal("opened");
        if (g_lua.popBoolean())
            break;
        stdext::millisleep(2);
    }
    constexpr int kBatch = 2000;
    const std::string burst = "burst:" + std::to_string(kBatch);
    int64_t expected = 0;
    for (auto _ : state) {
        g_http.wsSend(id, burst); // the server answers with kBatch messages of 64 bytes
        expected += kBatch;
        for (;;) {
            g_dispatcher.poll();
            g_lua.getGlobal("received");
            const int64_t received = g_lua.popInteger();
            if (received >= expected)
                break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    g_http.terminate();
    g_dispatcher.shutdown();
    g_lua.terminate();
}
BENCHMARK(BM_WebSocketMessagesIntoLua)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
