// Cached text: layout only when text, font or alignment change; quads only when the rectangle
// (or the font's atlas place) changes; quads a pool holds are never rewritten.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "graphics/cachedtext.h"
#include "app/runtime/clock.h"
#include "graphics/coordsbuffer.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/image.h"
#include "support/allocationwatch.h"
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

// The fill of a pool that groups by state on one thread, then the hand-over (no render thread
// takes it unless asked).
class CachedTextPoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_clock.setMicros(1'000'000'000);
        g_drawPool.init();
        text.setFont(font(5));
        text.setAlign(Fw::AlignTopLeft);
        text.setText("abcdefgh");
    }
    void TearDown() override
    {
        g_drawPool.select(DrawPoolType::Last);
        g_drawPool.terminate();
        g_clock.update();
    }
    // The text drawn at x into the foreground map pool's fill, handed over.
    void fillAt(int x)
    {
        g_drawPool.select(DrawPoolType::ForegroundMap);
        pool->resetState();
        text.draw(Rect(Point(x, 0), Point(x + 99, 99)), Color::white);
        pool->repaint();
        pool->release();
        g_drawPool.select(DrawPoolType::Last);
    }
    // The quads of the text as the list's first command holds them.
    static const CoordsBuffer* quadsIn(const std::vector<DrawObject>& list)
    {
        if (list.empty() || !list[0].coords || list[0].coords->sharedParts().size() != 1)
            return nullptr;
        return list[0].coords->sharedParts()[0].coords.get();
    }

    DrawPool* pool = nullptr;
    CachedText text;
};

// A pool that groups by state holds the text's quads rather than a copy, and the render thread
// draws them from there: a text that moves makes its new quads in another buffer while a list
// still holds the old ones, which stay as they were. Fill after fill of a moving text, it takes
// its buffers back once the lists let them go and allocates nothing; still for a while, it keeps
// one.
TEST_F(CachedTextPoolTest, QuadsAListHoldsStayAsTheyWereWhileTheTextMoves)
{
    pool = g_drawPool.get(DrawPoolType::ForegroundMap);
    fillAt(10);
    ASSERT_TRUE(pool->takeReadyList());
    const CoordsBuffer* replayed = quadsIn(pool->getReplayList());
    ASSERT_NE(replayed, nullptr);
    EXPECT_EQ(replayed, &text.getCoords()); // held, not copied
    EXPECT_EQ(pool->getReplayList()[0].coords->getVertexCount(), 0);
    const std::vector<float> drawn = replayed->vertices();
    ASSERT_EQ(drawn.size(), 8u * 12u);
    EXPECT_EQ(drawn[0], 10.0f);

    // Moved while the render side replays the first list and before it takes the second.
    fillAt(20);
    EXPECT_EQ(quadsIn(pool->getReplayList())->vertices(), drawn);
    ASSERT_NE(quadsIn(pool->getReadyList()), nullptr);
    EXPECT_EQ(quadsIn(pool->getReadyList())->vertices()[0], 20.0f);
    EXPECT_EQ(quadsIn(pool->getReadyList()), &text.getCoords());

    int x = 20;
    const auto move = [&](int frames) {
        for (int frame = 0; frame < frames; ++frame) {
            ASSERT_TRUE(pool->takeReadyList());
            fillAt(++x);
            ASSERT_EQ(quadsIn(pool->getReadyList())->vertices()[0], float(x));
            ASSERT_EQ(quadsIn(pool->getReplayList())->vertices()[0], float(x - 1));
        }
    };
    move(4);
    if (allocationwatch::install()) {
        EXPECT_EQ(allocationwatch::countDuring([&] { move(8); }), 0u);
    }
    const size_t moving = text.getHeldBytes();

    // Still: once the lists let the old quads go, the text keeps one buffer.
    for (int frame = 0; frame < 70; ++frame) {
        ASSERT_TRUE(pool->takeReadyList());
        fillAt(x);
    }
    EXPECT_LE(text.getHeldBytes() + text.getCoords().capacityBytes(), moving) << moving;
    EXPECT_EQ(quadsIn(pool->getReadyList())->vertices()[0], float(x));
}

// A text the map no longer draws lets its glyph places and quads go (a chat module's handle
// keeps it until a garbage collection); drawn again, it lays itself out and builds the same
// quads, and its size stays known meanwhile.
TEST_F(CachedTextPoolTest, AReleasedLayoutIsMadeAgainAtTheNextDraw)
{
    const Rect rect(Point(3, 4), Point(99, 99));
    text.draw(rect, Color::white);
    const std::vector<float> vertices = text.getCoords().vertices();
    const std::vector<float> texels = text.getCoords().texCoords();
    const Size size = text.getTextSize();
    const uint64_t layouts = text.getLayoutCount();
    ASSERT_GE(text.getHeldBytes(), 8u * (sizeof(Point) + 24 * sizeof(float)));

    text.releaseLayout();
    EXPECT_EQ(text.getHeldBytes(), 0u);
    EXPECT_TRUE(text.getCoords().empty());
    EXPECT_EQ(text.getTextSize(), size);

    text.draw(rect, Color::white);
    EXPECT_EQ(text.getLayoutCount(), layouts + 1);
    EXPECT_EQ(text.getCoords().vertices(), vertices);
    EXPECT_EQ(text.getCoords().texCoords(), texels);
}

// The foreground map pool is filled on a worker while the render thread takes its lists and
// reads the quads they hold, as its replay does: each list's quads are all of the fill that
// queued them, never half rewritten by the next fill of the moving text (and the thread
// sanitizer sees no race between the two).
TEST_F(CachedTextPoolTest, AMovingTextsQuadsAreReadWholeWhileTheNextFillsRun)
{
    pool = g_drawPool.get(DrawPoolType::ForegroundMap);
    constexpr int kFills = 300;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, seen{0};
    std::thread render([&] {
        while (!done.load()) {
            if (!pool->takeReadyList())
                continue;
            const CoordsBuffer* quads = quadsIn(pool->getReplayList());
            if (!quads || quads->vertices().empty())
                continue;
            const std::vector<float>& v = quads->vertices();
            // Glyph g of the text at x starts at x + 5 g; read from the last, against the way
            // a fill writes them.
            const size_t glyphs = v.size() / 12;
            const float x = v[(glyphs - 1) * 12] - 5.0f * float(glyphs - 1);
            for (size_t g = glyphs; g-- > 0;)
                if (v[g * 12] != x + 5.0f * float(g))
                    torn.fetch_add(1);
            seen.fetch_add(1);
        }
    });
    std::thread([&] {
        for (int fill = 0; fill < kFills; ++fill)
            fillAt(fill);
    }).join();
    done = true;
    render.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(seen.load(), 0);
}
