// Input routed the way the window delivers it: presses, releases and clicks, drags and
// drops, double clicks, key repeat, wheel turns, and the widget lists of the propagation.

#include "uitestenv.h"

namespace {

// Sends synthetic mouse and keyboard events to the UI manager and checks which widgets hear them,
// in what order, and which pressed, dragged, hovered or focused state is left behind. A typical
// test builds a small tree under root, hangs Lua handlers on it, sends events and compares the
// calls joined into one string. Scripts reach a widget through the global named after its id, so
// the ids given to make and the names in the Lua text must agree. Handlers can be attached only
// once the widgets exist, and the log is emptied between the phases of a test.
class UIInput : public UITest
{
protected:
    // Each widget named appends "<event> <id>" to the Lua list `log` for the given events.
    static void listen(const std::string& widgets, const std::string& events, const std::string& result = "false")
    {
        // Widgets are passed as bare global names and events as quoted strings. A name that is not
        // a global gives nil, which ends ipairs early, so the widgets after it get no handler and
        // no error is raised. The default result of false lets an event travel on to the parent.
        run("log = log or {} for _, w in ipairs({" + widgets + "}) do for _, e in ipairs({" + events +
            "}) do w[e] = function(self) log[#log + 1] = e .. ' ' .. self:getId() return " + result + " end end end");
    }
    static std::string log() { return eval<std::string>("table.concat(log or {}, ', ')"); }
    // The handlers look up the global at the time of the call, so they write into the new table
    // without being attached again.
    static void clearLog() { run("log = {}"); }
};

TEST_F(UIInput, RightPressFocusesAndPressesNothing)
{
    auto p = make(root, "p", Rect(0, 0, 100, 100));
    auto a = make(p, "a", Rect(10, 10, 20, 20));
    make(p, "b", Rect(50, 50, 20, 20));
    listen("a, p", "'onMousePress'");
    // The point lies in a, which covers 10 to 29, and in its parent p, but not in b.
    press(Point(15, 15), Fw::MouseRightButton);
    EXPECT_EQ(log(), "onMousePress a, onMousePress p");
    EXPECT_EQ(g_ui.getPressedWidget(), nullptr);
    // Focus is kept level by level: p remembers a, and root remembers p.
    EXPECT_EQ(p->getFocusedChild(), a);
    EXPECT_EQ(root->getFocusedChild(), p);
    EXPECT_EQ(a->getLastFocusReason(), Fw::MouseFocusReason);
}

TEST_F(UIInput, ReleaseOnTheEdgeClicksAndOutsideDoesNot)
{
    auto a = make(root, "a", Rect(10, 10, 20, 20)); // x2 = 29, y2 = 29
    listen("a", "'onClick', 'onMouseRelease'");
    press(Point(15, 15));
    EXPECT_TRUE(a->isPressed());
    release(Point(29, 29));
    EXPECT_EQ(log(), "onMouseRelease a, onClick a");
    EXPECT_FALSE(a->isPressed());

    clearLog();
    press(Point(15, 15));
    // One pixel past the last column of a, 10 + 20 - 1 = 29.
    release(Point(30, 15));
    EXPECT_EQ(log(), "onMouseRelease a") << "the pressed widget hears the release first, even outside";
    EXPECT_EQ(g_ui.getPressedWidget(), nullptr);
}

TEST_F(UIInput, DisabledOrHiddenReceiverPressesNothing)
{
    auto a = make(root, "a", Rect(10, 10, 20, 20));
    listen("a", "'onMousePress'");
    a->setEnabled(false);
    press(Point(15, 15));
    EXPECT_EQ(g_ui.getPressedWidget(), nullptr);
    // Ends the first press, so that the second half starts with no button down.
    release(Point(15, 15));

    // With a enabled again, only the hidden parent can be what stops the press.
    a->setEnabled(true);
    root->hide();
    press(Point(15, 15));
    EXPECT_EQ(g_ui.getPressedWidget(), nullptr);
}

TEST_F(UIInput, DragStartsAtFourPixelsFromThePreMovePoint)
{
    auto a = make(root, "a", Rect(0, 0, 100, 100));
    a->setDraggable(true);
    run("a.onDragEnter = function(self, pos) enter = pointtostring(pos) return true end");
    press(Point(10, 10));
    moveTo(Point(13, 12)); // 3.6
    EXPECT_EQ(g_ui.getDraggingWidget(), nullptr);
    moveTo(Point(10, 13)); // 3.0
    EXPECT_EQ(g_ui.getDraggingWidget(), nullptr);
    // This step is 1 pixel long, but the distance that counts is the one from the press at (10,
    // 10), which is now 4.
    moveTo(Point(10, 14)); // 4.0
    EXPECT_EQ(g_ui.getDraggingWidget(), a);
    EXPECT_TRUE(a->isDragging());
    // The handler gets the position before the move that started the drag, not the press point or
    // the new position.
    EXPECT_EQ(eval<std::string>("enter"), "10 13");
}

TEST_F(UIInput, AcceptedDropSuppressesReleaseAndClick)
{
    auto a = make(root, "a", Rect(0, 0, 50, 50));
    auto target = make(root, "target", Rect(100, 100, 50, 50));
    a->setDraggable(true);
    run("a.onDragEnter = function() return true end");
    run("target.onDrop = function(self, w) dropped = w:getId() return true end");
    // The handler is given the widget that took the drop; without one, leftOn would be nil and the
    // concatenation checked below would fail.
    run("a.onDragLeave = function(self, on) leftOn = on and on:getId() return on ~= nil end");
    listen("a, target", "'onMouseRelease', 'onClick'");
    press(Point(10, 10));
    // About 14 pixels from the press, which starts the drag while the mouse is still over a; the
    // next move carries it to the target.
    moveTo(Point(20, 20));
    moveTo(Point(120, 120));
    release(Point(120, 120));
    EXPECT_EQ(eval<std::string>("dropped .. ' ' .. leftOn"), "a target");
    EXPECT_EQ(log(), "");
    EXPECT_EQ(g_ui.getDraggingWidget(), nullptr);
    EXPECT_FALSE(a->isDragging());
    EXPECT_EQ(g_ui.getPressedWidget(), nullptr);
}

TEST_F(UIInput, DoubleClickWithin200Milliseconds)
{
    auto a = make(root, "a", Rect(0, 0, 50, 50));
    listen("a", "'onDoubleClick', 'onMousePress'");
    struct Case
    {
        int gap;
        std::string expected;
    };
    int64_t start = 20000;
    // The limit is inclusive: a gap of 200 is a double click and 201 is two plain presses. Because
    // the handler returns false, the second press of the first case is still delivered after the
    // double click.
    for (const Case& c :
         {Case{200, "onMousePress a, onDoubleClick a, onMousePress a"}, Case{201, "onMousePress a, onMousePress a"}}) {
        clearLog();
        setMillis(start);
        press(Point(5, 5));
        release(Point(5, 5));
        setMillis(start + c.gap);
        press(Point(6, 6));
        release(Point(6, 6));
        EXPECT_EQ(log(), c.expected) << c.gap << " ms";
        start += 10000; // the next pair starts afresh
    }

    run("a.onDoubleClick = function() return true end");
    clearLog();
    // No release comes between these two presses, so the double click is recognised on the press
    // itself.
    setMillis(40000);
    press(Point(7, 7));
    setMillis(40100);
    press(Point(8, 8));
    EXPECT_EQ(log(), "onMousePress a") << "a handled double click is not a press";
    // The handled double click at (8, 8) does not replace the stored position of the first press.
    EXPECT_EQ(a->getLastClickPosition(), Point(7, 7));
}

TEST_F(UIInput, KeysGoDownTheFocusChainAndRepeatAfterTheDelay)
{
    auto p = make(root, "p");
    auto a = make(p, "a");
    make(p, "b");
    // Both levels must be focused: the key follows root to p and p to a, and is then offered to a
    // before p.
    root->focusChild(p, Fw::OtherFocusReason);
    p->focusChild(a, Fw::OtherFocusReason);
    listen("a, p", "'onKeyPress', 'onKeyDown'");

    struct Case
    {
        int ticks;
        std::string expected;
    };
    // The three cases are a first press, a repeat still inside the delay, which is swallowed, and
    // a repeat after it.
    for (const Case& c :
         {Case{0, "onKeyPress a, onKeyPress p"}, Case{300, ""}, Case{500, "onKeyPress a, onKeyPress p"}}) {
        clearLog();
        InputEvent e;
        e.reset(Fw::KeyPressInputEvent);
        e.keyCode = Fw::KeyEnter;
        e.autoRepeatTicks = c.ticks;
        g_ui.inputEvent(e);
        EXPECT_EQ(log(), c.expected) << c.ticks << " ticks";
    }

    a->setEnabled(false);
    clearLog();
    InputEvent down;
    down.reset(Fw::KeyDownInputEvent);
    down.keyCode = Fw::KeyEnter;
    g_ui.inputEvent(down);
    EXPECT_EQ(log(), "onKeyDown p") << "a disabled focused child is passed over";
}

TEST_F(UIInput, WheelReachesWidgetsUnderTheMouseDespiteAGrab)
{
    auto a = make(root, "a", Rect(0, 0, 50, 50));
    auto grabber = make(root, "grabber", Rect(200, 200, 10, 10));
    // The grabber is far from the point used below, so only its grab can bring it the press.
    grabber->grabMouse();
    listen("a, grabber", "'onMouseWheel', 'onMousePress'");
    InputEvent e;
    e.reset(Fw::MouseWheelInputEvent);
    e.mousePosition = Point(10, 10);
    e.wheelDirection = Fw::MouseWheelUp;
    g_ui.inputEvent(e);
    press(Point(10, 10));
    EXPECT_EQ(log(), "onMouseWheel a, onMousePress grabber");
    EXPECT_TRUE(g_ui.isMouseGrabbed());
}

TEST_F(UIInput, PropagationListsPhantomsClippingAndProtrudingChildren)
{
    auto p = make(root, "p", Rect(0, 0, 100, 100));
    auto normal = make(p, "normal", Rect(10, 10, 50, 50));
    auto phantom = make(p, "phantom", Rect(10, 10, 50, 50));
    phantom->setPhantom(true);
    auto out = make(p, "out", Rect(90, 90, 30, 30)); // sticks out of p

    // Puts a space after each id, so the expected strings end with one. The order is the order in
    // which the widgets would be offered the event.
    auto idsAt = [&](const Point& pos) {
        UIWidgetList list;
        root->propagateOnMouseEvent(pos, list, false);
        std::string s;
        for (const auto& w : list)
            s += w->getId() + " ";
        return s;
    };
    EXPECT_EQ(idsAt(Point(20, 20)), "phantom normal p root ") << "the phantom first, stopping at the sibling";
    EXPECT_EQ(idsAt(Point(110, 110)), "out root ") << "the parent outside its own rectangle is left out";
    phantom->setDraggable(true);
    EXPECT_EQ(idsAt(Point(20, 20)), "phantom p root ") << "a draggable phantom stops the search";
    // The clipping parent now hides even the child that protrudes to 119, which was found at this
    // point before.
    p->setClipping(true);
    EXPECT_EQ(idsAt(Point(110, 110)), "root ") << "nothing of a clipping parent outside its padding";
    (void)normal;
    (void)out;

    UIWidgetList moved;
    root->propagateOnMouseMove(Point(20, 20), Point(), moved);
    ASSERT_EQ(moved.size(), 4u) << "every sibling under the cursor, lower first";
    EXPECT_EQ(moved[0], normal);
    EXPECT_EQ(moved[1], phantom);
}

TEST_F(UIInput, DestroyingThePressedWidgetReleasesWithoutAClick)
{
    // A click wrongly sent with a default position would hit the widget here and show in the log.
    auto a = make(root, "a", Rect(0, 0, 50, 50)); // (0, 0) lies inside
    listen("a", "'onClick'");
    press(Point(10, 10));
    a->destroy();
    EXPECT_EQ(g_ui.getPressedWidget(), nullptr);
    EXPECT_EQ(log(), "");
    release(Point(10, 10));
    EXPECT_EQ(log(), "");
}

// The hover event carries the new state: true on entering, false on leaving.
TEST_F(UIInput, HoverChangesCarryTheNewState)
{
    make(root, "a", Rect(0, 0, 50, 50));
    run("hovers = {} a.onHoverChange = function(self, hovered) hovers[#hovers + 1] = tostring(hovered) end");
    moveTo(Point(10, 10));
    // Still inside a, so no second true is recorded.
    moveTo(Point(20, 20));
    moveTo(Point(80, 80));
    EXPECT_EQ(eval<std::string>("table.concat(hovers, ' ')"), "true false");
}

TEST_F(UIInput, HoverFollowsTheMouseAndTreeChanges)
{
    auto a = make(root, "a", Rect(0, 0, 50, 50));
    listen("a", "'onHoverChange'");
    moveTo(Point(10, 10));
    EXPECT_EQ(g_ui.getHoveredWidget(), a);
    EXPECT_EQ(root->getHoveredChild(), a);
    // Made later with the same rectangle, so it lies on top of a although the mouse has not moved.
    auto cover = make(root, "cover", Rect(0, 0, 50, 50));
    EXPECT_EQ(g_ui.getHoveredWidget(), a) << "deferred to the end of the poll";
    poll();
    EXPECT_EQ(g_ui.getHoveredWidget(), cover);
    // The two entries are entering and leaving a; cover has no handler.
    EXPECT_EQ(log(), "onHoverChange a, onHoverChange a");
    EXPECT_FALSE(a->isHovered());
}

} // namespace
