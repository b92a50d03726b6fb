// The widget's text: cutting, coloured runs (against the reference regular expression on short
// inputs), colours, auto-resize, text-event spans and their rectangles, fonts, and the text
// drawn from the drawing walk on another thread.

// libstdc++ 12's regex trips GCC's maybe-uninitialized check inside its own automaton.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#include <thread>

#include "graphics/ttfloader.h"
#include "support/allocationwatch.h"
#include "support/heapuse.h"
#include "support/ttf_writer.h"
#include "uilooktestenv.h"

namespace {

// The coloured-text rule written with the regular expression it is defined by.
std::pair<std::string, ColorSpans> referenceColored(const std::string& markup, const Color& plain)
{
    static const std::regex re("\\{([^\\}]+),[ ]*([^\\}]+)\\}");
    std::string text;
    ColorSpans runs;
    auto begin = markup.cbegin();
    std::smatch m;
    while (std::regex_search(begin, markup.cend(), m, re)) {
        if (m.prefix().length() > 0) {
            runs.emplace_back(int(text.size()), plain);
            text += m.prefix().str();
        }
        Color color = Color::white;
        try {
            color = Color(m[2].str());
        } catch (const std::exception&) {
        }
        runs.emplace_back(int(text.size()), color);
        text += m[1].str();
        begin = m[0].second;
    }
    if (begin != markup.cend()) {
        runs.emplace_back(int(text.size()), plain);
        text.append(begin, markup.cend());
    }
    return {text, runs};
}

std::vector<std::pair<int, uint32_t>> packed(const ColorSpans& runs)
{
    std::vector<std::pair<int, uint32_t>> out;
    for (const auto& [at, color] : runs)
        out.emplace_back(at, color.rgba());
    return out;
}

} // namespace

TEST_F(UILookTest, OverflowCutsToTheLength)
{
    const UIWidgetPtr w = make(root, "w", Rect(0, 0, 200, 20));
    w->setTextOverflowLength(10);
    w->setText("abcdefghijklmno");
    EXPECT_EQ(w->getDrawText(), "abcdefg...");
    w->setText("abcdefghij");
    EXPECT_EQ(w->getDrawText(), "abcdefghij");
}

TEST_F(UILookTest, ColoredTextMatchesTheReferenceExpression)
{
    const UIWidgetPtr w = make(root, "w", Rect(0, 0, 200, 20));
    const std::vector<std::string> inputs = {
        "Hello {world, #ff0000}!",
        "{a, b, #00ff00}",
        "{x,red}{y, blue}z",
        "{,red}",
        "{a,}",
        "{a, }",
        "{a,  b}",
        "a{b{c,red}d",
        "{a,red}}",
        "}{a,red",
        "{{a,red}",
        "no braces",
        "{a,red",
        "x{a,b,c,d}y{e,f}",
    };
    for (const std::string& input : inputs) {
        w->setColoredText(input);
        const auto [text, runs] = referenceColored(input, w->getColor());
        EXPECT_EQ(w->getText(), text) << input;
        EXPECT_EQ(packed(w->getColoredRuns()), packed(runs)) << input;
    }

    w->setColoredText("Hello {world, #ff0000}!");
    EXPECT_EQ(w->getText(), "Hello world!");
    EXPECT_EQ(packed(w->getColoredRuns()),
              (std::vector<std::pair<int, uint32_t>>{
                  {0, Color::white.rgba()}, {6, Color::red.rgba()}, {11, Color::white.rgba()}}));

    // Only the runs of the old widget colour follow a colour change.
    w->setColor(Color::yellow);
    EXPECT_EQ(packed(w->getColoredRuns()),
              (std::vector<std::pair<int, uint32_t>>{
                  {0, Color::yellow.rgba()}, {6, Color::red.rgba()}, {11, Color::yellow.rgba()}}));

    // Long hostile markup finishes in linear time.
    w->setColoredText("{" + std::string(200000, 'x') + ", red}");
    EXPECT_EQ(w->getText().size(), 200000u);
    w->setColoredText("{" + std::string(100000, ','));
    EXPECT_EQ(w->getText().size(), 100001u);
}

TEST_F(UILookTest, TextChangeEventsFromLua)
{
    g_ui.importStyleFromLUML(LUMLDocument::parseString("Probe < UIWidget\n")->children().front());
    const UIWidgetPtr w = g_ui.loadUIFromString("Probe\n  id: probe\n  size: 40 20\n  text: old\n  color: red\n"
                                                "  background-color: #00ff00\n  opacity: 0.5\n  text-align: left\n",
                                                root);
    ASSERT_TRUE(w);
    luavalue_push(w);
    g_lua.setGlobal("probe");
    run("seen = {}\n"
        "function probe.onTextChange(self, text, old) seen[#seen + 1] = text .. '<' .. old end");
    EXPECT_EQ(eval<std::string>("probe:getText()"), "old");
    EXPECT_EQ(eval<int>("probe:getColor().r"), 255);
    EXPECT_EQ(eval<int>("probe:getBackgroundColor().g"), 255);
    EXPECT_EQ(eval<int>("probe:getTextAlign()"), 33);
    EXPECT_NEAR(eval<double>("probe:getOpacity()"), 0.5, 1e-6);
    EXPECT_EQ(eval<int>("probe:getBorderTopColor().a"), 255);
    run("probe:setText('abc')\nprobe:setText('abc')\nprobe:setText('quiet', true)\nprobe:clearText()");
    EXPECT_EQ(eval<int>("#seen"), 2);
    EXPECT_EQ(eval<std::string>("seen[1]"), "abc<old");
    EXPECT_EQ(eval<std::string>("seen[2]"), "<quiet");
    EXPECT_EQ(eval<int>("probe:getImageRect().width"), 0);
}

TEST_F(UILookTest, AutoResizeWithPaddingsOffsetAndScale)
{
    const UIWidgetPtr w = make(root, "w");
    w->setPaddingTop(1);
    w->setPaddingRight(2);
    w->setPaddingBottom(3);
    w->setPaddingLeft(4);
    w->setTextOffset(Point(2, 3));
    w->setFontScale(2.0f);
    w->setText("ab");
    // The first layout (of the empty text) already sized the widget: now it follows the text.
    w->setTextAutoResize(true);
    EXPECT_EQ(w->getSize(), Size((4 + 2 + 2 + 10) * 2, (10 + 1 + 3 + 3) * 2));

    // Refused scales leave the text alone.
    g_logger.clearHistory();
    for (const float bad : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::nanf("")})
        w->setFontScale(bad);
    EXPECT_EQ(loggedCount("font scale"), 4);
    EXPECT_EQ(w->getFontScale(), 2.0f);
    w->applyStyle(style("  font-size: 14\n"));
    EXPECT_FLOAT_EQ(w->getFontScale(), 1.4f);
    w->applyStyle(style("  font-size: 0\n"));
    EXPECT_FLOAT_EQ(w->getFontScale(), 1.4f);

    // A wrapping widget with both auto-resizes keeps its width; the height follows.
    const UIWidgetPtr wrap = make(root, "wrap", Rect(0, 0, 20, 5));
    wrap->setTextWrap(true);
    wrap->setTextAutoResize(true);
    wrap->setText("aaa bbb");
    EXPECT_EQ(wrap->getWidth(), 20);
    EXPECT_EQ(wrap->getHeight(), 20);
}

TEST_F(UILookTest, TextEventSpans)
{
    const std::string markup = "Go [text-event]north[/text-event] or [text-event]\x01south[/text-event]";
    const UIWidgetPtr w = make(root, "w", Rect(0, 0, 200, 20));
    w->setTextAlign(Fw::AlignTopLeft);
    w->setEventListener(Fw::TextClickEvent);
    w->setText(markup);
    const auto check = [&](const char* what) {
        EXPECT_EQ(w->getText(), "Go north or south") << what;
        ASSERT_EQ(w->getTextEvents().size(), 2u) << what;
        EXPECT_EQ(w->getTextEvents()[0].start, 3u);
        EXPECT_EQ(w->getTextEvents()[0].end, 8u);
        EXPECT_EQ(w->getTextEvents()[1].start, 12u);
        EXPECT_EQ(w->getTextEvents()[1].end, 17u);
        EXPECT_EQ(w->getTextEvents()[1].text, "south");
        EXPECT_TRUE(w->getTextEvents()[1].noUnderline);
        ASSERT_EQ(w->getTextEventRects().size(), 2u) << what;
        // "Go " is 5 + 5 + 3 pixels wide; north covers 13..37.
        EXPECT_EQ(w->getTextEventRects()[0].first, Rect(13, 0, 25, 10)) << what;
        EXPECT_EQ(w->getTextByPos(Point(20, 5)), "north") << what;
        EXPECT_EQ(w->getTextByPos(Point(5, 5)), "") << what;
    };
    check("plain");
    w->setColoredText("{" + markup + ", #ffffff}");
    check("coloured");

    // Only north is underlined: dashes every four pixels on its two bottom rows.
    const auto q = drawn(w);
    int dashes = 0;
    for (const auto& quad : q)
        if (quad.src == Rect() && quad.rect.height() == 2)
            ++dashes;
    EXPECT_EQ(dashes, 7);

    // A span wrapped over two lines has two rectangles with the same text.
    const UIWidgetPtr wrapped = make(root, "wrapped", Rect(0, 0, 30, 40));
    wrapped->setTextAlign(Fw::AlignTopLeft);
    wrapped->setTextWrap(true);
    wrapped->setEventListener(Fw::TextClickEvent);
    wrapped->setText("[text-event]aaaa bbbb[/text-event]");
    ASSERT_EQ(wrapped->getTextEventRects().size(), 2u);
    EXPECT_EQ(wrapped->getTextByPos(Point(2, 2)), "aaaa bbbb");
    EXPECT_EQ(wrapped->getTextByPos(Point(2, 12)), "aaaa bbbb");

    // A line feed inside is no span; a widget that does not listen keeps the markup.
    w->setText("[text-event]a\nb[/text-event]");
    EXPECT_TRUE(w->getTextEvents().empty());
    const UIWidgetPtr deaf = make(root, "deaf", Rect(0, 0, 200, 20));
    deaf->setText(markup);
    EXPECT_EQ(deaf->getText(), markup);
    // Unclosed markup of any length is scanned once.
    w->setText(std::string(100000, '[') + "[text-event]" + std::string(100000, 'x'));
    EXPECT_TRUE(w->getTextEvents().empty());
}

TEST_F(UILookTest, DrawingOnAnotherThreadOnlyRebuildsQuads)
{
    REQUIRE_GL(); // the glyph sheet moves into the foreground atlas on its first replay
    g_drawPool.terminate();
    g_drawPool.init(); // again, now with the atlases and frame buffers
    g_drawPool.get(DrawPoolType::Foreground)->resize(Size(200, 200));
    font->getTexture()->enableAtlasCache();

    std::vector<UIWidgetPtr> widgets;
    for (int i = 0; i < 4; ++i) {
        const UIWidgetPtr w = make(root, "w" + std::to_string(i), Rect(0, i * 30, 10, 10));
        w->setEventListener(Fw::TextClickEvent | Fw::TextHoverEvent);
        w->setTextAutoResize(true);
        w->setText("[text-event]abc[/text-event] def");
        widgets.push_back(w);
    }
    poll();
    std::vector<Rect> rects, spans;
    for (const auto& w : widgets) {
        rects.push_back(w->getRect());
        spans.push_back(w->getTextEventRects().at(0).first);
    }
    const auto atlasRegion = [&] {
        g_drawPool.select(DrawPoolType::Foreground);
        const FontAtlasOffset region = font->getAtlasRegion();
        g_drawPool.select(DrawPoolType::Last);
        return region;
    };
    ASSERT_FALSE(atlasRegion());

    // A fill on another thread, and its replay: the sheet is now in the atlas.
    g_logger.clearHistory();
    const auto fillElsewhere = [&] {
        std::thread([&] {
            g_drawPool.preDraw(DrawPoolType::Foreground,
                               [&] { root->draw(root->getRect(), DrawPoolType::Foreground); });
        }).join();
    };
    fillElsewhere();
    g_drawPool.draw();
    ASSERT_TRUE(atlasRegion());

    // The next fill finds the font moved: every text rebuilds its quads, and nothing else.
    const uint64_t before = UIWidget::getCoordsRebuildCount();
    fillElsewhere();
    EXPECT_GE(UIWidget::getCoordsRebuildCount(), before + widgets.size());
    poll();
    for (const auto& line : g_logger.getHistory())
        EXPECT_LT(line.level, Fw::LogWarning) << line.message;
    for (size_t i = 0; i < widgets.size(); ++i) {
        EXPECT_EQ(widgets[i]->getRect(), rects[i]);
        EXPECT_EQ(widgets[i]->getTextEventRects().at(0).first, spans[i]);
    }
}

TEST_F(UILookTest, TrueTypeFontsByTheFontManagersNames)
{
    gltest::ResourceScope resources;
    TTFLoader::init();
    ttfwriter::FontSpec spec;
    for (uint32_t c = 32; c < 127; ++c)
        spec.glyphs.push_back({c, 500, 50, 0, 450, 700});
    resources.write("fonts/Sans.ttf", ttfwriter::makeFont(spec));

    const UIWidgetPtr w = make(root, "w", Rect(0, 0, 100, 30));
    run("fonts = {}\nfunction w.onFontChange(self, name) fonts[#fonts + 1] = name end");
    w->setTTFFont("fonts/Sans.ttf", 12, 0, Color::black);
    EXPECT_EQ(w->getFont(), "Sans_12");
    w->setStroke(2, Color::red);
    EXPECT_EQ(w->getFont(), "Sans_12_s2_ff0000ff");
    EXPECT_EQ(eval<int>("#fonts"), 2);

    g_logger.clearHistory();
    w->setTTFFont("fonts/Missing.ttf", 12, 0, Color::black);
    EXPECT_TRUE(logged("Failed to load TTF font: fonts/Missing.ttf"));
    EXPECT_EQ(w->getFont(), "Sans_12_s2_ff0000ff");
    g_fonts.clearFonts();
    TTFLoader::terminate();
}

// A chat console makes a widget of every line and destroys the oldest, and a script's handle
// keeps a destroyed widget until a garbage collection: thousands of them in a crowd. Nothing
// draws a destroyed widget, so its text's layout (a glyph place a byte) goes with the
// destruction; given a text again, it lays that out.
TEST_F(UILookTest, ADestroyedWidgetLetsItsTextLayoutGoThoughAHandleKeepsIt)
{
    constexpr int kLines = 20;
    std::vector<UIWidgetPtr> held;
    for (int i = 0; i < kLines; ++i) {
        const UIWidgetPtr w = make(root, "line" + std::to_string(i), Rect(0, 0, 200, 20));
        w->setTextWrap(true);
        w->setTextAutoResize(true);
        w->setText(std::string(300, 'a'));
        held.push_back(w);
    }
    poll();
    ASSERT_FALSE(held[0]->getFont().empty());
    ASSERT_GT(held[0]->getTextSize().height(), 20);
    const size_t before = support::heapInUse();
    for (const UIWidgetPtr& w : held)
        w->destroy();
    const size_t after = support::heapInUse();
    EXPECT_GE(before, after + size_t(kLines) * 300 * sizeof(Point) * 9 / 10) << before << " then " << after;
    const Size size = held[0]->getTextSize();
    held[0]->setText("again");
    EXPECT_NE(held[0]->getTextSize(), size);
    EXPECT_EQ(held[0]->getDrawText(), "again");
}

// A chat console's lines are a widget each, thousands in a crowd: a widget's glyph places hold
// room for its text, not the font's thousand (8 KB) for every text.
TEST_F(UILookTest, AWidgetsGlyphPlacesHoldItsTextOnly)
{
    if (!allocationwatch::install())
        GTEST_SKIP() << "needs the address sanitizer's allocation hook";
    const UIWidgetPtr w = make(root, "line", Rect(0, 0, 200, 20));
    poll();
    ASSERT_FALSE(w->getFont().empty());
    const size_t largest = allocationwatch::largestDuring([&] { w->setText("hello there"); });
    EXPECT_EQ(w->getTextSize().width() > 0, true);
    EXPECT_LT(largest, size_t(1024));
}
