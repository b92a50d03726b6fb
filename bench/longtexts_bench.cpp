// Texts drawn over the map: long ones, and crowds of speakers.
//
// Long texts: what a server's 60 KB strings cost once the map draws them. A protocol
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
// different benchmarks of one run do not add up.
//
// Crowds of speakers: a chat module makes a bubble of every line it hears (StaticText.create,
// addMessage, g_map.addStaticText), each speaker a bubble of its own. The lines come as the
// network poll hands them over, at most 1,024 a pass, and each pass ends with a frame: the text
// tasks run, the foreground map pool is filled with the listed bubbles as the map view fills it,
// and drawn. Cases: 200 to 20,000 speakers with a line each over the 18 x 14 tiles of the aware
// range, and 30,000 lines from 3,000 speakers on 10 tiles (ten lines each, in turn); and the
// same crowds with lines of 100 characters (BM_SpeakerCrowdDrawn100: a bubble of four lines
// with its name line). The texts are made as StaticText.create makes them. Counters: the
// longest pass ("longestPassMs"), the bubbles listed at the end ("listed"), the bytes the
// program's objects hold after the last frame over the quiet session's ("extraMB", and per
// listed bubble "bubbleKB") and at their peak ("peakMB"), the whole heap's peak over the quiet
// session's ("heapPeakMB": the GL driver's blocks too), and the text tasks of all the lines
// posted at once, with no frame between, run at once ("backlogMs": what the program's exit
// ran when no frame had drawn them; what waits is bound now). The program's own bytes are
// those of operator new (alloccount.h): the software GL driver of a machine without a graphics
// card keeps tens of megabytes of its own on the heap for the triangles of a frame of many
// texts, which a card's driver does not, and which grows with the glyphs drawn.
//
// The fonts are a TrueType font of box glyphs made by the tests' writer.

#include <algorithm>
#include <chrono>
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
#include "net/connection.h"
#include "support/ttf_writer.h"

// Last: the GL headers bring X11 macros.
#include "benchgl.h"
#undef None
#undef Bool
#undef Status
#undef Success
#undef Always
#include "support/heapuse.h"

#define VELMORA_ALLOC_LIVE_BYTES
#include "alloccount.h"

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
        g_textDispatcher.init();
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

struct CrowdFigures
{
    double longestPassMs = 0;
    size_t listed = 0;
    size_t held = 0;
    size_t peak = 0;
    size_t heapPeak = 0; // the whole heap's, the GL driver's blocks included
    double backlogMs = 0;
};

// A line of `length` characters, words of seven letters (the speaker's own letter) and spaces.
std::string lineOf(int speaker, size_t length)
{
    std::string line;
    for (size_t i = 0; line.size() < length; ++i)
        line += i % 8 == 7 ? ' ' : char('a' + speaker % 26);
    return line;
}

double millisSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// `lines` lines of `length` characters in turn from `speakers` speakers, speaker s on tile
// s % `tiles` of the aware range (18 x 14 tiles around the centre, row by row).
CrowdFigures speakToTheMap(const LongTextWorld& w, int speakers, int lines, int tiles, size_t length = 31)
{
    const Rect view = w.info().rect;
    const Position corner = kCentre.translated(-8, -6);
    const auto tileOf = [&](int s) { return corner.translated(s % tiles % 18, s % tiles / 18 % 14); };
    std::vector<StaticTextPtr> drawn; // the map view's copy of the list
    const auto frame = [&] {
        g_textDispatcher.poll();
        g_drawPool.get(DrawPoolType::ForegroundMap)->repaint();
        g_drawPool.preDraw(DrawPoolType::ForegroundMap, [&] {
            drawn.assign(g_map.getStaticTexts().begin(), g_map.getStaticTexts().end());
            for (const StaticTextPtr& text : drawn) {
                if (!text->hasMessages())
                    continue;
                const Position pos = text->getPosition();
                text->drawText(Point((pos.x - corner.x) * 32 + 16, (pos.y - corner.y) * 32), view);
            }
            drawn.clear();
        });
        if (w.gl)
            g_drawPool.draw();
    };
    const auto say = [&](int line) {
        const int s = line % speakers;
        // As StaticText.create makes it.
        const auto text = StaticText::create();
        text->addMessage("Speaker " + std::to_string(s), Lmr::MessageMode(1),
                         length == 31 ? std::string("hello there, how are you today?") : lineOf(s, length));
        g_map.addStaticText(text, tileOf(s));
    };
    const auto forget = [] {
        // Every text off the map, and every expiry run (on nothing) and dropped.
        g_map.cleanTexts();
        g_textDispatcher.poll();
        g_clock.setMicros((g_clock.millis() + 3'600'000) * 1000);
        g_dispatcher.poll();
        g_textDispatcher.poll();
    };

    CrowdFigures figures;
    // The quiet session has shown a bubble: the font's glyphs are on the atlas.
    say(0);
    frame();
    frame();
    forget();
    const auto held = [] { return size_t(std::max<int64_t>(g_liveBytes.load(), 0)); };
    const size_t quiet = held();
    const size_t quietHeap = support::heapInUse();
    size_t peak = quiet, heapPeak = quietHeap;
    for (int first = 0; first < lines; first += int(Connection::POLL_MAX_COMPLETIONS)) {
        const auto start = std::chrono::steady_clock::now();
        for (int line = first; line < std::min(lines, first + int(Connection::POLL_MAX_COMPLETIONS)); ++line)
            say(line);
        frame();
        figures.longestPassMs = std::max(figures.longestPassMs, millisSince(start));
        peak = std::max(peak, held());
        heapPeak = std::max(heapPeak, support::heapInUse());
    }
    frame();
    frame();
    figures.listed = g_map.getStaticTexts().size();
    const size_t after = held();
    figures.held = after > quiet ? after - quiet : 0;
    figures.peak = std::max(peak, after) - quiet;
    figures.heapPeak = std::max(heapPeak, support::heapInUse()) - quietHeap;
    forget();

    for (int line = 0; line < lines; ++line)
        say(line);
    const auto start = std::chrono::steady_clock::now();
    g_textDispatcher.poll();
    figures.backlogMs = millisSince(start);
    forget();
    return figures;
}

void reportCrowd(benchmark::State& state, const CrowdFigures& f)
{
    state.counters["longestPassMs"] = f.longestPassMs;
    state.counters["listed"] = double(f.listed);
    state.counters["extraMB"] = double(f.held) / 1e6;
    state.counters["peakMB"] = double(f.peak) / 1e6;
    state.counters["heapPeakMB"] = double(f.heapPeak) / 1e6;
    if (f.listed > 0)
        state.counters["bubbleKB"] = double(f.held) / double(f.listed) / 1e3;
    state.counters["backlogMs"] = f.backlogMs;
}

void BM_SpeakerCrowdDrawn(benchmark::State& state)
{
    LongTextWorld& w = LongTextWorld::get();
    const int speakers = int(state.range(0));
    CrowdFigures figures;
    for (auto _ : state)
        figures = speakToTheMap(w, speakers, speakers, 18 * 14);
    reportCrowd(state, figures);
}
BENCHMARK(BM_SpeakerCrowdDrawn)
    ->Arg(200)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_SpeakerCrowdOnTenTiles(benchmark::State& state)
{
    LongTextWorld& w = LongTextWorld::get();
    CrowdFigures figures;
    for (auto _ : state)
        figures = speakToTheMap(w, 3000, 30000, 10);
    reportCrowd(state, figures);
}
BENCHMARK(BM_SpeakerCrowdOnTenTiles)->Unit(benchmark::kMillisecond)->Iterations(1);

// The crowd: lines of 100 characters (three lines of a bubble and the name line).
void BM_SpeakerCrowdDrawn100(benchmark::State& state)
{
    LongTextWorld& w = LongTextWorld::get();
    const int speakers = int(state.range(0));
    CrowdFigures figures;
    for (auto _ : state)
        figures = speakToTheMap(w, speakers, speakers, 18 * 14, 100);
    reportCrowd(state, figures);
}
BENCHMARK(BM_SpeakerCrowdDrawn100)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
