// Market browse figures: one network message of 64 KiB through the dispatcher of a session
// logged in to a loopback server (client 1300), answering browse kind 1 (the player's own
// offers: item id, amount, price and a state byte each) with 3,400 offers, half to buy and half
// to sell:
// - no Lua handler of "onMarketReadOffer" or "onMarketBrowse" (at most 1 ms);
// - an empty Lua function for both (at most 10 ms);
// and a browse of 1,000 offers whose 1,000 "onMarketReadOffer" and one "onMarketBrowse" reach
// Lua handlers that keep what they are given (at most 3 ms).

#include <chrono>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "benchsession.h"

#include "app/runtime/eventdispatcher.h"
#include "game/map/map.h"
#include "game/protocol/protocolgame.h"
#include "game/state/game.h"
#include "game/values/gameconfig.h"
#include "game/state/localplayer.h"
#include "game/things/creature.h"
#include "game/things/item.h"
#include "game/things/thingtypemanager.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "net/connection.h"
#include "net/inputmessage.h"
#include "support/game_testserver.h"
#include "support/game_trade_builders.h"
#include "support/net_testserver.h"

namespace {

using gametest::Bytes;

const gametest::Profile kMarketProfile{1300, 1300, {}};
constexpr int kMarketOffers = 3400;
constexpr int kSmallBrowseOffers = 1000;

// The session's own events, empty; the market's are set per figure.
constexpr const char* kMarketHandlers = R"(
    g_game = {}
    for _, name in ipairs({'onGameStart', 'onGameEnd', 'onEnterGame', 'onLogin', 'onPendingGame',
            'onClientVersionChange', 'onProtocolVersionChange', 'onConnectionError', 'onSessionEnd'}) do
        g_game[name] = function() end
    end
)";

// One session for the whole program.
class MarketBench
{
public:
    MarketBench()
    {
        g_lua.init();
        benchsession::registerClasses();
        g_lua.loadFunction(kMarketHandlers, "session handlers");
        g_lua.safeCall();
        g_dispatcher.init();
        g_things.init();
        g_gameConfig.setLastSupportedVersion(1600);
        g_game.setClientVersion(kMarketProfile.clientVersion);
        g_game.setProtocolVersion(kMarketProfile.protocolVersion);
        g_game.init();
        m_protocol = benchsession::login(m_server.port());
        // The game starts with the first message above opcode 50.
        if (m_protocol)
            feed(std::string(1, '\x9A'));

        m_browse = browseOf(kMarketOffers);
        m_smallBrowse = browseOf(kSmallBrowseOffers);
    }

    static std::string browseOf(int offers)
    {
        gametest::MarketBrowseRecord browse{1};
        for (int i = 0; i < offers; ++i) {
            gametest::MarketOfferRecord offer{uint32_t(1700000000 + i), uint16_t(i),        uint16_t(100 + i % 50), {},
                                              uint16_t(1 + i % 100),    uint64_t(1000 + i), uint8_t(i % 3),         ""};
            (i % 2 ? browse.sellOffers : browse.buyOffers).push_back(offer);
        }
        const Bytes body = gametest::trade::marketBrowse(kMarketProfile, browse);
        return std::string(body.begin(), body.end());
    }
    ~MarketBench()
    {
        if (m_protocol)
            m_protocol->disconnect();
        g_game.terminate();
        g_map.clean();
        g_dispatcher.shutdown();
        g_things.terminate();
        g_lua.terminate();
    }

    bool ready() const { return m_protocol && g_game.getLocalPlayer(); }
    void feed(const std::string& body)
    {
        m_message->setBuffer(body);
        m_protocol->parseMessage(m_message);
    }
    const std::string& browse() const { return m_browse; }
    const std::string& smallBrowse() const { return m_smallBrowse; }

private:
    nettest::NetTestServer m_server;
    ProtocolGamePtr m_protocol;
    InputMessagePtr m_message = InputMessage::create();
    std::string m_browse;
    std::string m_smallBrowse;
};

MarketBench& marketBench()
{
    static MarketBench instance;
    return instance;
}

void runBrowse(benchmark::State& state, const char* handlers, bool small = false)
{
    MarketBench& session = marketBench();
    const std::string& body = small ? session.smallBrowse() : session.browse();
    const int offers = small ? kSmallBrowseOffers : kMarketOffers;
    if (!session.ready()) {
        state.SkipWithError("no session");
        return;
    }
    // The message must be read whole: a browse that failed would measure nothing.
    bool browsed = false;
    g_lua.pushCppFunction([&browsed](LuaInterface*) {
        browsed = true;
        return 0;
    });
    g_lua.setGlobal("marketBrowsed");
    g_lua.loadFunction("g_game.onMarketBrowse = function() marketBrowsed() end", "market check");
    g_lua.safeCall();
    session.feed(body);
    g_lua.loadFunction(handlers, "market handlers");
    g_lua.safeCall();
    if (!browsed) {
        state.SkipWithError("the browse message did not parse");
        return;
    }
    state.counters["bytes"] = double(body.size());
    for (auto _ : state)
        session.feed(body);
    state.SetItemsProcessed(state.iterations() * offers);
}

void BM_MarketBrowseWithoutHandlers(benchmark::State& state)
{
    runBrowse(state, "g_game.onMarketReadOffer = nil; g_game.onMarketBrowse = nil");
}
BENCHMARK(BM_MarketBrowseWithoutHandlers)->Unit(benchmark::kMicrosecond);

void BM_MarketBrowseWithEmptyHandlers(benchmark::State& state)
{
    runBrowse(state, "g_game.onMarketReadOffer = function() end; g_game.onMarketBrowse = function() end");
}
BENCHMARK(BM_MarketBrowseWithEmptyHandlers)->Unit(benchmark::kMicrosecond);

// The offers are kept as a market window would, and the browse event takes them over.
void BM_MarketBrowseThousandOffersToLua(benchmark::State& state)
{
    runBrowse(state,
              "local offers = {} "
              "g_game.onMarketReadOffer = function(...) offers[#offers + 1] = { ... } end "
              "g_game.onMarketBrowse = function() browsedOffers = #offers offers = {} end",
              true);
    g_lua.getGlobal("browsedOffers");
    const int browsed = g_lua.popValue<int>();
    if (state.iterations() > 0 && browsed != kSmallBrowseOffers)
        state.SkipWithError("not every offer reached Lua");
}
BENCHMARK(BM_MarketBrowseThousandOffersToLua)->Unit(benchmark::kMicrosecond);

} // namespace
