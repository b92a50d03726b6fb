// What floats over the map: the text pass drawing 200 animated texts into the foreground-map
// pool, the add task of a text among 100 live ones, and the placement of 100 attached widgets
// that did not move (with its heap allocations, which should be none).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "alloccount.h"
#include "benchgl.h"

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "game/effects/animatedtext.h"
#include "game/map/map.h"
#include "game/state/gameconfig.h"
#include "game/view/mapposinfo.h"
#include "game/view/mapview.h"
#include "graphics/bitmapfont.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/fontmanager.h"
#include "graphics/image.h"
#include "lua/luainterface.h"
#include "ui/uiwidget.h"

namespace {

// The animated-text font under the configuration's default name, built in memory.
void installTextFont()
{
    static const bool done = [] {
        auto font = std::make_shared<BitmapFont>(g_gameConfig.getAnimatedTextFontName());
        font->setGlyphHeight(14);
        font->setGlyphSpacing(Size(1, 2));
        font->setFirstGlyph(32);
        for (int c = 32; c < 256; ++c) {
            const int w = 4 + c % 5;
            font->setGlyph(uint8_t(c),
                           Rect(Point((c % 16) * 10, (c / 16) * 16), Point((c % 16) * 10 + w - 1, (c / 16) * 16 + 13)),
                           Size(w, 14), Point(0, 0), w);
        }
        font->setTexture(makeGlyphSheetTexture(std::make_shared<Image>(Size(160, 256)), false));
        g_fonts.registerFont(font);
        g_gameConfig.loadFonts();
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
// a copy of the list, then drawText at each text's screen point.
void BM_TextPass200AnimatedTexts(benchmark::State& state)
{
    TextScene scene;
    for (int i = 0; i < 200; ++i) {
        auto text = std::make_shared<AnimatedText>(std::to_string(10 + i * 37), 1 + i % 215);
        g_map.addAnimatedText(text, Position(uint16_t(1000 + i % 20), uint16_t(1000 + i / 20), 7));
    }
    g_textDispatcher.poll();
    const Rect visible(0, 0, 800, 600);
    for (auto _ : state) {
        g_drawPool.preDraw(DrawPoolType::ForegroundMap, [&] {
            const std::vector<AnimatedTextPtr> texts = g_map.getAnimatedTexts();
            for (const AnimatedTextPtr& text : texts) {
                const Position pos = text->getPosition();
                text->drawText(Point((pos.x - 1000) * 36 + 20, (pos.y - 1000) * 50 + 40), visible);
            }
        });
        if (scene.withGl)
            g_drawPool.draw();
        else
            g_drawPool.get(DrawPoolType::ForegroundMap)->takeReadyList();
    }
    state.counters["texts"] = double(g_map.getAnimatedTexts().size());
}
BENCHMARK(BM_TextPass200AnimatedTexts)->Unit(benchmark::kMicrosecond);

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

// 100 widgets on 100 tiles around the camera, already placed: nothing moves.
void BM_UpdateAttachedWidgets100Unmoved(benchmark::State& state)
{
    g_lua.init();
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
            widget->setId("w" + std::to_string(i));
            widget->setRect(Rect(0, 0, 40, 10));
            tile->attachWidget(widget);
            tiles.push_back(tile);
        }
        g_map.updateAttachedWidgets(*view, info);
        g_dispatcher.poll();
        const double allocations = allocationsPerStep(state, 16, [&] { g_map.updateAttachedWidgets(*view, info); });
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
