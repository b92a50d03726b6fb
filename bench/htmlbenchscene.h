#pragma once

// The ground of the HTML benchmarks: a dispatcher, Lua with the UI classes, a UI manager of
// 1024 x 768 and a module directory of its own on the search path, where the benchmark writes
// its documents and sheets. The widget class "UIHTML" defines no hook. And the time of a page
// from g_html.load to rest, with the layout's work per load and per element.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <unistd.h>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "bindings/bindings.h"
#include "core/resources/resourcemanager.h"
#include "graphics/fontmanager.h"
#include "lua/luainterface.h"
#include "ui/uiflexlayout.h"
#include "ui/uimanager.h"
#include "ui/uiwidget.h"
#include "web/client/htmlmanager.h"
#include "web/html/htmlnode.h"

// The work of the HTML layout on this thread: flex containers laid out, boxes measured (for
// constraints not met before) and texts wrapped.
struct HtmlLayoutWork
{
    uint64_t layouts = 0, measures = 0, texts = 0;

    static HtmlLayoutWork now()
    {
        return {FlexLayoutScope::started(), UIWidget::getHtmlMeasureCount(), UIWidget::getTextGlyphLayoutCount()};
    }
    HtmlLayoutWork since(const HtmlLayoutWork& start) const
    {
        return {layouts - start.layouts, measures - start.measures, texts - start.texts};
    }
};

// The elements of a page built from HTML in the widget and below it (its texts not counted).
inline int64_t htmlElementCount(const UIWidget& widget)
{
    const HtmlNodePtr& node = widget.getHtmlNode();
    int64_t count = node && node->type == HtmlNodeType::Element ? 1 : 0;
    for (const UIWidgetPtr& child : widget.getChildren())
        count += htmlElementCount(*child);
    return count;
}

struct HtmlBenchScene
{
    HtmlBenchScene()
    {
        g_clock.setMicros(1000000);
        g_dispatcher.init(1);
        g_lua.init();
        registerUIManagerBindings();
        registerUIWidgetClass();
        g_ui.init();
        g_ui.resize(Size(1024, 768));
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-htmlbench-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        g_resources.init("bench");
        g_resources.addSearchPath(dir.string());
        g_lua.loadChunk("UIHTML = {} function UIHTML.create() return UIWidget.create() end", "=bench");
        g_lua.safeCall(0, 0);
    }
    ~HtmlBenchScene()
    {
        g_html.clearDocuments();
        g_ui.terminate();
        g_dispatcher.poll();
        g_resources.terminate();
        g_lua.terminate();
        g_dispatcher.shutdown();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    HtmlBenchScene(const HtmlBenchScene&) = delete;
    HtmlBenchScene& operator=(const HtmlBenchScene&) = delete;

    void write(const std::string& name, const std::string& text) const
    {
        std::filesystem::create_directories((dir / name).parent_path());
        std::ofstream(dir / name) << text;
    }

    // The widgets' font: DejaVu Sans at 12 px, as the comparison with a browser lays pages out
    // (false, and the benchmark skipped, where the font is missing). dropDejaVuSans() after it.
    static bool useDejaVuSans(benchmark::State& state)
    {
        if (!std::filesystem::exists(std::string(kDejaVuDir) + "/DejaVuSans.ttf")) {
            state.SkipWithError("no DejaVu Sans");
            return false;
        }
        g_resources.addSearchPath(kDejaVuDir);
        g_fonts.init();
        const std::string font = g_fonts.loadTtfFont("/DejaVuSans.ttf", 12, 0, Color::black);
        if (font.empty()) {
            state.SkipWithError("DejaVu Sans not loaded");
            return false;
        }
        g_fonts.setDefaultWidgetFont(g_fonts.getFont(font));
        return true;
    }
    static void dropDejaVuSans()
    {
        g_fonts.setDefaultWidgetFont(nullptr);
        g_fonts.terminate();
        g_resources.removeSearchPath(kDejaVuDir);
    }

    // Writes `html` as modules/bench/<name> and times g_html.load of it into the root widget and
    // the polls until the HTML update pump has nothing left to do; the document is destroyed
    // (and Lua's garbage collected) outside the timing. A page not at rest after `maxPolls`
    // polls is left there (the counter `rested` is then 0). Counters per load: flex `layouts`,
    // `measures`, `texts` wrapped, `polls`; the page's `elements`, and per element the time
    // (`perElement`), the flex layouts and the measurements; `topHeight`, the page's top
    // element's height (the texts were measured with the font asked for). `check`, where given,
    // is asked of the top element after each load; the benchmark fails when it answers false.
    void loadToRest(benchmark::State& state, const std::string& name, const std::string& html, int maxPolls = 1000,
                    const std::function<bool(const UIWidget& top)>& check = nullptr) const
    {
        write("modules/bench/" + name, html);
        g_dispatcher.poll();
        const HtmlLayoutWork start = HtmlLayoutWork::now();
        int64_t polls = 0, elements = 0;
        bool rested = true, checked = true;
        int topHeight = 0;
        for (auto _ : state) {
            const uint32_t id = g_html.load("bench", name, nullptr);
            int n = 0;
            do {
                g_dispatcher.poll();
                ++n;
            } while (UIWidget::isHtmlUpdatePumpScheduled() && n < maxPolls);
            state.PauseTiming();
            rested = rested && !UIWidget::isHtmlUpdatePumpScheduled();
            polls += n;
            const UIWidgetPtr top = g_html.getRootWidget(id);
            checked = checked && top && (!check || check(*top));
            if (top) {
                topHeight = top->getHeight();
                if (elements == 0)
                    elements = htmlElementCount(*top);
            }
            g_html.destroy(id);
            while (UIWidget::isHtmlUpdatePumpScheduled())
                g_dispatcher.poll();
            g_lua.collectGarbage();
            state.ResumeTiming();
        }
        if (!checked)
            state.SkipWithError("the page was not built or not laid out as it should be");
        const HtmlLayoutWork work = HtmlLayoutWork::now().since(start);
        const auto perLoad = [&](double value) { return value / double(state.iterations()); };
        state.counters["layouts"] = perLoad(double(work.layouts));
        state.counters["measures"] = perLoad(double(work.measures));
        state.counters["texts"] = perLoad(double(work.texts));
        state.counters["polls"] = perLoad(double(polls));
        state.counters["rested"] = rested ? 1 : 0;
        state.counters["topHeight"] = topHeight;
        state.counters["elements"] = double(elements);
        if (elements > 0) {
            state.counters["perElement"] = benchmark::Counter(
                double(elements), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
            state.counters["layoutsPerElement"] = perLoad(double(work.layouts)) / double(elements);
            state.counters["measuresPerElement"] = perLoad(double(work.measures)) / double(elements);
        }
    }

    static constexpr const char* kDejaVuDir = "/usr/share/fonts/truetype/dejavu";

    std::filesystem::path dir;
};
