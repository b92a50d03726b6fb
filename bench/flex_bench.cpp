// Flex and table layout figures: LayoutFlex of a wrapping row of 1,000 items at rest (the
// pass must set no rectangle and raise no event) and after a width change; three nested
// levels of 10 x 10 x 10 flex items laid out again after a width change; and the table pass
// (updateTableLayout, then computeAndApplyTableColumns) for 100 and 200 rows of 10 cells,
// once in a tight loop (what the last pass left in the processor's cache stays there) and
// once from a cold cache, as in a client that draws and runs scripts between two passes. And
// a page of 8, 16 and 32 flex containers nested in each other (rows, and columns) around a
// 5 x 5 leaf, loaded with g_html.load and laid out by the HTML update until it settles. The
// flex benchmarks run with the layout cache (argument 1) and without it (0), the layout as
// it was before the cache. Generated pages of nested boxes and nested rows of fit-content
// columns of wrapping text, from load to rest.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/runtime/clock.h"
#include "graphics/fontmanager.h"
#include "app/runtime/eventdispatcher.h"
#include "bindings/bindings.h"
#include "lua/luainterface.h"
#include "ui/uiflexcache.h"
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

// The flex layout's cache on or off for one benchmark; on again after it.
struct CacheSetting
{
    explicit CacheSetting(bool enabled) { FlexLayoutCache::setEnabled(enabled); }
    ~CacheSetting() { FlexLayoutCache::setEnabled(true); }
    CacheSetting(const CacheSetting&) = delete;
    CacheSetting& operator=(const CacheSetting&) = delete;
};

void BM_FlexWrappingRow1000AtRest(benchmark::State& state)
{
    const CacheSetting cache(state.range(0) != 0);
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
BENCHMARK(BM_FlexWrappingRow1000AtRest)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FlexWrappingRow1000Resized(benchmark::State& state)
{
    const CacheSetting cache(state.range(0) != 0);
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
BENCHMARK(BM_FlexWrappingRow1000Resized)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Three levels of rows: 10 growing containers, each of 10 growing containers of 10 growing
// items. Every pass changes the outer width, so every level is laid out again.
void BM_FlexNested10x10x10(benchmark::State& state)
{
    const CacheSetting cache(state.range(0) != 0);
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
BENCHMARK(BM_FlexNested10x10x10)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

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

// `depth` containers "display: flex; width: auto; height: auto" (or a column) inside each
// other around a 5 x 5 leaf: the time from g_html.load until the HTML update pump has
// nothing left to do (the document is destroyed outside the timing). The third argument 0
// lays out without the layout cache, as the client did before it: that work grows
// exponentially with the depth, so it runs at the smaller depths only.
void BM_FlexNestedPage(benchmark::State& state)
{
    const int depth = int(state.range(0));
    const CacheSetting cache(state.range(2) != 0);
    const std::string style = std::string("display: flex; ") + (state.range(1) != 0 ? "flex-direction: column; " : "") +
                              "width: auto; height: auto";
    std::string html = "<html>";
    for (int i = 0; i < depth; ++i)
        html += "<div style='" + style + "'>";
    html += "<div style='width: 5px; height: 5px'></div>";
    for (int i = 0; i < depth; ++i)
        html += "</div>";
    html += "</html>";

    HtmlBenchScene scene;
    scene.write("modules/bench/nested.html", html);
    g_dispatcher.poll();
    const uint64_t layouts = FlexLayoutScope::started();
    const uint64_t measures = UIWidget::getHtmlMeasureCount();
    for (auto _ : state) {
        const uint32_t id = g_html.load("bench", "nested.html", nullptr);
        do
            g_dispatcher.poll();
        while (UIWidget::isHtmlUpdatePumpScheduled());
        state.PauseTiming();
        g_html.destroy(id);
        g_dispatcher.poll();
        state.ResumeTiming();
    }
    // Containers laid out and contents measured per load.
    state.counters["layouts"] = double(FlexLayoutScope::started() - layouts) / double(state.iterations());
    state.counters["measures"] = double(UIWidget::getHtmlMeasureCount() - measures) / double(state.iterations());
}
BENCHMARK(BM_FlexNestedPage)->ArgsProduct({{8, 16, 32}, {0, 1}, {1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlexNestedPage)
    ->Args({8, 0, 0})
    ->Args({12, 0, 0})
    ->Args({16, 0, 0})
    ->Args({8, 1, 0})
    ->Args({12, 1, 0})
    ->Unit(benchmark::kMillisecond);
// Past the nesting limit of 32 levels (a container 32 levels below a layout is laid out by its
// own size update): the work grows by the same amount per level as within the limit.
BENCHMARK(BM_FlexNestedPage)->ArgsProduct({{40, 48, 64, 200}, {0, 1}, {1}})->Unit(benchmark::kMillisecond);

// `depth` rows (or columns) inside each other in a box 800 px wide, each level holding a
// label and a text that wraps besides the next level, texts measured with a font of 5 x 10
// glyphs made in code: the time from g_html.load until the HTML update pump has nothing left
// to do. Such pages never came to rest (rows from 5 levels on); they now settle in one run.
void BM_FlexNestedTextPage(benchmark::State& state)
{
    const int depth = int(state.range(0));
    const std::string style = std::string("display: flex; ") + (state.range(1) != 0 ? "flex-direction: column; " : "") +
                              "gap: 4px";
    std::string html = "<style>div { display: block; width: auto; height: auto }\n"
                       "span { display: inline-block; width: auto; height: auto }</style>"
                       "<html><div style='width: 800px'>";
    for (int i = 0; i < depth; ++i)
        html += "<div style='" + style + "'><span>label " + std::to_string(i) + "</span><div>the words of level " +
                std::to_string(i) + " that wrap where the box ends</div>";
    for (int i = 0; i < depth; ++i)
        html += "</div>";
    html += "</div></html>";

    HtmlBenchScene scene;
    g_fonts.setDefaultWidgetFont(makeCodeFont("bench"));
    scene.write("modules/bench/nestedtext.html", html);
    g_dispatcher.poll();
    const uint64_t layouts = FlexLayoutScope::started();
    const uint64_t measures = UIWidget::getHtmlMeasureCount();
    int64_t polls = 0;
    for (auto _ : state) {
        const uint32_t id = g_html.load("bench", "nestedtext.html", nullptr);
        do {
            g_dispatcher.poll();
            ++polls;
        } while (UIWidget::isHtmlUpdatePumpScheduled());
        state.PauseTiming();
        g_html.destroy(id);
        g_dispatcher.poll();
        state.ResumeTiming();
    }
    g_fonts.setDefaultWidgetFont(nullptr);
    state.counters["layouts"] = double(FlexLayoutScope::started() - layouts) / double(state.iterations());
    state.counters["measures"] = double(UIWidget::getHtmlMeasureCount() - measures) / double(state.iterations());
    state.counters["polls"] = double(polls) / double(state.iterations());
}
// Rows measure an item that is a flex container at its content size once a run of the update
// pump and lay it out again where the line puts it, and an item a row or a column moves carries
// what it holds along: each level is laid out the same number of times (rows grew about 4 times
// a level, 568 ms at 8 levels; columns as the square of the depth), though the flex cache's keys
// and replays of a level cost the size of the subtree below it, and calls meet the nesting limit
// at 32 levels.
BENCHMARK(BM_FlexNestedTextPage)
    ->Args({4, 0})
    ->Args({6, 0})
    ->Args({8, 0})
    ->Args({12, 0})
    ->Args({16, 0})
    ->Args({32, 0})
    ->Args({8, 1})
    ->Args({16, 1})
    ->Args({32, 1})
    ->Unit(benchmark::kMillisecond);

// The time from g_html.load until the HTML update pump has nothing left to do, for a page
// loaded by `write` as modules/bench/<name>; polls counted, and a page that has not come to
// rest after 60 polls is left there (the counter `rested` is then 0). `topHeight`: the page's
// top element's height at the end of the last load.
void loadToRest(benchmark::State& state, HtmlBenchScene& scene, const std::string& name, const std::string& html)
{
    scene.write("modules/bench/" + name, html);
    g_dispatcher.poll();
    const uint64_t layouts = FlexLayoutScope::started();
    int64_t polls = 0;
    bool rested = true;
    int topHeight = 0;
    for (auto _ : state) {
        const uint32_t id = g_html.load("bench", name, nullptr);
        int n = 0;
        do {
            g_dispatcher.poll();
            ++n;
        } while (UIWidget::isHtmlUpdatePumpScheduled() && n < 60);
        rested = rested && !UIWidget::isHtmlUpdatePumpScheduled();
        polls += n;
        state.PauseTiming();
        if (const UIWidgetPtr top = g_html.getRootWidget(id))
            topHeight = top->getHeight(); // the texts were measured with the font asked for
        g_html.destroy(id);
        while (UIWidget::isHtmlUpdatePumpScheduled())
            g_dispatcher.poll();
        state.ResumeTiming();
    }
    state.counters["layouts"] = double(FlexLayoutScope::started() - layouts) / double(state.iterations());
    state.counters["polls"] = double(polls) / double(state.iterations());
    state.counters["rested"] = rested ? 1 : 0;
    state.counters["topHeight"] = topHeight;
}

// A generated page of nested boxes (RandomPage, the pages of the flex nesting tests and the
// comparison with a browser) of the seed given, under the tests' reset sheet, texts measured
// with DejaVu Sans at 12 px (second argument 1, as the comparison with a browser has them) or
// with the font of 5 x 10 glyphs made in code (0).
void BM_FlexGeneratedPage(benchmark::State& state)
{
    const uint32_t seed = uint32_t(state.range(0));
    const bool dejaVu = state.range(1) != 0;
    HtmlBenchScene scene;
    const char* const fonts = "/usr/share/fonts/truetype/dejavu";
    if (dejaVu) {
        if (!std::filesystem::exists(std::string(fonts) + "/DejaVuSans.ttf")) {
            state.SkipWithError("no DejaVu Sans");
            return;
        }
        g_resources.addSearchPath(fonts);
        g_fonts.init();
        const std::string font = g_fonts.loadTtfFont("/DejaVuSans.ttf", 12, 0, Color::black);
        if (font.empty()) {
            state.SkipWithError("DejaVu Sans not loaded");
            return;
        }
        g_fonts.setDefaultWidgetFont(g_fonts.getFont(font));
    } else
        g_fonts.setDefaultWidgetFont(makeCodeFont("bench"));
    loadToRest(state, scene, "generated.html",
               "<style>\ndiv { display: block; width: auto; height: auto }\n"
               "span { display: inline-block; width: auto; height: auto }\n</style>\n<html>" +
                   RandomPage(seed).body() + "</html>\n");
    g_fonts.setDefaultWidgetFont(nullptr);
    if (dejaVu) {
        g_fonts.terminate();
        g_resources.removeSearchPath(fonts);
    }
}
BENCHMARK(BM_FlexGeneratedPage)->ArgsProduct({{3, 159, 169, 417, 42}, {0, 1}})->Unit(benchmark::kMillisecond);

// Rows of `height: 40px` holding `height: fit-content` columns of 60 %-wide wrapping text,
// nested two, three and four levels (the page of FlexNesting.PagesComeToRest), texts measured
// with the font made in code: from load to rest.
void BM_FlexFitContentRows(benchmark::State& state)
{
    HtmlBenchScene scene;
    g_fonts.setDefaultWidgetFont(makeCodeFont("bench"));
    loadToRest(state, scene, "fitcontentrows.html", fitContentRowsPage(int(state.range(0))));
    g_fonts.setDefaultWidgetFont(nullptr);
}
BENCHMARK(BM_FlexFitContentRows)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace
