// Widget toolkit figures: a mouse move routed through a tree 20 deep with 10 siblings on each
// level (one of them under the mouse) and no handlers; a restyle on a state change of a style with 30 attributes and 4 state
// blocks; one widget event whose missing handler is cached; and the heap allocations of
// UIManager::render over an unchanged tree.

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

} // namespace
