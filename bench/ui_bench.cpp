// Widget toolkit figures: a mouse move routed through a tree 20 deep with 10 siblings on each
// level (one of them under the mouse) and no handlers; a restyle on a state change of a style
// with 30 attributes and 4 state blocks; a long list of children added to one parent; one
// widget event whose missing handler is cached; the heap allocations of UIManager::render over
// an unchanged tree; one fill of the user-interface pool with 1,000 dressed widgets (background,
// nine-slice image, border, 20-character text), which needs a GL context (run under xvfb-run
// with LIBGL_ALWAYS_SOFTWARE=1); coloured text of growing length; and long lists of one parent
// built and destroyed the ways modules build them (g_ui.createWidget then setId from Lua, and a
// LUML layout), whose growth must stay linear (the first with the bytes a row allocates).

#include <benchmark/benchmark.h>

#include <string>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "bindings/bindings.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/fontmanager.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "graphics/painter.h"
#include "graphics/texture.h"
#include "graphics/texturemanager.h"
#include "lua/luainterface.h"
#include "luml/lumldocument.h"
#include "platform/window/inputevent.h"
#include "support/resourcescope.h"
#include "ui/uimanager.h"
#include "ui/uiwidget.h"

#include "benchgl.h"

#include "alloccount.h"
#include "dressedwidgets.h"

namespace {

struct UIScene
{
    UIScene()
    {
        g_clock.setMicros(1000000);
        g_dispatcher.init(1);
        g_lua.init();
        registerUIWidgetClass();
        g_ui.setMousePositionSource([this] { return mouse; });
        g_ui.init();
        g_ui.resize(Size(1024, 768));
        g_dispatcher.poll();
    }
    ~UIScene()
    {
        g_ui.terminate();
        g_dispatcher.poll();
        g_ui.setMousePositionSource({});
        g_lua.terminate();
        g_dispatcher.shutdown();
    }

    // 20 levels below the root, each with 10 siblings; the last sibling of each level lies
    // under the mouse and holds the next level, the other nine lie beside it.
    UIWidgetPtr buildDeepTree()
    {
        UIWidgetPtr parent = g_ui.getRootWidget();
        for (int depth = 0; depth < 20; ++depth) {
            UIWidgetPtr next;
            for (int i = 0; i < 10; ++i) {
                auto w = std::make_shared<UIWidget>();
                parent->addChild(w);
                if (i < 9)
                    w->setRect(Rect(820 + i * 20, depth * 20, 18, 18));
                else
                    w->setRect(Rect(depth, depth, 800 - 2 * depth, 600 - 2 * depth));
                next = w;
            }
            parent = next;
        }
        g_dispatcher.poll();
        return parent;
    }

    Point mouse{300, 300};
};

void BM_MouseMoveDeepTree(benchmark::State& state)
{
    UIScene scene;
    scene.buildDeepTree();
    InputEvent event;
    int step = 0;
    for (auto _ : state) {
        event.reset(Fw::MouseMoveInputEvent);
        event.mousePosition = Point(300 + (step & 7), 300);
        event.mouseMoved = Point(1, 0);
        scene.mouse = event.mousePosition;
        g_ui.inputEvent(event);
        ++step;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MouseMoveDeepTree)->Unit(benchmark::kMicrosecond);

void BM_RestyleOnStateChange(benchmark::State& state)
{
    UIScene scene;
    std::string text = "S\n";
    for (int i = 0; i < 30; ++i)
        text += "  attr-" + std::to_string(i) + ": " + std::to_string(i) + "\n";
    for (const char* block : {"$on", "$checked", "$on !checked", "$!disabled"})
        text += std::string("  ") + block + "\n    attr-1: x\n    attr-2: y\n    attr-3: z\n";
    const LUMLNodePtr style = LUMLDocument::parseString(text)->children().front();
    auto w = std::make_shared<UIWidget>();
    g_ui.getRootWidget()->addChild(w);
    w->setStyleFromNode(style);
    bool on = false;
    for (auto _ : state) {
        on = !on;
        w->setOn(on);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RestyleOnStateChange)->Unit(benchmark::kMicrosecond);

// A long generated list: n children added to one parent, then the parent destroyed. Linear in
// n (the child's own index tells whether it is already there).
void BM_AddManyChildren(benchmark::State& state)
{
    UIScene scene;
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto parent = std::make_shared<UIWidget>();
        g_ui.getRootWidget()->addChild(parent);
        for (int i = 0; i < count; ++i)
            parent->addChild(std::make_shared<UIWidget>());
        parent->destroy();
        g_dispatcher.poll();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetComplexityN(count);
}
BENCHMARK(BM_AddManyChildren)
    ->Arg(4000)
    ->Arg(16000)
    ->Arg(32000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_WidgetEventCachedMissingHandler(benchmark::State& state)
{
    UIScene scene;
    auto w = std::make_shared<UIWidget>();
    g_ui.getRootWidget()->addChild(w);
    // The first event finds the handler missing.
    state.counters["allocs_per_event"] = allocationsPerStep(state, 1, [&] { w->onHoverChange(true); });
}
BENCHMARK(BM_WidgetEventCachedMissingHandler);

void BM_RenderUnchangedTreeAllocations(benchmark::State& state)
{
    UIScene scene;
    g_drawPool.init();
    scene.buildDeepTree();
    state.counters["allocs_per_frame"] = allocationsPerStep(state, 8, [] {
        g_ui.render(DrawPoolType::Foreground);
        g_drawPool.get(DrawPoolType::Foreground)->takeReadyList();
    });
    g_drawPool.terminate();
}
BENCHMARK(BM_RenderUnchangedTreeAllocations)->Unit(benchmark::kMicrosecond);

// The files of the dressed widgets in a scratch resource directory: a 32 x 32 skin and a font
// descriptor over a glyph sheet of 16 x 14 cells of 6 x 12 pixels.
struct LookFiles
{
    LookFiles()
    {
        Image skin(Size(32, 32));
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                skin.setPixel(x, y, Color(uint8_t(x * 8), uint8_t(y * 8), 90, 255));
        skin.savePNG("/skin.png");
        Image sheet(Size(96, 168));
        for (int y = 0; y < 168; ++y)
            for (int x = 0; x < 96; ++x)
                if (x % 6 != 5 && y % 12 < 10)
                    sheet.setPixel(x, y, Color::white);
        sheet.savePNG("/bench-font.png");
        scope.write("bench.lufont", "Font\n  name: bench\n  texture: bench-font.png\n  glyph-size: 6 12\n"
                                    "  height: 12\n  fixed-glyph-width: 6\n");
    }
    ~LookFiles()
    {
        g_textures.clearCache();
        g_fonts.clearFonts();
    }
    support::ResourceScope scope;
};

// One fill of the user-interface pool with 1,000 dressed widgets, drawn the way the client
// draws them: a GL context, the pool's frame buffer and the foreground atlas, the skin and the
// font loaded through the texture and font managers. The warm-up replays the pool, so both
// textures enter the atlas and the widgets draw from its layer, as they do in the client.
// Timed: the fill and the hand-over. Counted after the loop: the commands of one fill and the
// GL draw calls of the frame that replays it (one of them puts the pool's frame buffer on the
// screen).
void BM_FillForeground1000Widgets(benchmark::State& state)
{
    if (!benchgl::makeGlContext())
        return state.SkipWithError("needs an X display with GLX (run under xvfb-run)");
    g_graphics.resize(Size(1024, 768));
    LookFiles files;
    if (!g_fonts.importFont("/bench.lufont"))
        return state.SkipWithError("the font did not load");
    UIScene scene;
    g_drawPool.init();
    DrawPool* pool = g_drawPool.get(DrawPoolType::Foreground);
    pool->resize(Size(1024, 768));
    g_fonts.setDefaultWidgetFont(g_fonts.getFont("bench"));
    const UIWidgetPtr root = g_ui.getRootWidget();
    addDressedWidgets(root, "/skin.png", 1000);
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
    const bool inAtlas = g_textures.getTexture("/skin.png")->getAtlasRegion(1) &&
                         g_fonts.getFont("bench")->getTexture()->getAtlasRegion(1);
    uint64_t rebuilds = 0;
    const double allocations = allocationsPerStep(state, 2, [&] {
        const uint64_t before = UIWidget::getCoordsRebuildCount();
        fill();
        pool->takeReadyList(); // the render side's swap, without the replay
        rebuilds += UIWidget::getCoordsRebuildCount() - before;
    });

    fill();
    const size_t commands = pool->getReadyList().size();
    const uint64_t drawCalls = replay();
    state.counters["allocs_per_fill"] = allocations;
    state.counters["coord_rebuilds_per_fill"] = double(rebuilds) / double(state.iterations());
    state.counters["commands"] = double(commands);
    state.counters["draw_calls"] = double(drawCalls);
    g_fonts.setDefaultWidgetFont(nullptr);
    g_ui.getRootWidget()->destroyChildren();
    g_drawPool.terminate();
    if (!inAtlas)
        state.SkipWithError("the skin or the glyph sheet did not enter the foreground atlas");
}
BENCHMARK(BM_FillForeground1000Widgets)->Unit(benchmark::kMicrosecond);

// Markup of `length` characters with one run per 20 characters (every other one coloured).
void BM_SetColoredText(benchmark::State& state)
{
    UIScene scene;
    const int length = int(state.range(0));
    std::string markup;
    const std::string unit = std::string(24, 'a') + "{" + std::string(9, 'b') + ", red}"; // 40 characters
    while (int(markup.size()) + 40 <= length)
        markup += unit;
    auto w = std::make_shared<UIWidget>();
    g_ui.getRootWidget()->addChild(w);
    w->setRect(Rect(0, 0, 400, 20));
    for (auto _ : state)
        w->setColoredText(markup, true);
    state.SetComplexityN(length);
    state.counters["runs"] = double(w->getColoredRuns().size());
}
BENCHMARK(BM_SetColoredText)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

// A list as modules build one: `count` rows under one parent, each made by g_ui.createWidget
// and named by setId, from Lua (so the parent's Lua fields of the ids are set too).
struct ListScene : UIScene
{
    ListScene()
    {
        registerUIManagerBindings();
        g_lua.loadChunk("listBench = {}\n"
                        "function listBench.buildList(parent, count)\n"
                        "  for i = 1, count do\n"
                        "    local row = g_ui.createWidget('UIWidget', parent)\n"
                        "    row:setId('row' .. i)\n"
                        "  end\n"
                        "end",
                        "=bench");
        g_lua.safeCall(0, 0);
    }

    static UIWidgetPtr newParent()
    {
        auto parent = std::make_shared<UIWidget>();
        g_ui.getRootWidget()->addChild(parent);
        return parent;
    }
    static void buildList(const UIWidgetPtr& parent, int count)
    {
        g_lua.callGlobalField("listBench", "buildList", parent, count);
    }
    // A layout of one list widget holding `count` rows, each with an id and a height.
    static std::string layout(int count)
    {
        std::string text = "UIWidget\n  id: list\n";
        for (int i = 1; i <= count; ++i)
            text += "  UIWidget\n    id: row" + std::to_string(i) + "\n    height: 20\n";
        return text;
    }
};

bool holdsRows(const UIWidgetPtr& list, int count)
{
    return list && list->getChildCount() == count && list->getChildById("row" + std::to_string(count)) &&
           list->getChildByIndex(-1)->getId() == "row" + std::to_string(count);
}

void BM_CreateWidgetList(benchmark::State& state)
{
    ListScene scene;
    const int count = static_cast<int>(state.range(0));
    bool built = true;
    uint64_t bytes = 0;
    for (auto _ : state) {
        const UIWidgetPtr parent = ListScene::newParent();
        g_allocatedBytes = 0;
        g_countAllocations = true;
        ListScene::buildList(parent, count);
        g_countAllocations = false;
        bytes += g_allocatedBytes;
        state.PauseTiming();
        built = built && holdsRows(parent, count);
        parent->destroy();
        g_dispatcher.poll();
        state.ResumeTiming();
    }
    if (!built)
        state.SkipWithError("the list was not built");
    // What building a row allocates, freed or not: the widget and everything it made.
    state.counters["bytesPerRow"] = double(bytes) / double(state.iterations()) / double(count);
    state.SetComplexityN(count);
}

void BM_DestroyWidgetList(benchmark::State& state)
{
    ListScene scene;
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const UIWidgetPtr parent = ListScene::newParent();
        ListScene::buildList(parent, count);
        state.ResumeTiming();
        parent->destroy();
        g_dispatcher.poll();
    }
    state.SetComplexityN(count);
}

void BM_LoadLumlList(benchmark::State& state)
{
    ListScene scene;
    const int count = static_cast<int>(state.range(0));
    const std::string text = ListScene::layout(count);
    bool built = true;
    for (auto _ : state) {
        const UIWidgetPtr list = g_ui.loadUIFromString(text, g_ui.getRootWidget());
        state.PauseTiming();
        built = built && holdsRows(list, count);
        if (list)
            list->destroy();
        g_dispatcher.poll();
        state.ResumeTiming();
    }
    if (!built)
        state.SkipWithError("the layout was not built");
    state.SetComplexityN(count);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_DestroyLumlList(benchmark::State& state)
{
    ListScene scene;
    const int count = static_cast<int>(state.range(0));
    const std::string text = ListScene::layout(count);
    for (auto _ : state) {
        state.PauseTiming();
        const UIWidgetPtr list = g_ui.loadUIFromString(text, g_ui.getRootWidget());
        state.ResumeTiming();
        if (list)
            list->destroy();
        g_dispatcher.poll();
    }
    state.SetComplexityN(count);
}

// The rows destroyed through the parent's destroyChildren, the parent kept.
void BM_DestroyChildrenOfList(benchmark::State& state)
{
    ListScene scene;
    const int count = static_cast<int>(state.range(0));
    const UIWidgetPtr parent = ListScene::newParent();
    for (auto _ : state) {
        state.PauseTiming();
        ListScene::buildList(parent, count);
        state.ResumeTiming();
        parent->destroyChildren();
        g_dispatcher.poll();
    }
    parent->destroy();
    state.SetComplexityN(count);
}

// The rows destroyed one by one from the last, as a module empties a list it walks backwards.
void BM_DestroyRowsFromTheEnd(benchmark::State& state)
{
    ListScene scene;
    const int count = static_cast<int>(state.range(0));
    const UIWidgetPtr parent = ListScene::newParent();
    for (auto _ : state) {
        state.PauseTiming();
        ListScene::buildList(parent, count);
        state.ResumeTiming();
        while (const UIWidgetPtr last = parent->getLastChild())
            last->destroy();
        g_dispatcher.poll();
    }
    parent->destroy();
    state.SetComplexityN(count);
}

#define LIST_SIZES                                                                                                     \
    Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_CreateWidgetList)->LIST_SIZES;
BENCHMARK(BM_DestroyWidgetList)->LIST_SIZES;
BENCHMARK(BM_LoadLumlList)->LIST_SIZES;
BENCHMARK(BM_DestroyLumlList)->LIST_SIZES;
BENCHMARK(BM_DestroyChildrenOfList)->LIST_SIZES;
BENCHMARK(BM_DestroyRowsFromTheEnd)->LIST_SIZES;
#undef LIST_SIZES

} // namespace
