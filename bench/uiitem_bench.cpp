// Item widgets: 200 UIItems of a stackable item in a 20 x 10 grid, each showing its count in the
// widget font, filled into the user-interface pool the way the client renders it (a GL context,
// the pool's frame buffer, the font through the font manager). Timed: one repainted fill and its
// hand-over. Counted: the heap allocations of a fill once warm, the pool's commands of one fill
// and the GL draw calls of the frame that replays it, per item widget (one call of that frame
// puts the pool's frame buffer on the screen). Thing types and sprites come from our own writers.

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "benchworld.h"

#include "alloccount.h"
#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "bindings/bindings.h"
#include "game/view/uiitem.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/fontmanager.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "graphics/painter.h"
#include "graphics/texturemanager.h"
#include "lua/luainterface.h"
#include "ui/uimanager.h"

// Last: the GL headers bring X11 macros.
#include "benchgl.h"
#undef None
#undef Bool
#undef Status
#undef Success
#undef Always

namespace {

constexpr int kItems = 200;
constexpr uint16_t kCoin = 100;

thingfile::File makeFile()
{
    thingfile::File file;
    thingfile::Record coin; // stackable
    coin.attributes = thingfile::Bytes().u8(5);
    coin.groups[0].sprites = {1};
    file.items = {coin};
    return file;
}

void BM_UIItemFill200(benchmark::State& state)
{
    BenchThingWorld world("velmora-uiitem", makeFile(), 2);
    if (!benchgl::makeGlContext())
        return state.SkipWithError("needs an X display with GLX (run under xvfb-run)");
    g_graphics.resize(Size(1024, 768));

    // The font: a glyph sheet of 16 x 14 cells of 6 x 12 pixels in a folder of its own.
    const std::filesystem::path fonts = makeTempFolder("velmora-uiitem-font");
    g_resources.setWriteDir(fonts.generic_string() + "/");
    g_resources.addSearchPath(fonts.generic_string() + "/", false);
    Image sheet(Size(96, 168));
    for (int y = 0; y < 168; ++y)
        for (int x = 0; x < 96; ++x)
            if (x % 6 != 5 && y % 12 < 10)
                sheet.setPixel(x, y, Color::white);
    sheet.savePNG("/bench-font.png");
    writeNative(fonts / "bench.lufont", "Font\n  name: bench\n  texture: bench-font.png\n  glyph-size: 6 12\n"
                                        "  height: 12\n  fixed-glyph-width: 6\n");
    if (!g_fonts.importFont("/bench.lufont"))
        return state.SkipWithError("the font did not load");

    g_clock.setMicros(1000000);
    g_lua.init();
    registerUIWidgetClass();
    registerThingWidgetClasses();
    g_ui.init();
    g_ui.resize(Size(1024, 768));
    g_dispatcher.poll();
    g_drawPool.init();
    DrawPool* pool = g_drawPool.get(DrawPoolType::Foreground);
    pool->resize(Size(1024, 768));
    g_fonts.setDefaultWidgetFont(g_fonts.getFont("bench"));

    const UIWidgetPtr root = g_ui.getRootWidget();
    for (int i = 0; i < kItems; ++i) {
        auto w = std::make_shared<UIItem>();
        root->addChild(w);
        w->setRect(Rect((i % 20) * 36, (i / 20) * 36, 34, 34));
        w->setItemId(kCoin);
        w->setItemCount(2 + i * 7);
    }
    g_dispatcher.poll();

    const auto fill = [pool] {
        pool->repaint();
        g_ui.render(DrawPoolType::Foreground);
    };
    const auto replay = [] {
        const uint64_t before = g_painter->getDrawCallCount();
        g_drawPool.draw();
        return g_painter->getDrawCallCount() - before;
    };
    for (int warm = 0; warm < 3; ++warm) {
        fill();
        replay();
    }
    const double allocations = allocationsPerStep(state, 2, [&] {
        fill();
        pool->takeReadyList(); // the render side's swap, without the replay
    });

    fill();
    const size_t commands = pool->getReadyList().size();
    const uint64_t drawCalls = replay();
    state.counters["allocs_per_fill"] = allocations;
    state.counters["commands"] = double(commands);
    state.counters["draw_calls"] = double(drawCalls);
    state.counters["draw_calls_per_item"] = double(drawCalls - 1) / kItems;

    g_fonts.setDefaultWidgetFont(nullptr);
    root->destroyChildren();
    g_dispatcher.poll();
    g_drawPool.terminate();
    g_ui.terminate();
    g_dispatcher.poll();
    g_textures.clearCache();
    g_fonts.clearFonts();
    g_lua.terminate();
    std::error_code ec;
    std::filesystem::remove_all(fonts, ec);
}
BENCHMARK(BM_UIItemFill200)->Unit(benchmark::kMicrosecond);

} // namespace
