// Layout figures over 1,000 children: one pass of a vertical box, of a grid with flow and of
// the anchor layout (each child's top on the bottom of the one before, left and right on the
// parent); the heap allocations of passes that change nothing; and all the layout work of the
// poll after a window of 1,000 anchored children is resized.

#include <benchmark/benchmark.h>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "bindings/bindings.h"
#include "lua/luainterface.h"
#include "ui/uianchorlayout.h"
#include "ui/uiboxlayout.h"
#include "ui/uigridlayout.h"
#include "ui/uimanager.h"
#include "ui/uiwidget.h"

#include "alloccount.h"
#include "uibenchenv.h"

namespace {

constexpr int kChildren = 1000;

struct LayoutScene : UIBenchEnv
{
    ~LayoutScene()
    {
        if (window)
            window->destroy();
        window.reset();
    }

    // A window of 1,000 children 20 x 10 laid out by `layout` (none: the anchor layout).
    void build(const UILayoutPtr& layout, bool anchored)
    {
        window = std::make_shared<UIWidget>();
        g_ui.getRootWidget()->addChild(window);
        window->setRect(Rect(0, 0, 800, 600));
        if (layout) {
            layout->setParent(window);
            window->setLayout(layout);
        }
        window->disableUpdateTemporarily();
        for (int i = 0; i < kChildren; ++i) {
            auto w = std::make_shared<UIWidget>();
            window->addChild(w);
            w->resize(20, 10);
        }
        if (anchored) {
            window->setLayout(std::make_shared<UIAnchorLayout>(window));
            for (int i = 1; i <= kChildren; ++i) {
                const UIWidgetPtr w = window->getChildByIndex(i);
                w->addAnchor(Fw::AnchorTop, i == 1 ? "parent" : "prev", i == 1 ? Fw::AnchorTop : Fw::AnchorBottom);
                w->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
                w->addAnchor(Fw::AnchorRight, "parent", Fw::AnchorRight);
            }
        }
        for (int i = 0; i < 4; ++i)
            g_dispatcher.poll();
    }

    UIWidgetPtr window;
};

// One pass that moves every child (the parent's top padding alternates between 0 and 1);
// the deferred work it leaves (geometry events, the follow-up pass) runs outside the timing.
void runMovingPasses(benchmark::State& state, LayoutScene& scene)
{
    int padding = 0;
    for (auto _ : state) {
        padding ^= 1;
        scene.window->setPaddingTop(padding);
        state.PauseTiming();
        g_dispatcher.poll();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kChildren);
}

void BM_VerticalBoxPass(benchmark::State& state)
{
    LayoutScene scene;
    scene.build(std::make_shared<UIVerticalLayout>(nullptr), false);
    runMovingPasses(state, scene);
}
BENCHMARK(BM_VerticalBoxPass)->Unit(benchmark::kMicrosecond);

void BM_GridFlowPass(benchmark::State& state)
{
    LayoutScene scene;
    auto grid = std::make_shared<UIGridLayout>(nullptr);
    grid->setCellSize(Size(20, 10));
    grid->setFlow(true);
    scene.build(grid, false);
    runMovingPasses(state, scene);
}
BENCHMARK(BM_GridFlowPass)->Unit(benchmark::kMicrosecond);

void BM_AnchorPass(benchmark::State& state)
{
    LayoutScene scene;
    scene.build(nullptr, true);
    runMovingPasses(state, scene);
}
BENCHMARK(BM_AnchorPass)->Unit(benchmark::kMicrosecond);

// Passes that change nothing, of each kind: heap allocations per pass (a deferred event
// would allocate its callback, so 0 also means none was queued).
void BM_UnchangedPassAllocations(benchmark::State& state)
{
    LayoutScene scene;
    const int kind = static_cast<int>(state.range(0));
    if (kind == 0)
        scene.build(std::make_shared<UIVerticalLayout>(nullptr), false);
    else if (kind == 1)
        scene.build(std::make_shared<UIGridLayout>(nullptr), false);
    else
        scene.build(nullptr, true);
    const UILayoutPtr layout = scene.window->getLayout();
    state.counters["allocs_per_pass"] = allocationsPerStep(state, 0, [&] { layout->update(); });
    state.SetLabel(kind == 0 ? "vertical box" : kind == 1 ? "grid" : "anchors");
}
BENCHMARK(BM_UnchangedPassAllocations)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The window's width alternates; the timing covers the resize and the whole poll after it
// (the children's passes, their geometry events and the follow-up passes).
void BM_ResizeAnchoredWindowPoll(benchmark::State& state)
{
    LayoutScene scene;
    scene.build(nullptr, true);
    int width = 800;
    for (auto _ : state) {
        width = width == 800 ? 801 : 800;
        scene.window->setWidth(width);
        g_dispatcher.poll();
    }
    state.SetItemsProcessed(state.iterations() * kChildren);
}
BENCHMARK(BM_ResizeAnchoredWindowPoll)->Unit(benchmark::kMicrosecond);

} // namespace
