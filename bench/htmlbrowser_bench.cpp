// Our half of the timing of scripts/html-vs-browser.sh --time: each page of the comparison with
// a browser (the hand-written ones of tests/web/client/htmlbrowserpages.h, then
// VELMORA_HTML_VS_BROWSER_SEEDS generated ones, none when it is not set), loaded with g_html.load
// into a root widget of the browser's window size with DejaVu Sans at 12 px and the reset
// sheet, from the load until the HTML update pump has nothing left to do:
// BM_HtmlBrowserPage/<page>. With VELMORA_HTML_VS_BROWSER_DIR set, each benchmark also writes
// `<page>.html` there, the browser's half: the same sheets, and a script that sets the page's
// body as the innerHTML of a block and forces a layout (reads document.body.offsetHeight) in
// batches of at least 20 ms, and writes the median time of one such load of nine batches into
// `<pre id="velmora-time">`. A batch, since the browser's clock ticks in steps of 0.1 ms; each
// load after the first replaces the one before, whose removal the browser's time holds.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "htmlbenchscene.h"

#include "web/client/htmlbrowserpages.h"

namespace {

// A JavaScript string literal of the text, safe inside a <script> element.
std::string jsString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '<': out += "\\x3c"; break;
            default: out += c; break;
        }
    }
    return out + "\"";
}

std::string browserTimingPage(const browserpages::Page& page)
{
    return "<!DOCTYPE html>\n<html><head><meta charset='utf-8'><style>\n"
           "body { margin: 0; font: 12px 'DejaVu Sans'; }\n" +
           std::string(browserpages::kResetSheet) + page.css +
           "</style></head><body>\n<script>\n"
           "(() => {\n"
           "const markup = " +
           jsString(page.body) +
           ";\n"
           "const host = document.createElement('div');\n"
           "document.body.appendChild(host);\n"
           "const load = () => { host.innerHTML = markup; return document.body.offsetHeight; };\n"
           "for (let i = 0; i < 5; ++i) load();\n"
           "const batches = [];\n"
           "for (let b = 0; b < 9; ++b) {\n"
           "  host.innerHTML = ''; document.body.offsetHeight;\n"
           "  let loads = 0; const start = performance.now(); let now = start;\n"
           "  while (now - start < 20) { load(); ++loads; now = performance.now(); }\n"
           "  batches.push((now - start) / loads);\n"
           "}\n"
           "batches.sort((a, b) => a - b);\n"
           "const pre = document.createElement('pre'); pre.id = 'velmora-time';\n"
           "pre.textContent = batches[4].toFixed(5); document.body.appendChild(pre);\n"
           "})();\n"
           "</script></body></html>\n";
}

void timePage(benchmark::State& state, const browserpages::Page& page)
{
    HtmlBenchScene scene;
    g_ui.resize(Size(800, 600)); // the browser's window
    if (!HtmlBenchScene::useDejaVuSans(state))
        return;
    if (const char* folder = std::getenv("VELMORA_HTML_VS_BROWSER_DIR"))
        std::ofstream(std::filesystem::path(folder) / (page.name + ".html")) << browserTimingPage(page);
    // As the comparison's test settles a page: 60 polls at most.
    scene.loadToRest(state, "page.html", browserpages::engineDocument(page), 60);
    HtmlBenchScene::dropDejaVuSans();
}

const bool registered = [] {
    const char* seeds = std::getenv("VELMORA_HTML_VS_BROWSER_SEEDS");
    for (const browserpages::Page& page : browserpages::comparedPages(seeds ? std::atoi(seeds) : 0))
        benchmark::RegisterBenchmark(("BM_HtmlBrowserPage/" + page.name).c_str(), [page](benchmark::State& state) {
            timePage(state, page);
        })->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
