// The HTML/CSS engine: parsing a 1 MB document of 10,000 elements, parsing a 200 KB style sheet
// of 2,000 rules, a structural query over 10,000 elements, and detaching 5,000 (and 10,000)
// elements that share one class and tag, which must stay linear in the number detached; and the
// general sibling combinator over a long run of siblings ("#a0 ~ *"), linear in their number;
// and the n children of one element moved under another, one by one, each appended or each put
// in front, which must grow linearly too.

#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "core/logging/logger.h"
#include "web/html/cssparser.h"
#include "web/html/cssselector.h"
#include "web/html/htmlparser.h"

namespace {

// A module-like window: rows of cells with ids, classes, styles, text and expressions.
std::string makeDocument(int elements, int targetBytes)
{
    std::string html = "<!DOCTYPE html><html><head><title>Inventory &amp; stats</title></head><body><table id=grid>";
    const int rows = elements / 5;
    const int padding = std::max(0, targetBytes / elements - 48);
    const std::string filler(size_t(padding), 'x');
    for (int i = 0; i < rows; ++i) {
        html += fmt::format("<tr class=\"row r{0}\" data-index=\"{0}\">", i);
        for (int c = 0; c < 4; ++c)
            html += fmt::format("<td class=cell style='width: {0}px'>{1} &lt;{0}&gt; {{{{ item.{0} }}}}</td>\n", c,
                                filler);
    }
    html += "</table></body></html>";
    return html;
}

std::string makeStyleSheet(int rules, int targetBytes)
{
    std::string css;
    // Half the rules are the mixed shapes below, half plain rules that carry the filler.
    const int padding = std::max(0, 2 * targetBytes / rules - 125);
    const std::string filler(size_t(padding), 'a');
    for (int i = 0; i < rules / 2; ++i) {
        css += fmt::format(".f{0} {{ font-family: {1}; }} ", i, filler);
        switch (i % 4) {
            case 0:
                css += fmt::format(
                    ".row{0} > td:nth-child(2n+1), #cell{0}:hover {{ color: #ff{0:04}; width: {0}px; }}\n", i);
                break;
            case 1:
                css += fmt::format(
                    "ul li.item{0}:not(.disabled):focus {{ background: url(img/{1}.png); margin: 1px 2px !important; }}\n",
                    i, filler);
                break;
            case 2: css += fmt::format("@media screen {{ div[data-x='{0}'] p {{ font-size: 1{0}px; }} }}\n", i); break;
            default:
                css += fmt::format(
                    "/* rule {0} */ button.b{0}, a.b{0}:active {{ --gap: {0}px; text-align: center; }}\n", i);
                break;
        }
    }
    return css;
}

void BM_ParseHtmlDocument(benchmark::State& state)
{
    g_logger.setLevel(Fw::LogError);
    const std::string html = makeDocument(10000, 1 << 20);
    HtmlNodePtr document;
    for (auto _ : state) {
        document = parseHtml(html);
        // The tree is released outside the timed part: this measures parsing.
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(html.size()));
    state.counters["bytes"] = double(html.size());
}
BENCHMARK(BM_ParseHtmlDocument)->Unit(benchmark::kMillisecond);

void BM_ParseStyleSheet(benchmark::State& state)
{
    const std::string css = makeStyleSheet(2000, 200 * 1024);
    size_t rules = 0;
    for (auto _ : state)
        rules = css::parse(css).rules.size();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(css.size()));
    state.counters["bytes"] = double(css.size());
    state.counters["rules"] = double(rules);
}
BENCHMARK(BM_ParseStyleSheet)->Unit(benchmark::kMillisecond);

void BM_QuerySelectorAll(benchmark::State& state)
{
    const HtmlNodePtr document = parseHtml(makeDocument(10000, 1 << 20));
    const std::string selector = ".row > td:nth-child(2)";
    size_t found = document->querySelectorAll(selector).size();
    const uint64_t compiledBefore = css::selectorCompileCount();
    for (auto _ : state)
        found = document->querySelectorAll(selector).size();
    state.counters["matches"] = double(found);
    state.counters["compiled"] = double(css::selectorCompileCount() - compiledBefore);
}
BENCHMARK(BM_QuerySelectorAll)->Unit(benchmark::kMicrosecond);

// 2n elements: n "p.note" spread over sections, each beside an element of another kind.
void BM_DetachSharedClass(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::string html;
    for (int section = 0; section < count / 4; ++section) {
        html += "<section>";
        for (int i = 0; i < 4; ++i)
            html += "<p class=note>n</p>";
        html += "<span>s</span><span>s</span><span>s</span></section>";
    }
    HtmlNodePtr document;
    HtmlNodeList notes;
    for (auto _ : state) {
        state.PauseTiming();
        notes.clear(); // the previous round's tree is released outside the timed part
        document = parseHtml(html);
        notes = document->getElementsByClassName("note");
        state.ResumeTiming();
        for (const HtmlNodePtr& note : notes)
            note->detach();
        state.PauseTiming();
        if (!document->getElementsByTagName("p").empty())
            state.SkipWithError("a detached element is still indexed");
        document.reset();
        state.ResumeTiming();
    }
    state.counters["detached"] = double(count);
}
BENCHMARK(BM_DetachSharedClass)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

// `count` sibling elements in one parent, the first of them "#a0"; every later one matches.
void BM_GeneralSiblingQuery(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::string html = "<div id=list>";
    for (int i = 0; i < count; ++i)
        html += fmt::format("<p id=a{0} class=row>{0}</p>", i);
    html += "</div>";
    const HtmlNodePtr document = parseHtml(html);
    size_t found = 0;
    for (auto _ : state)
        found = document->querySelectorAll("#a0 ~ *").size();
    if (found != size_t(count - 1))
        state.SkipWithError("the query found the wrong elements");
    state.counters["matches"] = double(found);
    state.SetComplexityN(count);
}
BENCHMARK(BM_GeneralSiblingQuery)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(24044)
    ->Arg(40000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// The `count` children of one element (elements with a text each, as a page's rows) moved one
// by one under a fresh element of the same document: in order, each appended, as a file
// without an html element, setInnerHtml and setOuterHtml move them; or the last first, each
// put in front of the ones moved before it.
void moveChildren(benchmark::State& state, bool toTheFront)
{
    const int count = int(state.range(0));
    std::string html = "<div id=list>";
    for (int i = 0; i < count; ++i)
        html += fmt::format("<p class=row>{0}</p>", i);
    html += "</div>";
    HtmlNodePtr document;
    bool kept = true;
    for (auto _ : state) {
        state.PauseTiming();
        document = parseHtml(html);
        const HtmlNodePtr list = document->getElementById("list");
        const HtmlNodeList rows = list->copyChildren();
        const HtmlNodePtr target = HtmlNode::create(HtmlNodeType::Element, "div");
        document->appendChild(target);
        state.ResumeTiming();
        if (toTheFront) {
            for (auto it = rows.rbegin(); it != rows.rend(); ++it)
                target->prependChild(*it);
        } else {
            for (const HtmlNodePtr& row : rows)
                target->appendChild(row);
        }
        state.PauseTiming();
        kept = kept && list->getChildren().empty() && target->getChildren().size() == rows.size() &&
               target->getChildren().front() == rows.front() && target->getChildren().back() == rows.back();
        document.reset();
        state.ResumeTiming();
    }
    if (!kept)
        state.SkipWithError("the children were not moved in order");
    state.SetComplexityN(count);
}

void BM_MoveChildrenFirstToLast(benchmark::State& state) { moveChildren(state, false); }
void BM_MoveChildrenToTheFront(benchmark::State& state) { moveChildren(state, true); }
void moveSizes(benchmark::internal::Benchmark* b)
{
    for (const int count : {5000, 10000, 20000, 40000, 80000})
        b->Arg(count);
    b->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_MoveChildrenFirstToLast)->Apply(moveSizes);
BENCHMARK(BM_MoveChildrenToTheFront)->Apply(moveSizes);

} // namespace
