// Cached text: layout only when text, font or alignment change; quads only when the rectangle
// (or the font's atlas place) changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/cachedtext.h"
#include "app/runtime/clock.h"
#include "graphics/coordsbuffer.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/image.h"
#include "support/heapuse.h"

namespace {

BitmapFontPtr font(int advance)
{
    auto f = std::make_shared<BitmapFont>("cached");
    f->setGlyphHeight(10);
    f->setGlyphSpacing(Size(0, 0));
    for (int c = 'a'; c <= 'z'; ++c)
        f->setGlyph(uint8_t(c), Rect(Point(0, 0), Point(advance - 1, 9)), Size(advance, 10), Point(), advance);
    f->setGlyph(' ', Rect(), Size(0, 0), Point(), 3);
    f->setTexture(makeGlyphSheetTexture(std::make_shared<Image>(Size(32, 32)), false));
    return f;
}

} // namespace

TEST(CachedText, LaysOutOnlyWhenSomethingChanged)
{
    CachedText text;
    EXPECT_EQ(text.getTextSize(), Size(-1, -1));
    EXPECT_EQ(text.getAlign(), Fw::AlignCenter);
    text.setText("abc");
    EXPECT_EQ(text.getLayoutCount(), 0u); // no font yet
    text.wrapText(5);                     // nothing without a font
    EXPECT_EQ(text.getText(), "abc");

    const BitmapFontPtr f5 = font(5);
    struct Step
    {
        const char* what;
        std::function<void(CachedText&)> change;
        uint64_t layouts;
        Size size;
    };
    const std::vector<Step> steps = {
        {"font set", [&](CachedText& t) { t.setFont(f5); }, 1, {15, 10}},
        {"same font", [&](CachedText& t) { t.setFont(f5); }, 1, {15, 10}},
        {"same text", [](CachedText& t) { t.setText("abc"); }, 1, {15, 10}},
        {"new text", [](CachedText& t) { t.setText("abcd"); }, 2, {20, 10}},
        {"same align", [](CachedText& t) { t.setAlign(Fw::AlignCenter); }, 2, {20, 10}},
        {"new align", [](CachedText& t) { t.setAlign(Fw::AlignTopLeft); }, 3, {20, 10}},
        {"other font", [](CachedText& t) { t.setFont(font(4)); }, 4, {16, 10}},
        {"wrap",
         [](CachedText& t) {
             t.setText("ab cd");
             t.wrapText(12);
         },
         6,
         {11, 20}},
    };
    for (const Step& s : steps) {
        s.change(text);
        EXPECT_EQ(text.getLayoutCount(), s.layouts) << s.what;
        EXPECT_EQ(text.getTextSize(), s.size) << s.what;
    }
    EXPECT_EQ(text.getText(), "ab \ncd");
}

TEST(CachedText, RebuildsQuadsOnlyForANewRectangleOrLayout)
{
    CachedText text;
    text.draw(Rect(Point(0, 0), Point(99, 99)), Color::white); // no font: nothing
    EXPECT_TRUE(text.getCoords().empty());

    text.setFont(font(5));
    text.setAlign(Fw::AlignTopLeft);
    text.setText("ab");
    const Rect first(Point(10, 10), Point(99, 99));
    text.draw(first, Color::white);
    ASSERT_EQ(text.getCoords().getVertexCount(), 12);
    EXPECT_EQ(text.getCoords().vertices()[0], 10.0f);
    const float* storage = text.getCoords().getVertexArray();

    // The same rectangle reuses the quads (a colour change costs nothing either).
    text.draw(first, Color::red);
    EXPECT_EQ(text.getCoords().getVertexArray(), storage);
    EXPECT_EQ(text.getCoords().getVertexCount(), 12);

    text.draw(Rect(Point(20, 10), Point(99, 99)), Color::white);
    EXPECT_EQ(text.getCoords().vertices()[0], 20.0f);

    // A new text with an unchanged rectangle is rebuilt at the next draw.
    text.setText("abc");
    text.draw(Rect(Point(20, 10), Point(99, 99)), Color::white);
    EXPECT_EQ(text.getCoords().getVertexCount(), 18);

    // A change followed by a draw with the empty rectangle rebuilds too (and draws nothing)
    // instead of keeping the quads of the old text.
    text.setText("abcd");
    text.draw(Rect(), Color::white);
    EXPECT_TRUE(text.getCoords().empty());

    // Copies own their quads.
    CachedText copy = text;
    copy.draw(Rect(Point(0, 0), Point(99, 99)), Color::white);
    EXPECT_EQ(copy.getCoords().getVertexCount(), 24);
    EXPECT_TRUE(text.getCoords().empty());
}

TEST(CachedText, QueuesIntoTheCurrentPoolOnly)
{
    const BitmapFontPtr f = font(5);
    CachedText text;
    text.setFont(f);
    text.setText("abc");
    const Rect rect(Point(0, 0), Point(99, 99));

    // No pool selected: nothing is queued and nothing breaks.
    text.draw(rect, Color::white);
    f->drawText("abc", rect, Color::white);

    g_clock.setMicros(1'000'000'000);
    g_drawPool.init();
    g_drawPool.select(DrawPoolType::Light);
    DrawPool* pool = g_drawPool.getCurrentPool();
    pool->resetState();
    text.draw(rect, Color::white);
    f->drawText("ab", rect, Color::white, Fw::AlignTopLeft);
    int vertices = 0;
    for (const auto& object : pool->getObjects(DrawOrder::First))
        if (object.coords)
            vertices += object.coords->getVertexCount();
    EXPECT_EQ(vertices, 6 * 5); // three cached glyphs, two drawn ones
    g_drawPool.select(DrawPoolType::Last);
    g_drawPool.terminate();
    g_clock.update();
}

// A server string can be 64 KB: only its first MaxDrawnLength bytes are laid out and drawn, so
// what a drawn text holds stays bounded, while shorter texts lay out exactly as the font does.
TEST(CachedText, LaysOutAndDrawsAtMostItsDrawnLength)
{
    const BitmapFontPtr f = font(5);
    const size_t bound = CachedText::MaxDrawnLength;
    std::string letters;
    for (size_t i = 0; letters.size() < 60 * 1024; ++i)
        letters += char('a' + i % 26);
    struct Case
    {
        const char* what;
        std::string text;
        int align;
    };
    const std::vector<Case> cases = {
        {"short", "abc", Fw::AlignCenter},
        {"lines", "ab cd\nefgh\n\nij", Fw::AlignTopCenter},
        {"at the bound", letters.substr(0, bound), Fw::AlignTopLeft},
        {"one past", letters.substr(0, bound + 1), Fw::AlignTopLeft},
        {"60 KB", letters, Fw::AlignCenter},
        {"60 KB of lines", std::string(60 * 1024, '\n'), Fw::AlignCenter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string_view drawn = std::string_view(c.text).substr(0, bound);
        // What the font makes of the drawn part alone.
        std::vector<Point> positions;
        Size size;
        f->layoutGlyphs(drawn, c.align, positions, &size);
        const Rect rect(Point(3, 4), Size(std::max(size.width(), 1), std::max(size.height(), 1)));
        CoordsBuffer expected;
        f->fillCoords(expected, drawn, size, c.align, rect, positions);

        const size_t before = support::heapInUse();
        auto text = std::make_unique<CachedText>();
        text->setFont(f);
        text->setAlign(c.align);
        text->setText(c.text);
        text->draw(rect, Color::white);
        const size_t held = support::heapInUse() - before;

        EXPECT_EQ(text->getText(), c.text); // kept whole
        EXPECT_EQ(text->getDrawnText(), drawn);
        EXPECT_EQ(text->getTextSize(), size);
        EXPECT_EQ(text->getCoords().vertices(), expected.vertices());
        EXPECT_EQ(text->getCoords().texCoords(), expected.texCoords());
        // The text's own bytes, then per drawn byte a position and a quad (two arrays of 12
        // floats), and the object itself; each block as the heap's counter charges it.
        EXPECT_LE(held, support::heapCharge(c.text.capacity() + 1) + support::heapCharge(bound * sizeof(Point)) +
                            2 * support::heapCharge(bound * 12 * sizeof(float)) + 1024);
    }
}
