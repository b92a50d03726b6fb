// LUML throughput, each document parsed from memory and loaded by g_configs from a file (the
// file read included):
// - a style document of 10,000 lines, the shape of the UI's style files (styles with
//   attributes, state blocks, inline lists, variables, comments and block texts);
// - a wide document: 5,000 tagged nodes at the top level with 3 values each (20,000 lines),
//   where every added sibling meets the replacement rule of unique tags;
// - a deep document: 500 top-level nodes of 10 children, each child with 2 values of its own.
// Emitting the style document is measured too.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "app/config/configmanager.h"
#include "core/resources/resourcemanager.h"
#include "luml/lumldocument.h"
#include "util/heap.h"

namespace {

// The heap as the client's main sets it up.
[[maybe_unused]] const bool g_heapSetUp = (stdext::keepFreedHeap(), true);

std::string makeStyleDocument(int lines)
{
    std::string text;
    int count = 0;
    for (int i = 0; count < lines; ++i) {
        text += fmt::format("Button{0} < UIWidget\n"
                            "  &pad{0}: {1}\n"
                            "  size: {2} 20\n"
                            "  margin: 2 3 2 3\n"
                            "  color: #ffffffff\n"
                            "  font: verdana-11px-rounded\n"
                            "  text-offset: 0 1\n"
                            "  image-source: /images/ui/button_{0}\n"
                            "  image-clip: 0 0 22 23\n"
                            "  image-border: 3\n"
                            "  padding: $pad{0}\n"
                            "  // states\n"
                            "  $hover:\n"
                            "    image-clip: 0 23 22 23\n"
                            "    color: \"#ffffff\"\n"
                            "  $pressed:\n"
                            "    image-clip: 0 46 22 23\n"
                            "    text-offset: 1 2\n"
                            "  $disabled:\n"
                            "    color: #ffffff88\n"
                            "  anchors: [top, left, right]\n"
                            "  tooltip: |\n"
                            "    First line of the help text of button {0}\n"
                            "    Second line\n"
                            "\n",
                            i, i % 7, 60 + i % 40);
        count += 25;
    }
    return text;
}

const std::string& styleText()
{
    static const std::string text = makeStyleDocument(10000);
    return text;
}

std::string makeWideDocument(int nodes)
{
    std::string text;
    for (int i = 0; i < nodes; ++i)
        text += fmt::format("entry{0}:\n  name: Item number {0}\n  value: {1}\n  enabled: true\n", i, i * 7);
    return text;
}

std::string makeDeepDocument(int nodes, int children)
{
    std::string text;
    for (int i = 0; i < nodes; ++i) {
        text += fmt::format("window{}:\n", i);
        for (int c = 0; c < children; ++c)
            text += fmt::format("  child{0}:\n    id: w{1}c{0}\n    size: {2} 20\n", c, i, 10 + c);
    }
    return text;
}

const std::string& wideText()
{
    static const std::string text = makeWideDocument(5000);
    return text;
}

const std::string& deepText()
{
    static const std::string text = makeDeepDocument(500, 10);
    return text;
}

void parseText(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        auto doc = LUMLDocument::parseString(text, "/bench.luml");
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// A file-system session over a temporary directory holding the documents, and g_configs.
class ConfigFiles
{
public:
    static ConfigFiles& get()
    {
        static ConfigFiles files;
        return files;
    }

    std::filesystem::path root;

private:
    ConfigFiles()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-luml-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        for (const auto& [name, text] : {std::pair{"style.luml", &styleText()}, std::pair{"wide.luml", &wideText()},
                                         std::pair{"deep.luml", &deepText()}})
            std::ofstream(root / name, std::ios::binary).write(text->data(), std::streamsize(text->size()));
        g_resources.init("bench");
        g_resources.addSearchPath(root.generic_string() + "/", false);
        g_configs.init();
    }
    ~ConfigFiles()
    {
        g_configs.terminate();
        g_resources.terminate();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

// g_configs.load reads and parses the file; unload forgets it, so the next load reads again.
void loadConfig(benchmark::State& state, const std::string& file, size_t bytes)
{
    ConfigFiles::get();
    for (auto _ : state) {
        if (!g_configs.load(file)) {
            state.SkipWithError("load failed");
            break;
        }
        g_configs.unload(file);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_ParseWideDocument(benchmark::State& state) { parseText(state, wideText()); }
void BM_ParseDeepDocument(benchmark::State& state) { parseText(state, deepText()); }
void BM_LoadStyleDocument(benchmark::State& state) { loadConfig(state, "/style.luml", styleText().size()); }
void BM_LoadWideDocument(benchmark::State& state) { loadConfig(state, "/wide.luml", wideText().size()); }
void BM_LoadDeepDocument(benchmark::State& state) { loadConfig(state, "/deep.luml", deepText().size()); }
BENCHMARK(BM_ParseWideDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseDeepDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadStyleDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWideDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDeepDocument)->Unit(benchmark::kMillisecond);

void BM_ParseStyleDocument(benchmark::State& state)
{
    const std::string& text = styleText();
    for (auto _ : state) {
        auto doc = LUMLDocument::parseString(text, "/styles/buttons.luui");
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["lines"] = 10000;
}
BENCHMARK(BM_ParseStyleDocument)->Unit(benchmark::kMillisecond);

void BM_EmitStyleDocument(benchmark::State& state)
{
    const auto doc = LUMLDocument::parseString(styleText(), "/styles/buttons.luui");
    size_t bytes = 0;
    for (auto _ : state) {
        std::string out = doc->emit();
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_EmitStyleDocument)->Unit(benchmark::kMillisecond);

} // namespace
