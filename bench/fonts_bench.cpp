// Font figures: text layout cost per 100 characters, the layouts a steady cached text makes
// over 1,000 frames (should be none) and the throughput of line wrapping. CPU only: no pool
// is selected, so the cached text builds its quads but queues nothing.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "graphics/bitmapfont.h"
#include "graphics/cachedtext.h"
#include "graphics/coordsbuffer.h"
#include "graphics/image.h"

namespace {

// Builds the font in memory, with metrics for codes 32 to 255 and no font file, so the layout
// functions get the same input on every run.
BitmapFontPtr benchFont()
{
    auto font = std::make_shared<BitmapFont>("bench");
    font->setGlyphHeight(14);
    font->setGlyphSpacing(Size(1, 2));
    font->setFirstGlyph(32);
    for (int c = 32; c < 256; ++c) {
        // Widths cycle from 4 to 8, so line measuring can't rely on a fixed advance: 'a' (97) gets
        // 4 + 2 = 6.
        const int w = 4 + c % 5;
        // Each glyph sits in a 10 x 16 cell, 16 to a row, with inclusive corners: 'a' is column 1,
        // row 6, so x runs from 10 to 15 and y from 96 to 109.
        font->setGlyph(uint8_t(c),
                       Rect(Point((c % 16) * 10, (c / 16) * 16), Point((c % 16) * 10 + w - 1, (c / 16) * 16 + 13)),
                       Size(w, 14), Point(0, 0), w);
    }
    // The loop starts at 32, so the line feed (10) needs its own entry, with an empty rectangle
    // and zero width.
    font->setGlyph('\n', Rect(), Size(1, 14), Point(), 0);
    font->setTexture(makeGlyphSheetTexture(std::make_shared<Image>(Size(160, 256)), false));
    return font;
}

// Words of 2..9 letters separated by spaces, with a line feed now and then.
std::string sampleText(size_t length)
{
    std::string text;
    text.reserve(length);
    // The fixed seed makes the text repeatable, so runs compare like with like.
    uint32_t seed = 12345;
    while (text.size() < length) {
        seed = seed * 1103515245u + 12345u;
        const int word = 2 + int((seed >> 16) % 8);
        // Both length checks cut the last word short, so the result has exactly `length`
        // characters.
        for (int i = 0; i < word && text.size() < length; ++i)
            text.push_back(char('a' + (seed >> (i + 3)) % 26));
        if (text.size() < length)
            text.push_back((seed >> 24) % 23 == 0 ? '\n' : ' ');
    }
    return text;
}

void BM_LayoutPer100Chars(benchmark::State& state)
{
    const BitmapFontPtr font = benchFont();
    const std::string text = sampleText(100);
    std::vector<Point> positions;
    Size box;
    for (auto _ : state) {
        font->layoutGlyphs(text, Fw::AlignCenter, positions, &box);
        benchmark::DoNotOptimize(box);
        benchmark::DoNotOptimize(positions.data());
    }
    state.SetLabel("time per 100 characters (centred, text box measured)");
}
BENCHMARK(BM_LayoutPer100Chars)->Unit(benchmark::kMicrosecond);

void BM_LayoutAndClipPer100Chars(benchmark::State& state)
{
    const BitmapFontPtr font = benchFont();
    const std::string text = sampleText(100);
    std::vector<Point> positions;
    CoordsBuffer coords;
    Size box;
    const Rect screen(Point(0, 0), Point(799, 599));
    for (auto _ : state) {
        font->layoutGlyphs(text, Fw::AlignCenter, positions, &box);
        // Needs the positions and box that layoutGlyphs has just filled for the same text and
        // alignment.
        font->fillCoords(coords, text, box, Fw::AlignCenter, screen, positions);
        benchmark::DoNotOptimize(coords.getVertexArray());
    }
}
BENCHMARK(BM_LayoutAndClipPer100Chars)->Unit(benchmark::kMicrosecond);

void BM_CachedTextThousandFrames(benchmark::State& state)
{
    const BitmapFontPtr font = benchFont();
    CachedText text;
    text.setFont(font);
    text.setText("Velmora the Brave [level 87]");
    const Rect rect(Point(100, 100), Point(299, 119));
    uint64_t layouts = 0;
    for (auto _ : state) {
        const uint64_t before = text.getLayoutCount();
        for (int frame = 0; frame < 1000; ++frame)
            text.draw(rect, Color::white);
        layouts += text.getLayoutCount() - before;
    }
    // An average over iterations: a single layout in 500 iterations would show as 0.002, not 0.
    state.counters["layouts_per_1000_frames"] = benchmark::Counter(double(layouts) / double(state.iterations()));
}
BENCHMARK(BM_CachedTextThousandFrames)->Unit(benchmark::kMicrosecond);

void BM_WrapText(benchmark::State& state)
{
    const BitmapFontPtr font = benchFont();
    const std::string text = sampleText(size_t(state.range(0)));
    const TextWrapOptions options;
    for (auto _ : state) {
        std::string wrapped = font->wrapText(text, 240, options);
        benchmark::DoNotOptimize(wrapped.data());
    }
    // Counts input bytes, so the throughputs of both text sizes can be compared directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
// The lengths are 256 and 65,536 characters; a falling throughput at the larger one would show
// wrapping cost growing faster than the text.
BENCHMARK(BM_WrapText)->Arg(256)->Arg(64 << 10);

} // namespace
