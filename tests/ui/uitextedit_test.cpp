// The text edit: validation and editing (with the selection kept when an insertion is
// refused), keys through the UI manager's input path, focus, mouse hit tests and double
// clicks, scrolling to the cursor, vertical moves, placeholder, blinking cursor, style keys,
// hostile positions, and the clipboard keys on the real X11 window.

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/mouse/mouse.h"
#include "platform/window/platformwindow.h"
#include "platform/x11/x11window.h"
#include "ui/uitextedit.h"
#include "uilooktestenv.h"

namespace {

constexpr int kCtrl = 17;
constexpr int kShift = 4;
constexpr int kAlt = 2;

class TextEditTest : public UILookTest
{
protected:
    void SetUp() override
    {
        UILookTest::SetUp();
        registerUITextEditClass();
        g_fonts.setDefaultWidgetFont(monoFont());
        // Every key the edit leaves unhandled reaches the root.
        run("unhandled = {}\n"
            "function root.onKeyPress(self, key, mods) unhandled[#unhandled + 1] = key .. '/' .. mods end");
    }

    // Every printable glyph 5 x 10 (the space too), no spacing: a line step of 10 pixels.
    static BitmapFontPtr monoFont()
    {
        auto f = std::make_shared<BitmapFont>("mono");
        f->setGlyphHeight(10);
        f->setGlyphSpacing(Size(0, 0));
        for (int c = 32; c < 256; ++c)
            f->setGlyph(uint8_t(c), Rect(Point(0, 0), Point(4, 9)), Size(5, 10), Point(), 5);
        f->setTexture(makeGlyphSheetTexture(std::make_shared<Image>(Size(32, 32)), false));
        return f;
    }

    // A focused edit under the root, visible to Lua as `id`.
    std::shared_ptr<UITextEdit> edit(const Rect& rect = Rect(0, 0, 200, 20), const std::string& id = "edit",
                                     const UIWidgetPtr& parent = nullptr)
    {
        auto e = std::make_shared<UITextEdit>();
        e->setId(id);
        (parent ? parent : root)->addChild(e);
        e->setRect(rect);
        luavalue_push(UIWidgetPtr(e));
        g_lua.setGlobal(id);
        poll();
        e->focus();
        poll();
        return e;
    }

    static void key(uint8_t code, int modifiers = 0)
    {
        InputEvent e;
        e.reset(Fw::KeyPressInputEvent);
        e.keyCode = code;
        e.keyboardModifiers = modifiers;
        g_ui.inputEvent(e);
    }
    static void type(std::string_view text)
    {
        InputEvent e;
        e.reset(Fw::KeyTextInputEvent);
        e.keyText = std::string(text);
        g_ui.inputEvent(e);
    }
    static int unhandledKeys() { return eval<int>("#unhandled"); }

    // Two presses at the same moment of the test clock make a double click.
    void doubleClick(const Point& p)
    {
        setMillis(g_clock.millis() + 1000);
        press(p);
        release(p);
        press(p);
        release(p);
    }

    static std::pair<int, int> selection(const std::shared_ptr<UITextEdit>& e)
    {
        return {e->getSelectionStart(), e->getSelectionEnd()};
    }
};

// ---------------------------------------------------------------------------------------------
// editing

TEST_F(TextEditTest, InsertionsAreValidatedBeforeTheSelectionGoes)
{
    struct Case
    {
        const char* name;
        std::string text;
        int cursor;
        std::pair<int, int> sel;
        uint32_t maxLength;
        std::string valid;
        bool multiline;
        std::function<void(UITextEdit&)> act;
        std::string expected;
        int expectedCursor;
        std::pair<int, int> expectedSel;
    };
    const auto typed = [](std::string s) { return [s](UITextEdit&) { type(s); }; };
    const auto appended = [](std::string s) { return [s](UITextEdit& e) { e.appendText(s); }; };
    const std::vector<Case> cases = {
        {"two characters past the limit", "abcd", 4, {0, 0}, 5, "", false, typed("xy"), "abcd", 4, {0, 0}},
        {"single characters: the first fits",
         "abcd",
         4,
         {0, 0},
         5,
         "",
         false,
         [](UITextEdit&) {
             type("x");
             type("y");
         },
         "abcdx",
         5,
         {0, 0}},
        {"a selection replaced in a full edit", "abcde", 5, {1, 3}, 5, "", false, appended("Z"), "aZde", 2, {0, 0}},
        {"a refused replacement keeps the selection",
         "abcde",
         5,
         {1, 2},
         5,
         "",
         false,
         appended("XYZ"),
         "abcde",
         5,
         {1, 2}},
        {"a letter among digits inserts nothing",
         "7",
         1,
         {0, 0},
         0,
         "0123456789",
         false,
         appended("12a"),
         "7",
         1,
         {0, 0}},
        {"digits only", "7", 1, {0, 0}, 0, "0123456789", false, appended("12"), "712", 3, {0, 0}},
        {"a refused paste keeps the selection",
         "123",
         3,
         {0, 2},
         0,
         "0123456789",
         false,
         [](UITextEdit& e) { e.paste("4x"); },
         "123",
         3,
         {0, 2}},
        {"an empty paste keeps the selection",
         "123",
         3,
         {0, 2},
         0,
         "",
         false,
         [](UITextEdit& e) { e.paste(""); },
         "123",
         3,
         {0, 2}},
        {"a refused typed character keeps the selection",
         "12",
         2,
         {0, 1},
         0,
         "0123456789",
         false,
         typed("q"),
         "12",
         2,
         {0, 1}},
        {"line break to space, return dropped, tab to four spaces",
         "",
         0,
         {0, 0},
         0,
         "",
         false,
         appended("a\nb\r\tc"),
         "a b    c",
         8,
         {0, 0}},
        {"multiline keeps the line break", "", 0, {0, 0}, 0, "", true, appended("a\nb\r\tc"), "a\nb    c", 8, {0, 0}},
        {"Enter on a single line inserts nothing",
         "ab",
         1,
         {0, 0},
         0,
         "",
         false,
         [](UITextEdit&) { key(Fw::KeyEnter); },
         "ab",
         1,
         {0, 0}},
        {"Enter on multiline breaks the line",
         "ab",
         1,
         {0, 0},
         0,
         "",
         true,
         [](UITextEdit&) { key(Fw::KeyEnter); },
         "a\nb",
         2,
         {0, 0}},
        {"Delete at the end removes nothing",
         "abc",
         3,
         {0, 0},
         0,
         "",
         false,
         [](UITextEdit&) { key(Fw::KeyDelete); },
         "abc",
         3,
         {0, 0}},
        {"removeCharacter(true) at the end removes nothing",
         "abc",
         3,
         {0, 0},
         0,
         "",
         false,
         [](UITextEdit& e) { e.removeCharacter(true); },
         "abc",
         3,
         {0, 0}},
        {"Delete in the middle",
         "abc",
         1,
         {0, 0},
         0,
         "",
         false,
         [](UITextEdit&) { key(Fw::KeyDelete); },
         "ac",
         1,
         {0, 0}},
        {"Backspace at 0 removes nothing",
         "abc",
         0,
         {0, 0},
         0,
         "",
         false,
         [](UITextEdit&) { key(Fw::KeyBackspace); },
         "abc",
         0,
         {0, 0}},
        {"Backspace deletes the selection",
         "abcd",
         4,
         {1, 3},
         0,
         "",
         false,
         [](UITextEdit&) { key(Fw::KeyBackspace); },
         "ad",
         1,
         {0, 0}},
        {"Ctrl+Backspace at 0 removes nothing",
         "abc def",
         0,
         {0, 0},
         0,
         "",
         false,
         [](UITextEdit&) { key(Fw::KeyBackspace, kCtrl); },
         "abc def",
         0,
         {0, 0}},
        {"Ctrl+Backspace at the end removes the last word",
         "abc def",
         7,
         {0, 0},
         0,
         "",
         false,
         [](UITextEdit&) { key(Fw::KeyBackspace, kCtrl); },
         "abc ",
         4,
         {0, 0}},
        {"Ctrl+Backspace inside a word leaves the cursor where the word began",
         "abc defgh",
         6,
         {0, 0},
         0,
         "",
         false,
         [](UITextEdit&) { key(Fw::KeyBackspace, kCtrl); },
         "abc fgh",
         4,
         {0, 0}},
        {"Ctrl+Backspace over spaces and a word",
         "abc def   ",
         10,
         {0, 0},
         0,
         "",
         false,
         [](UITextEdit&) { key(Fw::KeyBackspace, kCtrl); },
         "abc ",
         4,
         {0, 0}},
        {"Ctrl+Backspace with a selection deletes it",
         "abc def",
         7,
         {0, 4},
         0,
         "",
         false,
         [](UITextEdit&) { key(Fw::KeyBackspace, kCtrl); },
         "def",
         0,
         {0, 0}},
        {"cut without a selection removes nothing",
         "abc",
         2,
         {0, 0},
         0,
         "",
         false,
         [](UITextEdit& e) { EXPECT_EQ(e.cut(), ""); },
         "abc",
         2,
         {0, 0}},
        {"del(false) without a selection is Backspace",
         "abc",
         2,
         {0, 0},
         0,
         "",
         false,
         [](UITextEdit& e) { e.del(false); },
         "ac",
         1,
         {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = edit();
        e->setMultiline(c.multiline);
        e->setText(c.text);
        e->setCursorPos(c.cursor);
        e->setSelection(c.sel.first, c.sel.second);
        e->setMaxLength(c.maxLength);
        e->setValidCharacters(c.valid);
        c.act(*e);
        EXPECT_EQ(e->getText(), c.expected);
        EXPECT_EQ(e->getCursorPos(), c.expectedCursor);
        EXPECT_EQ(selection(e), c.expectedSel);
        e->destroy();
    }
    // Every key above was handled by the edit but single-line Enter, which went on to the root.
    EXPECT_EQ(unhandledKeys(), 1);
    EXPECT_EQ(eval<std::string>("unhandled[1]"), "5/0");
}

TEST_F(TextEditTest, SelectionsAreOrderedAndClamped)
{
    auto e = edit();
    e->setText("abcdefgh");
    const struct
    {
        int start, end;
        std::pair<int, int> expected;
    } cases[] = {
        {5, 2, {2, 5}}, {-1, -1, {0, 8}}, {0, -1, {0, 0}}, {-5, 99, {0, 8}}, {3, 3, {3, 3}}, {50, 60, {8, 8}},
    };
    for (const auto& c : cases) {
        e->clearSelection();
        e->setSelection(c.start, c.end);
        EXPECT_EQ(selection(e), c.expected) << c.start << ", " << c.end;
    }
    e->setSelection(2, 5);
    EXPECT_EQ(e->getSelection(), "cde");
    EXPECT_TRUE(e->hasSelection());
    e->setSelection(4, 4);
    EXPECT_FALSE(e->hasSelection());
    EXPECT_EQ(e->getSelection(), "");
}

// ---------------------------------------------------------------------------------------------
// keys

TEST_F(TextEditTest, CursorKeysAndShiftSelection)
{
    auto e = edit();
    e->setText("abcdefgh");
    e->setCursorPos(2);
    for (int i = 0; i < 3; ++i)
        key(Fw::KeyRight, kShift);
    EXPECT_EQ(selection(e), std::make_pair(2, 5));
    EXPECT_EQ(e->getCursorPos(), 5);
    key(Fw::KeyLeft, kShift);
    EXPECT_EQ(selection(e), std::make_pair(2, 4));

    // Plain Left clears the selection; the cursor wraps around at both ends.
    e->setCursorPos(0);
    key(Fw::KeyLeft);
    EXPECT_FALSE(e->hasSelection());
    EXPECT_EQ(e->getCursorPos(), 8);
    key(Fw::KeyRight);
    EXPECT_EQ(e->getCursorPos(), 0);

    // Shift+End selects to the end, Ctrl+A everything.
    e->setCursorPos(3);
    key(Fw::KeyEnd, kShift);
    EXPECT_EQ(selection(e), std::make_pair(3, 8));
    key(Fw::KeyHome);
    EXPECT_EQ(e->getCursorPos(), 0);
    EXPECT_FALSE(e->hasSelection());
    key(Fw::KeyA, kCtrl);
    EXPECT_EQ(selection(e), std::make_pair(0, 8));
    EXPECT_EQ(unhandledKeys(), 0);

    // Alt, Meta and Ctrl+Shift handle nothing.
    e->setCursorPos(4);
    for (const int modifiers : {kAlt, 8, kCtrl | kShift}) {
        key(Fw::KeyLeft, modifiers);
        key(Fw::KeyBackspace, modifiers);
    }
    EXPECT_EQ(e->getCursorPos(), 4);
    EXPECT_EQ(e->getText(), "abcdefgh");
    EXPECT_EQ(unhandledKeys(), 6);
    // Typed text of the single byte 127 is not inserted.
    type("\x7f");
    EXPECT_EQ(e->getText(), "abcdefgh");
}

TEST_F(TextEditTest, ShiftNavigationLeavesPlainArrowsToTheParents)
{
    auto e = edit(Rect(0, 0, 200, 60));
    e->setMultiline(true);
    e->setShiftNavigation(true);
    e->setText("abc\ndef");
    e->setCursorPos(5);
    for (const uint8_t k : {Fw::KeyLeft, Fw::KeyRight, Fw::KeyUp, Fw::KeyDown, Fw::KeyTab})
        key(k);
    key(Fw::KeyTab, kShift);
    EXPECT_EQ(unhandledKeys(), 6);
    EXPECT_EQ(e->getCursorPos(), 5);

    e->setSelection(1, 2);
    key(Fw::KeyLeft, kShift);
    EXPECT_EQ(e->getCursorPos(), 4);
    EXPECT_FALSE(e->hasSelection());
    key(Fw::KeyEnd, kShift);
    EXPECT_EQ(e->getCursorPos(), 7);
    EXPECT_FALSE(e->hasSelection());
    // Shift+Up still extends the selection.
    key(Fw::KeyUp, kShift);
    EXPECT_EQ(e->getCursorPos(), 3);
    EXPECT_EQ(selection(e), std::make_pair(3, 7));
    EXPECT_EQ(unhandledKeys(), 6);
}

TEST_F(TextEditTest, FocusByTabPutsTheCursorAtTheEndAndAClickFocusesTheAncestors)
{
    auto panel = make(root, "panel", Rect(0, 0, 400, 200));
    auto a = edit(Rect(10, 10, 100, 20), "a", panel);
    auto b = edit(Rect(10, 40, 100, 20), "b", panel);
    b->setText("hello");
    b->setCursorPos(1);
    panel->focus();
    a->focus();
    poll();
    key(Fw::KeyTab);
    EXPECT_TRUE(b->isFocused());
    EXPECT_EQ(b->getLastFocusReason(), Fw::KeyboardFocusReason);
    EXPECT_EQ(b->getCursorPos(), 5);
    key(Fw::KeyTab, kShift);
    EXPECT_TRUE(a->isFocused());

    // A click on b: b is focused in the panel and the panel in the root; the press places the
    // cursor under the point (after "he").
    auto other = make(root, "other", Rect(500, 0, 50, 50));
    other->focus();
    poll();
    EXPECT_FALSE(panel->isFocused());
    press(Point(10 + 11, 45));
    release(Point(10 + 11, 45));
    EXPECT_TRUE(b->isFocused());
    EXPECT_TRUE(panel->isFocused());
    EXPECT_EQ(b->getCursorPos(), 2);
    EXPECT_EQ(unhandledKeys(), 0);
}

// ---------------------------------------------------------------------------------------------
// mouse

TEST_F(TextEditTest, ClicksFindTheirPositions)
{
    auto e = edit(Rect(0, 0, 200, 40));
    e->setMultiline(true);
    e->setText("abc\nde\nfghij");
    const struct
    {
        Point at;
        int expected;
    } cases[] = {
        {Point(0, 0), 0},    {Point(7, 2), 1},    {Point(150, 5), 3}, // right of the first line: its end
        {Point(150, 15), 6}, {Point(2, 15), 4},   {Point(12, 25), 9},
        {Point(20, 25), 11}, {Point(20, 30), 12}, {Point(50, 90), 12}, // below the last line: the end
        {Point(-5, -5), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(e->getTextPos(c.at), c.expected) << c.at.x << "," << c.at.y;

    // A press moves the cursor there; a drag with the button held selects from it.
    press(Point(7, 2));
    EXPECT_EQ(e->getCursorPos(), 1);
    moveTo(Point(12, 25));
    EXPECT_EQ(selection(e), std::make_pair(1, 9));
    EXPECT_EQ(e->getCursorPos(), 9);
    release(Point(12, 25));
}

TEST_F(TextEditTest, DoubleClickSelectsTheRunUnderThePoint)
{
    auto e = edit(Rect(0, 0, 300, 20));
    e->setText("ab cd   ef...gh caf\xe9!");
    const struct
    {
        int x;
        std::pair<int, int> expected;
    } cases[] = {
        {1 * 5 + 2, {0, 2}},    // a word
        {6 * 5 + 2, {5, 8}},    // the run of spaces
        {11 * 5 + 2, {10, 13}}, // the dots
        {19 * 5 + 2, {19, 21}}, // a byte above 127 is neither a letter nor a space here
        {250, {19, 21}},        // past the end: the last character's run
    };
    for (const auto& c : cases) {
        doubleClick(Point(c.x, 5));
        EXPECT_EQ(selection(e), c.expected) << c.x;
        EXPECT_EQ(e->getCursorPos(), c.expected.second);
    }
}

// ---------------------------------------------------------------------------------------------
// layout and scrolling

TEST_F(TextEditTest, TypingPastTheRightEdgeScrollsByTheOverflow)
{
    auto e = edit(Rect(0, 0, 50, 20)); // 10 glyphs of 5 pixels
    run("areas = {}\n"
        "function edit.onTextAreaUpdate(self, offset, visible, total)\n"
        "  areas[#areas + 1] = offset.x .. ' ' .. visible.width .. ' ' .. total.width end");
    for (int i = 0; i < 12; ++i)
        type("x");
    // The cursor after 12 glyphs stands at x = 60; the last visible column is 49.
    EXPECT_EQ(e->getTextVirtualOffset(), Point(11, 0));
    EXPECT_EQ(eval<std::string>("areas[#areas]"), "11 50 60");
    EXPECT_TRUE(e->isCursorInRange());
    // The first glyph is cut by the 11 pixels scrolled away; the last one ends at the edge.
    EXPECT_EQ(e->getGlyphs()[0].first, Rect());
    EXPECT_EQ(e->getGlyphs()[2].first, Rect(Point(0, 0), Point(3, 9)));
    EXPECT_EQ(e->getGlyphs()[2].second, Rect(Point(1, 0), Point(4, 9)));
    EXPECT_EQ(e->getGlyphs()[11].first, Rect(Point(44, 0), Point(48, 9)));
    // Drawing replays the layout: no area event, no change of the rectangle.
    const int events = eval<int>("#areas");
    drawn(e);
    EXPECT_EQ(eval<int>("#areas"), events);
    EXPECT_EQ(e->getRect(), Rect(0, 0, 50, 20));

    for (int i = 0; i < 3; ++i)
        key(Fw::KeyBackspace);
    EXPECT_EQ(e->getTextVirtualOffset(), Point(0, 0));
    EXPECT_EQ(eval<std::string>("areas[#areas]"), "0 50 50");
}

TEST_F(TextEditTest, UpAndDownKeepTheRememberedColumn)
{
    auto e = edit(Rect(0, 0, 200, 40)); // four lines in view
    e->setMultiline(true);
    e->setText("abcdefgh\nab\nabcdefgh\n\nabcdefgh");
    e->setCursorPos(6); // column 30
    key(Fw::KeyDown);
    EXPECT_EQ(e->getCursorPos(), 11); // end of the short line
    key(Fw::KeyDown);
    EXPECT_EQ(e->getCursorPos(), 18); // back at column 30
    key(Fw::KeyDown);
    EXPECT_EQ(e->getCursorPos(), 21); // the empty line
    key(Fw::KeyDown);
    EXPECT_EQ(e->getCursorPos(), 28); // scrolled down into view, column 30 again
    EXPECT_EQ(e->getTextVirtualOffset(), Point(0, 10));
    key(Fw::KeyDown);
    EXPECT_EQ(e->getCursorPos(), 30); // below the last line: the end of the text
    for (const int expected : {21, 18, 11, 6}) {
        key(Fw::KeyUp);
        EXPECT_EQ(e->getCursorPos(), expected);
    }
    key(Fw::KeyUp);
    EXPECT_EQ(e->getCursorPos(), 0); // above the first line
    EXPECT_EQ(e->getTextVirtualOffset(), Point(0, 0));
}

TEST_F(TextEditTest, HomeAndEndFollowTheDisplayedLines)
{
    auto e = edit(Rect(0, 0, 40, 60)); // 8 glyphs a line
    e->setMultiline(true);
    e->setTextWrap(true);
    e->setText("aaaa bbbb cccc");
    ASSERT_NE(e->getDisplayedText(), e->getText());
    e->setCursorPos(7);
    key(Fw::KeyHome);
    EXPECT_EQ(e->getCursorPos(), 5);
    key(Fw::KeyEnd);
    EXPECT_GE(e->getCursorPos(), 9);
    EXPECT_LE(e->getCursorPos(), 10);
    e->setCursorPos(14);
    key(Fw::KeyHome);
    EXPECT_EQ(e->getCursorPos(), 10);
}

TEST_F(TextEditTest, MultilineIsForcedToTheTopAndStyleKeysApply)
{
    g_ui.importStyleFromLUML(
        LUMLDocument::parseString("Notes < UITextEdit\n  text-align: center\n")->children().front());
    g_ui.importStyleFromLUML(
        LUMLDocument::parseString("Line < UITextEdit\n  text-align: center\n")->children().front());
    const UIWidgetPtr notes = g_ui.loadUIFromString("Notes\n  size: 100 40\n  multiline: true\n  text: one\n"
                                                    "  max-length: 9\n  placeholder: type here\n  font-scale: 2\n"
                                                    "  selection-color: red\n  editable: false\n",
                                                    root);
    const UIWidgetPtr line = g_ui.loadUIFromString("Line\n  size: 100 40\n", root);
    poll();
    auto n = std::dynamic_pointer_cast<UITextEdit>(notes);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->getTextAlign(), Fw::AlignTop | Fw::AlignHorizontalCenter);
    EXPECT_EQ(line->getTextAlign(), Fw::AlignCenter);
    EXPECT_TRUE(notes->isTextEdit());
    EXPECT_EQ(n->getCursorPos(), 3);
    EXPECT_EQ(n->getMaxLength(), 9u);
    EXPECT_EQ(n->getPlaceholder(), "type here");
    EXPECT_EQ(n->getSelectionColor().rgba(), Color::red.rgba());
    EXPECT_FALSE(n->isEditable());
    EXPECT_FLOAT_EQ(n->getFontScale(), 1.0f);

    // A style value that does not convert stops the rest of the style.
    const UIWidgetPtr bad = g_ui.loadUIFromString("Line\n  size: 10 10\n  max-length: many\n  multiline: true\n", root);
    poll();
    EXPECT_FALSE(std::dynamic_pointer_cast<UITextEdit>(bad)->isMultiline());
    EXPECT_TRUE(logged("failed to apply style"));
}

// ---------------------------------------------------------------------------------------------
// drawing

// The interface pool is filled only when asked: the blink asks for the fill that shows its
// next change, at the moment of that change.
TEST_F(TextEditTest, TheBlinkAsksForTheFillThatShowsItsNextChange)
{
    auto e = edit(Rect(0, 0, 100, 20));
    e->setText("abc");
    e->setCursorPos(3);
    ASSERT_TRUE(e->isActive());
    poll();
    DrawPool* ui = g_drawPool.get(DrawPoolType::Foreground);
    const int64_t start = g_clock.millis();
    e->blinkCursor();
    const struct
    {
        int64_t drawAt;
        int64_t dueAt;         // of the repaint the draw leaves scheduled
    } steps[] = {{0, 334},     // shown until 333
                 {334, 666},   // hidden until 665
                 {666, 667},   // the draw that starts a new cycle asks for the next fill at once
                 {667, 1000}}; // the new cycle began at 666
    for (const auto& step : steps) {
        SCOPED_TRACE(step.drawAt);
        setMillis(start + step.drawAt);
        ui->getHashController().takeRepaint();
        poll(); // runs the repaint asked for by the previous step, due now
        if (step.drawAt != 0) {
            EXPECT_TRUE(ui->isRepaintPending());
        }
        drawn(e);
        poll(); // gathers the new request
        EXPECT_EQ(g_dispatcher.nextDueMillis(), start + step.dueAt);
    }
    // Drawing again before the change asks for nothing more.
    drawn(e);
    poll();
    EXPECT_EQ(g_dispatcher.scheduledEventCount(), 1u);
}

TEST_F(TextEditTest, PlaceholderHiddenTextAndBlinkingCursor)
{
    auto e = edit(Rect(0, 0, 100, 20));
    e->setPlaceholder("name");
    e->setPlaceholderColor(Color::red);
    const auto countColored = [](const std::vector<Quad>& quads, uint32_t color) {
        int n = 0;
        for (const Quad& q : quads)
            n += q.color == color && q.src.isValid();
        return n;
    };
    e->setColor(Color::green);
    EXPECT_EQ(countColored(drawn(e), Color::red.rgba()), 4);
    type("a");
    EXPECT_EQ(countColored(drawn(e), Color::red.rgba()), 0);
    EXPECT_EQ(countColored(drawn(e), Color::green.rgba()), 1);

    e->setText("abc");
    e->setCursorPos(3);
    e->setTextHidden(true);
    EXPECT_EQ(e->getDisplayedText(), "***");
    EXPECT_EQ(e->getText(), "abc");

    // The cursor: a 1-pixel filled rectangle after the last glyph.
    const auto cursorDrawn = [&] {
        for (const Quad& q : drawn(e))
            if (!q.src.isValid() && q.rect.width() == 1)
                return q.rect == Rect(e->getCursorPos() == 3 ? 15 : 0, 0, 1, 10);
        return false;
    };
    const int64_t start = g_clock.millis();
    e->blinkCursor();
    ASSERT_TRUE(e->isActive());
    const struct
    {
        int64_t at;
        bool shown;
    } blink[] = {{0, true},    {333, true}, {334, false}, {665, false},
                 {666, false}, {667, true}, {999, true},  {1000, false}};
    // The draw at 666 starts a new cycle (more than 665 ms passed): 667 to 999 show the cursor.
    for (const auto& b : blink) {
        setMillis(start + b.at);
        EXPECT_EQ(cursorDrawn(), b.shown) << b.at;
    }

    setMillis(start + 2000);
    e->blinkCursor();
    EXPECT_TRUE(cursorDrawn());
    e->setEnabled(false);
    EXPECT_FALSE(cursorDrawn());
    e->setEnabled(true);
    e->focus();
    poll();
    e->setTextHidden(false);
    e->setText(std::string(40, 'x'));
    e->setCursorPos(0);
    e->setTextVirtualOffset(Point(60, 0)); // scrolled so that the cursor is out of view
    EXPECT_FALSE(e->isCursorInRange());
    EXPECT_FALSE(cursorDrawn());
    e->setTextVirtualOffset(Point(0, 0));
    EXPECT_TRUE(cursorDrawn());
    root->focusChild(nullptr, Fw::OtherFocusReason);
    poll();
    EXPECT_FALSE(e->isActive());
    EXPECT_FALSE(cursorDrawn());
}

TEST_F(TextEditTest, SelectionDrawsBoxesAndGlyphsInItsColours)
{
    auto e = edit(Rect(0, 0, 100, 20));
    e->setText("ab cd");
    e->setSelectionColor(Color::yellow);
    e->setSelectionBackgroundColor(Color::blue);
    e->setSelection(1, 4);
    std::vector<Rect> boxes;
    int selectedGlyphs = 0;
    for (const Quad& q : drawn(e)) {
        if (q.color == Color::blue.rgba())
            boxes.push_back(q.rect);
        if (q.color == Color::yellow.rgba() && q.src.isValid())
            ++selectedGlyphs;
    }
    EXPECT_EQ(boxes, (std::vector<Rect>{Rect(5, 0, 5, 10), Rect(10, 0, 5, 10), Rect(15, 0, 5, 10)}));
    EXPECT_EQ(selectedGlyphs, 3);
}

// ---------------------------------------------------------------------------------------------
// hostile positions

TEST_F(TextEditTest, NoPositionReachesOutsideTheTextOrTheMaps)
{
    const int values[] = {INT32_MIN, -1000, -2, -1, 0, 1, 3, 4, 5, 1000, INT32_MAX};
    for (const bool hidden : {false, true})
        for (const bool wrapped : {false, true}) {
            auto e = edit(Rect(0, 0, 30, 30));
            e->setMultiline(true);
            e->setTextWrap(wrapped);
            e->setTextHidden(hidden);
            e->setText("ab cd\nef");
            for (const int a : values)
                for (const int b : values) {
                    e->setCursorPos(a, (a & 1) != 0);
                    e->setSelection(a, b);
                    EXPECT_GE(e->getCursorPos(), 0);
                    EXPECT_LE(e->getCursorPos(), 8);
                    EXPECT_LE(e->getSelectionEnd(), 8);
                    EXPECT_GE(e->getSelectionStart(), 0);
                    e->setTextVirtualOffset(Point(a / 4, b / 4));
                    EXPECT_LE(e->getTextPos(Point(a / 4, b / 4)), 8);
                    drawn(e);
                    e->getSelection();
                    e->moveCursorVertically((b & 1) != 0);
                    key(Fw::KeyEnd);
                    key(Fw::KeyHome, kShift);
                }
            e->setText("");
            e->setSelection(-1, -1);
            key(Fw::KeyDelete);
            key(Fw::KeyBackspace, kCtrl);
            key(Fw::KeyUp);
            EXPECT_EQ(e->getTextPos(Point(5, 5)), 0);
            drawn(e);
            e->destroy();
        }
}

// ---------------------------------------------------------------------------------------------
// the clipboard and the cursor stack on the real window

class TextEditWindowTest : public TextEditTest
{
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        g_mainDispatcher.init(1);
        g_window.install(g_x11Window);
        g_window->init();
        // Graphics run before the fixture makes its fonts: a glyph sheet made earlier meets no
        // known texture limit yet and is refused ("... allowed by the graphics card is
        // -1x-1"), which leaves the font without a sheet size.
        m_graphics = gltest::ensureContext();
        TextEditTest::SetUp();
        ASSERT_TRUE(m_graphics) << "no GL context on the display";
    }
    void TearDown() override
    {
        if (!std::getenv("DISPLAY"))
            return;
        g_mouse.clearCursors();
        while (g_mouse.isCursorChanged())
            g_mouse.popCursor("");
        g_window->terminate();
        g_mainDispatcher.shutdown();
        TextEditTest::TearDown();
    }

    bool m_graphics = false;
};

TEST_F(TextEditWindowTest, FontsAreMadeOnceGraphicsRun)
{
    for (const BitmapFontPtr& f : {font, g_fonts.getDefaultWidgetFont()}) {
        ASSERT_TRUE(f && f->getTexture());
        EXPECT_EQ(f->getTexture()->getSize(), Size(32, 32)) << f->getName();
    }
}

TEST_F(TextEditWindowTest, CtrlCXVUseTheWindowClipboard)
{
    auto e = edit();
    e->setText("hello world");
    e->setSelection(0, 5);
    key(Fw::KeyC, kCtrl);
    EXPECT_EQ(g_window->getClipboardText(), "hello");
    EXPECT_EQ(e->getText(), "hello world");

    e->setSelection(5, 11);
    key(Fw::KeyX, kCtrl);
    EXPECT_EQ(g_window->getClipboardText(), " world");
    EXPECT_EQ(e->getText(), "hello");

    e->setCursorPos(0);
    key(Fw::KeyV, kCtrl);
    EXPECT_EQ(e->getText(), " worldhello");
    EXPECT_EQ(e->getCursorPos(), 6);

    // Without a selection Ctrl+X is left to the parents and cuts nothing.
    key(Fw::KeyX, kCtrl);
    EXPECT_EQ(e->getText(), " worldhello");
    EXPECT_EQ(unhandledKeys(), 1);

    // A hidden edit gives nothing away.
    g_window->setClipboardText("kept");
    e->setTextHidden(true);
    e->selectAll();
    key(Fw::KeyC, kCtrl);
    key(Fw::KeyX, kCtrl);
    EXPECT_EQ(g_window->getClipboardText(), "kept");
    EXPECT_EQ(e->getText(), " worldhello");
}

TEST_F(TextEditWindowTest, HoverPopsOnlyTheCursorItPushed)
{
    PixelImage pixels;
    pixels.size = Size(2, 2);
    pixels.pixels.assign(16, 255);
    g_mouse.addCursor("busy", pixels, Point(0, 0));
    const int busy = g_mouse.getCursorId("busy");
    ASSERT_GE(busy, 0);
    edit(Rect(0, 0, 100, 20));
    const auto hoverInAndOut = [this] {
        moveTo(Point(10, 10));
        poll();
        moveTo(Point(300, 300));
        poll();
    };

    // Without a "text" cursor the edit pushes nothing and so takes nothing away, whether
    // another owner's cursor is on the stack or not.
    hoverInAndOut();
    EXPECT_TRUE(g_mouse.getCursorStack().empty());
    ASSERT_TRUE(g_mouse.pushCursor("busy"));
    hoverInAndOut();
    EXPECT_EQ(g_mouse.getCursorStack(), std::deque<int>{busy});
    g_mouse.popCursor("busy");

    // With one, entering shows it and leaving takes it back.
    g_mouse.addCursor("text", pixels, Point(0, 0));
    const int text = g_mouse.getCursorId("text");
    moveTo(Point(10, 10));
    poll();
    EXPECT_EQ(g_mouse.getCursorStack(), std::deque<int>{text});
    moveTo(Point(300, 300));
    poll();
    EXPECT_TRUE(g_mouse.getCursorStack().empty());
}

} // namespace
