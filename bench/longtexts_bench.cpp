// Long texts drawn: what a server's 60 KB strings cost once the map draws them. A protocol
// string can be 65,535 bytes; a creature name or a spoken text of that size used to make about
// 5.6 MB of glyph layout and quads each. Two sessions are measured against a quiet one with
// the same number of short texts:
// - 1,200 creatures whose names are 60 KB, each drawn with its information block (the name
//   label goes into the creature-information pool);
// - 300 speech texts of one 60 KB message each at their own map positions, drawn into the
//   foreground map pool as the map view draws them.
// Counters: the heap the drawn texts hold after two fills of the pools, each handed over and
// replayed, in MB, for the long texts ("longMB"), for the quiet ones ("quietMB", which also
// holds the pools' first buffers) and their difference ("extraMB"). A third benchmark draws the
// creatures with names cut at 100 characters against names sent at those 100 characters, in
// pools grown before. Each benchmark measures from the pools the earlier ones left: figures of
// different benchmarks of one run do not add up. The fonts are a TrueType font of box glyphs
// made by the tests' writer.

#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "benchworld.h"

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "game/effects/statictext.h"
#include "game/values/gameconfig.h"
#include "game/values/mapposinfo.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/fontmanager.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "support/ttf_writer.h"

// Last: the GL headers bring X11 macros.
#include "benchgl.h"
#undef None
#undef Bool
#undef Status
#undef Success
#undef Always
#include "support/heapuse.h"

namespace {

constexpr size_t kLongText = 60 * 1024;
const Position kCentre(1000, 1000, 7);

// The world, pools, Lua classes and fonts, made once per program.
class LongTextWorld
{
public:
    static LongTextWorld& get()
    {
        static LongTextWorld world;
        return world;
    }

    MapPosInfo info() const
    {
        MapPosInfo i;
        i.rect = Rect(Point(0, 0), Size(480, 352));
        i.srcRect = i.rect;
        i.camera = kCentre;
        i.range = AwareRange{8, 6, 9, 7};
        return i;
    }

    bool gl = false;

private:
    LongTextWorld() : m_world("velmora-longtexts", mapThingTypes(), 6)
    {
        g_lua.init();
        g_lua.registerBoundClass<AttachableObject, LuaObject>();
        g_lua.registerBoundClass<Thing, AttachableObject>();
        g_lua.registerBoundClass<Creature, Thing>();
        g_lua.registerBoundClass<StaticText, LuaObject>();
        // Box glyphs of 550 x 700 units (about 6 x 8 pixels at 12 px) for the letters and digits.
        ttfwriter::FontSpec spec;
        for (char c = '0'; c <= 'z'; ++c)
            spec.glyphs.push_back({uint32_t(c), 600, 50, 0, 550, 700});
        spec.glyphs.push_back({uint32_t(' '), 300, 0, 0, 0, 0});
        std::filesystem::create_directories(m_world.root() / "fonts");
        std::filesystem::create_directories(m_world.root() / "data");
        writeNative(m_world.root() / "fonts" / "box.ttf", ttfwriter::makeFont(spec));
        writeNative(
            m_world.root() / "data" / "setup.luml",
            "font\n  creature-text: /fonts/box.ttf|12\n  static-text: /fonts/box.ttf|12\n"
            "  animated-text: /fonts/box.ttf|12\n  widget: /fonts/box.ttf|12\n  item-count: /fonts/box.ttf|12\n");
        // The glyph sheets are textures: without a context they would be blank (and never drawn).
        gl = benchgl::makeGlContext();
        g_fonts.init();
        g_gameConfig.init();
        g_gameConfig.loadFonts();
        if (!g_gameConfig.getCreatureNameFont() || !g_gameConfig.getStaticTextFont())
            std::abort();
        g_clock.setMicros(Clock::realMillis() * 1000);
        g_drawPool.init();
        g_map.init();
    }

    BenchThingWorld m_world;
};

// The heap 1,200 creatures named by `nameOf` (of the creature's number) hold once drawn with
// their information.
template<typename NameOf>
size_t namedCreaturesDrawn(const LongTextWorld& w, NameOf&& nameOf)
{
    const MapPosInfo info = w.info();
    const size_t before = support::heapInUse();
    std::vector<CreaturePtr> creatures;
    for (int i = 0; i < 1200; ++i) {
        const CreaturePtr c = crowdCreature(i, 1, 2, 100);
        c->setName(nameOf(i));
        c->setPosition(Position(uint16_t(kCentre.x - 7 + i % 15), uint16_t(kCentre.y - 5 + i / 15 % 11), 7));
        creatures.push_back(c);
    }
    // Two fills, each handed over (and replayed), as two frames of the map pass.
    for (int frame = 0; frame < 2; ++frame) {
        g_drawPool.get(DrawPoolType::Map)->repaint();
        g_drawPool.preDraw(DrawPoolType::Map, [&] {
            for (size_t i = 0; i < creatures.size(); ++i)
                creatures[i]->drawInformation(info, Point(int(i % 15) * 32, int(i / 15 % 11) * 32), 4 | 8);
        });
        g_drawPool.preDraw(DrawPoolType::CreatureInformation);
        if (w.gl)
            g_drawPool.draw();
    }
    const size_t held = support::heapInUse() > before ? support::heapInUse() - before : 0;
    creatures.clear();
    g_dispatcher.poll();
    return held;
}

size_t creaturesDrawn(const LongTextWorld& w, const std::string& name)
{
    return namedCreaturesDrawn(w, [&](int i) { return name + std::to_string(i); });
}

// The heap 300 speech texts of `message` hold once drawn over the map.
size_t talksDrawn(const LongTextWorld& w, const std::string& message)
{
    const Rect view = w.info().rect;
    const size_t before = support::heapInUse();
    std::vector<StaticTextPtr> texts;
    for (int i = 0; i < 300; ++i) {
        const auto text = std::make_shared<StaticText>();
        text->addMessage("Speaker " + std::to_string(i), Lmr::MessageMode(1), message);
        text->setPosition(Position(uint16_t(kCentre.x - 7 + i % 15), uint16_t(kCentre.y - 5 + i / 15 % 11), 7));
        texts.push_back(text);
    }
    for (int frame = 0; frame < 2; ++frame) {
        g_drawPool.get(DrawPoolType::ForegroundMap)->repaint();
        g_drawPool.preDraw(DrawPoolType::ForegroundMap, [&] {
            for (size_t i = 0; i < texts.size(); ++i)
                texts[i]->drawText(Point(int(i % 15) * 32 + 16, int(i / 15 % 11) * 32), view);
        });
        if (w.gl)
            g_drawPool.draw();
    }
    const size_t held = support::heapInUse() > before ? support::heapInUse() - before : 0;
    texts.clear();
    g_dispatcher.poll();
    return held;
}

void report(benchmark::State& state, size_t quiet, size_t hostile)
{
    state.counters["quietMB"] = double(quiet) / 1e6;
    state.counters["longMB"] = double(hostile) / 1e6;
    state.counters["extraMB"] = hostile > quiet ? double(hostile - quiet) / 1e6 : 0.0;
}

void BM_LongNames1200Drawn(benchmark::State& state)
{
    LongTextWorld& w = LongTextWorld::get();
    size_t quiet = 0, hostile = 0;
    for (auto _ : state) {
        quiet = creaturesDrawn(w, "Creature ");
        hostile = creaturesDrawn(w, std::string(kLongText, 'n'));
    }
    report(state, quiet, hostile);
    state.counters["gl"] = w.gl ? 1 : 0;
}
BENCHMARK(BM_LongNames1200Drawn)->Unit(benchmark::kMillisecond)->Iterations(1);

// Names cut at 100 characters from 60 KB against the same 100 characters sent at that length
// (each creature's own: its number first), both drawn. What the pools grow to is left out: each
// kind is drawn once before it is measured, so "cutMB" and "sentMB" are what the creatures and
// their drawn names hold in warm pools, and "extraPerCreature" (bytes) is the difference.
void BM_CutNames1200Drawn(benchmark::State& state)
{
    LongTextWorld& w = LongTextWorld::get();
    const size_t length = Creature::MaxNameLength;
    const auto cut = [](int i) { return std::to_string(i) + std::string(kLongText, 'n'); };
    const auto sent = [&](int i) {
        const std::string number = std::to_string(i);
        return number + std::string(length - number.size(), 'n');
    };
    size_t cutHeld = 0, sentHeld = 0;
    for (auto _ : state) {
        namedCreaturesDrawn(w, sent);
        namedCreaturesDrawn(w, cut);
        sentHeld = namedCreaturesDrawn(w, sent);
        cutHeld = namedCreaturesDrawn(w, cut);
    }
    state.counters["cutMB"] = double(cutHeld) / 1e6;
    state.counters["sentMB"] = double(sentHeld) / 1e6;
    state.counters["extraPerCreature"] = (double(cutHeld) - double(sentHeld)) / 1200.0;
    state.counters["gl"] = w.gl ? 1 : 0;
}
BENCHMARK(BM_CutNames1200Drawn)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LongTalks300Drawn(benchmark::State& state)
{
    LongTextWorld& w = LongTextWorld::get();
    size_t quiet = 0, hostile = 0;
    for (auto _ : state) {
        quiet = talksDrawn(w, "hello there, how are you today?");
        std::string message;
        for (size_t i = 0; message.size() < kLongText; ++i)
            message += i % 8 == 7 ? ' ' : char('a' + i % 26);
        hostile = talksDrawn(w, message);
    }
    report(state, quiet, hostile);
    state.counters["gl"] = w.gl ? 1 : 0;
}
BENCHMARK(BM_LongTalks300Drawn)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
