// Flex and table layout figures: LayoutFlex of a wrapping row of 1,000 items at rest (the
// pass must set no rectangle and raise no event) and after a width change; three nested
// levels of 10 x 10 x 10 flex items laid out again after a width change; and the table pass
// (updateTableLayout, then computeAndApplyTableColumns) for 100 and 200 rows of 10 cells,
// once in a tight loop (what the last pass left in the processor's cache stays there) and
// once from a cold cache, as in a client that draws and runs scripts between two passes. And
// pages loaded with g_html.load and laid out by the HTML update pump until it settles, timed
// per load and per element with the layout's work counted: 8 to 200 flex containers nested
// in each other (rows, and columns) around a 5 x 5 leaf or each holding a 20 x 10 box; 8 to
// 200 nested rows and columns of a label and a text; 1,000 and 10,000 sibling flex containers
// of a text each; a flex row of 2,000 and 20,000 spans; generated pages of nested boxes; and
// nested rows of fit-content columns of wrapping text.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/runtime/clock.h"
#include "graphics/fontmanager.h"
#include "app/runtime/eventdispatcher.h"
#include "bindings/bindings.h"
#include "lua/luainterface.h"
#include "ui/uiflexlayout.h"
#include "ui/uihtmltable.h"
#include "ui/uimanager.h"
#include "ui/uiwidget.h"

#include "htmlbenchscene.h"
#include "uibenchenv.h"

#include "support/codefont.h"
#include "support/htmlfitcontentrows.h"
#include "web/client/htmlrandompage.h"

namespace {

struct Scene : UIBenchEnv
{
    ~Scene()
    {
        if (top)
            top->destroy();
        top.reset();
    }

    static UIWidgetPtr widget(const UIWidgetPtr& parent, DisplayType display, int width, int height)
    {
        auto w = std::make_shared<UIWidget>();
        parent->addChild(w);
        w->setDisplay(display);
        w->getWidthSpec() = {LengthUnit::Px, width, width, 0, false};
        w->getHeightSpec() = {LengthUnit::Px, height, height, 0, false};
        w->setRect(Rect(0, 0, width, height));
        return w;
    }
    // An inline-flex container (its width is its own, not its ancestors').
    static UIWidgetPtr container(const UIWidgetPtr& parent, int width, int height, uint8_t direction, uint8_t wrap)
    {
        auto c = widget(parent, DisplayType::InlineFlex, width, height);
        c->setFlexDirection(direction);
        c->setFlexWrap(wrap);
        return c;
    }
    static void setWidth(const UIWidgetPtr& w, int width)
    {
        w->getWidthSpec() = {LengthUnit::Px, width, width, 0, false};
        w->setRect(Rect(w->getX(), w->getY(), width, w->getHeight()));
    }

    UIWidgetPtr top;
};

int64_t changedRects(const UIWidgetPtr& container, std::vector<Rect>& before)
{
    int64_t changed = 0;
    for (size_t i = 0; i < container->getChildren().size(); ++i)
        changed += container->getChildren()[i]->getRect() != before[i];
    return changed;
}

void BM_FlexWrappingRow1000AtRest(benchmark::State& state)
{
    Scene scene;
    scene.top = Scene::container(g_ui.getRootWidget(), 800, 10, 0, 1);
    scene.top->getHeightSpec().unit = LengthUnit::Auto; // the height follows the lines
    for (int i = 0; i < 1000; ++i)
        Scene::widget(scene.top, DisplayType::InlineBlock, 20 + i % 7, 10);
    LayoutFlex(scene.top);
    g_dispatcher.poll();

    std::vector<Rect> before;
    for (const UIWidgetPtr& child : scene.top->getChildren())
        before.push_back(child->getRect());
    for (auto _ : state)
        LayoutFlex(scene.top);
    // A rectangle change queues the widget's geometry event until the next poll.
    int64_t events = scene.top->hasProp(WidgetProp::UpdateEventScheduled);
    for (const UIWidgetPtr& child : scene.top->getChildren())
        events += child->hasProp(WidgetProp::UpdateEventScheduled);
    g_dispatcher.poll();
    const int64_t changed = changedRects(scene.top, before);
    state.counters["changedRects"] = double(changed);
    state.counters["events"] = double(events);
    if (changed != 0 || events != 0)
        state.SkipWithError("a pass at rest changed something");
}
BENCHMARK(BM_FlexWrappingRow1000AtRest)->Unit(benchmark::kMicrosecond);

void BM_FlexWrappingRow1000Resized(benchmark::State& state)
{
    Scene scene;
    scene.top = Scene::container(g_ui.getRootWidget(), 800, 10, 0, 1);
    scene.top->getHeightSpec().unit = LengthUnit::Auto;
    for (int i = 0; i < 1000; ++i) {
        auto item = Scene::widget(scene.top, DisplayType::InlineBlock, 20 + i % 7, 10);
        item->setFlexGrow(1);
    }
    int width = 800;
    for (auto _ : state) {
        width = width == 800 ? 790 : 800;
        Scene::setWidth(scene.top, width);
        LayoutFlex(scene.top);
        state.PauseTiming();
        g_dispatcher.poll(); // the geometry events of the pass
        state.ResumeTiming();
    }
    g_dispatcher.poll();
}
BENCHMARK(BM_FlexWrappingRow1000Resized)->Unit(benchmark::kMicrosecond);

// Three levels of rows: 10 growing containers, each of 10 growing containers of 10 growing
// items. Every pass changes the outer width, so every level is laid out again.
void BM_FlexNested10x10x10(benchmark::State& state)
{
    Scene scene;
    scene.top = Scene::container(g_ui.getRootWidget(), 1000, 60, 0, 0);
    for (int g = 0; g < 10; ++g) {
        auto group = Scene::container(scene.top, 10, 60, 0, 0);
        group->setFlexGrow(1);
        for (int s = 0; s < 10; ++s) {
            auto sub = Scene::container(group, 1, 60, 0, 0);
            sub->setFlexGrow(1);
            for (int i = 0; i < 10; ++i)
                Scene::widget(sub, DisplayType::InlineBlock, 0, 20)->setFlexGrow(1);
        }
    }
    int width = 1000;
    for (auto _ : state) {
        width = width == 1000 ? 2000 : 1000; // leaves of 2 and 1
        Scene::setWidth(scene.top, width);
        LayoutFlex(scene.top);
        state.PauseTiming();
        g_dispatcher.poll(); // the geometry events of the pass
        state.ResumeTiming();
    }
    const UIWidgetPtr leaf = scene.top->getChildren().back()->getChildren().back()->getChildren().back();
    state.counters["leafWidth"] = double(leaf->getWidth());
}
BENCHMARK(BM_FlexNested10x10x10)->Unit(benchmark::kMicrosecond);

// Reads through 64 MB, more than the processor's caches hold, so the next pass finds none of
// the table in them.
void evictCaches()
{
    static std::vector<char> buffer(64 << 20);
    for (size_t i = 0; i < buffer.size(); i += 64)
        buffer[i] = char(buffer[i] + 1);
    benchmark::DoNotOptimize(buffer.data());
}

// Rows of 10 cells of varied sizes in a row group; the table's width alternates so the
// columns change on every pass. Argument 2: 1 to start every pass from a cold cache.
void BM_TableLayout(benchmark::State& state)
{
    Scene scene;
    const bool cold = state.range(1) != 0;
    const int rows = int(state.range(0));
    scene.top = Scene::widget(g_ui.getRootWidget(), DisplayType::Table, 900, 0);
    scene.top->getHeightSpec().unit = LengthUnit::Auto;
    auto body = Scene::widget(scene.top, DisplayType::TableRowGroup, 0, 0);
    body->getWidthSpec().unit = LengthUnit::Auto;
    body->getHeightSpec().unit = LengthUnit::Auto;
    for (int r = 0; r < rows; ++r) {
        auto row = Scene::widget(body, DisplayType::TableRow, 0, 0);
        row->getWidthSpec().unit = LengthUnit::Auto;
        row->getHeightSpec().unit = LengthUnit::Auto;
        for (int c = 0; c < 10; ++c) {
            auto cell = Scene::widget(row, DisplayType::TableCell, 30 + (r * 7 + c * 13) % 50, 12 + c % 5);
            cell->getWidthSpec().unit = LengthUnit::Auto;
            cell->getHeightSpec().unit = LengthUnit::Auto;
        }
    }
    int width = 900;
    for (auto _ : state) {
        width = width == 900 ? 880 : 900;
        Scene::setWidth(scene.top, width);
        scene.top->updateTableLayout();
        computeAndApplyTableColumns(scene.top);
        state.PauseTiming();
        g_dispatcher.poll();
        if (cold)
            evictCaches();
        state.ResumeTiming();
    }
    g_dispatcher.poll();
    state.SetComplexityN(rows);
}
BENCHMARK(BM_TableLayout)->ArgsProduct({{100, 200}, {0}})->Unit(benchmark::kMicrosecond);
// Each cold pass costs a 64 MB read outside the timing: a fixed number of passes.
BENCHMARK(BM_TableLayout)->ArgsProduct({{100, 200}, {1}})->Iterations(300)->Unit(benchmark::kMicrosecond);

// The sheet of the tests' pages: blocks and inline blocks as wide and high as their content.
const char* const kResetSheet = "div { display: block; width: auto; height: auto }\n"
                                "span { display: inline-block; width: auto; height: auto }\n";

// loadToRest with the widgets' texts measured with the font of 5 x 10 glyphs made in code.
void loadWithCodeFont(benchmark::State& state, const std::string& name, const std::string& html, int maxPolls = 1000)
{
    HtmlBenchScene scene;
    g_fonts.setDefaultWidgetFont(makeCodeFont("bench"));
    scene.loadToRest(state, name, html, maxPolls);
    g_fonts.setDefaultWidgetFont(nullptr);
}

// `depth` containers "display: flex; width: auto; height: auto" (or a column) inside each
// other around a 5 x 5 leaf, or (third argument 1) each holding a 20 x 10 box before the next
// level: from g_html.load until the HTML update pump has nothing left to do. Each level adds
// the same work, whatever the depth: no level is laid out again for the levels above it.
void BM_FlexNestedPage(benchmark::State& state)
{
    const int depth = int(state.range(0));
    const bool boxes = state.range(2) != 0;
    const std::string style = std::string("display: flex; ") + (state.range(1) != 0 ? "flex-direction: column; " : "") +
                              "width: auto; height: auto";
    const std::string box = "<div style='width: 20px; height: 10px'></div>";
    std::string html = "<html>";
    for (int i = 0; i < depth; ++i)
        html += "<div style='" + style + "'>" + (boxes ? box : "");
    if (!boxes)
        html += "<div style='width: 5px; height: 5px'></div>";
    for (int i = 0; i < depth; ++i)
        html += "</div>";
    html += "</html>";

    HtmlBenchScene scene;
    scene.loadToRest(state, "nested.html", html);
}
BENCHMARK(BM_FlexNestedPage)->ArgsProduct({{8, 16, 32, 40, 48, 64, 200}, {0, 1}, {0}})->Unit(benchmark::kMillisecond);
// Columns of a box each at 32 and 33 levels: 33 took ten times 32 while the layout cut the
// document into bands of 32 levels.
BENCHMARK(BM_FlexNestedPage)->ArgsProduct({{32, 33, 64}, {1}, {1}})->Unit(benchmark::kMillisecond);

// `depth` rows (or columns) inside each other in a box 800 px wide, each level holding a
// label and a text that wraps besides the next level, texts measured with a font of 5 x 10
// glyphs made in code: from g_html.load until the HTML update pump has nothing left to do.
// The layouts and measurements per element stay the same from 8 levels to 200 (rows grew about
// 4 times a level while a layout read the sizes the one before had left, columns as the square
// of the depth); the time per element is the figure to watch.
void BM_FlexNestedTextPage(benchmark::State& state)
{
    const int depth = int(state.range(0));
    const std::string style = std::string("display: flex; ") + (state.range(1) != 0 ? "flex-direction: column; " : "") +
                              "gap: 4px";
    std::string html = "<style>" + std::string(kResetSheet) + "</style><html><div style='width: 800px'>";
    for (int i = 0; i < depth; ++i)
        html += "<div style='" + style + "'><span>label " + std::to_string(i) + "</span><div>the words of level " +
                std::to_string(i) + " that wrap where the box ends</div>";
    for (int i = 0; i < depth; ++i)
        html += "</div>";
    html += "</div></html>";

    loadWithCodeFont(state, "nestedtext.html", html);
}
BENCHMARK(BM_FlexNestedTextPage)->ArgsProduct({{8, 16, 32, 64, 200}, {0, 1}})->Unit(benchmark::kMillisecond);

// `count` sibling flex containers in a block, each holding its text straight inside it (no
// element around the words), texts measured with the font made in code: load to rest.
void BM_FlexSiblingsWithText(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::string html = "<style>" + std::string(kResetSheet) + ".row { display: flex }</style><html><div id='list'>";
    for (int i = 0; i < count; ++i)
        html += "<div id='a" + std::to_string(i) + "' class='row'>entry " + std::to_string(i) + "</div>";
    html += "</div></html>";

    loadWithCodeFont(state, "flexsiblings.html", html);
    state.SetComplexityN(count);
}
BENCHMARK(BM_FlexSiblingsWithText)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// One flex row (no wrapping) of `count` spans of a word each, texts measured with the font
// made in code: load to rest.
void BM_FlexRowOfSpans(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::string html = "<style>" + std::string(kResetSheet) + "</style><html><div style='display: flex'>";
    for (int i = 0; i < count; ++i)
        html += "<span>w" + std::to_string(i) + "</span>";
    html += "</div></html>";

    loadWithCodeFont(state, "spanrow.html", html);
    state.SetComplexityN(count);
}
BENCHMARK(BM_FlexRowOfSpans)->Arg(2000)->Arg(20000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// A generated page of nested boxes (RandomPage, the pages of the flex nesting tests and the
// comparison with a browser) of the seed given, under the tests' reset sheet, texts measured
// with DejaVu Sans at 12 px (second argument 1, as the comparison with a browser has them) or
// with the font of 5 x 10 glyphs made in code (0): load to rest, 60 polls at most.
void BM_FlexGeneratedPage(benchmark::State& state)
{
    const uint32_t seed = uint32_t(state.range(0));
    const bool dejaVu = state.range(1) != 0;
    HtmlBenchScene scene;
    if (dejaVu) {
        if (!HtmlBenchScene::useDejaVuSans(state))
            return;
    } else
        g_fonts.setDefaultWidgetFont(makeCodeFont("bench"));
    scene.loadToRest(
        state, "generated.html",
        "<style>\n" + std::string(kResetSheet) + "</style>\n<html>" + RandomPage(seed).body() + "</html>\n", 60);
    if (dejaVu)
        HtmlBenchScene::dropDejaVuSans();
    else
        g_fonts.setDefaultWidgetFont(nullptr);
}
BENCHMARK(BM_FlexGeneratedPage)->ArgsProduct({{3, 159, 169, 417, 42}, {0, 1}})->Unit(benchmark::kMillisecond);

// Rows of `height: 40px` holding `height: fit-content` columns of 60 %-wide wrapping text,
// nested two, three and four levels (the page of FlexNesting.PagesComeToRest), texts measured
// with the font made in code: load to rest, 60 polls at most.
void BM_FlexFitContentRows(benchmark::State& state)
{
    loadWithCodeFont(state, "fitcontentrows.html", fitContentRowsPage(int(state.range(0))), 60);
}
BENCHMARK(BM_FlexFitContentRows)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace
