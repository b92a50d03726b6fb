// The text edit's model, editing, keys, mouse, focus, hover and style keys. Everything runs
// on the logic thread. Every change of the text ends in setText -> updateText ->
// updateTextArea (uitexteditlayout.cpp).

#include "ui/uitextedit.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "app/runtime/clock.h"
#include "app/mouse/mouse.h"
#include "graphics/fontmanager.h"
#include "platform/window/platformwindow.h"
#include "ui/uistylewords.h"

namespace {

// Character class of a double click: 0 white space, 1 letters and digits, 2 anything else.
// Bytes are read as unsigned: cp1252 letters above 127 must not reach the C library negative.
int charClass(char c)
{
    const int u = static_cast<unsigned char>(c);
    if (std::isspace(u))
        return 0;
    if (std::isalnum(u))
        return 1;
    // Punctuation forms runs of its own: in "foo_bar" the underscore is class 2, so a double click
    // on the first letters takes "foo" and stops there.
    return 2;
}

} // namespace

UITextEdit::UITextEdit()
{
    m_textAlign = Fw::AlignTopLeft;
    m_fontScale = 1.0f;
    m_placeholderFont = g_fonts.getDefaultFont();
    blinkCursor();
}

UITextEdit::~UITextEdit() = default;

// ---------------------------------------------------------------------------------------------
// cursor and selection

void UITextEdit::placeCursor(int pos, bool focusCursor, bool keepColumn)
{
    const int length = int(m_text.size());
    // A negative position means the end of the text: with five characters, -1 becomes 5.
    if (pos < 0)
        pos = length;
    // An unmoved cursor leaves the text area and the remembered column untouched. A caller that
    // needs a refresh anyway must call updateTextArea itself, as onFocusChange does.
    if (pos == m_cursorPos)
        return;
    m_cursorPos = std::clamp(pos, 0, length);
    // With keepColumn the column remembered before the move stays in force; otherwise -1 marks it
    // as unset.
    if (!keepColumn)
        m_rememberedColumn = -1;
    updateTextArea(focusCursor);
}

void UITextEdit::moveCursorHorizontally(bool right)
{
    const int length = int(m_text.size());
    // Steps wrap round: with length 5, right from 5 goes to 0 and left from 0 goes to 5.
    if (right)
        m_cursorPos = m_cursorPos >= length ? 0 : m_cursorPos + 1;
    else
        m_cursorPos = m_cursorPos <= 0 ? length : m_cursorPos - 1;
    // Brings in a cursor that stood beyond the text: with length 5, a step left from 9 gives 8,
    // which becomes 5.
    m_cursorPos = std::clamp(m_cursorPos, 0, length);
    m_rememberedColumn = -1;
    blinkCursor();
    updateTextArea(true);
}

void UITextEdit::setSelection(int start, int end)
{
    if (start == m_selectionStart && end == m_selectionEnd)
        return;
    // The key and mouse handlers pass the fixed end first and the moving end second. A selection
    // made leftwards, from 7 to 3, is stored as 3 to 7, so which end is fixed is known only from
    // m_selectionReference.
    if (start > end)
        std::swap(start, end);
    const int length = int(m_text.size());
    if (end == -1)
        end = length;
    m_selectionStart = std::clamp(start, 0, length);
    m_selectionEnd = std::clamp(end, 0, length);
    setFlag(GlyphsChanged, true);
    repaint();
}

std::string UITextEdit::getSelection() const
{
    const int length = int(m_text.size());
    // Clamped again because the text may have become shorter since the range was set: 2 to 9 over
    // "hello" yields "llo".
    const int start = std::clamp(m_selectionStart, 0, length);
    const int end = std::clamp(m_selectionEnd, 0, length);
    if (end <= start)
        return {};
    return m_text.substr(size_t(start), size_t(end - start));
}

void UITextEdit::blinkCursor()
{
    // Restarts the period that isCursorShown measures, so that a cursor in its hidden phase shows
    // again at once after a step or a change of focus.
    m_cursorTicks = g_clock.millis();
    repaint();
}

bool UITextEdit::isCursorShown() const
{
    return isExplicitlyEnabled() && hasFlag(CursorVisible) && hasFlag(CursorInRange) && isActive() &&
           g_clock.millis() - m_cursorTicks <= kCursorShownMs;
}

void UITextEdit::extendSelection(int oldCursor)
{
    // Expects the cursor to have moved already. Without a selection, the place it left becomes the
    // fixed end: a step from 3 to 4 selects 3 to 4, and the next one gives 3 to 5 because the
    // reference stays at 3.
    if (!hasSelection())
        m_selectionReference = oldCursor;
    setSelection(m_selectionReference, m_cursorPos);
}

// ---------------------------------------------------------------------------------------------
// editing

bool UITextEdit::insertValidated(std::string_view insert)
{
    // Typed text, pasted text and single characters all pass through here. An insertion is taken
    // whole or refused whole, and false means that nothing changed. isEditable() is not tested:
    // the key handlers do that before they call.
    if (insert.empty())
        return false;
    const int length = int(m_text.size());
    int from = std::clamp(m_cursorPos, 0, length);
    // Without a selection the range stays empty, so replaceRange inserts at the cursor and removes
    // nothing.
    int to = from;
    if (hasSelection()) {
        from = std::clamp(m_selectionStart, 0, length);
        to = std::clamp(m_selectionEnd, 0, length);
    }
    // Checked against the text as it will be once the selection is gone: a refused insertion
    // leaves the text and the selection as they were.
    const size_t remaining = m_text.size() - size_t(to - from);
    // A limit of 0 means no limit. With a limit of 10, a full text and 3 characters selected, 7
    // remain: inserting 3 fits, inserting 4 is refused.
    if (m_maxLength > 0 && remaining + insert.size() > m_maxLength)
        return false;
    // One character outside the permitted set refuses the whole insertion; an empty set permits
    // everything.
    if (!m_validCharacters.empty() && insert.find_first_not_of(m_validCharacters) != std::string_view::npos)
        return false;
    return replaceRange(from, to, insert);
}

bool UITextEdit::replaceRange(int from, int to, std::string_view insert)
{
    // Needs 0 <= from <= to <= the text's length, so callers clamp first: a start beyond the end
    // makes std::string::replace throw. Working on a copy keeps `insert` valid even when it views
    // m_text, and keeps the old text for the comparison below.
    std::string text = m_text;
    text.replace(size_t(from), size_t(to - from), insert);
    // Selection and cursor are set before setText, so that whatever the text change runs already
    // finds the new values. Replacing 0 to 5 of "hello world" with "hi" puts the cursor at 2.
    m_selectionStart = m_selectionEnd = 0;
    setFlag(GlyphsChanged, true);
    m_cursorPos = from + int(insert.size());
    m_rememberedColumn = -1;
    // Replacing a selection with identical text still drops the selection and may move the cursor,
    // so the text area is updated even though the text is the same.
    if (text == m_text)
        updateTextArea(true);
    else
        setText(text);
    return true;
}

void UITextEdit::appendText(std::string_view text)
{
    // The text goes in at the cursor or over the selection, not at the end. Conversion comes
    // first, so the length limit and the permitted characters apply to its result: in a
    // single-line edit "a\r\nb" becomes "a b", and a tab counts as four characters.
    std::string insert;
    insert.reserve(text.size());
    for (const char c : text) {
        if (c == '\r')
            continue;
        if (c == '\t')
            insert.append(4, ' ');
        else if (c == '\n' && !isMultiline())
            insert.push_back(' ');
        else
            insert.push_back(c);
    }
    insertValidated(insert);
}

void UITextEdit::paste(std::string_view text) { appendText(text); }

void UITextEdit::insertCharacter(char c)
{
    // A line break is refused in a single-line edit, where appendText would make it a space. A tab
    // is passed on unexpanded.
    if ((c == '\n' && !isMultiline()) || c == '\r')
        return;
    insertValidated(std::string_view(&c, 1));
}

void UITextEdit::deleteSelection()
{
    if (!hasSelection())
        return;
    const int length = int(m_text.size());
    const int start = std::clamp(m_selectionStart, 0, length);
    const int end = std::clamp(m_selectionEnd, 0, length);
    // Goes past insertValidated, so neither the length limit nor the permitted characters can
    // block a deletion. The empty insertion leaves the cursor at the start of the removed range.
    replaceRange(start, end, {});
}

void UITextEdit::removeCharacter(bool right)
{
    const int length = int(m_text.size());
    if (length == 0)
        return;
    const int cursor = std::clamp(m_cursorPos, 0, length);
    // Delete at the end of the text and Backspace at its start have nothing to remove.
    if (right ? cursor >= length : cursor == 0)
        return;
    // With the cursor at 3, Delete removes index 3 and Backspace index 2; replaceRange then leaves
    // the cursor at that index.
    const int at = right ? cursor : cursor - 1;
    const bool hadSelection = hasSelection();
    // Saved here because replaceRange resets both ends to 0.
    const int selStart = m_selectionStart, selEnd = m_selectionEnd;
    replaceRange(at, at + 1, {});
    if (!isSelectable() && hadSelection) {
        // A non-selectable edit keeps a selection set from a script.
        m_selectionStart = selStart;
        m_selectionEnd = selEnd;
    }
}

void UITextEdit::del(bool right)
{
    if (hasSelection())
        deleteSelection();
    else
        removeCharacter(right);
}

std::string UITextEdit::copy()
{
    // Hidden text is kept out of the clipboard, and a refused copy leaves the clipboard's content
    // as it was.
    if (isTextHidden() || !hasSelection())
        return {};
    std::string selected = getSelection();
    g_window->setClipboardText(selected);
    return selected;
}

std::string UITextEdit::cut()
{
    // Only the selection goes: without one nothing is copied or removed.
    if (isTextHidden() || !hasSelection())
        return {};
    // The copy comes first, because deleteSelection resets the range it reads.
    std::string selected = copy();
    deleteSelection();
    return selected;
}

void UITextEdit::deleteWordBeforeCursor()
{
    const int length = int(m_text.size());
    const int cursor = std::clamp(m_cursorPos, 0, length);
    if (cursor == 0)
        return;
    // Spaces next to the cursor go with the word: in "foo bar  " with the cursor at 9, the first
    // loop stops at 7 and the second at 4, which leaves "foo ". Only a space ends a word here; a
    // line break is removed along with it.
    int from = cursor;
    while (from > 0 && m_text[size_t(from - 1)] == ' ')
        --from;
    while (from > 0 && m_text[size_t(from - 1)] != ' ')
        --from;
    // The cursor stands where the removed word began.
    replaceRange(from, cursor, {});
}

void UITextEdit::wrapText()
{
    if (!m_font)
        return;
    // The wrapped result replaces the stored text, not just the displayed one, so later positions
    // and lengths refer to it. A padding width of 200 and an x offset of 5 wrap at 195.
    const int width = getPaddingRect().width() - m_textOffset.x;
    setText(m_font->wrapText(m_text, width, m_wrapOptions));
}

// ---------------------------------------------------------------------------------------------
// settings

void UITextEdit::setTextVirtualOffset(const Point& offset)
{
    m_textVirtualOffset = offset;
    updateTextArea(false);
}

void UITextEdit::setTextHidden(bool hidden)
{
    if (hidden == isTextHidden())
        return;
    // The flag changes first so that updateText works with the new value; m_text itself is not
    // altered here.
    setFlag(TextHidden, hidden);
    updateText();
}

void UITextEdit::setPlaceholderFont(const std::string& fontName)
{
    // An unknown name keeps the placeholder font already in use.
    if (BitmapFontPtr font = g_fonts.getFont(fontName))
        m_placeholderFont = std::move(font);
    repaint();
}

// ---------------------------------------------------------------------------------------------
// displayed lines (Home, End)

int UITextEdit::lineStartPos() const
{
    // Lines are looked up in the displayed text and the result is converted back to a text
    // position. With "ab\ncd" displayed and the cursor at 4, the search finds the break at 2, so
    // the line starts at 3.
    const int display = toDisplay(m_cursorPos);
    size_t start = 0;
    // The search begins one character before the cursor: a break right at the cursor ends the
    // current line and must not count as its start. At 0 there is nothing before it, and display -
    // 1 would turn into a huge index.
    if (display > 0) {
        const size_t nl = m_displayedText.rfind('\n', size_t(display - 1));
        start = nl == std::string::npos ? 0 : nl + 1;
    }
    return toText(int(start));
}

int UITextEdit::lineEndPos() const
{
    const int length = int(m_text.size());
    const int display = toDisplay(m_cursorPos);
    const size_t nl = m_displayedText.find('\n', size_t(display));
    const int end = nl == std::string::npos ? int(m_displayedText.size()) : int(nl);
    // Without a position map the displayed index is used as the text position, so clamping it is
    // enough.
    if (m_textToDisplay.empty())
        return std::clamp(end, 0, length);
    // With a map, this walks from the line's start to the last text position whose displayed place
    // is not past the line's end.
    int pos = lineStartPos();
    while (pos < length && toDisplay(pos + 1) <= end)
        ++pos;
    return pos;
}

// ---------------------------------------------------------------------------------------------
// keys

bool UITextEdit::onKeyText(std::string_view keyText)
{
    // The delete control character is declined as text; onKeyPress deals with the Delete key.
    if (!isEditable() || keyText == "\x7f")
        return false;
    // Text stops at an embedded NUL; without one, find returns npos and substr takes everything.
    // The key counts as handled even if the insertion is then refused.
    const size_t nul = keyText.find('\0');
    appendText(keyText.substr(0, nul));
    return true;
}

bool UITextEdit::onKeyPress(uint8_t keyCode, int keyboardModifiers, int autoRepeatTicks)
{
    // The base handler goes first, and a key it takes edits nothing here. Further down, false
    // means that the edit did not use the key.
    if (UIWidget::onKeyPress(keyCode, keyboardModifiers, autoRepeatTicks))
        return true;

    // With shift navigation the plain arrows and Tab are declined, while Shift with Left or Right
    // moves the cursor without selecting. Home and End work in both modes.
    const bool shiftNavigation = isShiftNavigation();
    const bool editable = isEditable();
    const bool selectable = isSelectable();
    constexpr int kCtrl = Fw::KeyboardCtrlModifier | 16;

    if (keyboardModifiers == Fw::KeyboardNoModifier) {
        switch (keyCode) {
            case Fw::KeyDelete:
            case Fw::KeyBackspace:
                // Only a completely empty edit declines the key. Backspace at the start of a
                // non-empty text removes nothing but is still handled.
                if (!editable || (!hasSelection() && m_text.empty()))
                    return false;
                del(keyCode == Fw::KeyDelete);
                return true;
            case Fw::KeyRight:
            case Fw::KeyLeft:
                if (shiftNavigation)
                    return false;
                clearSelection();
                moveCursorHorizontally(keyCode == Fw::KeyRight);
                return true;
            case Fw::KeyHome:
                clearSelection();
                setCursorPos(lineStartPos(), true);
                return true;
            case Fw::KeyEnd:
                clearSelection();
                setCursorPos(lineEndPos(), true);
                return true;
            case Fw::KeyTab:
                if (shiftNavigation)
                    return false;
                clearSelection();
                if (m_parent)
                    m_parent->focusNextChild(Fw::KeyboardFocusReason, true);
                return true;
            case Fw::KeyEnter:
                if (!isMultiline() || !editable)
                    return false;
                insertCharacter('\n');
                return true;
            case Fw::KeyUp:
            case Fw::KeyDown:
                if (!isMultiline() || shiftNavigation)
                    return false;
                clearSelection();
                moveCursorVertically(keyCode == Fw::KeyUp);
                return true;
            default: return false;
        }
    }

    if (keyboardModifiers == kCtrl) {
        switch (keyCode) {
            case Fw::KeyV:
                if (!editable)
                    return false;
                paste(g_window->getClipboardText());
                return true;
            case Fw::KeyX:
                if (!editable || !selectable || !hasSelection())
                    return false;
                // With hidden text cut() changes nothing, yet the key still counts as handled.
                cut();
                return true;
            case Fw::KeyC:
                if (!selectable || !hasSelection())
                    return false;
                copy();
                return true;
            case Fw::KeyA:
                if (!selectable || m_text.empty())
                    return false;
                selectAll();
                return true;
            case Fw::KeyBackspace:
                if (!editable)
                    return false;
                if (hasSelection()) {
                    // Handled: no parent may act on the same key again.
                    deleteSelection();
                    return true;
                }
                if (m_text.empty())
                    return false;
                deleteWordBeforeCursor();
                return true;
            default: return false;
        }
    }

    if (keyboardModifiers == Fw::KeyboardShiftModifier) {
        // Read before any move, since extendSelection needs the place the cursor left.
        const int oldCursor = m_cursorPos;
        switch (keyCode) {
            case Fw::KeyTab:
                if (shiftNavigation)
                    return false;
                if (m_parent)
                    m_parent->focusPreviousChild(Fw::KeyboardFocusReason, true);
                return true;
            case Fw::KeyRight:
            case Fw::KeyLeft:
                moveCursorHorizontally(keyCode == Fw::KeyRight);
                if (shiftNavigation)
                    clearSelection();
                else
                    extendSelection(oldCursor);
                return true;
            case Fw::KeyUp:
            case Fw::KeyDown:
                if (!isMultiline())
                    return false;
                moveCursorVertically(keyCode == Fw::KeyUp);
                extendSelection(oldCursor);
                return true;
            case Fw::KeyHome:
            case Fw::KeyEnd: {
                // The target and a new reference both depend on where the cursor stands now, so
                // they are taken before setCursorPos moves it.
                const int target = keyCode == Fw::KeyHome ? lineStartPos() : lineEndPos();
                if (shiftNavigation) {
                    clearSelection();
                } else {
                    if (!hasSelection())
                        m_selectionReference = m_cursorPos;
                    setSelection(m_selectionReference, target);
                }
                setCursorPos(target, true);
                return true;
            }
            default: return false;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// mouse

bool UITextEdit::onMousePress(const Point& mousePos, uint8_t button)
{
    if (UIWidget::onMousePress(mousePos, button))
        return true;
    if (button != Fw::MouseLeftButton)
        return false;

    const int pos = getTextPos(mousePos);
    // Without selection a press only places the cursor, and onMouseMove declines the drag that may
    // follow.
    if (!isSelectable()) {
        setCursorPos(pos, false);
        return true;
    }
    if ((g_window->getKeyboardModifiers() & Fw::KeyboardShiftModifier) != 0) {
        // The reference must be read before setCursorPos overwrites the old cursor: with the
        // cursor at 2, a Shift click at 6 selects 2 to 6. An existing selection keeps its
        // reference, so only its other end moves.
        if (!hasSelection())
            m_selectionReference = m_cursorPos;
        setCursorPos(pos, false);
        setSelection(m_selectionReference, m_cursorPos);
    } else {
        setCursorPos(pos, false);
        // Anchors a possible drag, as onMouseMove selects from this position to the pointer. The
        // equal ends drop the former selection.
        m_selectionReference = pos;
        setSelection(pos, pos);
    }
    return true;
}

bool UITextEdit::onMouseMove(const Point& mousePos, const Point& mouseMoved)
{
    if (UIWidget::onMouseMove(mousePos, mouseMoved))
        return true;
    if (!isSelectable() || !isPressed())
        return false;
    const int pos = getTextPos(mousePos);
    // Dragging works both ways: with the reference at 7, a pointer at 3 selects 3 to 7 while the
    // cursor follows to 3.
    setSelection(m_selectionReference, pos);
    setCursorPos(pos, false);
    return true;
}

bool UITextEdit::onDoubleClick(const Point& mousePos)
{
    if (UIWidget::onDoubleClick(mousePos))
        return true;
    // An empty text must leave here, because length - 1 would be used as the index -1 below.
    if (!isSelectable() || m_text.empty())
        return false;

    const int length = int(m_text.size());
    // A click behind the last character counts as one on it: in a text of three, position 3
    // becomes 2.
    const int pos = std::min(getTextPos(mousePos), length - 1);
    const int cls = charClass(m_text[size_t(pos)]);
    // The run grows both ways while the class stays the same, and end is exclusive: in "foo bar" a
    // click at 5 gives 4 to 7.
    int start = pos;
    while (start > 0 && charClass(m_text[size_t(start - 1)]) == cls)
        --start;
    int end = pos + 1;
    while (end < length && charClass(m_text[size_t(end)]) == cls)
        ++end;

    if ((g_window->getKeyboardModifiers() & Fw::KeyboardShiftModifier) != 0) {
        const int fixed = hasSelection() ? m_selectionReference : m_cursorPos;
        // Takes the edge farther from the fixed end, so that the whole run is covered: for a run
        // from 4 to 7, a fixed end of 0 picks 7 and one of 10 picks 4. A tie picks the run's end.
        const int target = std::abs(end - fixed) >= std::abs(start - fixed) ? end : start;
        setSelection(fixed, target);
        setCursorPos(target, false);
    } else {
        setSelection(start, end);
        setCursorPos(end, false);
        // Later Shift clicks and Shift steps then extend from the start of the run.
        m_selectionReference = start;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// focus, hover, geometry

void UITextEdit::onFocusChange(bool focused, uint8_t reason)
{
    if (focused) {
        // Focus from the keyboard puts the cursor behind the text; for other reasons it stays
        // where it is and only its shown period restarts.
        if (reason == Fw::KeyboardFocusReason)
            setCursorPos(int(m_text.size()), true);
        else
            blinkCursor();
        // Also covers a cursor that did not move, for which placeCursor returns without an update.
        updateTextArea(true);
        if (isEditable() && reason == Fw::MouseFocusReason)
            focusUpward(Fw::MouseFocusReason);
    } else if (isSelectable()) {
        // Losing focus drops the selection, but a non-selectable edit keeps one set from a script.
        clearSelection();
    }
    UIWidget::onFocusChange(focused, reason);
}

void UITextEdit::onHoverChange(bool hovered)
{
    if (isChangingCursorImage()) {
        if (g_mouse.isUsingNativeCursor()) {
            if (hovered)
                g_window->setSystemCursor("text");
            else
                g_window->restoreMouseCursor();
        } else if (hovered && !g_mouse.isCursorChanged()) {
            // Pushed only while no other cursor is in force. The result is kept because leaving
            // the widget must know whether there is a push to take back.
            m_cursorPushed = g_mouse.pushCursor("text");
        } else if (m_cursorPushed) {
            // Only our own push is taken back: without a "text" cursor, popping would remove
            // another owner's cursor.
            g_mouse.popCursor("text");
            m_cursorPushed = false;
        }
    }
    UIWidget::onHoverChange(hovered);
}

void UITextEdit::onGeometryChange(const Rect& oldRect, const Rect& newRect)
{
    // Done before the base handler, so that code run from there finds a text area updated for the
    // new rectangle.
    updateTextArea(true);
    UIWidget::onGeometryChange(oldRect, newRect);
}

// ---------------------------------------------------------------------------------------------
// style and events

void UITextEdit::onStyleApply(std::string_view styleName, const LUMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);

    // A text edit always draws its font unscaled.
    m_fontScale = 1.0f;
    for (const LUMLNodePtr& node : styleNode->children()) {
        m_fontScale = 1.0f;
        const std::string& tag = node->tag();
        // These keys are passed over here; the base call above was given the same node.
        if (tag == "ttf-font" || tag == "ttf-font-size" || tag == "ttf-stroke-width" || tag == "ttf-stroke-color" ||
            tag == "stroke" || tag == "font" || tag == "font-scale")
            continue;
        if (tag == "text") {
            setText(node->value());
            setCursorPos(int(m_text.size()), true);
        } else if (tag == "text-hidden")
            setTextHidden(node->value<bool>());
        else if (tag == "shift-navigation")
            setShiftNavigation(node->value<bool>());
        else if (tag == "multiline")
            setMultiline(node->value<bool>());
        else if (tag == "max-length")
            setMaxLength(node->value<uint32_t>());
        else if (tag == "editable")
            setEditable(node->value<bool>());
        else if (tag == "selectable")
            setSelectable(node->value<bool>());
        else if (tag == "selection-color")
            setSelectionColor(node->value<Color>());
        else if (tag == "selection-background-color")
            setSelectionBackgroundColor(node->value<Color>());
        else if (tag == "selection") {
            // The point carries the start in x and the end in y. Entries apply in node order, so
            // the range is clamped to the text held at this moment.
            const Point p = node->value<Point>();
            setSelection(p.x, p.y);
        } else if (tag == "cursor-visible")
            setCursorVisible(node->value<bool>());
        else if (tag == "change-cursor-image")
            setChangeCursorImage(node->value<bool>());
        else if (tag == "auto-scroll")
            setAutoScroll(node->value<bool>());
        else if (tag == "placeholder")
            setPlaceholder(node->value());
        else if (tag == "placeholder-color")
            setPlaceholderColor(node->value<Color>());
        else if (tag == "placeholder-align")
            setPlaceholderAlign(translateAlignment(node->value()));
        else if (tag == "placeholder-font")
            setPlaceholderFont(node->value());
    }

    // Multiline text starts at the top.
    if (isMultiline() && (m_textAlign & (Fw::AlignBottom | Fw::AlignVerticalCenter)) != 0) {
        // Decided after the loop because "multiline" may stand anywhere among the entries. Bottom
        // and centre are cleared before top is set, so one vertical flag remains and the
        // horizontal ones are kept.
        m_textAlign = (m_textAlign & ~(Fw::AlignBottom | Fw::AlignVerticalCenter)) | Fw::AlignTop;
        // The range is saved before updateText and set again after it, so the selection outlasts
        // the new layout.
        const int start = m_selectionStart, end = m_selectionEnd;
        updateText();
        setSelection(start, end);
    }
}

void UITextEdit::onTextChange(std::string_view text, std::string_view oldText)
{
    UIWidget::onTextChange(text, oldText);
}

void UITextEdit::onTextAreaUpdate(const Point& offset, const Size& visibleSize, const Size& totalSize)
{
    callField("onTextAreaUpdate", offset, visibleSize, totalSize);
}
