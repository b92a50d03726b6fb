// Text edit figures on a wrapped multiline edit of 10,000 (and 20,000) characters of words:
// one keystroke (insert in the middle, Backspace, Ctrl+Backspace), cursor moves (Left/Right,
// Up/Down), and one fill of the user-interface pool with the edit unchanged (time, heap
// allocations, and quads queued against the glyphs in view). Under a hidden GL context when
// there is an X display.

#include <benchmark/benchmark.h>

#include <string>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "bindings/bindings.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/fontmanager.h"
#include "graphics/image.h"
#include "lua/luainterface.h"
#include "platform/window/keys.h"
#include "ui/uimanager.h"
#include "ui/uitextedit.h"

#include "alloccount.h"
#include "benchgl.h"

namespace {

BitmapFontPtr benchFont()
{
    auto font = std::make_shared<BitmapFont>("bench");
    font->setGlyphHeight(12);
    font->setGlyphSpacing(Size(0, 0));
    for (int c = 32; c < 127; ++c)
        font->setGlyph(uint8_t(c), Rect((c % 16) * 6, (c / 16) * 12, 6, 12), Size(6, 12), Point(), 6);
    font->setTexture(makeGlyphSheetTexture(std::make_shared<Image>(Size(96, 96)), false));
    return font;
}

struct EditScene
{
    explicit EditScene(int length)
    {
        benchgl::makeGlContext();
        g_clock.setMicros(1000000);
        g_dispatcher.init(1);
        g_lua.init();
        registerUIWidgetClass();
        registerUITextEditClass();
        g_ui.init();
        g_ui.resize(Size(1024, 768));
        g_fonts.setDefaultWidgetFont(benchFont());
        edit = std::make_shared<UITextEdit>();
        g_ui.getRootWidget()->addChild(edit);
        edit->setRect(Rect(0, 0, 400, 300));
        edit->setMultiline(true);
        edit->setTextWrap(true);
        static const std::string words[] = {"lorem ", "ipsum ", "dolor ", "sit ", "amet, ", "velmora ", "edit "};
        std::string text;
        for (size_t i = 0; int(text.size()) < length; ++i)
            text += words[i % 7];
        text.resize(size_t(length));
        edit->setText(text);
        edit->focus();
        g_dispatcher.poll();
        edit->setCursorPos(length / 2, true);
    }
    ~EditScene()
    {
        edit.reset();
        g_ui.terminate();
        g_dispatcher.poll();
        g_fonts.setDefaultWidgetFont(nullptr);
        g_lua.terminate();
        g_dispatcher.shutdown();
    }
    void key(uint8_t code, int modifiers = 0) { edit->onKeyPress(code, modifiers, 0); }

    std::shared_ptr<UITextEdit> edit;
};

// Seconds per item, shown as a time per edit or move.
benchmark::Counter perItem(double itemsPerIteration)
{
    return benchmark::Counter(itemsPerIteration,
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Insert a character in the middle, then Backspace it: two edits per iteration.
void BM_InsertAndBackspace(benchmark::State& state)
{
    EditScene scene(int(state.range(0)));
    for (auto _ : state) {
        scene.edit->appendText("x");
        scene.key(Fw::KeyBackspace);
    }
    state.counters["per_edit"] = perItem(2);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_InsertAndBackspace)->Arg(10000)->Arg(20000)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);

// Ctrl+Backspace removes the word before the cursor; typing it back is the second edit.
void BM_CtrlBackspaceAndRetype(benchmark::State& state)
{
    EditScene scene(int(state.range(0)));
    scene.edit->setCursorPos(int(state.range(0)) / 2);
    scene.edit->appendText(" word");
    for (auto _ : state) {
        scene.key(Fw::KeyBackspace, 17);
        scene.edit->appendText("word");
    }
    state.counters["per_edit"] = perItem(2);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CtrlBackspaceAndRetype)->Arg(10000)->Arg(20000)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);

void BM_CursorLeftRight(benchmark::State& state)
{
    EditScene scene(int(state.range(0)));
    for (auto _ : state) {
        scene.key(Fw::KeyLeft);
        scene.key(Fw::KeyRight);
    }
    state.counters["per_move"] = perItem(2);
}
BENCHMARK(BM_CursorLeftRight)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_CursorUpDown(benchmark::State& state)
{
    EditScene scene(int(state.range(0)));
    for (auto _ : state) {
        scene.key(Fw::KeyUp);
        scene.key(Fw::KeyDown);
    }
    state.counters["per_move"] = perItem(2);
}
BENCHMARK(BM_CursorUpDown)->Arg(10000)->Unit(benchmark::kMicrosecond);

// One fill of the user-interface pool with the edit unchanged.
void BM_DrawUnchanged(benchmark::State& state)
{
    EditScene scene(int(state.range(0)));
    g_drawPool.init();
    DrawPool* pool = g_drawPool.get(DrawPoolType::Foreground);
    const auto fill = [pool] {
        pool->repaint();
        g_ui.render(DrawPoolType::Foreground);
        pool->takeReadyList();
    };
    // A selection of 200 characters around the cursor, in view.
    const int middle = int(state.range(0)) / 2;
    scene.edit->setSelection(middle - 100, middle + 100);
    for (int warm = 0; warm < 16; ++warm)
        fill();
    uint64_t allocations = 0, fills = 0;
    for (auto _ : state) {
        g_allocations.store(0);
        g_countAllocations.store(true);
        fill();
        g_countAllocations.store(false);
        allocations += g_allocations.load();
        ++fills;
    }
    size_t quads = 0;
    for (const DrawObject& object : pool->getReplayList())
        if (object.coords)
            quads += object.coords->vertices().size() / 12;
    size_t visible = 0;
    for (const auto& [dest, src] : scene.edit->getGlyphs())
        visible += dest.isValid() ? 1 : 0;
    state.counters["allocs_per_fill"] = double(allocations) / double(fills ? fills : 1);
    state.counters["quads"] = double(quads);
    state.counters["visible_glyphs"] = double(visible);
    state.counters["text_length"] = double(scene.edit->getText().size());
    g_drawPool.terminate();
}
BENCHMARK(BM_DrawUnchanged)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
