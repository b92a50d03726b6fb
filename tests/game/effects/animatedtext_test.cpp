// Floating texts: merging numbers, stacking, lifetime, placement and fading on a held clock,
// and the map's list as the text dispatcher changes it.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "game/assettestenv.h"
#include "game/effects/animatedtext.h"
#include "game/map/map.h"
#include "game/state/game.h"
#include "game/values/appview.h"
#include "graphics/fontmanager.h"
#include "support/ttf_writer.h"

namespace {

// Runs both dispatchers by hand on a clock the test sets itself: a change to the map's texts, or a
// text's removal, takes effect when the text dispatcher is polled at a time when it is due. Moving
// the clock alone runs nothing, so a test can look at a text of any age without losing it from the
// map.
class AnimatedTextTest : public AssetTest
{
protected:
    void SetUp() override
    {
        AssetTest::SetUp();
        // The static initializer starts the dispatchers once per process, at the first test; later
        // tests reuse them, and TearDown never terminates them.
        static const bool ready = (g_dispatcher.init(), g_textDispatcher.init(), true);
        (void)ready;
        g_gameConfig.reset();
        at(100'000);
    }
    // The order matters: removals still scheduled run first, while the map and its texts exist,
    // and the poll after the map is cleaned runs whatever that left on the dispatcher. Nothing
    // scheduled by one test may reach the next, because the dispatchers outlive the fixture.
    void TearDown() override
    {
        // Runs every pending removal.
        at(int64_t(1) << 40);
        g_textDispatcher.poll();
        g_map.clean();
        g_textDispatcher.poll();
        // Drops the hooks a test installed, such as the scale or the optimising switch, which
        // would otherwise act on later tests.
        g_appView = AppView();
        g_gameConfig.terminate();
        g_gameConfig.reset();
        if (m_fonts)
            g_fonts.terminate();
        // The clock is shared by the whole process and still stands at 2^40 ms here.
        g_clock.update();
        AssetTest::TearDown();
    }

    // Takes milliseconds, while the clock is set in microseconds. It may also move the clock
    // backwards, which the case loops rely on to start each case at the same time.
    static void at(int64_t ms) { g_clock.setMicros(ms * 1000); }
    static int64_t now() { return g_clock.millis(); }
    // Sets the clock before polling, so whatever falls due up to and including `ms` runs in this
    // call.
    static void textPollAt(int64_t ms)
    {
        at(ms);
        g_textDispatcher.poll();
    }

    // The animated-text font: glyphs of 600 x 700 units for digits, '-' and letters.
    void loadFont(const std::string& extraSetup = "")
    {
        // Both this function and setDuration write data/setup.luml, so further settings a test
        // needs along with the font have to come in through `extraSetup`.
        ttfwriter::FontSpec spec;
        for (char c = '0'; c <= '9'; ++c)
            spec.glyphs.push_back({uint32_t(c), 600, 50, 0, 550, 700});
        // The range also takes in the six signs that lie between 'Z' and 'a' in ASCII.
        for (char c = 'A'; c <= 'z'; ++c)
            spec.glyphs.push_back({uint32_t(c), 600, 50, 0, 550, 700});
        spec.glyphs.push_back({uint32_t('-'), 600, 50, 300, 550, 400});
        put("fonts/box.ttf", ttfwriter::makeFont(spec));
        g_fonts.init();
        // Set as soon as the font manager is started, so TearDown terminates it even if a later
        // step of the loading fails.
        m_fonts = true;
        put("data/setup.luml", "font\n  animated-text: /fonts/box.ttf|12\n" + extraSetup);
        g_gameConfig.init();
        g_gameConfig.loadFonts();
        ASSERT_TRUE(g_gameConfig.getAnimatedTextFont());
    }
    void setDuration(int ms)
    {
        put("data/setup.luml", "game\n  render\n    animated-text-duration: " + std::to_string(ms) + "\n");
        // The reset comes before init so that the value of an earlier case is gone when the file
        // is read again.
        g_gameConfig.reset();
        g_gameConfig.init();
    }

    // Polls at the current time, so the text has been merged or stacked by the time this returns.
    // The object returned is the one made here, even when its number went into an older text and
    // it is not in the map's list itself.
    static AnimatedTextPtr add(const std::string& text, int color, const Position& pos)
    {
        auto t = std::make_shared<AnimatedText>(text, color);
        g_map.addAnimatedText(t, pos);
        g_textDispatcher.poll();
        return t;
    }

    bool m_fonts = false;
};

const Position kTextPos(100, 100, 7);

TEST_F(AnimatedTextTest, MergesYoungNumbersOfOneColour)
{
    struct Case
    {
        std::string first;
        int firstColor;
        std::string second;
        int secondColor;
        int64_t gap;
        bool merged;
        // The first text's string afterwards; a merge changes the older text and leaves the newer
        // one's string alone.
        std::string result;
    };
    // The age limit is inclusive: at 400 ms 10 and 25 become 35, at 401 ms they stay two texts.
    // Both strings must be numbers as a whole, so "5-" does not merge from either side, and 180
    // against 35 shows that the colours must match.
    const Case cases[] = {
        {"10", 180, "25", 180, 300, true, "35"},
        {"10", 180, "25", 180, 400, true, "35"},
        {"10", 180, "25", 180, 401, false, "10"},
        {"10", 180, "25", 180, 450, false, "10"},
        {"-5", 180, "12", 180, 0, true, "7"},
        {"Miss", 180, "5", 180, 0, false, "Miss"},
        {"5", 180, "Miss", 180, 0, false, "5"},
        {"5-", 180, "1", 180, 0, false, "5-"},
        {"1", 180, "5-", 180, 0, false, "1"},
        {"10", 180, "25", 35, 0, false, "10"},
        // Summed in 64 bits.
        {"2147483647", 180, "1", 180, 0, true, "2147483648"},
        {"-2147483648", 180, "-1", 180, 0, true, "-2147483649"},
        // An empty string and a lone '-' read 0.
        {"", 180, "5", 180, 0, true, "5"},
        {"-", 180, "5", 180, 0, true, "5"},
        // Beyond 64 bits: not a number to merge.
        {"99999999999999999999", 180, "1", 180, 0, false, "99999999999999999999"},
    };
    for (const Case& c : cases) {
        g_map.cleanTexts();
        // The poll falls between the cleaning and the first text, so cleaning work left to the
        // dispatcher cannot take the new text away.
        textPollAt(200'000);
        const AnimatedTextPtr first = add(c.first, c.firstColor, kTextPos);
        textPollAt(200'000 + c.gap);
        const AnimatedTextPtr second = add(c.second, c.secondColor, kTextPos);
        const auto& texts = g_map.getAnimatedTexts();
        EXPECT_EQ(texts.size(), c.merged ? 1u : 2u) << c.first << " + " << c.second;
        EXPECT_EQ(first->getText(), c.result) << c.first << " + " << c.second;
        EXPECT_EQ(second->getText(), c.second);
        // The newer text is given its position even when it was merged.
        EXPECT_EQ(second->getPosition(), kTextPos);
    }
}

TEST_F(AnimatedTextTest, NewTextsStackBelowTheLastOneAtThePosition)
{
    struct Case
    {
        int64_t gap;
        int offsetY;
    };
    // Different colours: nothing merges.
    const Case cases[] = {{0, 12}, {100, 7}, {200, 2}, {249, 0}, {250, 0}, {450, 0}};
    // The expected offsets follow 12 - 48 * gap / 1000, cut to whole pixels and never below 0: the
    // older text rises 48 px in its 1000 ms, so after 100 ms 12 - 4.8 gives 7, and from 250 ms on
    // there is room without any offset.
    for (const Case& c : cases) {
        g_map.cleanTexts();
        textPollAt(300'000);
        const AnimatedTextPtr first = add("1", 5, kTextPos);
        EXPECT_EQ(first->getOffset(), Point(0, 0));
        textPollAt(300'000 + c.gap);
        const AnimatedTextPtr second = add("2", 6, kTextPos);
        EXPECT_EQ(second->getOffset(), Point(0, c.offsetY)) << c.gap;
        // Elsewhere nothing stacks.
        EXPECT_EQ(add("3", 7, Position(101, 100, 7))->getOffset(), Point(0, 0));
    }

    // Never more than 12 px below: a third text at once stays at 12.
    g_map.cleanTexts();
    textPollAt(400'000);
    add("1", 5, kTextPos);
    add("2", 6, kTextPos);
    // Stacking on the second text's offset of 12 would give 24 without the limit.
    EXPECT_EQ(add("3", 7, kTextPos)->getOffset(), Point(0, 12));

    // Alone at its position a text keeps the offset it was given; below another it takes the
    // other's x and stacks from its y.
    g_map.cleanTexts();
    textPollAt(450'000);
    const auto own = std::make_shared<AnimatedText>("4", 8);
    // The offset has to be set before the text reaches the map, which is why the add helper is not
    // used here.
    own->setOffset(Point(5, -3));
    g_map.addAnimatedText(own, kTextPos);
    g_textDispatcher.poll();
    EXPECT_EQ(own->getOffset(), Point(5, -3));
    const auto below = std::make_shared<AnimatedText>("5", 9);
    below->setOffset(Point(-7, 2));
    g_map.addAnimatedText(below, kTextPos);
    g_textDispatcher.poll();
    // The x of 5 comes from the upper text and y is -3 + 12 = 9; the text's own (-7, 2) is
    // dropped.
    EXPECT_EQ(below->getOffset(), Point(5, 9));
}

TEST_F(AnimatedTextTest, LeavesTheMapAfterItsLifetime)
{
    struct Case
    {
        int duration;
        bool optimize;
        int64_t lifetime;
    };
    // A configured 0 counts as 1 ms.
    const Case cases[] = {{1000, false, 1000}, {1000, true, 500}, {300, false, 300}, {0, false, 1}};
    for (const Case& c : cases) {
        setDuration(c.duration);
        // The unary plus turns each lambda into a plain function pointer, so both branches have
        // one type. Optimising halves the lifetime, as 1000 ms becoming 500 shows.
        g_appView.shouldOptimize = c.optimize ? +[] { return true; } : +[] { return false; };
        textPollAt(500'000);
        const AnimatedTextPtr text = add("1", 5, kTextPos);
        // One millisecond before the end the text must still be listed; for the configured 0 this
        // is the very moment it was added.
        textPollAt(500'000 + c.lifetime - 1);
        EXPECT_EQ(g_map.getAnimatedTexts().size(), 1u) << c.duration;
        textPollAt(500'000 + c.lifetime);
        EXPECT_TRUE(g_map.getAnimatedTexts().empty()) << c.duration << (c.optimize ? " optimising" : "");
        // The duration reported is the configured one, at least 1, and is not halved when
        // optimising: the second case still answers 1000 although its text left after 500 ms.
        EXPECT_EQ(AnimatedText::duration(), std::max(1, c.duration));
    }
}

TEST_F(AnimatedTextTest, NothingIsPostedWhileTextsAreNotDrawn)
{
    g_appView.isDrawingTexts = [] { return false; };
    const auto text = std::make_shared<AnimatedText>("5", 5);
    g_map.addAnimatedText(text, kTextPos);
    g_map.addAnimatedText(nullptr, kTextPos);
    g_textDispatcher.poll();
    EXPECT_TRUE(g_map.getAnimatedTexts().empty());
    // The position is still the default one, so the text was turned away before anything was
    // written to it.
    EXPECT_EQ(text->getPosition(), Position());
}

TEST_F(AnimatedTextTest, CleanTextsEmptiesTheListAndLateRemovalsFindNothing)
{
    const AnimatedTextPtr text = add("1", 5, kTextPos);
    add("2", 6, Position(50, 50, 7));
    g_map.cleanTexts();
    g_textDispatcher.poll();
    EXPECT_TRUE(g_map.getAnimatedTexts().empty());
    EXPECT_FALSE(g_map.removeAnimatedText(text));
    // Goes past the lifetime of both texts, so the removals scheduled when they were added run
    // against an empty list.
    textPollAt(now() + 2000);
}

TEST_F(AnimatedTextTest, ColourIndices)
{
    struct Case
    {
        int index;
        Color color;
    };
    // Indices 1 to 215 read as base 6 digits for red, green and blue, each step worth 51: 215 is
    // 5, 5, 5 and so white, 180 is 5, 0, 0 and so red, 35 is 0, 5, 5 and so cyan. Index 0 and
    // those from 216 up are fully transparent.
    const Case cases[] = {{0, Color(0, 0, 0, 0)},      {216, Color(0, 0, 0, 0)}, {255, Color(0, 0, 0, 0)},
                          {215, Color(255, 255, 255)}, {180, Color(255, 0, 0)},  {35, Color(0, 255, 255)}};
    for (const Case& c : cases)
        EXPECT_EQ(AnimatedText(std::string("1"), c.index).getColor().rgba(), c.color.rgba()) << c.index;
}

TEST_F(AnimatedTextTest, RisesAndFadesOverItsLifetime)
{
    loadFont();
    const Rect visible(0, 0, 800, 600);
    const Point dest(300, 200);
    const AnimatedTextPtr text = add("12", 215, kTextPos);
    const Size size = text->getTextSize();
    ASSERT_GT(size.width(), 0);
    ASSERT_GT(size.height(), 0);
    // dx + 24 - w / 2, the half width taken exactly.
    const int x0 = int(float(dest.x + 24) - float(size.width()) * 0.5f);

    struct Case
    {
        int64_t age;
        Point topLeft;
        int minAlpha; // 0 to 255
        int maxAlpha;
    };
    // y = int(8 - 48 t / D + dy); the fading starts after 833.3 ms.
    const Case cases[] = {
        {0, Point(x0, dest.y + 8), 255, 255},        {500, Point(x0, dest.y + 8 - 24), 255, 255},
        {833, Point(x0, dest.y + 8 - 40), 255, 255}, {834, Point(x0, dest.y + 8 - 41), 250, 254},
        {917, Point(x0, dest.y + 8 - 45), 124, 130}, {1000, Point(x0, dest.y + 8 - 48), 0, 0},
    };
    // The text was added at this time, so every age below counts from it. Only the clock moves
    // from here on, without a poll, so the removal due at 1000 ms does not run.
    const int64_t start = now();
    for (const Case& c : cases) {
        at(start + c.age);
        Rect rect;
        Color color;
        ASSERT_TRUE(text->getDrawRect(dest, visible, rect, color)) << c.age;
        EXPECT_EQ(rect.topLeft(), c.topLeft) << c.age;
        EXPECT_EQ(rect.size(), size) << c.age;
        // The alpha falls evenly over the last sixth of the life: at 917 ms, 83 of the last 166.7
        // ms remain, which gives about 127. The ranges leave room for rounding.
        EXPECT_GE(color.a(), c.minAlpha) << c.age;
        EXPECT_LE(color.a(), c.maxAlpha) << c.age;
        EXPECT_EQ(color.r(), 255) << c.age;
    }

    // The offset moves the text; a transparent colour stays transparent while it fades.
    text->setOffset(Point(3, -4));
    at(start);
    Rect rect;
    Color color;
    ASSERT_TRUE(text->getDrawRect(dest, visible, rect, color));
    EXPECT_EQ(rect.topLeft(), Point(x0 + 3, dest.y + 8 - 4));
    const auto clear = std::make_shared<AnimatedText>("12", 0);
    // At 900 ms a fade that looked at the age alone would give an alpha of about 153, so this
    // shows that the colour's own alpha of 0 is kept.
    at(start + 900);
    ASSERT_TRUE(clear->getDrawRect(dest, visible, rect, color));
    EXPECT_EQ(color.a(), 0);
}

TEST_F(AnimatedTextTest, DrawnOnlyWhollyInsideTheVisibleRectangle)
{
    loadFont();
    const AnimatedTextPtr text = add("12", 215, kTextPos);
    const Size size = text->getTextSize();
    const Point dest(100, 100);
    // Halving in whole numbers gives the x the text is drawn at only while the width is even: a
    // width of 8 gives 120 either way, but 7 gives 121 here against 120 from the exact half.
    const int left = dest.x + 24 - size.width() / 2;
    const int top = dest.y + 8;
    struct Case
    {
        Rect visible;
        bool drawn;
    };
    // A rectangle that fits the text exactly is enough; moving its left or top edge in by 1 px, or
    // taking 1 px off its width or height, each cuts one side of the text and stops the drawing.
    const Case cases[] = {
        {Rect(left, top, size.width(), size.height()), true},
        {Rect(left + 1, top, size.width(), size.height()), false},
        {Rect(left, top, size.width() - 1, size.height()), false},
        {Rect(left, top + 1, size.width(), size.height()), false},
        {Rect(left, top, size.width(), size.height() - 1), false},
    };
    for (const Case& c : cases) {
        Rect rect;
        Color color;
        EXPECT_EQ(text->getDrawRect(dest, c.visible, rect, color), c.drawn)
            << c.visible.left() << "," << c.visible.top();
    }
}

TEST_F(AnimatedTextTest, ScaleAndDriftPlaceTheText)
{
    loadFont();
    // Large enough to hold the text in every case, so getDrawRect never refuses and only the
    // placement is tested.
    const Rect visible(-10'000, -10'000, 20'000, 20'000);
    const Point dest(300, 200);
    const AnimatedTextPtr text = add("12", 215, kTextPos);
    const Size size = text->getTextSize();
    const int64_t start = now();
    // Static so that the hook's lambda can read it without a capture while the loop changes it.
    static float scale;
    g_appView.getAnimatedTextScale = [] { return scale; };

    struct Case
    {
        float scale;
        int64_t age;
        Point topLeft;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float halfWidth = float(size.width()) * 0.5f;
    // These are the x at scale 1, from 300 + 24, and at scale 2, where the 24 is divided by the
    // scale to 12.
    const int x1 = int(324.0f - halfWidth);
    const int x2 = int(312.0f - halfWidth);
    const Case cases[] = {
        // S 2: x = int(12 - w/2 + 300) and y = int(4 - 96 t / D + 200), halved for the pool's factor.
        {2.0f, 0, Point(x2 / 2, (4 + 200) / 2)},
        {2.0f, 500, Point(x2 / 2, (4 - 48 + 200) / 2)},
        // S not positive and finite counts as 1.
        {0.0f, 0, Point(x1, 208)},
        {-1.0f, 0, Point(x1, 208)},
        {nan, 0, Point(x1, 208)},
        {inf, 500, Point(x1, 208 - 24)},
    };
    for (const Case& c : cases) {
        scale = c.scale;
        at(start + c.age);
        Rect rect;
        Color color;
        ASSERT_TRUE(text->getDrawRect(dest, visible, rect, color)) << c.scale;
        EXPECT_EQ(rect.topLeft(), c.topLeft) << c.scale << " at " << c.age;
    }

    // Drifting, the text moves 8 t^2 / D^2 + 4 t / D px left: 4 px at half its lifetime.
    scale = 1.0f;
    // Turns the drift on: at half the life it is 8 * 0.25 + 4 * 0.5 = 4 px. The feature stays on
    // until the base class's TearDown disables them all, so this part comes after the cases
    // without drift.
    g_game.enableFeature(Lmr::GameFeature(34));
    at(start + 500);
    Rect rect;
    Color color;
    ASSERT_TRUE(text->getDrawRect(dest, visible, rect, color));
    EXPECT_EQ(rect.topLeft(), Point(x1 - 4, 208 - 24));
}

TEST_F(AnimatedTextTest, ZeroDurationDrawsWithoutDividingByZero)
{
    // The duration goes in with the font's setup, since a separate setDuration call would write
    // the same file again.
    loadFont("game\n  render\n    animated-text-duration: 0\n");
    const auto text = std::make_shared<AnimatedText>("12", 215);
    g_map.addAnimatedText(text, kTextPos);
    g_textDispatcher.poll();
    Rect rect;
    Color color;
    ASSERT_TRUE(text->getDrawRect(Point(100, 100), Rect(0, 0, 800, 600), rect, color));
    // At age 0 of a 1 ms life: where any text starts, fully opaque.
    EXPECT_EQ(rect.top(), 108);
    EXPECT_EQ(color.a(), 255);
}

// The getters run on the logic thread while the text thread merges and stacks.
TEST_F(AnimatedTextTest, GettersReadWhileTheTextThreadChangesTheText)
{
    // The clock stands still during the test, so this text never grows too old to merge, and both
    // colours are 5.
    const auto text = std::make_shared<AnimatedText>("0", 5);
    std::atomic<bool> done{false};
    std::thread textThread([&] {
        for (int i = 0; i < 2000; ++i) {
            text->merge(std::make_shared<AnimatedText>("1", 5));
            // Both coordinates are always equal, so a reader that caught the offset half written
            // would see x and y differ.
            text->setOffset(Point(i, i));
            text->setPosition(Position(uint16_t(i), 1, 7));
        }
        done = true;
    });
    int reads = 0;
    // Reads at least once, even if the text thread finishes before the loop starts.
    while (!done || reads == 0) {
        const std::string value = text->getText();
        EXPECT_FALSE(value.empty());
        const Point offset = text->getOffset();
        EXPECT_EQ(offset.x, offset.y);
        (void)text->getPosition();
        ++reads;
    }
    textThread.join();
    // Checked after the join, when all 2000 merges of 1 into the starting 0 are done; a lost one
    // would leave a smaller number.
    EXPECT_EQ(text->getText(), "2000");
}

} // namespace
