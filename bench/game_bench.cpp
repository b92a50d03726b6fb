// Game model figures: the position helpers that searches call per tile, a speech message added
// to a static text (compose and wrap included) and a vector of tuples pushed to Lua.

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "core/resources/resourcemanager.h"
#include "game/state/gamecasts.h"
#include "game/values/position.h"
#include "game/effects/statictext.h"
#include "graphics/fontmanager.h"
#include "lua/luainterface.h"
#include "support/ttf_writer.h"

namespace fs = std::filesystem;

namespace {

// 64 positions around (1000, 1000, 7), some on other floors.
const std::array<Position, 64>& ring()
{
    // Built once, on the first call; the benchmarks fetch the reference before their loops, so the
    // construction is never timed.
    static const std::array<Position, 64> positions = [] {
        std::array<Position, 64> out;
        // x takes just three values, as (i * 7) % 21 is 0, 7 or 14: 990, 997 or 1004. y covers 994
        // to 1006. For example, i = 10 gives (997, 1005, 7), while i = 9 gives (990, 1000, 6).
        for (int i = 0; i < 64; ++i)
            out[i] = Position(990 + (i * 7) % 21, 994 + (i * 5) % 13, uint8_t(i % 9 == 0 ? 6 : 7));
        return out;
    }();
    return positions;
}

void BM_GetDirectionFromPos(benchmark::State& state)
{
    const Position from(1000, 1000, 7);
    const auto& to = ring();
    size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index without a division, which works because the table's size, 64,
        // is a power of two.
        benchmark::DoNotOptimize(getDirectionFromPos(from, to[i++ & 63]));
    }
}
BENCHMARK(BM_GetDirectionFromPos);

void BM_IsInRange(benchmark::State& state)
{
    const Position center(1000, 1000, 7);
    const auto& positions = ring();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(center.isInRange(positions[i++ & 63], 8, 6));
    }
}
BENCHMARK(BM_IsInRange);

// A work directory with a TrueType font of the letters, loaded as the speech font.
class FontWorld
{
public:
    FontWorld()
    {
        std::string pattern = (fs::temp_directory_path() / "velmora-bench-XXXXXX").string();
        // mkdtemp replaces the X's in place, so the pattern has to be a writable string and holds
        // the real path afterwards.
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_root = pattern;
        ttfwriter::FontSpec spec;
        // The range from space to 'z' also takes in the "!" that the timed message ends with.
        for (char c = ' '; c <= 'z'; ++c)
            spec.glyphs.push_back({uint32_t(c), 550, 50, 0, c == ' ' ? 0 : 500, 700});
        // The temporary stream is closed at the end of this statement, so the whole font is on
        // disk before loadTtfFont opens it.
        std::ofstream(m_root / "box.ttf", std::ios::binary) << ttfwriter::makeFont(spec);
        g_resources.init("bench");
        g_resources.addSearchPath(m_root.generic_string() + "/", false);
        g_fonts.init();
        font = g_fonts.loadTtfFont("/box.ttf", 11);
        g_dispatcher.init();
    }
    ~FontWorld()
    {
        // Taken down in the reverse order of the constructor; the directory goes last, and the
        // error code keeps remove_all from throwing out of a destructor.
        g_dispatcher.shutdown();
        g_fonts.terminate();
        g_resources.terminate();
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    std::string font;

private:
    fs::path m_root;
};

void BM_StaticTextAddMessage(benchmark::State& state)
{
    FontWorld world;
    const std::string message = "the quick brown fox jumps over the lazy";
    for (auto _ : state) {
        // Each round starts from a new text already holding three messages, so the timed call is
        // always the fourth and the text doesn't grow with the iteration count.
        state.PauseTiming();
        const auto text = std::make_shared<StaticText>();
        text->setFont(world.font);
        for (int i = 0; i < 3; ++i)
            text->addMessage("Ann", Lmr::MessageMode(1), message);
        state.ResumeTiming();
        text->addMessage("Ann", Lmr::MessageMode(1), message + "!");
        benchmark::DoNotOptimize(text->getTextSize());
        state.PauseTiming();
        g_dispatcher.poll(); // nothing is due; keeps the queue from growing
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StaticTextAddMessage);

void BM_PushTupleVector(benchmark::State& state)
{
    g_lua.init();
    std::vector<std::tuple<uint16_t, std::string>> entries;
    for (int i = 0; i < 1000; ++i)
        entries.emplace_back(uint16_t(i), "channel " + std::to_string(i));
    for (auto _ : state) {
        luavalue_push(entries);
        // Takes off the pushed table, so the Lua stack stays level however many iterations run.
        g_lua.pop(1);
    }
    g_lua.terminate();
}
BENCHMARK(BM_PushTupleVector)->Unit(benchmark::kMicrosecond);

} // namespace
