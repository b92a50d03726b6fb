// Widget toolkit figures: a mouse move routed through a tree 20 deep with 10 siblings on each
// level (one of them under the mouse) and no handlers; a restyle on a state change of a style with 30 attributes and 4 state
// blocks; one widget event whose missing handler is cached; the heap allocations of
// UIManager::render over an unchanged tree; one fill of the user-interface pool with 1,000
// dressed widgets (background, nine-slice image, border, 20-character text); and coloured text
// of growing length.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "app/clock.h"
#include "app/eventdispatcher.h"
#include "bindings/bindings.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/fontmanager.h"
#include "graphics/image.h"
#include "graphics/texture.h"
#include "lua/luainterface.h"
#include "luml/lumldocument.h"
#include "platform/inputevent.h"
#include "ui/uimanager.h"
#include "ui/uiwidget.h"

#include "alloccount.h"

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

    Point mouse{ 300, 300 };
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
    for (const char* block : { "$on", "$checked", "$on !checked", "$!disabled" })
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

void BM_WidgetEventCachedMissingHandler(benchmark::State& state)
{
    UIScene scene;
    auto w = std::make_shared<UIWidget>();
    g_ui.getRootWidget()->addChild(w);
    w->onHoverChange(true); // the first event finds the handler missing
    uint64_t allocations = 0;
    for (auto _ : state) {
        g_allocations.store(0);
        g_countAllocations.store(true);
        w->onHoverChange(true);
        g_countAllocations.store(false);
        allocations += g_allocations.load();
    }
    state.counters["allocs_per_event"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_WidgetEventCachedMissingHandler);

void BM_RenderUnchangedTreeAllocations(benchmark::State& state)
{
    UIScene scene;
    g_drawPool.init();
    scene.buildDeepTree();
    const auto frame = [] {
        g_ui.render(DrawPoolType::Foreground);
        g_drawPool.get(DrawPoolType::Foreground)->takeReadyList();
    };
    for (int warm = 0; warm < 8; ++warm)
        frame();
    uint64_t allocations = 0, frames = 0;
    for (auto _ : state) {
        g_allocations.store(0);
        g_countAllocations.store(true);
        frame();
        g_countAllocations.store(false);
        allocations += g_allocations.load();
        ++frames;
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(frames ? frames : 1);
    g_drawPool.terminate();
}
BENCHMARK(BM_RenderUnchangedTreeAllocations)->Unit(benchmark::kMicrosecond);

// Glyphs of 6 x 12 pixels on one sheet, as a widget font.
BitmapFontPtr benchFont()
{
    auto font = std::make_shared<BitmapFont>("bench");
    font->setGlyphHeight(12);
    font->setGlyphSpacing(Size(0, 0));
    for (int c = 32; c < 127; ++c)
        font->setGlyph(uint8_t(c), Rect((c % 16) * 6, (c / 16) * 12, 6, 12), Size(6, 12), Point(), 6);
    font->setTexture(makeGlyphSheetTexture(std::make_shared<Image>(Size(96, 96)), false));
    return font;
}

void BM_FillForeground1000Widgets(benchmark::State& state)
{
    UIScene scene;
    g_drawPool.init();
    g_fonts.setDefaultWidgetFont(benchFont());
    const TexturePtr skin = std::make_shared<Texture>(std::make_shared<Image>(Size(32, 32)));
    const UIWidgetPtr root = g_ui.getRootWidget();
    for (int i = 0; i < 1000; ++i) {
        auto w = std::make_shared<UIWidget>();
        root->addChild(w);
        w->setRect(Rect((i % 25) * 40, (i / 25) * 19, 40, 19));
        w->setBackgroundColor(Color(20, 20, 40, 255));
        w->setImageTexture(skin);
        w->setImageBorder(4);
        w->setBorderWidth(1);
        w->setBorderColor(Color::gray);
        w->setText("twenty characters ok");
    }
    g_dispatcher.poll();
    DrawPool* pool = g_drawPool.get(DrawPoolType::Foreground);
    const auto fill = [pool] {
        pool->repaint();
        g_ui.render(DrawPoolType::Foreground);
        pool->takeReadyList();
    };
    for (int warm = 0; warm < 4; ++warm)
        fill();
    uint64_t allocations = 0, rebuilds = 0, fills = 0;
    for (auto _ : state) {
        const uint64_t before = UIWidget::getCoordsRebuildCount();
        g_allocations.store(0);
        g_countAllocations.store(true);
        fill();
        g_countAllocations.store(false);
        allocations += g_allocations.load();
        rebuilds += UIWidget::getCoordsRebuildCount() - before;
        ++fills;
    }
    size_t commands = 0, drawCalls = 0;
    for (const DrawObject& object : pool->getReplayList()) {
        ++commands;
        if (object.coords && !object.coords->empty())
            ++drawCalls;
    }
    const double n = double(fills ? fills : 1);
    state.counters["allocs_per_fill"] = double(allocations) / n;
    state.counters["coord_rebuilds_per_fill"] = double(rebuilds) / n;
    state.counters["commands"] = double(commands);
    state.counters["draw_calls"] = double(drawCalls);
    g_fonts.setDefaultWidgetFont(nullptr);
    g_drawPool.terminate();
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
BENCHMARK(BM_SetColoredText)->Arg(10000)->Arg(20000)->Arg(40000)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);

} // namespace
