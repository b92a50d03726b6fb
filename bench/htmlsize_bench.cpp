// The HTML update pump on a document of 1,000 elements (a page block holding 111 blocks of 8
// inline boxes, each with its text) sized by a global sheet as modules write them: one pump
// run after the text of one element changes, with the layout's work it took; a poll of the
// document at rest (no pump run, no allocation); a fresh document loaded and polled until the
// pump has nothing left (the polls it took are reported). Texts are measured with a font of
// 5 x 10 glyphs made in code.

#include <benchmark/benchmark.h>

#include <string>

#include "alloccount.h"
#include "graphics/fontmanager.h"
#include "htmlbenchscene.h"
#include "support/codefont.h"

namespace {

struct SizeScene : HtmlBenchScene
{
    SizeScene()
    {
        const BitmapFontPtr font = makeCodeFont("bench");
        g_fonts.setDefaultWidgetFont(font);
        write("modules/bench/sizes.css",
              "div { display: block; width: auto; height: fit-content; padding: 2px }\n"
              "span { display: inline-block; width: fit-content; height: fit-content; margin-left: 3px }\n");
        g_html.addGlobalStyle("/modules/bench/sizes.css");
        write("modules/bench/page.html", page());
        g_dispatcher.poll();
    }
    ~SizeScene() { g_fonts.setDefaultWidgetFont(nullptr); }
    static std::string page()
    {
        std::string html = "<html><div id='page'>";
        for (int b = 0; b < 111; ++b) {
            html += "<div>";
            for (int s = 0; s < 8; ++s)
                html += "<span id='s" + std::to_string(b * 8 + s) + "'>word " + std::to_string(s) + "</span>";
            html += "</div>";
        }
        return html + "</div></html>";
    }
    // Polls until the pump has nothing left; the number of polls.
    static int settle()
    {
        int polls = 0;
        do {
            g_dispatcher.poll();
            ++polls;
        } while ((UIWidget::isHtmlUpdatePumpScheduled() || UIWidget::getHtmlUpdateQueueSize() > 0) && polls < 1000);
        return polls;
    }
};

void BM_HtmlPumpAfterOneTextChange(benchmark::State& state)
{
    SizeScene scene;
    const uint32_t id = g_html.load("bench", "page.html", nullptr);
    SizeScene::settle();
    const UIWidgetPtr span = g_ui.getRootWidget()->recursiveGetChildById("s400");
    const UIWidgetPtr text = span ? span->getFirstChild() : nullptr;
    if (!text) {
        state.SkipWithError("no text widget");
        return;
    }
    int n = 0;
    int64_t polls = 0;
    const HtmlLayoutWork start = HtmlLayoutWork::now();
    for (auto _ : state) {
        state.PauseTiming();
        text->setText(n++ % 2 ? "a longer word" : "word");
        // What a text change of a widget built from HTML queues.
        text->scheduleHtmlUpdate(WidgetProp::HtmlSizeUpdate);
        text->refreshHtmlAncestors(true);
        state.ResumeTiming();
        g_dispatcher.poll();
        state.PauseTiming();
        polls += SizeScene::settle();
        state.ResumeTiming();
    }
    // The span follows its text, so the text was measured with the font.
    state.counters["spanWidth"] = double(span->getWidth());
    state.counters["extraPolls"] = benchmark::Counter(double(polls) - double(state.iterations()),
                                                      benchmark::Counter::kAvgIterations);
    // The layout's work per change: flex layouts, boxes measured, texts wrapped.
    const HtmlLayoutWork work = HtmlLayoutWork::now().since(start);
    state.counters["layouts"] = benchmark::Counter(double(work.layouts), benchmark::Counter::kAvgIterations);
    state.counters["measures"] = benchmark::Counter(double(work.measures), benchmark::Counter::kAvgIterations);
    state.counters["texts"] = benchmark::Counter(double(work.texts), benchmark::Counter::kAvgIterations);
    g_html.destroy(id);
}
BENCHMARK(BM_HtmlPumpAfterOneTextChange)->Unit(benchmark::kMillisecond);

void BM_HtmlDocumentAtRest(benchmark::State& state)
{
    SizeScene scene;
    const uint32_t id = g_html.load("bench", "page.html", nullptr);
    SizeScene::settle();
    const int32_t generation = UIWidget::getHtmlSizeGeneration();
    const double allocations = allocationsPerStep(state, 10, [] { g_dispatcher.poll(); });
    state.counters["allocsPerPoll"] = allocations;
    state.counters["pumpRuns"] = double(UIWidget::getHtmlSizeGeneration() - generation);
    state.counters["queued"] = double(UIWidget::getHtmlUpdateQueueSize()) +
                               (UIWidget::isHtmlUpdatePumpScheduled() ? 1 : 0);
    g_html.destroy(id);
}
BENCHMARK(BM_HtmlDocumentAtRest);

void BM_HtmlFreshDocumentSettles(benchmark::State& state)
{
    SizeScene scene;
    int64_t polls = 0;
    for (auto _ : state) {
        const uint32_t id = g_html.load("bench", "page.html", nullptr);
        polls += SizeScene::settle();
        state.PauseTiming();
        g_html.destroy(id);
        g_dispatcher.poll();
        state.ResumeTiming();
    }
    state.counters["polls"] = benchmark::Counter(double(polls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HtmlFreshDocumentSettles)->Unit(benchmark::kMillisecond);

} // namespace
