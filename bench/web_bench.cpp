// The web client's hot paths:
// - the progress callback of a transfer while it is throttled (the worker calls it for every
//   slice of a body), with its heap allocations counted per call;
// - 64-byte websocket messages from a loopback server into a Lua handler of g_http: the web
//   I/O thread, the hand-over through g_dispatcher and the Lua call, as messages per second;
// - hostile peers (tests/support/ws_hostilepeer.h) with the dispatcher polled as the logic loop
//   does: a flood of 8-byte messages without end (messages raised a second, the most in one
//   pass, the longest pass, the heap's growth, allocations a message) and pings without end
//   from a peer that reads nothing (the heap's growth).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "alloccount.h"
#include "app/runtime/eventdispatcher.h"
#include "lua/luainterface.h"
#include "support/heapuse.h"
#include "support/ws_hostilepeer.h"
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

// Opens a websocket to the hostile peer's `path` with a Lua handler that counts the messages;
// false, the benchmark skipped, when it did not open.
bool openHostile(benchmark::State& state, const WsHostilePeer& peer, const std::string& path)
{
    g_dispatcher.init(1);
    g_lua.init();
    g_lua.loadChunk("received = 0; opened = false; ended = false; g_http = {}\n"
                    "g_http.onWsOpen = function() opened = true end\n"
                    "g_http.onWsMessage = function(id, m) received = received + 1 end\n"
                    "g_http.onWsError = function() ended = true end\n"
                    "g_http.onWsClose = function() ended = true end",
                    "bench");
    g_lua.safeCall(0, 0);
    g_http.init();
    g_http.ws("ws://127.0.0.1:" + std::to_string(peer.port()) + path, 5);
    for (int i = 0; i < 2500; ++i) {
        g_dispatcher.poll();
        g_lua.getGlobal("opened");
        if (g_lua.popBoolean())
            return true;
        stdext::millisleep(2);
    }
    state.SkipWithError("the websocket did not open");
    return false;
}

int64_t luaInteger(const char* name)
{
    g_lua.getGlobal(name);
    return g_lua.popInteger();
}

void closeHostile()
{
    g_http.terminate();
    g_dispatcher.shutdown();
    g_lua.terminate();
}

// Each iteration polls for a second.
void BM_WebSocketFloodIntoLua(benchmark::State& state)
{
    WsHostilePeer peer;
    if (!openHostile(state, peer, "/flood:0:8"))
        return;
    const size_t heapBefore = support::heapInUse();
    int64_t most = 0;
    int64_t longestUs = 0;
    g_allocations = 0;
    g_countAllocations = true;
    for (auto _ : state) {
        const int64_t end = stdext::millis() + 1000;
        while (stdext::millis() < end) {
            const int64_t before = luaInteger("received");
            const int64_t start = stdext::micros();
            g_dispatcher.poll();
            longestUs = std::max(longestUs, stdext::micros() - start);
            most = std::max(most, luaInteger("received") - before);
        }
    }
    g_countAllocations = false;
    const int64_t received = luaInteger("received");
    g_lua.getGlobal("ended");
    const bool ended = g_lua.popBoolean();
    state.counters["messages_per_s"] = benchmark::Counter(static_cast<double>(received), benchmark::Counter::kIsRate);
    state.counters["most_in_a_pass"] = static_cast<double>(most);
    state.counters["longest_pass_ms"] = static_cast<double>(longestUs) / 1000.0;
    state.counters["heap_growth_mb"] = (static_cast<double>(support::heapInUse()) - static_cast<double>(heapBefore)) /
                                       (1024.0 * 1024.0);
    state.counters["allocs_per_message"] = static_cast<double>(g_allocations.load()) /
                                           static_cast<double>(std::max<int64_t>(received, 1));
    state.counters["socket_ended"] = ended ? 1 : 0;
    closeHostile();
}
BENCHMARK(BM_WebSocketFloodIntoLua)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each iteration polls for a second while the peer pings and reads nothing.
void BM_WebSocketPingFloodHeap(benchmark::State& state)
{
    WsHostilePeer peer;
    if (!openHostile(state, peer, "/pings:0"))
        return;
    const size_t heapBefore = support::heapInUse();
    for (auto _ : state) {
        const int64_t end = stdext::millis() + 1000;
        while (stdext::millis() < end) {
            g_dispatcher.poll();
            stdext::millisleep(1);
        }
    }
    state.counters["heap_growth_mb_per_s"] = benchmark::Counter(
        (static_cast<double>(support::heapInUse()) - static_cast<double>(heapBefore)) / (1024.0 * 1024.0),
        benchmark::Counter::kIsRate);
    closeHostile();
}
BENCHMARK(BM_WebSocketPingFloodHeap)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
