// LUML throughput: parsing and emitting a generated style document of 10,000 lines, the shape
// of the UI's style files (styles with attributes, state blocks, inline lists, variables,
// comments and block texts).

#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "luml/lumldocument.h"

namespace {

std::string makeStyleDocument(int lines)
{
    std::string text;
    int count = 0;
    for (int i = 0; count < lines; ++i) {
        text += fmt::format(
            "Button{0} < UIWidget\n"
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
