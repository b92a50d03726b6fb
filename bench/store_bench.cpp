// Store figures, each one network message through the dispatcher of a session object (client
// 1332, no connection needed for these handlers):
// - a product page of about 64 KiB (some 1,100 offers with two sub-offers each, a few with
//   product entries) handed to an empty Lua "onParseStoreCreateProducts" (at most 5 ms);
// - the category list of a 64 KiB message (some 3,400 categories, a third of them
//   sub-categories), handed to an empty "onParseStoreGetCategories".

#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "app/runtime/eventdispatcher.h"
#include "game/protocol/protocolgame.h"
#include "game/state/game.h"
#include "game/values/gameconfig.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "net/inputmessage.h"
#include "support/game_store_builders.h"

namespace {

using gametest::Bytes;

const gametest::Profile kStoreProfile{1332, 1332, {74}};

// The largest body one network message carries, with room for its headers.
constexpr size_t kStorePageBytes = 64 * 1024 - 64;

constexpr const char* kStoreHandlers = R"(
    g_game = {}
    g_game.onParseStoreCreateProducts = function() end
    g_game.onParseStoreGetCategories = function() end
)";

std::string storeWireText(const Bytes& body) { return std::string(body.begin(), body.end()); }

class StoreBench
{
public:
    StoreBench()
    {
        g_lua.init();
        g_lua.registerBoundClass<Protocol, LuaObject>();
        g_lua.registerBoundClass<ProtocolGame, Protocol>();
        g_lua.registerBoundClass<InputMessage, LuaObject>();
        g_lua.loadFunction(kStoreHandlers, "empty store handlers");
        g_lua.safeCall();
        g_dispatcher.init();
        g_gameConfig.setLastSupportedVersion(1600);
        g_game.setClientVersion(kStoreProfile.clientVersion);
        g_game.setProtocolVersion(kStoreProfile.protocolVersion);
        for (const uint8_t f : kStoreProfile.features)
            g_game.enableFeature(Lmr::GameFeature(f));
        g_game.init();
    }
    ~StoreBench()
    {
        m_protocol.reset();
        g_game.terminate();
        g_dispatcher.shutdown();
        g_lua.terminate();
    }

    // False when the message ended in an error (the figure would be of the error path).
    bool feed(const std::string& body)
    {
        m_message->setBuffer(body);
        m_protocol->parseMessage(m_message);
        return m_message->eof();
    }

private:
    ProtocolGamePtr m_protocol = ProtocolGame::create();
    InputMessagePtr m_message = InputMessage::create();
};

StoreBench& storeBench()
{
    static StoreBench instance;
    return instance;
}

Bytes productPage(size_t* offers)
{
    gametest::StorePageHeader header;
    header.category = "Items";
    header.menuFilter = {"all", "new"};
    header.disableReasons = {"level", "vocation"};
    std::vector<gametest::StoreProductOfferRecord> list;
    Bytes page;
    for (uint32_t i = 0;; ++i) {
        gametest::StoreProductOfferRecord offer;
        offer.name = fmt::format("offer {}", i);
        gametest::StoreSubOfferRecord sub;
        sub.id = i * 2;
        sub.count = 1;
        sub.price = 250;
        sub.state = i % 3 == 0 ? 2 : 0;
        offer.subOffers = {sub, sub};
        offer.subOffers[1].id = i * 2 + 1;
        offer.subOffers[1].count = 5;
        offer.type = 3;
        offer.id = uint16_t(3000 + i);
        offer.collection = 1;
        offer.popularity = uint16_t(i);
        offer.productsCapacity = i % 50 == 0 ? 3 : 0;
        list.push_back(offer);
        Bytes next = gametest::msg::storeProductPage(kStoreProfile, header, list);
        if (next.size() > kStorePageBytes)
            break;
        page = std::move(next);
        *offers = list.size();
    }
    return page;
}

Bytes categoryList(size_t* categories)
{
    std::vector<gametest::StoreCategoryRecord> list;
    Bytes body;
    for (uint32_t i = 0;; ++i) {
        gametest::StoreCategoryRecord c;
        c.name = fmt::format("c{}", i);
        c.icons = {"i.png"};
        if (i % 3 == 2)
            c.parent = fmt::format("c{}", i - 2);
        list.push_back(c);
        Bytes next = gametest::msg::storeCategories(kStoreProfile, list);
        if (next.size() > kStorePageBytes)
            break;
        body = std::move(next);
        *categories = list.size();
    }
    return body;
}

void BM_StoreProductPage64KiB(benchmark::State& state)
{
    size_t offers = 0;
    const std::string body = storeWireText(productPage(&offers));
    StoreBench& session = storeBench();
    if (!session.feed(body)) {
        state.SkipWithError("the page did not parse");
        return;
    }
    for (auto _ : state)
        session.feed(body);
    state.counters["offers"] = double(offers);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}
BENCHMARK(BM_StoreProductPage64KiB)->Unit(benchmark::kMillisecond);

void BM_StoreCategories64KiB(benchmark::State& state)
{
    size_t categories = 0;
    const std::string body = storeWireText(categoryList(&categories));
    StoreBench& session = storeBench();
    if (!session.feed(body)) {
        state.SkipWithError("the categories did not parse");
        return;
    }
    for (auto _ : state)
        session.feed(body);
    state.counters["categories"] = double(categories);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}
BENCHMARK(BM_StoreCategories64KiB)->Unit(benchmark::kMillisecond);

} // namespace
