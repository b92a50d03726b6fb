// Widget geometry: size limits, the geometry events of a poll, moves, binding to the parent,
// position lookups, visibility, enabling and focus moves.

#include <array>
#include <stdexcept>
#include <vector>

#include "app/runtime/eventdispatcher.h"
#include "uitestenv.h"

namespace {

// Drives widgets through their C++ setters, calls poll() to deliver the deferred events, then
// checks getters or a Lua trail. The trail is one global Lua table that handlers append to, so its
// order is the order in which events ran. Tests that use it poll once after creating their
// widgets, so that events from the setup stay out of the trail. Rectangles change at once, while
// their events wait for the poll. The later tests check lookups, margins, visibility and focus
// directly through getters.
class WidgetGeometry : public UITest
{
protected:
    // Records every geometry event of `w` in Lua as "event:args" lines.
    static void recordGeometry(const std::string& w)
    {
        // The text in w is pasted in as a Lua expression, so a widget's id works as a global name
        // here. onResize takes the old rectangle first; the other three handlers take the new
        // value first.
        run("trail = {} local w = " + w + R"(
w.onWidthChange = function(self, new, old) trail[#trail + 1] = 'width ' .. new .. ' ' .. old end
w.onHeightChange = function(self, new, old) trail[#trail + 1] = 'height ' .. new .. ' ' .. old end
w.onResize = function(self, old, new) trail[#trail + 1] = 'resize ' .. recttostring(old) .. ' > ' .. recttostring(new) end
w.onGeometryChange = function(self, new, old) trail[#trail + 1] = 'geometry ' .. recttostring(new) .. ' < ' .. recttostring(old) end
)");
    }
    // Yields an empty string when no event was recorded.
    static std::string trail() { return eval<std::string>("table.concat(trail, '; ')"); }
};

TEST_F(WidgetGeometry, LimitsClampWithTheMaximumWinning)
{
    auto w = make(nullptr, "w");
    w->setMinSize(Size(10, 10));
    // A maximum of -1 sets no limit on that side, so the height is bound only by its minimum.
    w->setMaxSize(Size(5, -1));
    // The width 1 is raised to the minimum 10 and then cut to the maximum 5; the height 1 is
    // raised to 10 and stays there.
    w->setRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(w->getSize(), Size(5, 10));

    auto z = make(nullptr, "z");
    // Unlike -1, a maximum of 0 is a real limit.
    z->setMaxWidth(0);
    z->setRect(Rect(3, 4, 50, 20));
    // The two-point form takes inclusive corners: a right edge of 2 with a left edge of 3 means
    // width 0, and the bottom is 4 + 20 - 1 = 23.
    EXPECT_EQ(z->getRect(), Rect(Point(3, 4), Point(2, 23)));
}

TEST_F(WidgetGeometry, OneSetOfEventsPerPollInOrder)
{
    auto w = make(root, "w", Rect(0, 0, 100, 50));
    poll();
    recordGeometry("w");

    EXPECT_TRUE(w->setRect(Rect(0, 0, 110, 50)));
    // setRect returns whether the rectangle changed, so repeating the same one gives false.
    EXPECT_FALSE(w->setRect(Rect(0, 0, 110, 50)));
    w->setRect(Rect(5, 0, 110, 60));
    poll();
    // The old values are those before the first change of the poll; the intermediate 110x50
    // rectangle is never reported.
    EXPECT_EQ(trail(), "width 110 100; height 60 50; resize 0 0 100 50 > 5 0 110 60; geometry 5 0 110 60 < 0 0 100 50");

    // The handlers look trail up by its global name on each call, so a new table is enough to
    // start over.
    run("trail = {}");
    w->setRect(Rect(0, 0, 10, 10));
    w->setRect(Rect(5, 0, 110, 60));
    poll();
    EXPECT_EQ(trail(), "") << "changed and back within one poll";
}

// A widget whose geometry handler fails.
class FailingGeometryWidget : public UIWidget
{
protected:
    // Throws from the C++ handler itself, so the exception reaches the code that delivers the
    // events and not a Lua call.
    void onGeometryChange(const Rect&, const Rect&) override { throw std::runtime_error("geometry handler failed"); }
};

// Geometry events of many widgets keep their place among the poll's other deferred work, one
// each, and a failing one does not cost the others theirs.
TEST_F(WidgetGeometry, EventsOfManyWidgetsKeepTheirOrderAmongOtherDeferredWork)
{
    g_lua.registerClass<FailingGeometryWidget, UIWidget>("FailingGeometryWidget");
    auto failing = std::make_shared<FailingGeometryWidget>();
    failing->setId("failing");
    root->addChild(failing);
    std::vector<UIWidgetPtr> ws;
    for (const char* id : {"a", "b", "c", "d"})
        ws.push_back(make(root, id, Rect(0, 0, 10, 10)));
    poll();
    run("trail = {}");
    for (const char* id : {"a", "b", "c", "d"})
        run(std::string(id) + ".onResize = function(self) trail[#trail + 1] = self:getId() end");

    // Only a to d write to the trail on resize, so the failing widget shows up only through what
    // it might prevent: b, c, y and d all come after it.
    ws[0]->setRect(Rect(0, 0, 20, 10));
    g_dispatcher.deferEvent([] { run("trail[#trail + 1] = 'x'"); });
    failing->setRect(Rect(0, 0, 5, 5));
    ws[1]->setRect(Rect(0, 0, 20, 10));
    ws[2]->setRect(Rect(0, 0, 20, 10));
    // b keeps the place of its first change, between x and c, and does not move behind c.
    ws[1]->setRect(Rect(0, 0, 30, 10)); // a second change in the poll adds no event
    g_dispatcher.deferEvent([] { run("trail[#trail + 1] = 'y'"); });
    ws[3]->setRect(Rect(0, 0, 20, 10));
    poll();
    EXPECT_EQ(trail(), "a; x; b; c; y; d");

    // Events scheduled while the others run come in the same poll, after them.
    run("trail = {} a.onResize = function(self) trail[#trail + 1] = 'a' b:setWidth(40) end");
    // While a's handler runs, c is already queued; b's change from width 30 to 40 is queued behind
    // it, which gives a, c, b.
    ws[0]->setRect(Rect(0, 0, 25, 10));
    ws[2]->setRect(Rect(0, 0, 25, 10));
    poll();
    EXPECT_EQ(trail(), "a; c; b");
    failing->destroy();
}

TEST_F(WidgetGeometry, MoveReportsTheRealOldRectangleAndNoSizeEvents)
{
    auto w = make(root, "w", Rect(10, 10, 30, 20));
    poll();
    recordGeometry("w");
    w->move(10, 10);
    poll();
    EXPECT_EQ(trail(), "") << "move to the current position";

    w->move(40, 50);
    EXPECT_EQ(w->getRect(), Rect(40, 50, 30, 20)) << "at once";
    // Joins the move before it: one pair of events goes from x 10 straight to 45, and 40 appears
    // nowhere. The size stays 30x20, so the width and height handlers keep silent.
    w->setX(45);
    poll();
    EXPECT_EQ(trail(), "resize 10 10 30 20 > 45 50 30 20; geometry 45 50 30 20 < 10 10 30 20");
    EXPECT_EQ(w->getRect(), Rect(45, 50, 30, 20));
}

TEST_F(WidgetGeometry, BindRectToParentKeepsTheChildInsidePadding)
{
    auto p = make(root, "p", Rect(0, 0, 50, 50));
    // Too wide by 50 and 5 above the top. Binding only moves the child, so the width stays 100 and
    // the right side still sticks out.
    auto c = make(p, "c", Rect(20, -5, 100, 10));
    c->bindRectToParent();
    EXPECT_EQ(c->getRect(), Rect(0, 0, 100, 10)) << "wider than the parent: the left edge wins";
    // Both far edges would reach 55 in a parent of 50, so the child moves back by 5 to 40.
    c->setRect(Rect(45, 45, 10, 10));
    c->bindRectToParent();
    EXPECT_EQ(c->getRect(), Rect(40, 40, 10, 10));
}

TEST_F(WidgetGeometry, PositionLookups)
{
    auto p = make(root, "p", Rect(0, 0, 100, 100));
    auto below = make(p, "below", Rect(10, 10, 50, 50));
    // Same rectangle as below but added later, so it is the first one a position lookup meets.
    auto phantom = make(p, "phantom", Rect(10, 10, 50, 50));
    phantom->setPhantom(true);
    // Stretches the margin area to start at (5, 5); the point (7, 7) then lies in it but outside
    // the widget's own rectangle.
    below->setMargin(5);

    EXPECT_EQ(p->getChildByPos(Point(20, 20)), phantom) << "getChildByPos ignores phantoms";
    // The last argument tells whether phantom widgets may be returned.
    EXPECT_EQ(p->recursiveGetChildByPos(Point(20, 20), false), below);
    EXPECT_EQ(p->recursiveGetChildByPos(Point(20, 20), true), phantom);
    // The point is inside p, but p itself is never the answer to its own lookup.
    EXPECT_EQ(p->recursiveGetChildByPos(Point(90, 90), false), nullptr);
    EXPECT_TRUE(p->recursiveGetChildrenByPos(Point(7, 7)).empty());
    ASSERT_EQ(p->recursiveGetChildrenByMarginPos(Point(7, 7)).size(), 1u) << "only the margin holds the point";
    EXPECT_EQ(p->getNearestChild(Point(0, 0)), below) << "the first of equals";

    p->setClipping(true);
    // Lies wholly outside p, so it can be found only while p does not clip.
    auto out = make(p, "out", Rect(150, 150, 10, 10));
    EXPECT_EQ(p->recursiveGetChildByPos(Point(155, 155), false), nullptr) << "outside a clipping parent";
    p->setClipping(false);
    EXPECT_EQ(p->recursiveGetChildByPos(Point(155, 155), false), out);
}

// Both list lookups walk the same way: the last child first, a child's descendants before the
// child itself, and nothing below a clipping widget that misses the point.
TEST_F(WidgetGeometry, ChildrenByPositionListDeepestFirstInReverseOrder)
{
    auto p = make(root, "p", Rect(0, 0, 100, 100));
    auto a = make(p, "a", Rect(10, 10, 50, 50));
    auto a1 = make(a, "a1", Rect(15, 15, 10, 10));
    auto b = make(p, "b", Rect(20, 20, 50, 50));
    // Covers the whole parent and is the last child, so it would head every list if invisible
    // widgets were not left out.
    auto hidden = make(p, "hidden", Rect(0, 0, 100, 100));
    hidden->setVisible(false);
    // Each id is followed by a space, hence the trailing space in the expected strings; an empty
    // list gives an empty string.
    const auto ids = [](const UIWidgetList& list) {
        std::string out;
        for (const UIWidgetPtr& w : list)
            out += w->getId() + " ";
        return out;
    };
    EXPECT_EQ(ids(p->recursiveGetChildrenByPos(Point(22, 22))), "b a1 a ");
    EXPECT_EQ(ids(p->recursiveGetChildrenByMarginPos(Point(22, 22))), "b a1 a ");

    auto far = make(a, "far", Rect(90, 90, 5, 5));
    // The margin area starts at 87, so (88, 88) hits the margin only, while (91, 91) hits the
    // widget itself.
    far->setMargin(3);
    EXPECT_EQ(ids(p->recursiveGetChildrenByPos(Point(91, 91))), "far ") << "outside a, which does not clip";
    EXPECT_EQ(ids(p->recursiveGetChildrenByMarginPos(Point(88, 88))), "far ");
    a->setClipping(true);
    EXPECT_EQ(ids(p->recursiveGetChildrenByPos(Point(91, 91))), "") << "a clips far away";
    EXPECT_EQ(ids(p->recursiveGetChildrenByMarginPos(Point(88, 88))), "");
}

TEST_F(WidgetGeometry, ChildrenRectUnitesMarginsAndCoversThePadding)
{
    auto p = make(root, "p", Rect(0, 0, 100, 100));
    EXPECT_EQ(p->getChildrenRect(), p->getPaddingRect());
    auto a = make(p, "a", Rect(10, 10, 20, 20));
    a->setMargin(2);
    make(p, "b", Rect(200, 5, 10, 10));
    // The margins of a start at (8, 8) and b spans x 200 to 209 from y 5, so the union starts at
    // (8, 5) and ends at x 209. Its height is then raised to the padding height of 100, counted
    // from the top: 5 + 100 - 1 = 104.
    EXPECT_EQ(p->getChildrenRect(), Rect(Point(8, 5), Point(209, 104)));
}

// Each margin and padding setter writes exactly its sides, and a margin side it writes is no
// longer auto.
TEST_F(WidgetGeometry, MarginAndPaddingSettersWriteOnlyTheirSides)
{
    using Setter = void (UIWidget::*)(int);
    struct Case
    {
        const char* name;
        Setter margin;
        Setter padding;
        std::array<int, 4> expected; // top, right, bottom, left
    };
    // 9 marks a side the setter must write; 1, 2, 3 and 4 are the starting values of top, right,
    // bottom and left that must survive.
    const std::vector<Case> cases = {
        {"all", &UIWidget::setMargin, &UIWidget::setPadding, {9, 9, 9, 9}},
        {"horizontal", &UIWidget::setMarginHorizontal, &UIWidget::setPaddingHorizontal, {1, 9, 3, 9}},
        {"vertical", &UIWidget::setMarginVertical, &UIWidget::setPaddingVertical, {9, 2, 9, 4}},
        {"top", &UIWidget::setMarginTop, &UIWidget::setPaddingTop, {9, 2, 3, 4}},
        {"right", &UIWidget::setMarginRight, &UIWidget::setPaddingRight, {1, 9, 3, 4}},
        {"bottom", &UIWidget::setMarginBottom, &UIWidget::setPaddingBottom, {1, 2, 9, 4}},
        {"left", &UIWidget::setMarginLeft, &UIWidget::setPaddingLeft, {1, 2, 3, 9}},
    };
    for (const Case& c : cases) {
        auto w = make(root, "w");
        w->setMarginTop(1);
        w->setMarginRight(2);
        w->setMarginBottom(3);
        w->setMarginLeft(4);
        // The auto flags must come after the margins, because writing a margin side clears its
        // flag. Setting a flag leaves the stored margin value readable.
        w->setMarginTopAuto(true);
        w->setMarginBottomAuto(true);
        w->setPaddingTop(1);
        w->setPaddingRight(2);
        w->setPaddingBottom(3);
        w->setPaddingLeft(4);

        ((*w).*c.margin)(9);
        ((*w).*c.padding)(9);
        // The outer parentheses are needed: the preprocessor would otherwise split the macro
        // argument at the commas inside the braces.
        EXPECT_EQ((std::array{w->getMarginTop(), w->getMarginRight(), w->getMarginBottom(), w->getMarginLeft()}),
                  c.expected)
            << c.name;
        EXPECT_EQ((std::array{w->getPaddingTop(), w->getPaddingRight(), w->getPaddingBottom(), w->getPaddingLeft()}),
                  c.expected)
            << c.name;
        // Index 0 is the top and 1 the bottom. A side expected to be 9 was written, so its flag
        // must be gone; an untouched side keeps it.
        EXPECT_EQ(w->isMarginAuto(0), c.expected[0] != 9) << c.name << ": top auto";
        EXPECT_EQ(w->isMarginAuto(1), c.expected[2] != 9) << c.name << ": bottom auto";
        w->destroy();
    }
}

TEST_F(WidgetGeometry, VisibilityEnablingAndEffectiveVisibility)
{
    auto p = make(root, "p");
    auto c = make(p, "c");
    run("enabled = 0 c.onEnabled = function() enabled = enabled + 1 end");
    // The widget is enabled already, so no event may fire.
    c->setEnabled(true);
    EXPECT_EQ(eval<int>("enabled"), 0);
    p->setEnabled(false);
    EXPECT_TRUE(c->isDisabled()) << "disabled down the subtree";
    p->setEnabled(true);
    EXPECT_TRUE(c->isEnabled());

    p->hide();
    // The child reports hidden although only its parent was hidden.
    EXPECT_TRUE(c->isHidden());
    EXPECT_FALSE(c->isEffectivelyVisible()) << "a hidden widget is not effectively visible";
    p->show();
    EXPECT_TRUE(c->isEffectivelyVisible());
    c->setDisplay(DisplayType::None);
    EXPECT_FALSE(c->isEffectivelyVisible());
    EXPECT_FALSE(c->isExplicitlyVisible());
    // A true condition replaces the display None with Inline, which makes the widget visible
    // again.
    c->setConditionIf(true);
    EXPECT_EQ(c->getDisplay(), DisplayType::Inline);
    EXPECT_TRUE(c->isVisible());
}

TEST_F(WidgetGeometry, FocusMovesWithRotationAndWhenHiding)
{
    auto p = make(root, "p");
    auto a = make(p, "a");
    auto b = make(p, "b");
    auto c = make(p, "c");
    p->focusChild(c, Fw::OtherFocusReason);
    p->focusNextChild(Fw::KeyboardFocusReason, false);
    EXPECT_EQ(p->getFocusedChild(), c) << "no rotation at the end";
    p->focusNextChild(Fw::KeyboardFocusReason, true);
    EXPECT_EQ(p->getFocusedChild(), a);
    EXPECT_EQ(a->getLastFocusReason(), Fw::KeyboardFocusReason);

    // With b out of the way, a is the only candidate left once c is hidden.
    b->setFocusable(false);
    p->focusPreviousChild(Fw::OtherFocusReason, true);
    EXPECT_EQ(p->getFocusedChild(), c) << "wraps past the first, skipping the unfocusable";
    c->hide();
    EXPECT_EQ(p->getFocusedChild(), a);
    EXPECT_TRUE(a->isFocused());
    EXPECT_FALSE(c->isFocused());

    // A child of root and not of p, so p refuses it, logs the attempt and keeps its focus on a.
    auto stranger = make(root, "stranger");
    p->focusChild(stranger, Fw::OtherFocusReason);
    EXPECT_TRUE(logged("Attempt to focus an unknown child in a UIWidget"));
    EXPECT_EQ(p->getFocusedChild(), a);
}

// Focus moves over a long list of children: forwards and backwards, with and without rotation,
// from a focused child or from none, past children that are unfocusable, disabled or hidden.
TEST_F(WidgetGeometry, FocusWalksALongListOfChildren)
{
    constexpr int kCount = 50;
    struct Case
    {
        bool next;
        bool rotate;
        int focused;             // 1-based; 0: none
        std::vector<int> passed; // children that do not qualify
        int expected;            // the focused child afterwards; 0: none
    };
    // For example, from 48 with 49, 50, 1 and 2 passed over, rotation lands on 3. From 49 with 50
    // passed over and no rotation, the focus stays on 49. With nothing focused, a backward move
    // starts at 50 even without rotation.
    const std::vector<Case> cases = {
        {true, true, 50, {}, 1},          {true, true, 48, {49, 50, 1, 2}, 3},
        {true, true, 0, {}, 1},           {true, true, 0, {1, 2, 3}, 4},
        {true, true, 25, {}, 26},         {false, true, 1, {}, 50},
        {false, true, 3, {2, 1, 50}, 49}, {false, true, 0, {}, 50},
        {false, true, 0, {50, 49}, 48},   {true, false, 50, {}, 50},
        {true, false, 49, {50}, 49},      {true, false, 10, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 21},
        {true, false, 0, {1}, 2},         {false, false, 1, {}, 1},
        {false, false, 30, {29, 28}, 27}, {false, false, 0, {}, 50},
        {false, false, 2, {1}, 2},
    };
    std::vector<int> allButTwentyFive, all;
    for (int i = 1; i <= kCount; ++i) {
        all.push_back(i);
        if (i != 25)
            allButTwentyFive.push_back(i);
    }
    std::vector<Case> table = cases;
    // A full turn finds no other candidate, so the focus stays on 25; when nobody qualifies and
    // nothing was focused, it stays empty.
    table.push_back({true, true, 25, allButTwentyFive, 25});
    table.push_back({false, true, 25, allButTwentyFive, 25});
    table.push_back({true, true, 0, all, 0});
    table.push_back({false, false, 0, all, 0});

    for (const Case& c : table) {
        auto p = std::make_shared<UIWidget>();
        root->addChild(p);
        // Keeps p from choosing a focused child by itself, so that each case starts from exactly
        // the focus it names.
        p->setAutoFocusPolicy(Fw::AutoFocusNone);
        std::vector<UIWidgetPtr> kids;
        for (int i = 0; i < kCount; ++i) {
            kids.push_back(std::make_shared<UIWidget>());
            p->addChild(kids.back());
        }
        if (c.focused)
            p->focusChild(kids[size_t(c.focused - 1)], Fw::OtherFocusReason);
        for (const int i : c.passed) {
            const UIWidgetPtr& kid = kids[size_t(i - 1)];
            // Spreads the three ways of not qualifying over the list: 48 becomes unfocusable, 49
            // disabled and 50 hidden. The focused child is never in this list, since hiding it
            // would move the focus.
            switch (i % 3) {
                case 0: kid->setFocusable(false); break;
                case 1: kid->setEnabled(false); break;
                default: kid->setVisible(false); break;
            }
        }
        // Confirms that disqualifying the others did not move the starting focus.
        ASSERT_EQ(p->getFocusedChild(), c.focused ? kids[size_t(c.focused - 1)] : nullptr);
        if (c.next)
            p->focusNextChild(Fw::KeyboardFocusReason, c.rotate);
        else
            p->focusPreviousChild(Fw::KeyboardFocusReason, c.rotate);
        const UIWidgetPtr focused = p->getFocusedChild();
        // getChildIndex counts from 1, like the numbers in the table, which leaves 0 free for no
        // focus.
        EXPECT_EQ(focused ? p->getChildIndex(focused) : 0, c.expected)
            << (c.next ? "next" : "previous") << (c.rotate ? " rotating" : "") << " from " << c.focused;
        p->destroy();
    }
}

TEST_F(WidgetGeometry, GrabsAreReleasedOnlyByTheirHolder)
{
    auto a = make(root, "a");
    auto b = make(root, "b");
    a->grabKeyboard();
    // b does not hold the grab, so its release must change nothing.
    b->ungrabKeyboard();
    EXPECT_EQ(g_ui.getKeyboardReceiver(), a);
    EXPECT_TRUE(g_ui.isKeyboardGrabbed());
    // Destroying the holder ends its grab and makes root the keyboard receiver again.
    a->destroy();
    EXPECT_EQ(g_ui.getKeyboardReceiver(), root);
}

} // namespace
