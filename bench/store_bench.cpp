// Store figures, each one network message through the dispatcher of a session object (client
// 1332, no connection needed for these handlers):
// - a product page of about 64 KiB (some 1,100 offers with two sub-offers each, a few with
//   product entries) handed to an empty Lua "onParseStoreCreateProducts" (at most 5 ms);
// - the category list of a 64 KiB message (some 3,400 categories, a third of them
//   sub-categories), handed to an empty "onParseStoreGetCategories";
// - the same of a hostile 63 KB message: two sub-categories of 250 icons of 120 bytes and some
//   four hundred top-level categories of their parent's name, each asking for both (the joins
//   stop at 256 KB of copied names and icons); the counter is the bytes allocated a message;
// - a 64 KiB network message of some 5,900 outfit windows, each a range of 65,535 look types
//   (client 1100, feature 42) cut to 256, handed to an empty "onOpenOutfitWindow": the whole
//   network message, and its bytes allocated;
// - VIP messages of 64 KiB: adds of ever new players with names of 1 KB, and states for some
//   13,000 ids never added, into a list that is already full: per network message, and the
//   entries the list holds.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "alloccount.h"
#include "app/runtime/eventdispatcher.h"
#include "game/protocol/protocolgame.h"
#include "game/state/game.h"
#include "game/state/localplayer.h"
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
    g_game.onOpenOutfitWindow = function() end
    g_game.onAddVip = function() end
    g_game.onVipStateChange = function() end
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
        // The outfit window hands over previews of the player.
        g_lua.registerBoundClass<AttachableObject, LuaObject>();
        g_lua.registerBoundClass<Thing, AttachableObject>();
        g_lua.registerBoundClass<Creature, Thing>();
        g_lua.registerBoundClass<Player, Creature>();
        g_lua.registerBoundClass<LocalPlayer, Player>();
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

    // The outfit window and VIP benchmarks read the layouts of client 1100 with features 35, 42
    // and 52; set before their messages are made.
    static void useOldLayouts();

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

void StoreBench::useOldLayouts()
{
    storeBench();
    g_game.setClientVersion(1100);
    g_game.setProtocolVersion(1100);
    for (const uint8_t f : {35, 42, 52})
        g_game.enableFeature(Lmr::GameFeature(f));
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

// Two sub-categories of 250 icons of 120 bytes and as many top-level categories of their
// parent's name as fit in 63 KB.
Bytes joinStorm(size_t* tops)
{
    std::vector<gametest::StoreCategoryRecord> list;
    for (const char* name : {"S1", "S2"})
        list.push_back({name, 0, std::vector<std::string>(250, std::string(120, 'i')), "A"});
    Bytes body = gametest::msg::storeCategories(kStoreProfile, list);
    while (body.size() < 63 * 1000) {
        list.push_back({"A", 0, {}, ""});
        body = gametest::msg::storeCategories(kStoreProfile, list);
    }
    *tops = list.size() - 2;
    return body;
}

void BM_StoreCategoryJoinStorm(benchmark::State& state)
{
    size_t tops = 0;
    const std::string body = storeWireText(joinStorm(&tops));
    StoreBench& session = storeBench();
    if (!session.feed(body)) {
        state.SkipWithError("the categories did not parse");
        return;
    }
    uint64_t bytes = 0, messages = 0;
    for (auto _ : state) {
        g_allocatedBytes.store(0);
        g_countAllocations.store(true);
        session.feed(body);
        g_countAllocations.store(false);
        bytes += g_allocatedBytes.load();
        ++messages;
    }
    state.counters["tops"] = double(tops);
    state.counters["messageBytes"] = double(body.size());
    state.counters["allocatedBytes"] = double(bytes) / double(messages ? messages : 1);
}
BENCHMARK(BM_StoreCategoryJoinStorm)->Unit(benchmark::kMillisecond);

// Feeds `body` of client 1100 messages as one network message; false when it ended in an error.
bool feedOld(const std::string& body)
{
    StoreBench& session = storeBench();
    StoreBench::useOldLayouts();
    return session.feed(body);
}

void BM_OutfitRangeFrame64KiB(benchmark::State& state)
{
    StoreBench::useOldLayouts();
    gametest::OutfitWindowRecord window;
    window.lookType = 128;
    window.range = {1, uint16_t(state.range(0))};
    const Bytes one = gametest::msg::outfitWindow(gametest::Profile{1100, 1100, {42}}, window);
    Bytes frame;
    size_t windows = 0;
    while (frame.size() + one.size() <= kStorePageBytes) {
        frame.insert(frame.end(), one.begin(), one.end());
        ++windows;
    }
    const std::string body = storeWireText(frame);
    if (!feedOld(body)) {
        state.SkipWithError("the outfit windows did not parse");
        return;
    }
    uint64_t bytes = 0, frames = 0;
    for (auto _ : state) {
        g_allocatedBytes.store(0);
        g_countAllocations.store(true);
        feedOld(body);
        g_countAllocations.store(false);
        bytes += g_allocatedBytes.load();
        ++frames;
    }
    state.counters["windows"] = double(windows);
    state.counters["allocatedBytes"] = double(bytes) / double(frames ? frames : 1);
}
BENCHMARK(BM_OutfitRangeFrame64KiB)->Arg(1)->Arg(65535)->Unit(benchmark::kMillisecond);

void putVipU32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void putVipString(Bytes& out, const std::string& text)
{
    out.push_back(uint8_t(text.size()));
    out.push_back(uint8_t(text.size() >> 8));
    out.insert(out.end(), text.begin(), text.end());
}

// A network message of VIP adds (names of 1 KB) or states (feature 35) for ids from `firstId`
// on; `count` is set to the messages in it.
Bytes vipFrame(bool adds, uint32_t firstId, size_t* count)
{
    Bytes frame;
    *count = 0;
    for (uint32_t id = firstId;; ++id) {
        Bytes one{uint8_t(adds ? 0xD2 : 0xD3)};
        putVipU32(one, id);
        if (adds) {
            putVipString(one, std::string(1000, 'n'));
            putVipString(one, std::string(1000, 'd')); // feature 52: description, icon, notify
            putVipU32(one, 0);
            one.push_back(0);
        }
        one.push_back(1); // status
        if (frame.size() + one.size() > kStorePageBytes)
            return frame;
        frame.insert(frame.end(), one.begin(), one.end());
        ++*count;
    }
}

void BM_VipFloods64KiB(benchmark::State& state)
{
    const bool adds = state.range(0) != 0;
    StoreBench::useOldLayouts();
    g_game.init();
    uint32_t nextId = 1;
    size_t perFrame = 0;
    // The list fills first; every frame then names ids it never saw.
    while (g_game.getVips().size() < 1000) {
        const std::string body = storeWireText(vipFrame(true, nextId, &perFrame));
        nextId += uint32_t(perFrame);
        if (!feedOld(body)) {
            state.SkipWithError("the VIP adds did not parse");
            return;
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        const std::string body = storeWireText(vipFrame(adds, nextId, &perFrame));
        nextId += uint32_t(perFrame);
        state.ResumeTiming();
        feedOld(body);
    }
    state.counters["messages"] = double(perFrame);
    state.counters["entriesHeld"] = double(g_game.getVips().size());
    size_t textBytes = 0;
    for (const auto& [id, vip] : g_game.getVips())
        textBytes += std::get<0>(vip).size() + std::get<2>(vip).size();
    state.counters["textBytesHeld"] = double(textBytes);
}
BENCHMARK(BM_VipFloods64KiB)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
