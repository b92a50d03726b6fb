// The progress rectangle: its percent, the sweep it draws, the timed progress driven by the
// dispatcher (texts and stop), a widget dropped or destroyed while it runs; and the anchors
// to map positions that the minimap's layout files.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "game/view/uimapanchorlayout.h"
#include "game/view/uiprogressrect.h"

namespace {

// Runs a progress rectangle against a clock set by hand, so that timed updates happen at exact
// milliseconds. SetUp starts the dispatcher and puts the time at 50 s; a test then moves the time
// and polls, and reads percent, text and elapsed time back from the widget. The clock and the
// dispatcher are globals shared with the widget, which is why TearDown shuts one down and updates
// the other. The anchor tests after these need neither: they compute tile edges and inspect the
// anchors a layout puts in a widget's group.
class ProgressRectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_dispatcher.init(1);
        at(50'000);
    }
    void TearDown() override
    {
        g_dispatcher.shutdown();
        g_clock.update();
    }
    static void at(int64_t ms) { g_clock.setMicros(ms * 1000); }
    // Moves the clock on and runs what became due.
    static void advance(int64_t ms)
    {
        // The clock has to move before the poll, since the poll runs what is due at the new time.
        // From 50'000, advance(99) polls at 50'099.
        at(g_clock.millis() + ms);
        g_dispatcher.poll();
    }
};

TEST_F(ProgressRectTest, PercentIsClampedAndOnlyAChangeAsksForARepaint)
{
    // The pools must exist before the foreground pool's hash controller is fetched; that
    // controller is where a repaint request shows up.
    g_drawPool.init();
    HashController& hash = g_drawPool.get(DrawPoolType::Foreground)->getHashController();
    const float inf = std::numeric_limits<float>::infinity();
    // Values out of range go to the nearer bound, but a value that is not finite becomes 0, so
    // plus infinity does not end at 100 as 150 does.
    const struct
    {
        float given;
        float stored;
    } cases[] = {{150.0f, 100.0f}, {-3.0f, 0.0f}, {42.5f, 42.5f}, {std::nanf(""), 0.0f}, {inf, 0.0f}, {-inf, 0.0f}};
    for (const auto& c : cases) {
        UIProgressRect rect;
        // 50 differs from every stored value in the table, so the result can only come from the
        // call under test.
        rect.setPercent(50.0f);
        rect.setPercent(c.given);
        EXPECT_EQ(rect.getPercent(), c.stored) << c.given;
        // Takes the request left by the calls above; otherwise the check below would see that one
        // and not the effect of the repeated value.
        hash.takeRepaint();
        rect.setPercent(c.stored);
        EXPECT_FALSE(hash.repaintPending()) << "the same value again: " << c.given;
        // Picks a value sure to differ from the stored one: 1 after a stored 0, otherwise 0.
        rect.setPercent(c.stored == 0.0f ? 1.0f : 0.0f);
        EXPECT_TRUE(hash.takeRepaint()) << c.given;
    }
    g_drawPool.terminate();
}

TEST_F(ProgressRectTest, RemainingTimeText)
{
    // Nothing left gives no text. From 10 s on there are no decimals, from 1 s one, below that
    // two. The format follows the milliseconds before rounding, so 9999 keeps its decimal and
    // reads 10.0s, and 999 reads 1.00s. The last case is the largest uint32_t.
    const std::pair<uint32_t, const char*> cases[] = {
        {0, ""},        {12345, "12s"}, {10000, "10s"}, {9999, "10.0s"}, {4500, "4.5s"},
        {1000, "1.0s"}, {999, "1.00s"}, {250, "0.25s"}, {1, "0.00s"},    {4294967295u, "4294968s"}};
    for (const auto& [remaining, text] : cases)
        EXPECT_EQ(UIProgressRect::formatRemaining(remaining), text) << remaining;
}

// The sweep over (10, 20)-(41, 51): centre (25, 35), 31 wide and high, right half 16, left 15.
TEST_F(ProgressRectTest, SweepTriangles)
{
    using Pieces = std::vector<std::pair<Point, Point>>;
    const Rect r(Point(10, 20), Point(41, 51));
    // The outline runs clockwise from the top centre in five pieces, which meet at 12.5, 37.5,
    // 62.5 and 87.5 percent. Each pair names the end of its piece first and the start second. The
    // far corners are at 42 and 52, one past the rectangle's last pixels 41 and 51.
    const Pieces whole{
        {{42, 20}, {25, 20}}, {{42, 52}, {42, 20}}, {{10, 52}, {42, 52}}, {{10, 20}, {10, 52}}, {{25, 20}, {10, 20}}};
    // The two directions cut a side differently. At 50 percent the sweep is 12.5 into the bottom
    // side: with reverse off only the whole 12 counts, trunc(31 * 12 / 25) = 14, while with
    // reverse on the fraction stays, trunc(31 * 12.5 / 25) = 15. So 12.9 reversed still yields a
    // second piece, of length trunc(31 * 0.4 / 25) = 0.
    const struct
    {
        float percent;
        bool reverse;
        Pieces pieces;
    } cases[] = {
        // Reverse off: from the percent up to 100.
        {0.0f,
         false,
         {{{42, 20}, {25, 20}},
          {{42, 52}, {42, 20}},
          {{10, 52}, {42, 52}},
          {{10, 20}, {10, 52}},
          {{25, 20}, {10, 20}}}},
        {100.0f, false, {}},
        // Past the top-right mark, whole part 0 of the right side: the right side whole.
        {12.9f, false, {{{42, 52}, {42, 20}}, {{10, 52}, {42, 52}}, {{10, 20}, {10, 52}}, {{25, 20}, {10, 20}}}},
        // 6.25: whole part 6 of the first side: cx + trunc(16 * 6 / 12.5) = 25 + 7.
        {6.25f,
         false,
         {{{42, 20}, {32, 20}},
          {{42, 52}, {42, 20}},
          {{10, 52}, {42, 52}},
          {{10, 20}, {10, 52}},
          {{25, 20}, {10, 20}}}},
        {50.0f, false, {{{10, 52}, {42 - 14, 52}}, {{10, 20}, {10, 52}}, {{25, 20}, {10, 20}}}},
        {99.9f, false, {{{25, 20}, {10 + 14, 20}}}},
        // Reverse on: from 0 up to the percent.
        {0.0f, true, {}},
        {100.0f, true, whole},
        {12.9f, true, {{{42, 20}, {25, 20}}, {{42, 20}, {42, 20}}}},
        {50.0f, true, {{{42, 20}, {25, 20}}, {{42, 52}, {42, 20}}, {{42 - 15, 52}, {42, 52}}}},
        {6.25f, true, {{{25 + 8, 20}, {25, 20}}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UIProgressRect::sweepTriangles(r, c.percent, c.reverse), c.pieces)
            << c.percent << (c.reverse ? " reversed" : "");
}

TEST_F(ProgressRectTest, ZeroDurationFinishesAtOnce)
{
    const auto rect = std::make_shared<UIProgressRect>();
    rect->setText("old");
    // No duration was set, so the whole progress has to end inside this call; no poll follows to
    // finish it. The old text set before shows that the text is cleared.
    rect->start();
    EXPECT_EQ(rect->getPercent(), 100.0f);
    EXPECT_EQ(rect->getText(), "");
    EXPECT_FALSE(rect->isRunning());
    EXPECT_FALSE(rect->hasPendingUpdate());
}

TEST_F(ProgressRectTest, TimedProgressUpdatesUntilTheDuration)
{
    const auto rect = std::make_shared<UIProgressRect>();
    rect->setDuration(1000);
    rect->start();
    EXPECT_TRUE(rect->isRunning());
    EXPECT_EQ(rect->getPercent(), 0.0f);
    EXPECT_EQ(rect->getText(), "1.0s");
    EXPECT_TRUE(rect->hasPendingUpdate());

    advance(99);
    EXPECT_EQ(rect->getPercent(), 0.0f) << "not due before 100 ms";
    advance(1);
    // 100 of 1000 ms is 10 percent. The 900 ms left are under a second, hence the two decimals in
    // the text.
    EXPECT_EQ(rect->getPercent(), 10.0f);
    EXPECT_EQ(rect->getText(), "0.90s");
    EXPECT_EQ(rect->getTimeElapsed(), 100u);

    // Stopped half-way: the elapsed time freezes, nothing more runs.
    advance(400);
    rect->stop();
    EXPECT_FALSE(rect->isRunning());
    EXPECT_FALSE(rect->hasPendingUpdate());
    // Had the time gone on counting, these 300 ms would bring the elapsed time to 800.
    advance(300);
    EXPECT_EQ(rect->getTimeElapsed(), 500u);
    EXPECT_EQ(rect->getPercent(), 50.0f);

    // Started again from 0, then run to the end.
    rect->start();
    EXPECT_EQ(rect->getPercent(), 0.0f);
    EXPECT_EQ(rect->getTimeElapsed(), 0u);
    // Twelve steps make 1200 ms, past the duration, so the checks below also show that the elapsed
    // time ends at 1000 and that no update stays scheduled.
    for (int i = 0; i < 12; ++i)
        advance(100);
    EXPECT_EQ(rect->getPercent(), 100.0f);
    EXPECT_EQ(rect->getText(), "");
    EXPECT_FALSE(rect->isRunning());
    EXPECT_FALSE(rect->hasPendingUpdate());
    EXPECT_EQ(rect->getTimeElapsed(), 1000u);
}

TEST_F(ProgressRectTest, ShowTimeTogglesTheText)
{
    const auto rect = std::make_shared<UIProgressRect>();
    rect->setDuration(4500);
    rect->showTime(false);
    rect->start();
    EXPECT_EQ(rect->getText(), "") << "no text while the time is hidden";
    // The clock has not moved and nothing polls here, so showTime itself must write the text from
    // the 4500 ms left.
    rect->showTime(true);
    EXPECT_EQ(rect->getText(), "4.5s");
    rect->showTime(false);
    EXPECT_EQ(rect->getText(), "");
}

// A running progress whose widget was destroyed, or dropped by everyone else, stops: its
// pending update neither keeps it alive nor updates it again.
TEST_F(ProgressRectTest, ADestroyedOrDroppedRunningProgressStops)
{
    auto rect = std::make_shared<UIProgressRect>();
    rect->setDuration(10'000);
    rect->start();
    rect->destroy();
    // Reaches the time of the first update, which would set 1 percent (100 of 10'000 ms) on a live
    // widget.
    advance(100);
    EXPECT_FALSE(rect->isRunning());
    EXPECT_EQ(rect->getPercent(), 0.0f);
    EXPECT_FALSE(rect->hasPendingUpdate());

    auto dropped = std::make_shared<UIProgressRect>();
    dropped->setDuration(10'000);
    dropped->start();
    const std::weak_ptr<UIProgressRect> weak = dropped;
    // This was the test's only owning pointer, so the weak one expires at once unless the
    // scheduled update holds another.
    dropped.reset();
    EXPECT_TRUE(weak.expired()) << "the pending update must not own the widget";
    // The time of the update comes after the widget is gone; nothing is checked but that the poll
    // gets through it.
    advance(100);
}

// ---- anchors to map positions ----

TEST(MapAnchorTest, EdgesOfATileRectangle)
{
    // Right and bottom are the last pixels inside, 131 and 71, and the centres round down: (100 +
    // 131) / 2 = 115 and (40 + 71) / 2 = 55. No edge, or an unknown one such as 200, gives 0.
    const Rect tile(Point(100, 40), Point(131, 71));
    const std::pair<uint8_t, int> cases[] = {{Fw::AnchorTop, 40},
                                             {Fw::AnchorBottom, 71},
                                             {Fw::AnchorLeft, 100},
                                             {Fw::AnchorRight, 131},
                                             {Fw::AnchorVerticalCenter, 55},
                                             {Fw::AnchorHorizontalCenter, 115},
                                             {Fw::AnchorNone, 0},
                                             {200, 0}};
    for (const auto& [edge, point] : cases) {
        EXPECT_EQ(UIPositionAnchor::edgeOf(tile, edge), point) << int(edge);
        EXPECT_EQ(UIPositionAnchor::edgeOf(Rect(), edge), 0) << "no tile rectangle: " << int(edge);
    }
}

TEST(MapAnchorTest, FillReplacesEdgesAndCentreAddsTwo)
{
    const auto parent = std::make_shared<UIWidget>();
    const auto child = std::make_shared<UIWidget>();
    const auto layout = std::make_shared<UIMapAnchorLayout>(parent);
    const Position pos(1000, 1000, 7);

    // Gives fillPosition an edge that is already taken; without the replacement the group would
    // hold five anchors.
    layout->addAnchor(child, Fw::AnchorLeft, "parent", Fw::AnchorLeft);
    layout->fillPosition(child, pos);
    const auto& anchors = layout->getAnchorGroup(child)->getAnchors();
    ASSERT_EQ(anchors.size(), 4u) << "the left anchor replaced, not kept beside";
    const uint8_t order[] = {Fw::AnchorLeft, Fw::AnchorRight, Fw::AnchorTop, Fw::AnchorBottom};
    for (size_t i = 0; i < 4; ++i) {
        // The hooked position is read through this type, so the assertion below stops the test
        // before a null pointer is used.
        const auto* anchor = dynamic_cast<const UIPositionAnchor*>(anchors[i].get());
        ASSERT_NE(anchor, nullptr) << i;
        EXPECT_EQ(anchor->getAnchoredEdge(), order[i]);
        EXPECT_EQ(anchor->getHookedEdge(), order[i]);
        EXPECT_EQ(anchor->getHookedPosition(), pos);
        EXPECT_EQ(anchor->getHookedWidget(child, parent), parent);
        EXPECT_EQ(anchor->getHookedPoint(parent, parent), 0) << "a plain widget has no tile rectangles";
    }

    const auto other = std::make_shared<UIWidget>();
    layout->centerInPosition(other, pos);
    const auto& centred = layout->getAnchorGroup(other)->getAnchors();
    ASSERT_EQ(centred.size(), 2u);
    EXPECT_EQ(centred[0]->getAnchoredEdge(), Fw::AnchorHorizontalCenter);
    EXPECT_EQ(centred[1]->getAnchoredEdge(), Fw::AnchorVerticalCenter);

    // A null widget must simply be tolerated: the call has to return, and no result of it is
    // checked.
    layout->addPositionAnchor(nullptr, Fw::AnchorTop, pos, Fw::AnchorTop);
    EXPECT_TRUE(layout->isUIAnchorLayout());
}

} // namespace
