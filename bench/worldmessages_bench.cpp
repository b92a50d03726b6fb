// Map message figures, with no map view and no Lua handlers in g_game, on a session logged in to
// a loopback server: the tiles of a full ground-floor description (18 x 14 tiles on floors 7..0;
// floor 7 a ground and one item on every tile, a ground on one in five tiles of the other
// floors, 20 creatures; target at most 4 ms a description) and of an underground one (floors
// 7..11 around floor 9, same mix), the map move east (one column of 8 floors; at most 150 us),
// and 100 one-tile creature moves in one message (at most 0.5 ms); beside them, the "onOpcode"
// event that every opcode raises, without a handler (at most 100 ns an opcode, no allocation).
// The descriptions go through setMapDescription, the tile reading of message 0x64 (its centre
// and events are a few calls); the moves through the dispatcher as whole messages. Apart from
// the times, the heap of a storm: the aware range widened to 255 x 255 tiles, then new
// creatures on every tile of it (2 or 10 a tile, one 0x69 tile update each), against the quiet
// session before it (mallinfo2's bytes in use, read after every message, and the peak RSS).

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "alloccount.h"
#include "benchsession.h"

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "game/map/map.h"
#include "game/protocol/protocolgame.h"
#include "game/protocol/protocolgamereaders.h"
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
#include "support/game_map_builder.h"
#include "support/net_testserver.h"
#include "support/resourcescope.h"
#include "support/thingtype_writer.h"

namespace {

using gametest::Bytes;
using gametest::MapPos;
using gametest::WorldModel;

constexpr uint16_t kGround = 100;
constexpr uint16_t kItem = 101;
constexpr int kCreatures = 20;
constexpr int kMoves = 100;
constexpr uint32_t kFirstCreature = 0x40000001;

void u16(Bytes& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void u32(Bytes& out, uint32_t v)
{
    u16(out, uint16_t(v));
    u16(out, uint16_t(v >> 16));
}

// A new-creature record of client 1100 without features: a monster of look type 1.
Bytes monsterRecord(uint32_t id)
{
    Bytes out;
    u16(out, 0x61);
    u32(out, 0);
    u32(out, id);
    out.push_back(1); // monster
    const std::string name = "Orc";
    u16(out, uint16_t(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(100); // health
    out.push_back(2);   // direction
    out.push_back(1);   // look type
    out.insert(out.end(), {0, 0, 0, 0});
    out.insert(out.end(), {0, 0}); // light
    u16(out, 220);                 // speed
    out.insert(out.end(), {0, 0}); // skull, shield
    out.push_back(1);              // unpassable
    return out;
}

// One session for the whole program: Lua, the thing types, a loopback login.
class WorldBench
{
public:
    WorldBench()
    {
        g_lua.init();
        benchsession::registerClasses();
        g_dispatcher.init();
        g_gameConfig.setLastSupportedVersion(1600);
        g_gameConfig.setSpriteSize(32);
        g_things.init();
        g_game.setClientVersion(860);
        thingfile::File file = thingfile::groundAndOutfit();
        file.items.push_back(thingfile::Record{}); // a plain item
        const thingfile::Layout layout = thingfile::layout860();
        m_scope.write("things/bench.dat", thingfile::writeFile(file, layout));
        g_things.loadDat("/things/bench");

        g_game.setClientVersion(1100);
        g_game.setProtocolVersion(1100);
        g_game.init();
        m_protocol = benchsession::login(m_server.port());
        g_map.setAwareRange(AwareRange{8, 6, 9, 7});
    }
    ~WorldBench()
    {
        if (m_protocol)
            m_protocol->disconnect();
        g_game.terminate();
        g_map.clean();
        g_dispatcher.shutdown();
        g_things.terminate();
        g_lua.terminate();
    }

    const ProtocolGamePtr& protocol() const { return m_protocol; }

private:
    support::ResourceScope m_scope;
    nettest::NetTestServer m_server;
    ProtocolGamePtr m_protocol;
};

WorldBench& bench()
{
    static WorldBench instance;
    return instance;
}

// The mix of the description figures around a centre; `creatures` on the centre's floor.
WorldModel benchWorld(MapPos centre)
{
    WorldModel world;
    int n = 0;
    for (const int z : world.floorsAround(centre.z)) {
        const int offset = centre.z - z;
        for (int x = centre.x - 8; x <= centre.x + 9; ++x)
            for (int y = centre.y - 6; y <= centre.y + 7; ++y) {
                const MapPos pos{x + offset, y + offset, z};
                if (z == centre.z) {
                    world.put(pos, gametest::plainItem(kGround));
                    world.put(pos, gametest::plainItem(kItem));
                    if (n < kCreatures && (x + y) % 11 == 0)
                        world.put(pos, monsterRecord(kFirstCreature + uint32_t(n++)));
                } else if ((x * 3 + y * 7 + z) % 5 == 0) {
                    world.put(pos, gametest::plainItem(kGround));
                }
            }
    }
    return world;
}

void describe(benchmark::State& state, MapPos centre)
{
    const ProtocolGamePtr& protocol = bench().protocol();
    if (!protocol) {
        state.SkipWithError("no session");
        return;
    }
    const WorldModel world = benchWorld(centre);
    const std::vector<int> floors = world.floorsAround(centre.z);
    const Bytes tiles = world.area(centre.x - 8, centre.y - 6, centre.z, 18, 14, floors);
    const std::string body(tiles.begin(), tiles.end());
    g_map.setCentralPosition(Position(centre.x, centre.y, uint8_t(centre.z)));
    const auto message = InputMessage::create();
    for (auto _ : state) {
        message->setBuffer(body);
        protocolreaders::setMapDescription(*protocol, message, centre.x - 8, centre.y - 6, centre.z, 18, 14);
    }
    const double tilesPerMessage = 18.0 * 14.0 * double(floors.size());
    state.counters["tiles_per_s"] = benchmark::Counter(tilesPerMessage * double(state.iterations()),
                                                       benchmark::Counter::kIsRate);
    g_map.clean();
}

void BM_GroundFloorDescription(benchmark::State& state) { describe(state, {1000, 1000, 7}); }
BENCHMARK(BM_GroundFloorDescription)->Unit(benchmark::kMicrosecond);

void BM_UndergroundDescription(benchmark::State& state) { describe(state, {1000, 1000, 9}); }
BENCHMARK(BM_UndergroundDescription)->Unit(benchmark::kMicrosecond);

// East and back west, so the map stays where it was; the figure is per move.
void BM_MapMoveEast(benchmark::State& state)
{
    const ProtocolGamePtr& protocol = bench().protocol();
    if (!protocol) {
        state.SkipWithError("no session");
        return;
    }
    const MapPos centre{1000, 1000, 7};
    const WorldModel world = benchWorld(centre);
    const auto message = InputMessage::create();
    const Bytes full = world.area(centre.x - 8, centre.y - 6, centre.z, 18, 14, world.floorsAround(7));
    message->setBuffer(std::string(full.begin(), full.end()));
    g_map.setCentralPosition(Position(centre.x, centre.y, uint8_t(centre.z)));
    protocolreaders::setMapDescription(*protocol, message, centre.x - 8, centre.y - 6, centre.z, 18, 14);
    const Bytes east = world.mapMove(centre, 1, 0);
    const Bytes west = world.mapMove({centre.x + 1, centre.y, centre.z}, -1, 0);
    const std::string eastBody(east.begin(), east.end());
    const std::string westBody(west.begin(), west.end());
    for (auto _ : state) {
        message->setBuffer(eastBody);
        protocol->parseMessage(message);
        message->setBuffer(westBody);
        protocol->parseMessage(message);
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["per_move"] = benchmark::Counter(double(state.iterations()) * 2,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    g_map.clean();
}
BENCHMARK(BM_MapMoveEast)->Unit(benchmark::kMicrosecond);

// 100 creatures each step one tile east in one message, then back west in another.
void BM_HundredCreatureMoves(benchmark::State& state)
{
    const ProtocolGamePtr& protocol = bench().protocol();
    if (!protocol) {
        state.SkipWithError("no session");
        return;
    }
    g_map.setCentralPosition(Position(1000, 1000, 7));
    for (int x = 990; x <= 1010; ++x)
        for (int y = 990; y <= 1010; ++y)
            g_map.addThing(Item::create(kGround), Position(x, y, 7));
    Bytes forth;
    Bytes back;
    for (int i = 0; i < kMoves; ++i) {
        const uint32_t id = kFirstCreature + uint32_t(i);
        const Position at(990 + (i % 10) * 2, 990 + (i / 10) * 2, 7);
        auto creature = std::make_shared<Monster>();
        creature->setId(id);
        g_map.addCreature(creature);
        g_map.addThing(creature, at, -1);
        for (Bytes* out : {&forth, &back}) {
            out->push_back(0x6D);
            u16(*out, 0xFFFF);
            u32(*out, id);
            const int x = out == &forth ? at.x + 1 : at.x;
            gametest::putPosition(*out, {x, at.y, 7});
        }
    }
    const std::string forthBody(forth.begin(), forth.end());
    const std::string backBody(back.begin(), back.end());
    const auto message = InputMessage::create();
    for (auto _ : state) {
        message->setBuffer(forthBody);
        protocol->parseMessage(message);
        message->setBuffer(backBody);
        protocol->parseMessage(message);
        // The walks the moves start are scheduled; let them run, out of the figure.
        state.PauseTiming();
        g_clock.update();
        g_dispatcher.poll();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["per_message"] = benchmark::Counter(double(state.iterations()) * 2,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    g_map.clean();
}
BENCHMARK(BM_HundredCreatureMoves)->Unit(benchmark::kMicrosecond);

double heapMb()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / double(1 << 20);
}

double peakRssMb()
{
    struct rusage usage
    {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// A session at rest around (1000, 1000, 7), then the storm at a centre far from it. The
// dispatcher runs every 100 messages, as a frame does between network polls (the creatures
// taken off their tiles let go of themselves there). One iteration: the figures are memory.
void BM_AwareRangeStorm(benchmark::State& state)
{
    const ProtocolGamePtr& protocol = bench().protocol();
    if (!protocol) {
        state.SkipWithError("no session");
        return;
    }
    const int perTile = int(state.range(0));
    constexpr int kRange = 255;
    constexpr int kHalf = kRange / 2;
    const auto message = InputMessage::create();
    const auto parse = [&](const Bytes& bytes) {
        message->setBuffer(std::string(bytes.begin(), bytes.end()));
        protocol->parseMessage(message);
    };
    for (auto _ : state) {
        state.PauseTiming();
        g_map.setAwareRange(AwareRange{8, 6, 9, 7});
        parse(benchWorld({1000, 1000, 7}).mapDescription({1000, 1000, 7}));
        g_dispatcher.poll();
        malloc_trim(0);
        const double quiet = heapMb();
        state.ResumeTiming();

        const MapPos centre{5000, 5000, 7};
        WorldModel::Layout wide;
        wide.left = wide.top = wide.right = wide.bottom = kHalf;
        parse(Bytes{0x33, uint8_t(kRange), uint8_t(kRange)});
        parse(WorldModel(wide).mapDescription(centre));
        double peak = heapMb();
        uint32_t next = 0x60000001;
        size_t traffic = 0;
        int messages = 0;
        for (int x = centre.x - kHalf; x <= centre.x + kHalf; ++x)
            for (int y = centre.y - kHalf; y <= centre.y + kHalf; ++y) {
                WorldModel tile;
                for (int c = 0; c < perTile; ++c)
                    tile.put({x, y, 7}, monsterRecord(next++));
                const Bytes update = tile.updateTile({x, y, 7});
                traffic += update.size();
                parse(update);
                peak = std::max(peak, heapMb());
                if (++messages % 100 == 0)
                    g_dispatcher.poll();
            }
        g_dispatcher.poll();
        state.counters["quiet_heap_MB"] = quiet;
        state.counters["storm_peak_over_quiet_MB"] = peak - quiet;
        state.counters["creatures_sent"] = double(next - 0x60000001);
        state.counters["creatures_known_after"] = double(g_map.getKnownCreatureCount());
        state.counters["traffic_MB"] = double(traffic) / double(1 << 20);
        state.counters["peak_rss_MB"] = peakRssMb();

        state.PauseTiming();
        g_map.clean();
        g_dispatcher.poll();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AwareRangeStorm)->Arg(2)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

// Lua's own heap in bytes (LuaJIT allocates beside operator new), read without compiling a chunk.
double luaHeapBytes()
{
    g_lua.getGlobal("collectgarbage");
    g_lua.pushString("count");
    g_lua.safeCall(1, 1);
    return g_lua.popValue<double>() * 1024;
}

void luaCollector(const char* what)
{
    g_lua.getGlobal("collectgarbage");
    g_lua.pushString(what);
    g_lua.safeCall(1, 0);
}

// The protocol raises "onOpcode" before every opcode; no script handles it here, so each raise
// is the handler lookup alone.
void BM_OnOpcodeWithoutHandler(benchmark::State& state)
{
    const ProtocolGamePtr& protocol = bench().protocol();
    if (!protocol) {
        state.SkipWithError("no session");
        return;
    }
    const auto message = InputMessage::create();
    message->setBuffer(std::string(1, '\x6D'));
    const auto raise = [&] {
        for (int i = 0; i < kMoves; ++i)
            benchmark::DoNotOptimize(protocol->callLuaField<bool>("onOpcode", 0x6D, message));
    };
    raise();
    luaCollector("collect");
    luaCollector("stop");
    const double before = luaHeapBytes();
    raise();
    const double after = luaHeapBytes();
    luaCollector("restart");
    state.counters["lua_bytes_per_opcode"] = (after - before) / kMoves;
    state.counters["allocations_per_opcode"] = allocationsPerStep(state, 1, raise) / kMoves;
    state.SetItemsProcessed(state.iterations() * kMoves);
    state.counters["per_opcode"] = benchmark::Counter(double(state.iterations()) * kMoves,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OnOpcodeWithoutHandler);

} // namespace
