// Creature drawing: 100 creatures in a 10 x 10 block, each a two-layer outfit with its four
// colour masks on a mount, with a name and a health bar, drawn into the map pool with their
// information block into the creature-information pool; the time of that fill and its heap
// allocations once warm. Thing types and sprites come from our own writers. The world and the
// creatures are made by CreatureDrawWorld so that variants (more per creature) reuse them.
//
// Two kinds of paperdolls are measured on top of that, three per creature:
// - heavy: each paperdoll is the creature's own two-layer outfit type, masked in the
//   creature's colours (one sprite and four masks each, fifteen draws per creature), the most
//   a paperdoll can cost;
// - piece: each paperdoll is a one-layer piece of equipment of its own type (a hat, a cape, a
//   weapon; one sprite each, no masks, three draws per creature), what an equipment overlay
//   costs.

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "benchfiles.h"
#include "benchworld.h"

#include "alloccount.h"
#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "core/resources/resourcemanager.h"
#include "game/effects/attachableobject.h"
#include "game/map/map.h"
#include "game/state/game.h"
#include "game/values/gameconfig.h"
#include "game/things/creature.h"
#include "game/things/paperdoll.h"
#include "game/things/spritemanager.h"
#include "game/things/thingtypemanager.h"
#include "game/values/mapposinfo.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "support/sprite_writer.h"
#include "support/thingtype_writer.h"

// Last: the GL headers bring X11 macros.
#include "benchgl.h"
#undef None
#undef Bool
#undef Status
#undef Success
#undef Always

namespace {

constexpr uint16_t kOutfit = 1, kMount = 2;
// The three one-layer equipment pieces (creature thing types 3, 4, 5) and their paperdoll ids.
constexpr uint16_t kFirstPiece = 3, kPieces = 3;
constexpr uint16_t kHeavyPaperdoll = 1, kPiecePaperdoll = 4;
const Position kCentre(1000, 1000, 7);

// A piece of equipment: the rows [from, to) of the sprite in one colour, the rest transparent.
spritefile::Pixels pieceRows(int from, int to, uint8_t r, uint8_t g, uint8_t b)
{
    spritefile::Pixels p(32 * 32 * 4, 0);
    for (int y = from; y < to; ++y)
        for (int x = 4; x < 28; ++x) {
            uint8_t* px = p.data() + (size_t(y) * 32 + x) * 4;
            px[0] = r, px[1] = g, px[2] = b, px[3] = 255;
        }
    return p;
}

// The thing types, sprites, pools and Lua classes of the creature benchmarks, made once per
// program; `creatures(n)` makes n dressed creatures standing in a block around the centre.
class CreatureDrawWorld
{
public:
    static CreatureDrawWorld& get()
    {
        static CreatureDrawWorld world;
        return world;
    }

    std::vector<CreaturePtr> creatures(int count) const
    {
        std::vector<CreaturePtr> out;
        for (int i = 0; i < count; ++i) {
            const CreaturePtr creature = crowdCreature(i, kOutfit, kMount, uint8_t(1 + i % 100));
            creature->setPosition(
                Position(uint16_t(kCentre.x - 5 + i % 10), uint16_t(kCentre.y - 5 + (i / 10) % 10), 7));
            out.push_back(creature);
        }
        return out;
    }

    // Dresses every creature in clones of the three registered paperdolls from `first` on
    // (each masked by the creature's colours, as a script dresses them): two over the
    // creature, one under it.
    void addPaperdolls(const std::vector<CreaturePtr>& creatures, uint16_t first) const
    {
        for (uint16_t id = first; id < first + 3; ++id) {
            const PaperdollPtr paperdoll = g_paperdolls.getById(id);
            for (const CreaturePtr& c : creatures) {
                const PaperdollPtr copy = paperdoll->clone();
                copy->setColorByOutfit(c->getOutfit());
                c->attachPaperdoll(copy);
            }
        }
        g_dispatcher.poll();
    }

    // The view the information is placed in: 15 x 11 tiles around the centre.
    MapPosInfo info() const
    {
        MapPosInfo i;
        i.rect = Rect(Point(0, 0), Size(480, 352));
        i.srcRect = i.rect;
        i.camera = kCentre;
        i.range = AwareRange{8, 6, 9, 7};
        return i;
    }

    // Draws every creature and its information as the map pass does, then hands both pools over.
    void fill(const std::vector<CreaturePtr>& creatures, const MapPosInfo& info) const
    {
        g_drawPool.preDraw(DrawPoolType::Map, [&] {
            for (const CreaturePtr& c : creatures) {
                const Position p = c->getPosition();
                const Point dest((p.x - kCentre.x + 7) * 32, (p.y - kCentre.y + 5) * 32);
                c->draw(dest);
                c->drawInformation(info, dest, 4 | 8);
            }
        });
        g_drawPool.preDraw(DrawPoolType::CreatureInformation);
    }

    // The map pool's commands of one repainted fill (then replayed, as the loops do).
    double commandsOfOneFill(const std::vector<CreaturePtr>& creatures, const MapPosInfo& info) const
    {
        g_drawPool.get(DrawPoolType::Map)->repaint();
        fill(creatures, info);
        const double n = double(g_drawPool.get(DrawPoolType::Map)->getReadyList().size());
        if (gl)
            g_drawPool.draw();
        return n;
    }

    bool gl = false;

private:
    CreatureDrawWorld() : m_root(makeTempFolder("velmora-creaturedraw"))
    {
        thingfile::File file;
        file.items = {thingfile::Record{}};
        thingfile::Record outfit;
        outfit.groups[0].layers = 2;
        outfit.groups[0].patternX = 4;
        outfit.groups[0].patternZ = 2;
        for (int i = 0; i < 16; ++i)
            outfit.groups[0].sprites.push_back(i % 2 == 0 ? 1 : 2);
        thingfile::Record mount;
        mount.groups[0].patternX = 4;
        mount.groups[0].sprites = {3, 3, 3, 3};
        file.creatures = {outfit, mount};
        for (uint16_t i = 0; i < kPieces; ++i) {
            thingfile::Record piece;
            piece.groups[0].patternX = 4;
            piece.groups[0].sprites.assign(4, uint32_t(4 + i));
            file.creatures.push_back(piece);
        }
        thingfile::Layout layout;
        layout.version = 1098;
        layout.u32Sprites = true;
        layout.animations = false;
        writeNative(m_root / "world.dat", thingfile::writeFile(file, layout));
        // Sprite 1 white, sprite 2 the mask (four bands of the mask colours), sprite 3 a grey
        // mount, then the three pieces of equipment.
        spritefile::SprSpec spec;
        spec.sprites = {
            {spritefile::solid(32, 255, 255, 255), std::nullopt}, {spritefile::maskBands(), std::nullopt},
            {spritefile::solid(32, 90, 90, 90), std::nullopt},    {pieceRows(0, 10, 160, 40, 40), std::nullopt},
            {pieceRows(8, 30, 40, 40, 160), std::nullopt},        {pieceRows(12, 26, 200, 200, 200), std::nullopt}};
        writeNative(m_root / "world.spr", spritefile::writeSpr(spec));

        g_resources.init("bench");
        g_resources.addSearchPath(m_root.generic_string() + "/", false);
        g_gameConfig.setLastSupportedVersion(1500);
        g_gameConfig.setSpriteSize(32);
        g_game.setClientVersion(1098);
        g_game.enableFeature(Lmr::FeatureWideSpriteIds);
        g_things.init();
        g_sprites.init();
        if (!g_things.loadDat("/world.dat") || !g_sprites.loadSpr("/world"))
            std::abort();
        g_dispatcher.init();
        g_lua.init();
        g_lua.registerBoundClass<AttachableObject, LuaObject>();
        g_lua.registerBoundClass<Thing, AttachableObject>();
        g_lua.registerBoundClass<Creature, Thing>();
        g_lua.registerBoundClass<Paperdoll, LuaObject>();

        for (uint16_t i = 0; i < 3; ++i) {
            const PaperdollPtr heavy = g_paperdolls.registerPaperdoll(uint16_t(kHeavyPaperdoll + i), kOutfit);
            const PaperdollPtr piece = g_paperdolls.registerPaperdoll(uint16_t(kPiecePaperdoll + i),
                                                                      uint16_t(kFirstPiece + i));
            for (const PaperdollPtr& paperdoll : {heavy, piece}) {
                paperdoll->setPriority(uint8_t(i + 1));
                paperdoll->setOnTop(i != 1);
                paperdoll->setOffset(int16_t((i + 1) * 2), int16_t(i + 1));
            }
        }

        gl = benchgl::makeGlContext();
        g_clock.setMicros(Clock::realMillis() * 1000);
        // The map pool is left unsized: it queues and hands over but never replays, so its
        // textures never enter the map atlas and no two draws share a command (the client's
        // sized pool merges equal draws from one atlas layer; this measures the dearer case).
        g_drawPool.init();
        g_map.init();
    }

    std::filesystem::path m_root;
};

void BM_CreatureDraw100(benchmark::State& state)
{
    CreatureDrawWorld& w = CreatureDrawWorld::get();
    const std::vector<CreaturePtr> creatures = w.creatures(100);
    const MapPosInfo info = w.info();
    for (int i = 0; i < 20; ++i)
        w.fill(creatures, info);
    for (auto _ : state) {
        w.fill(creatures, info);
        state.PauseTiming();
        if (w.gl)
            g_drawPool.draw();
        state.ResumeTiming();
    }
    state.counters["gl"] = w.gl ? 1 : 0;
    state.counters["commands"] = w.commandsOfOneFill(creatures, info);
}
BENCHMARK(BM_CreatureDraw100)->Unit(benchmark::kMicrosecond);

// The same creatures with three paperdolls each, starting at paperdoll id `first`.
void creatureDrawWithPaperdolls(benchmark::State& state, uint16_t first)
{
    CreatureDrawWorld& w = CreatureDrawWorld::get();
    const std::vector<CreaturePtr> creatures = w.creatures(100);
    w.addPaperdolls(creatures, first);
    const MapPosInfo info = w.info();
    for (int i = 0; i < 20; ++i)
        w.fill(creatures, info);
    for (auto _ : state) {
        w.fill(creatures, info);
        state.PauseTiming();
        if (w.gl)
            g_drawPool.draw();
        state.ResumeTiming();
    }
    state.counters["gl"] = w.gl ? 1 : 0;
    state.counters["commands"] = w.commandsOfOneFill(creatures, info);
}

// Three heavy paperdolls (two-layer, masked) per creature.
void BM_CreatureDraw100Paperdolls3(benchmark::State& state) { creatureDrawWithPaperdolls(state, kHeavyPaperdoll); }
BENCHMARK(BM_CreatureDraw100Paperdolls3)->Unit(benchmark::kMicrosecond);

// Three one-layer equipment pieces per creature.
void BM_CreatureDraw100Paperdolls3Pieces(benchmark::State& state)
{
    creatureDrawWithPaperdolls(state, kPiecePaperdoll);
}
BENCHMARK(BM_CreatureDraw100Paperdolls3Pieces)->Unit(benchmark::kMicrosecond);

// The three cases above with the map pool sized as the client sizes it for the view: its
// fills are replayed, so the textures enter the map atlas, the draws then bind the atlas layer
// by name (no texture held per command) and equal neighbours merge (the two on-top pieces).
// The unsized cases above never get there and are the dearer ones. Registered after every
// unsized case: the pool stays sized for the rest of the program.
void creatureDrawSized(benchmark::State& state, int first)
{
    CreatureDrawWorld& w = CreatureDrawWorld::get();
    g_drawPool.get(DrawPoolType::Map)->resize(Size(480, 352));
    const std::vector<CreaturePtr> creatures = w.creatures(100);
    if (first != 0)
        w.addPaperdolls(creatures, uint16_t(first));
    const MapPosInfo info = w.info();
    // Replayed while warming up: the textures are made and placed in the atlas.
    for (int i = 0; i < 20; ++i) {
        w.fill(creatures, info);
        if (w.gl)
            g_drawPool.draw();
    }
    for (auto _ : state) {
        w.fill(creatures, info);
        state.PauseTiming();
        if (w.gl)
            g_drawPool.draw();
        state.ResumeTiming();
    }
    state.counters["gl"] = w.gl ? 1 : 0;
    state.counters["commands"] = w.commandsOfOneFill(creatures, info);
}

// Heap allocations of one repainted fill (handed over and replayed) of the 100 creatures after
// 1,000 warm fills.
void BM_CreatureDraw100Allocations(benchmark::State& state)
{
    CreatureDrawWorld& w = CreatureDrawWorld::get();
    const std::vector<CreaturePtr> creatures = w.creatures(100);
    const MapPosInfo info = w.info();
    const double perFill = allocationsPerStep(state, 1000, [&] {
        g_drawPool.get(DrawPoolType::Map)->repaint();
        w.fill(creatures, info);
        if (w.gl)
            g_drawPool.draw();
    });
    state.counters["allocs/fill"] = perFill;
}
BENCHMARK(BM_CreatureDraw100Allocations)->Unit(benchmark::kMicrosecond)->Iterations(200);

// The same with three paperdolls on every creature.
void BM_CreatureDraw100Paperdolls3Allocations(benchmark::State& state)
{
    CreatureDrawWorld& w = CreatureDrawWorld::get();
    const std::vector<CreaturePtr> creatures = w.creatures(100);
    w.addPaperdolls(creatures, kHeavyPaperdoll);
    const MapPosInfo info = w.info();
    const double perFill = allocationsPerStep(state, 1000, [&] {
        g_drawPool.get(DrawPoolType::Map)->repaint();
        w.fill(creatures, info);
        if (w.gl)
            g_drawPool.draw();
    });
    state.counters["allocs/fill"] = perFill;
}
BENCHMARK(BM_CreatureDraw100Paperdolls3Allocations)->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_CreatureDraw100Sized(benchmark::State& state) { creatureDrawSized(state, 0); }
BENCHMARK(BM_CreatureDraw100Sized)->Unit(benchmark::kMicrosecond);
void BM_CreatureDraw100Paperdolls3Sized(benchmark::State& state) { creatureDrawSized(state, kHeavyPaperdoll); }
BENCHMARK(BM_CreatureDraw100Paperdolls3Sized)->Unit(benchmark::kMicrosecond);
void BM_CreatureDraw100Paperdolls3PiecesSized(benchmark::State& state) { creatureDrawSized(state, kPiecePaperdoll); }
BENCHMARK(BM_CreatureDraw100Paperdolls3PiecesSized)->Unit(benchmark::kMicrosecond);

} // namespace
