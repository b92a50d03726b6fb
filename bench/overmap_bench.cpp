// What floats over the map: the text pass drawing 200 animated texts into the foreground-map
// pool, the add task of a text among 100 live ones, a server's burst of 100,000 texts, and the
// placement of 100 attached widgets that did not move (with its heap allocations, which should
// be none).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "alloccount.h"
#include "benchfiles.h"
#include "support/ttf_writer.h"

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "core/resources/resourcemanager.h"
#include "game/effects/animatedtext.h"
#include "game/map/map.h"
#include "game/values/gameconfig.h"
#include "game/values/mapposinfo.h"
#include "game/view/mapview.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/fontmanager.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "ui/uiwidget.h"

// Last: Xlib's headers leave macros (None, Bool) that the game headers would meet.
#include "benchgl.h"

namespace {

// The animated-text font: a TrueType font of box glyphs from our own writer, named by the
// setup file the configuration reads.
void installTextFont()
{
    static const bool done = [] {
        const std::filesystem::path root = makeTempFolder("velmora-overmap");
        ttfwriter::FontSpec spec;
        for (uint32_t c = 32; c < 127; ++c)
            spec.glyphs.push_back({c, 600, 50, 0, 550, 700});
        writeNative(root / "box.ttf", ttfwriter::makeFont(spec));
        std::filesystem::create_directories(root / "data");
        writeNative(root / "data/setup.luml", "font\n  animated-text: /box.ttf|12\n");
        g_resources.init("bench");
        g_resources.addSearchPath(root.generic_string() + "/", false);
        g_fonts.init();
        g_gameConfig.init();
        g_gameConfig.loadFonts();
        if (!g_gameConfig.getAnimatedTextFont())
            std::abort();
        return true;
    }();
    (void)done;
}

struct TextScene
{
    TextScene()
    {
        withGl = benchgl::makeGlContext();
        g_drawPool.init();
        g_textDispatcher.init();
        installTextFont();
        g_clock.setMicros(int64_t(1'000'000) * 1000);
    }
    ~TextScene()
    {
        g_map.cleanTexts();
        g_clock.setMicros(int64_t(2'000'000) * 1000);
        g_textDispatcher.poll();
        g_drawPool.terminate();
    }
    bool withGl = false;
};

// 200 texts of two to five digits spread over a 800 x 600 view, as the text pass walks them:
// a copy of the list, then drawText at each text's screen point, queued into the pool.
void BM_TextPassAnimatedTexts(benchmark::State& state)
{
    TextScene scene;
    for (int i = 0; i < state.range(0); ++i) {
        auto text = std::make_shared<AnimatedText>(std::to_string(10 + i * 37), 1 + i % 215);
        g_map.addAnimatedText(text, Position(uint16_t(1000 + i % 20), uint16_t(1000 + i / 20), 7));
    }
    g_textDispatcher.poll();
    const Rect visible(0, 0, 800, 600);
    for (auto _ : state) {
        g_drawPool.preDraw(DrawPoolType::ForegroundMap, [&] {
            const std::vector<AnimatedTextPtr> texts(g_map.getAnimatedTexts().begin(), g_map.getAnimatedTexts().end());
            for (const AnimatedTextPtr& text : texts) {
                const Position pos = text->getPosition();
                text->drawText(Point((pos.x - 1000) * 36 + 20, (pos.y - 1000) * 50 + 40), visible);
            }
        });
        // The pass only: what the render thread does with the list is not measured.
        state.PauseTiming();
        g_drawPool.get(DrawPoolType::ForegroundMap)->takeReadyList();
        state.ResumeTiming();
    }
    state.counters["texts"] = double(g_map.getAnimatedTexts().size());
}
// Arg: the texts (0: the pool's own cost around the pass).
BENCHMARK(BM_TextPassAnimatedTexts)->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);

// One text arriving where 100 live texts stand (a number merging into the one at its
// position): the post and the task the text dispatcher runs.
void BM_AddAnimatedTextAmong100(benchmark::State& state)
{
    TextScene scene;
    int64_t clock = 1'000'000;
    const auto populate = [&] {
        g_map.cleanTexts();
        clock += 2000;
        g_clock.setMicros(clock * 1000);
        g_textDispatcher.poll();
        for (int i = 0; i < 100; ++i)
            g_map.addAnimatedText(std::make_shared<AnimatedText>("7", 180),
                                  Position(uint16_t(1000 + i % 10), uint16_t(1000 + i / 10), 7));
        g_textDispatcher.poll();
    };
    populate();
    std::vector<AnimatedTextPtr> arriving;
    int n = 0;
    for (auto _ : state) {
        if (arriving.empty()) {
            // Made outside the measure: the protocol builds a text before it hands it over.
            state.PauseTiming();
            if (n >= 4096) {
                populate();
                n = 0;
            }
            for (int i = 0; i < 256; ++i)
                arriving.push_back(std::make_shared<AnimatedText>("5", 180));
            state.ResumeTiming();
        }
        g_map.addAnimatedText(arriving.back(), Position(uint16_t(1000 + n % 10), uint16_t(1000 + n / 10 % 10), 7));
        g_textDispatcher.poll();
        arriving.pop_back();
        ++n;
    }
    state.counters["live"] = double(g_map.getAnimatedTexts().size());
}
BENCHMARK(BM_AddAnimatedTextAmong100)->Unit(benchmark::kMicrosecond);

// A server's burst of 100,000 floating texts: "hit!" on one tile, "hit!" each on a tile of its
// own among the 17 x 13 tiles of the view, or numbers of one colour on one tile (which merge).
// The texts come as the network poll hands them over, at most 1,024 a pass; each pass ends
// with the text tasks and the text pass filling the foreground-map pool, as a frame does.
// Counters: the longest pass ("longestPassMs"), the texts listed at the end ("listed"), and the
// exit with the whole burst waiting, as it did when no map was drawn: every text posted, then
// the text dispatcher's shutdown ("exitMs", "waitingAtExit").
void BM_AnimatedTextBurst(benchmark::State& state)
{
    TextScene scene;
    constexpr int kTexts = 100000;
    const int kind = int(state.range(0));
    const auto text = [&](int i) {
        const Position pos = kind == 1 ? Position(uint16_t(1000 + i % 17), uint16_t(1000 + i / 17 % 13), 7)
                                       : Position(1000, 1000, 7);
        g_map.addAnimatedText(std::make_shared<AnimatedText>(kind == 2 ? "7" : "hit!", 180), pos);
    };
    const Rect visible(0, 0, 800, 600);
    std::vector<AnimatedTextPtr> drawn;
    const auto frame = [&] {
        g_textDispatcher.poll();
        g_drawPool.get(DrawPoolType::ForegroundMap)->repaint();
        g_drawPool.preDraw(DrawPoolType::ForegroundMap, [&] {
            drawn.assign(g_map.getAnimatedTexts().begin(), g_map.getAnimatedTexts().end());
            for (const AnimatedTextPtr& t : drawn) {
                const Position pos = t->getPosition();
                t->drawText(Point((pos.x - 1000) * 36 + 20, (pos.y - 1000) * 44 + 40), visible);
            }
            drawn.clear();
        });
        g_drawPool.get(DrawPoolType::ForegroundMap)->takeReadyList();
    };
    double longest = 0, exitMs = 0;
    size_t listed = 0, waiting = 0;
    for (auto _ : state) {
        int64_t clock = 3'000'000;
        longest = 0;
        for (int first = 0; first < kTexts; first += 1024) {
            // The clock of a pass: 1,024 texts every 16 ms.
            clock += 16;
            g_clock.setMicros(clock * 1000);
            const auto start = std::chrono::steady_clock::now();
            for (int i = first; i < std::min(kTexts, first + 1024); ++i)
                text(i);
            frame();
            longest = std::max(
                longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        listed = g_map.getAnimatedTexts().size();
        g_map.cleanTexts();
        g_textDispatcher.poll();

        for (int i = 0; i < kTexts; ++i)
            text(i);
        waiting = g_map.getWaitingAnimatedTextCount();
        const auto start = std::chrono::steady_clock::now();
        g_textDispatcher.shutdown();
        exitMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        g_textDispatcher.init();
    }
    state.counters["longestPassMs"] = longest;
    state.counters["listed"] = double(listed);
    state.counters["exitMs"] = exitMs;
    state.counters["waitingAtExit"] = double(waiting);
}
// Arg: 0 words on one tile, 1 words on tiles of their own, 2 numbers on one tile.
BENCHMARK(BM_AnimatedTextBurst)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

// 100 widgets on 100 tiles around the camera, already placed: nothing moves.
void BM_UpdateAttachedWidgets100Unmoved(benchmark::State& state)
{
    g_lua.init();
    // The classes the attach events push.
    g_lua.registerBoundClass<UIWidget, LuaObject>();
    g_lua.registerBoundClass<AttachableObject, LuaObject>();
    g_lua.registerBoundClass<Tile, AttachableObject>();
    g_dispatcher.init();
    {
        const Position camera(1000, 1000, 7);
        const auto view = std::make_shared<MapView>();
        view->setCameraPosition(camera);
        MapPosInfo info;
        info.rect = Rect(0, 0, 800, 600);
        std::vector<TilePtr> tiles;
        for (int i = 0; i < 100; ++i) {
            const TilePtr tile = g_map.getOrCreateTile(camera.translated(i % 10 - 5, i / 10 - 5));
            auto widget = std::make_shared<UIWidget>();
            widget->setId(fmt::format("w{}", i));
            widget->setRect(Rect(0, 0, 40, 10));
            tile->attachWidget(widget);
            tiles.push_back(tile);
        }
        view->updateAttachedWidgets(info);
        g_dispatcher.poll();
        const double allocations = allocationsPerStep(state, 16, [&] { view->updateAttachedWidgets(info); });
        state.counters["allocations"] = allocations;
        state.counters["widgets"] = double(g_map.getAttachedWidgetCount());
        for (const TilePtr& tile : tiles)
            tile->clearAttachedWidgets(false);
    }
    g_map.clean();
    g_dispatcher.poll();
    g_dispatcher.shutdown();
    g_lua.terminate();
}
BENCHMARK(BM_UpdateAttachedWidgets100Unmoved)->Unit(benchmark::kMicrosecond);

} // namespace
