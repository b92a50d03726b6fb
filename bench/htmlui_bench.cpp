// HTML to widgets: g_html.load of a 1,000-element document with a 50-rule sheet (widgets
// included) and its destroy; appending one row to a 1,000-row document with 50 rules (every
// fragment re-applies the sheets to the whole document); querySelector("#id") from a widget;
// a page of 5,000 to 40,000 sibling elements loaded and destroyed, which must grow linearly;
// pages of 2,500 to 40,000 rows sized by one rule of their class (a CSS rule, a LUML style)
// beside the same rows unsized, linear too; and tables loaded until their last row is placed:
// 1,000 to 16,000 one-cell rows, 1,000 to 16,000 rows of three auto cells with text, and 100 to
// 300 rows of a cell spanning 1,000 columns and rows.
// The widget class defines no hook, so no markup is serialised for hooks.

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "htmlbenchscene.h"
#include "luml/lumldocument.h"
#include "support/codefont.h"

namespace {

struct HtmlScene : HtmlBenchScene
{
    HtmlScene()
    {
        write("modules/bench/page.html", page());
        g_dispatcher.poll();
    }

    // 50 rules: tags, classes, ids, descendant and state selectors, a few inheritable ones.
    static std::string sheet()
    {
        std::string css;
        for (int i = 0; i < 50; ++i) {
            switch (i % 5) {
                case 0: css += ".c" + std::to_string(i) + " { color: #112233; margin-left: 2px }\n"; break;
                case 1: css += "#r" + std::to_string(i * 7) + " { background-color: #445566 }\n"; break;
                case 2: css += "tr.c" + std::to_string(i) + " td { padding: 1px }\n"; break;
                case 3: css += "td.k" + std::to_string(i % 10) + ":hover { color: red }\n"; break;
                default: css += "table span.s" + std::to_string(i % 10) + " { font-size: 12px }\n"; break;
            }
        }
        return css;
    }
    // 1,000 elements: a table of rows, each row with cells and a span.
    static std::string row(int i)
    {
        return "<tr id='r" + std::to_string(i) + "' class='c" + std::to_string(i % 50) + "'><td class='k" +
               std::to_string(i % 10) + "'>" + std::to_string(i) + "</td><td><span class='s" + std::to_string(i % 10) +
               "'>x</span></td></tr>";
    }
    static std::string page(int rows = 250)
    {
        std::string html = "<style>" + sheet() + "</style><html><table id='t'>";
        for (int i = 0; i < rows; ++i)
            html += row(i);
        return html + "</table></html>";
    }
};

// Loads (and destroys outside the timing) a document of 1,000 elements: 250 rows of a row,
// two cells and a span, with their text nodes.
void BM_HtmlLoad1000Elements(benchmark::State& state)
{
    HtmlScene scene;
    for (auto _ : state) {
        const uint32_t id = g_html.load("bench", "page.html", nullptr);
        state.PauseTiming();
        g_html.destroy(id);
        g_dispatcher.poll();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HtmlLoad1000Elements)->Unit(benchmark::kMillisecond);

void BM_HtmlDestroy1000Elements(benchmark::State& state)
{
    HtmlScene scene;
    for (auto _ : state) {
        state.PauseTiming();
        const uint32_t id = g_html.load("bench", "page.html", nullptr);
        state.ResumeTiming();
        g_html.destroy(id);
        state.PauseTiming();
        g_dispatcher.poll();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HtmlDestroy1000Elements)->Unit(benchmark::kMillisecond);

// One row appended to a document of 1,000 rows under a 50-rule sheet.
void BM_HtmlAppendRowTo1000Rows(benchmark::State& state)
{
    HtmlScene scene;
    scene.write("modules/bench/rows.html", HtmlScene::page(1000));
    const uint32_t id = g_html.load("bench", "rows.html", nullptr);
    const UIWidgetPtr table = g_html.getRootWidget(id);
    int n = 1000;
    for (auto _ : state) {
        const UIWidgetPtr row = table->append(HtmlScene::row(n++));
        benchmark::DoNotOptimize(row);
        state.PauseTiming();
        row->destroy();
        state.ResumeTiming();
    }
    g_html.destroy(id);
}
BENCHMARK(BM_HtmlAppendRowTo1000Rows)->Unit(benchmark::kMillisecond);

void BM_HtmlQuerySelectorById(benchmark::State& state)
{
    HtmlScene scene;
    const uint32_t id = g_html.load("bench", "page.html", nullptr);
    const UIWidgetPtr table = g_html.getRootWidget(id);
    for (auto _ : state)
        benchmark::DoNotOptimize(table->querySelector("#r150"));
    g_html.destroy(id);
}
BENCHMARK(BM_HtmlQuerySelectorById);

// A long list page: `count` sibling rows, each with an id, a class and a text, in one element.
std::string siblingPage(int count)
{
    std::string html = "<html><div id='list'>";
    for (int i = 0; i < count; ++i)
        html += "<div id='a" + std::to_string(i) + "' class='row'>" + std::to_string(i) + "</div>";
    return html + "</div></html>";
}

void BM_HtmlLoadSiblings(benchmark::State& state)
{
    HtmlScene scene;
    const int count = static_cast<int>(state.range(0));
    scene.write("modules/bench/siblings.html", siblingPage(count));
    bool built = true;
    for (auto _ : state) {
        const uint32_t id = g_html.load("bench", "siblings.html", nullptr);
        state.PauseTiming();
        const UIWidgetPtr root = g_html.getRootWidget(id);
        built = built && root && root->querySelector("#a" + std::to_string(count - 1));
        g_html.destroy(id);
        g_dispatcher.poll();
        // The page just destroyed is collected here, not by the next load's allocations.
        g_lua.collectGarbage();
        state.ResumeTiming();
    }
    if (!built)
        state.SkipWithError("the page was not built");
    state.SetComplexityN(count);
}

void BM_HtmlDestroySiblings(benchmark::State& state)
{
    HtmlScene scene;
    const int count = static_cast<int>(state.range(0));
    scene.write("modules/bench/siblings.html", siblingPage(count));
    for (auto _ : state) {
        state.PauseTiming();
        const uint32_t id = g_html.load("bench", "siblings.html", nullptr);
        state.ResumeTiming();
        g_html.destroy(id);
        g_dispatcher.poll();
    }
    state.SetComplexityN(count);
}

BENCHMARK(BM_HtmlLoadSiblings)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HtmlDestroySiblings)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// Rows of a page sized by one rule of their class, or not sized: no rule; a style sheet rule
// `.row { height: 20px; }`; a LUML style "row" with a height, merged by the class. The layout
// the rows get runs in the dispatcher poll after the load, outside the timing.
enum class RowSize
{
    None,
    CssRule,
    LumlStyle,
};

void loadRows(benchmark::State& state, RowSize size)
{
    HtmlScene scene;
    const int count = static_cast<int>(state.range(0));
    std::string page = siblingPage(count);
    if (size == RowSize::CssRule)
        page = "<style>.row { height: 20px; }</style>" + page;
    if (size == RowSize::LumlStyle)
        g_ui.importStyleFromLUML(LUMLDocument::parseString("row < UIWidget\n  height: 20\n")->children().front());
    scene.write("modules/bench/rows.html", page);
    bool built = true;
    for (auto _ : state) {
        const uint32_t id = g_html.load("bench", "rows.html", nullptr);
        state.PauseTiming();
        const UIWidgetPtr root = g_html.getRootWidget(id);
        const UIWidgetPtr last = root ? root->querySelector("#a" + std::to_string(count - 1)) : nullptr;
        built = built && last && (size == RowSize::None || last->getHeight() == 20);
        g_html.destroy(id);
        g_dispatcher.poll();
        g_lua.collectGarbage();
        state.ResumeTiming();
    }
    if (!built)
        state.SkipWithError("the page was not built, or a row not sized");
    state.SetComplexityN(count);
}

void BM_HtmlLoadRowsUnsized(benchmark::State& state) { loadRows(state, RowSize::None); }
void BM_HtmlLoadRowsSizedByCss(benchmark::State& state) { loadRows(state, RowSize::CssRule); }
void BM_HtmlLoadRowsSizedByLuml(benchmark::State& state) { loadRows(state, RowSize::LumlStyle); }
void rowCounts(benchmark::internal::Benchmark* b)
{
    for (const int count : {2500, 10000, 40000})
        b->Arg(count);
    b->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_HtmlLoadRowsUnsized)->Apply(rowCounts);
BENCHMARK(BM_HtmlLoadRowsSizedByCss)->Apply(rowCounts);
BENCHMARK(BM_HtmlLoadRowsSizedByLuml)->Apply(rowCounts);

// A table of `count` rows of `cells`, loaded and settled (the polls after the load run the
// layout), timed until its last row is placed; destroyed outside the timing.
void loadTable(benchmark::State& state, const std::function<std::string(int row)>& cells)
{
    HtmlScene scene;
    const int count = static_cast<int>(state.range(0));
    std::string page = "<style>table { display: table; width: auto; height: auto }\n"
                       "tr { display: table-row; width: auto; height: auto }\n"
                       "td { display: table-cell; width: auto; height: auto }</style><html><table id='t'>";
    for (int i = 0; i < count; ++i)
        page += "<tr id='r" + std::to_string(i) + "'>" + cells(i) + "</tr>";
    const std::string last = "#r" + std::to_string(count - 1);
    scene.loadToRest(state, "table.html", page + "</table></html>", 1000, [&](const UIWidget& top) {
        const UIWidgetPtr row = top.querySelector(last);
        return row && row->getHeight() > 0 && row->getY() >= top.getY() + count - 1;
    });
    state.SetComplexityN(count);
}

void BM_HtmlLoadTableRows(benchmark::State& state)
{
    loadTable(state, [](int) { return "<td style='width:50px;height:10px'></td>"; });
}
void BM_HtmlLoadSpanningTableRows(benchmark::State& state)
{
    loadTable(state, [](int) { return "<td colspan='1000' rowspan='1000' style='height:10px'>x</td>"; });
}
// Rows of three cells of auto size, each with a text, measured with a font of 5 x 10 glyphs made
// in code: the columns take the widths of their widest texts.
void BM_HtmlLoadTextTableRows(benchmark::State& state)
{
    g_fonts.setDefaultWidgetFont(makeCodeFont("bench"));
    loadTable(state, [](int row) {
        const std::string n = std::to_string(row);
        return "<td>item " + n + "</td><td>" + n + "</td><td>the words of row " + n + "</td>";
    });
    g_fonts.setDefaultWidgetFont(nullptr);
}
BENCHMARK(BM_HtmlLoadTableRows)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HtmlLoadTextTableRows)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HtmlLoadSpanningTableRows)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

} // namespace
