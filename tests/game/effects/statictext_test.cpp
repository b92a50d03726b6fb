// Speech texts: who may add to one, how long messages stay, how the block is composed and
// placed, and how an emptied text leaves the map.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "game/assettestenv.h"
#include "game/values/appview.h"
#include "game/map/map.h"
#include "game/effects/statictext.h"
#include "graphics/fontmanager.h"
#include "support/heapuse.h"
#include "support/ttf_writer.h"
#include "util/heap.h"

namespace {

class StaticTextTest : public AssetTest
{
protected:
    void SetUp() override
    {
        AssetTest::SetUp();
        static const bool ready = (g_dispatcher.init(), g_textDispatcher.init(), true);
        (void)ready;
        g_gameConfig.reset();
        at(100'000);
    }
    void TearDown() override
    {
        // Runs every pending expiry and removal (the longest lasts 2^31 ms).
        for (int i = 0; i < 16; ++i) {
            at(int64_t(1) << 40 | i);
            g_dispatcher.poll();
            g_textDispatcher.poll();
        }
        g_map.clean();
        g_appView = AppView();
        g_gameConfig.reset();
        g_clock.update();
        AssetTest::TearDown();
    }

    // A 12-px font of the lower-case letters, each glyph a box; its name, empty on failure.
    std::string loadBoxFont()
    {
        ttfwriter::FontSpec spec;
        for (char c = 'a'; c <= 'z'; ++c)
            spec.glyphs.push_back({uint32_t(c), 600, 50, 0, 550, 700});
        put("fonts/box.ttf", ttfwriter::makeFont(spec));
        g_fonts.init();
        return g_fonts.loadTtfFont("/fonts/box.ttf", 12);
    }

    static void at(int64_t ms) { g_clock.setMicros(ms * 1000); }
    static void pollAt(int64_t ms)
    {
        at(ms);
        g_dispatcher.poll();
    }
};

TEST_F(StaticTextTest, KeepsElevenMessagesOfOneSpeaker)
{
    const auto text = std::make_shared<StaticText>();
    for (int i = 0; i < 11; ++i) {
        at(100'000 + i * 10);
        ASSERT_TRUE(text->addMessage("Ann", Lmr::MessageMode(1), "m" + std::to_string(i)));
    }
    EXPECT_EQ(text->getMessageCount(), 11u);
    EXPECT_EQ(text->getOldestExpiry(), 103'000);

    at(100'110);
    ASSERT_TRUE(text->addMessage("Ann", Lmr::MessageMode(1), "m11"));
    EXPECT_EQ(text->getMessageCount(), 11u);
    EXPECT_EQ(text->getOldestExpiry(), 103'010);
    EXPECT_EQ(text->getLastMessage(), "m11");

    // The expiry follows the new oldest message: nothing leaves at the dropped one's time.
    pollAt(103'000);
    EXPECT_EQ(text->getMessageCount(), 11u);
    pollAt(103'010);
    EXPECT_EQ(text->getMessageCount(), 10u);
    pollAt(103'020);
    EXPECT_EQ(text->getMessageCount(), 9u);

    EXPECT_FALSE(text->addMessage("Bob", Lmr::MessageMode(1), "hello"));
    EXPECT_FALSE(text->addMessage("Ann", Lmr::MessageMode(2), "hello"));
    EXPECT_FALSE(text->addMessage("ann", Lmr::MessageMode(1), "hello"));
    EXPECT_EQ(text->getMessageCount(), 9u);
}

TEST_F(StaticTextTest, DurationsGrowWithLengthAndYelling)
{
    struct Case
    {
        size_t length;
        int mode;
        bool optimize;
        int64_t ms;
    };
    const Case cases[] = {
        {0, 1, false, 3000},   {10, 1, false, 3000},  {80, 1, false, 4800}, {10, 3, false, 6000},
        {10, 35, false, 6000}, {10, 43, false, 6000}, {10, 3, true, 3000},  {80, 2, true, 2400},
    };
    for (const Case& c : cases) {
        g_appView.shouldOptimize = c.optimize ? +[] { return true; } : +[] { return false; };
        EXPECT_EQ(StaticText::messageDuration(c.length, Lmr::MessageMode(c.mode)), c.ms)
            << c.length << " chars, mode " << c.mode << (c.optimize ? ", optimising" : "");
    }

    // 65535 ms a character would overflow 32 bits; the time is clamped instead.
    put("data/setup.luml", "game\n  render\n    static-duration-per-character: 65535\n");
    g_gameConfig.init();
    g_appView = AppView();
    EXPECT_EQ(StaticText::messageDuration(40'000, Lmr::MessageMode(1)), std::numeric_limits<int32_t>::max());
    const auto text = std::make_shared<StaticText>();
    ASSERT_TRUE(text->addMessage("Ann", Lmr::MessageMode(1), std::string(40'000, 'a')));
    EXPECT_GT(text->getOldestExpiry(), 100'000);
    pollAt(100'001);
    EXPECT_EQ(text->getMessageCount(), 1u);
}

TEST_F(StaticTextTest, ComposesNameLineAndColourByMode)
{
    struct Case
    {
        int mode;
        std::string text;
        Color color;
    };
    const Case cases[] = {
        {1, "Ann says:\nhi\nbye", Color(239, 239, 0)},
        {2, "Ann whispers:\nhi\nbye", Color(239, 239, 0)},
        {3, "Ann yells:\nhi\nbye", Color(239, 239, 0)},
        {9, "hi\nbye", Color(254, 101, 0)},
        {44, "hi\nbye", Color(254, 101, 0)},
        {51, "Ann says:\nhi\nbye", Color(95, 247, 247)},
        {7, "hi\nbye", Color::white},
    };
    for (const Case& c : cases) {
        g_logger.clearHistory();
        const auto text = std::make_shared<StaticText>();
        text->addMessage("Ann", Lmr::MessageMode(c.mode), "hi");
        text->addMessage("Ann", Lmr::MessageMode(c.mode), "bye");
        EXPECT_EQ(text->getText(), c.text) << c.mode;
        EXPECT_EQ(text->getColor().rgba(), c.color.rgba()) << c.mode;
        EXPECT_EQ(logged("Unknown speak type: 7"), c.mode == 7) << c.mode;
    }
}

TEST_F(StaticTextTest, EmptiedTextLeavesTheMapUnlessAMessageCameBack)
{
    const Position pos(100, 100, 7);
    const auto first = std::make_shared<StaticText>();
    first->addMessage("Ann", Lmr::MessageMode(1), "hi");
    g_map.addStaticText(first, pos);
    // The same speaker joins the text standing there; another one gets a text of its own.
    const auto again = std::make_shared<StaticText>();
    again->addMessage("Ann", Lmr::MessageMode(1), "again");
    g_map.addStaticText(again, pos);
    g_textDispatcher.poll();
    at(101'000);
    const auto other = std::make_shared<StaticText>();
    other->addMessage("Bob", Lmr::MessageMode(1), "yo");
    g_map.addStaticText(other, pos);
    g_textDispatcher.poll();
    ASSERT_EQ(g_map.getStaticTexts().size(), 2u);
    EXPECT_EQ(first->getPosition(), pos);
    EXPECT_EQ(first->getMessageCount(), 2u);

    // Both of Ann's messages expire; before the removal runs she speaks again.
    pollAt(103'000);
    g_dispatcher.poll();
    EXPECT_FALSE(first->hasMessages());
    first->addMessage("Ann", Lmr::MessageMode(2), "back");
    g_textDispatcher.poll();
    EXPECT_EQ(g_map.getStaticTexts().size(), 2u);
    EXPECT_EQ(first->getName(), "Ann");
    EXPECT_EQ(first->getMessageMode(), 2);

    // Bob's text expires and goes.
    pollAt(104'000);
    g_textDispatcher.poll();
    ASSERT_EQ(g_map.getStaticTexts().size(), 1u);
    EXPECT_EQ(g_map.getStaticTexts().front(), first);

    // While texts are not drawn the map takes none.
    g_appView.isDrawingTexts = [] { return false; };
    g_map.addStaticText(std::make_shared<StaticText>(), Position(1, 1, 7));
    g_textDispatcher.poll();
    EXPECT_EQ(g_map.getStaticTexts().size(), 1u);
}

// The text thread merges new messages into a text standing on the map and places it, while the
// logic thread changes and reads that text as its Lua methods do ("addMessage", "setText",
// "setFont", "setColor", "getColor"). ThreadSanitizer's build runs this too.
TEST_F(StaticTextTest, LuaChangesATextWhileTheTextThreadMergesIntoIt)
{
    const std::string font = loadBoxFont();
    ASSERT_FALSE(font.empty());

    const Position pos(100, 100, 7);
    const auto first = std::make_shared<StaticText>();
    first->addMessage("Ann", Lmr::MessageMode(1), "hi");
    g_map.addStaticText(first, pos);
    g_textDispatcher.poll();
    ASSERT_EQ(g_map.getStaticTexts().size(), 1u);

    std::atomic<bool> stop{false};
    std::thread textThread([&] {
        while (!stop) {
            g_textDispatcher.poll();
            // What drawing reads of the text.
            (void)first->getTextRect(Point(50, 50), Rect(0, 0, 200, 200));
            (void)first->getPosition();
        }
        g_textDispatcher.poll();
    });
    for (int i = 0; i < 300; ++i) {
        const auto again = std::make_shared<StaticText>();
        again->addMessage("Ann", Lmr::MessageMode(1), "again");
        g_map.addStaticText(again, pos);
        first->addMessage("Ann", Lmr::MessageMode(1), "direct");
        first->setText("plain");
        first->setFont(font);
        first->setColor(Color(i % 256, 2, 3));
        // A merge on the text thread composes again and sets the colour of the mode.
        (void)first->getColor();
        (void)first->getText();
    }
    stop = true;
    textThread.join();

    ASSERT_EQ(g_map.getStaticTexts().size(), 1u);
    EXPECT_EQ(first->getMessageCount(), StaticText::MaxMessages);
    EXPECT_EQ(first->getPosition(), pos);
    g_fonts.terminate();
}

// A pending expiry does not keep a text alive: it goes with its last holder, and the expiry
// then runs on nothing.
TEST_F(StaticTextTest, PendingExpiryDoesNotKeepTheTextAlive)
{
    auto text = std::make_shared<StaticText>();
    ASSERT_TRUE(text->addMessage("Ann", Lmr::MessageMode(1), "hi"));
    const std::weak_ptr<StaticText> watch = text;
    text.reset();
    EXPECT_TRUE(watch.expired());
    pollAt(200'000);
    g_textDispatcher.poll();
}

TEST_F(StaticTextTest, RectangleMovesIntoTheParentOnlyUnscaled)
{
    const std::string font = loadBoxFont();
    ASSERT_FALSE(font.empty());

    const auto text = std::make_shared<StaticText>();
    text->setFont(font);
    text->setText("abcdef");
    const Size size = text->getTextSize();
    ASSERT_GT(size.width(), 0);

    const Rect parent(0, 0, 200, 200);
    const Point nearCorner(195, 3);
    struct Case
    {
        float scale;
        bool moved;
    };
    const Case cases[] = {
        {1.0f, true}, {2.0f, false}, {0.0f, true}, {-1.0f, true}, {std::numeric_limits<float>::quiet_NaN(), true}};
    for (const Case& c : cases) {
        static float scale;
        scale = c.scale;
        g_appView.getStaticTextScale = [] { return scale; };
        const Rect r = text->getTextRect(nearCorner, parent);
        EXPECT_EQ(r.size(), size) << c.scale;
        if (c.moved) {
            EXPECT_EQ(r.right(), parent.right()) << c.scale;
            EXPECT_EQ(r.top(), parent.top()) << c.scale;
        } else {
            EXPECT_EQ(r.left(), nearCorner.x - size.width() / 2 + 10) << c.scale;
            EXPECT_EQ(r.top(), nearCorner.y + 2 - size.height()) << c.scale;
        }
    }
    // The same point far inside the parent keeps its place.
    g_appView = AppView();
    EXPECT_EQ(text->getTextRect(Point(100, 100), parent).topLeft(),
              Point(100 - size.width() / 2 + 20, 105 - size.height()));
    text->setFont("");
    g_fonts.terminate();
}

// A server may send a 64 KB message or speaker name: both are held cut to the length a text
// draws (and the message lasts as long as the part held asks: the rest would keep it an hour),
// and a block too long to be drawn whole shows its newest messages, which the cut would lose.
TEST_F(StaticTextTest, LongMessagesAreHeldCutAndTheNewestShow)
{
    const std::string font = loadBoxFont();
    ASSERT_FALSE(font.empty());
    const size_t bound = StaticText::MaxHeldLength;

    const std::string huge(60 * 1024, 'x');
    auto text = std::make_shared<StaticText>();
    text->setFont(font);
    ASSERT_TRUE(text->addMessage(huge, Lmr::MessageMode(1), huge));
    EXPECT_EQ(text->getName(), huge.substr(0, bound));
    EXPECT_EQ(text->getLastMessage(), huge.substr(0, bound));
    EXPECT_EQ(text->getOldestExpiry(), 100'000 + StaticText::messageDuration(bound, Lmr::MessageMode(1)));
    EXPECT_TRUE(text->addMessage(huge, Lmr::MessageMode(1), "more")); // the same speaker still

    // Each message in a letter of its own (none of "Ann says:"); the block wraps at 275 px,
    // about 38 of these glyphs a line.
    const std::string letters = "kmqrt";
    struct Case
    {
        std::vector<size_t> lengths;
        size_t shown; // the newest messages the block shows
    };
    const Case cases[] = {
        {{2, 3, 40}, 3},
        {{200, 200, 200}, 2},
        {{250, 250}, 1}, // fits before wrapping, not after its line breaks
        {{100, 600}, 1},
    };
    for (const Case& c : cases) {
        text = std::make_shared<StaticText>();
        text->setFont(font);
        for (size_t i = 0; i < c.lengths.size(); ++i)
            ASSERT_TRUE(text->addMessage("Ann", Lmr::MessageMode(1), std::string(c.lengths[i], letters[i])));
        EXPECT_EQ(text->getMessageCount(), c.lengths.size());
        const std::string shown = text->getText();
        EXPECT_EQ(shown.rfind("Ann says:\n", 0), 0u);
        for (size_t i = 0; i < c.lengths.size(); ++i) {
            const bool newest = i + c.shown >= c.lengths.size();
            const size_t held = std::min(c.lengths[i], bound);
            EXPECT_EQ(size_t(std::count(shown.begin(), shown.end(), letters[i])), newest ? held : 0u)
                << c.lengths.size() << " messages, message " << i;
        }
    }
    text.reset();
    g_fonts.terminate();
}

// A crowd's bubbles that gave way (or lines that joined another bubble) are let go while their
// expiry events still wait, holding them weakly: what StaticText.create makes then keeps no more
// than its control block until the line's time is up (a text made in one block with it kept all
// of the text's bytes, about 0.9 KB a line, 17 MB for a crowd of 20,000 speakers).
TEST_F(StaticTextTest, ATextLetGoBeforeItsExpiryHoldsOnlyItsControlBlock)
{
    constexpr int kTexts = 2000;
    // What kTexts texts, each let go at once, still hold while their expiry events wait.
    const auto heldAfter = [](auto make) {
        const size_t before = support::heapInUse();
        for (int i = 0; i < kTexts; ++i) {
            const std::shared_ptr<StaticText> text = make();
            EXPECT_TRUE(text->addMessage("Speaker " + std::to_string(i), Lmr::MessageMode(1), "hello"));
        }
        const size_t after = support::heapInUse();
        return after > before ? after - before : 0;
    };
    const size_t created = heldAfter([] { return StaticText::create(); });
    const size_t inOneBlock = heldAfter([] { return std::make_shared<StaticText>(); });
    // The events hold as much either way; the text's own bytes are gone.
    EXPECT_LE(created + size_t(kTexts) * sizeof(StaticText) * 3 / 4, inOneBlock)
        << created << " against " << inOneBlock;
}

// A chat module's handle keeps its text until a garbage collection, long after the map dropped
// it. The map no longer draws it, so its glyph quads (about 96 bytes a glyph: 11 KB for a line
// of 100 characters) and places go when the map drops it, not with the last handle: a crowd's
// bubbles gave way to newer ones a thousand a pass. Dropped by a clean-up of the map's texts,
// and by newer speakers filling its tile.
TEST_F(StaticTextTest, ATextTheMapDropsLetsItsQuadsGoThoughAHandleKeepsIt)
{
    const std::string font = loadBoxFont();
    ASSERT_FALSE(font.empty());
    std::string line;
    for (size_t i = 0; line.size() < CachedText::MaxDrawnLength - 20; ++i)
        line += i % 8 == 7 ? ' ' : char('a' + i % 26);
    const Position pos(100, 100, 7);
    const struct
    {
        const char* name;
        bool cleaned; // else newer speakers fill its tile
    } cases[] = {{"cleaned", true}, {"given way", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = StaticText::create();
        text->setFont(font);
        ASSERT_TRUE(text->addMessage("ann", Lmr::MessageMode(1), line));
        g_map.addStaticText(text, pos);
        g_textDispatcher.poll();
        ASSERT_EQ(g_map.getStaticTexts().size(), 1u);
        text->drawText(Point(400, 300), Rect(0, 0, 800, 600));
        // Newer speakers on its tile, waiting for the text thread (they are placed below).
        std::vector<StaticTextPtr> newer;
        if (!c.cleaned)
            for (size_t i = 0; i < Map::kMaxStaticTextsPerTile; ++i) {
                newer.push_back(StaticText::create());
                ASSERT_TRUE(newer.back()->addMessage("bob" + std::string(1, char('a' + i)), Lmr::MessageMode(1), "hi"));
                g_map.addStaticText(newer.back(), pos);
            }
        const size_t drawn = support::heapInUse();
        const uint64_t releases = stdext::heapReleaseCount();
        if (c.cleaned)
            g_map.cleanTexts();
        g_textDispatcher.poll();
        ASSERT_EQ(std::count(g_map.getStaticTexts().begin(), g_map.getStaticTexts().end(), text), 0);
        // A clean-up lets every text go at once: the application trims the heaps a little later.
        EXPECT_EQ(stdext::heapReleaseCount() > releases, c.cleaned);
        const size_t dropped = support::heapInUse();
        // The quads of some 450 glyphs: 43 KB.
        EXPECT_GE(drawn, dropped + 32 * 1024) << drawn << " then " << dropped;
        // Listed again, it is drawn as before.
        g_map.cleanTexts();
        g_textDispatcher.poll();
        g_map.addStaticText(text, pos);
        g_textDispatcher.poll();
        text->drawText(Point(400, 300), Rect(0, 0, 800, 600));
        EXPECT_GE(support::heapInUse(), dropped + 32 * 1024);
        g_map.cleanTexts();
        g_textDispatcher.poll();
    }
    g_fonts.terminate();
}

} // namespace
