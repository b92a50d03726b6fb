// The flow placement of widgets built from HTML: one run over 1,000 (and 2,000) inline
// siblings of a block, as the HTML update does it after the parent's width changed (every
// sibling gets its anchors and is placed, then the parent's layout settles in one pass). The
// width alternates between two values so every run moves the lines.

#include <benchmark/benchmark.h>

#include <string>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "bindings/bindings.h"
#include "lua/luainterface.h"
#include "ui/uianchorlayout.h"
#include "ui/uimanager.h"
#include "ui/uiwidget.h"
#include "web/html/htmlnode.h"

#include "uibenchenv.h"

namespace {

struct FlowScene : UIBenchEnv
{
    explicit FlowScene(int children)
    {
        parent = std::make_shared<UIWidget>();
        parent->setId("page");
        parent->setHtmlNode(HtmlNode::create(HtmlNodeType::Element, "div"));
        g_ui.getRootWidget()->addChild(parent);
        parent->setDisplay(DisplayType::Block);
        parent->setTextAlign(Fw::AlignLeft | Fw::AlignVerticalCenter);
        parent->setRect(Rect(0, 0, 400, 768));
        for (int i = 0; i < children; ++i) {
            auto w = std::make_shared<UIWidget>();
            std::string id = "w";
            id += std::to_string(i);
            w->setId(id);
            w->setHtmlNode(HtmlNode::create(HtmlNodeType::Element, "span"));
            parent->addChild(w);
            w->setDisplay(DisplayType::Inline);
            w->setRect(Rect(0, 0, 20 + (i % 5) * 5, 10 + (i % 3) * 2));
        }
        g_dispatcher.poll();
        run();
        g_dispatcher.poll();
    }
    ~FlowScene()
    {
        parent->destroy();
        parent.reset();
    }

    void run()
    {
        for (const UIWidgetPtr& child : parent->getChildren())
            child->updateFlowAnchors();
        parent->getLayout()->update();
    }

    UIWidgetPtr parent;
};

void BM_HtmlFlowInlineSiblings(benchmark::State& state)
{
    FlowScene scene(int(state.range(0)));
    int width = 400;
    for (auto _ : state) {
        state.PauseTiming();
        width = width == 400 ? 300 : 400;
        scene.parent->setRect(Rect(0, 0, width, 768));
        g_dispatcher.poll();
        state.ResumeTiming();
        scene.run();
    }
    state.counters["siblings"] = double(state.range(0));
}
BENCHMARK(BM_HtmlFlowInlineSiblings)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
