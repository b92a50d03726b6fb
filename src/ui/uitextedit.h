#pragma once

// UITextEdit: the widget in which the player types (chat lines, names, passwords, numbers,
// notes). On top of the widget's text it keeps a cursor, a selection, a scroll position (the
// text virtual offset), a mask for hidden text, a placeholder, validation and its own key,
// mouse, focus and hover handling. uitextedit.cpp holds the model, editing and input;
// uitexteditlayout.cpp the displayed text, the glyph layout, scrolling, hit testing and
// drawing.
//
// Thread: the logic-and-draw thread. drawSelf runs in the drawing walk (possibly on a worker
// while the logic thread waits): it only replays the glyphs laid out by updateTextArea and
// rebuilds the selection cache; it never lays out, resizes or raises events.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graphics/bitmapfont.h"
#include "ui/uiwidget.h"

class UITextEdit : public UIWidget
{
public:
    // Flag bits of the edit (the default word is 0x7F8).
    enum Flag : uint32_t
    {
        TextHidden = 0x1,
        ShiftNavigation = 0x2,
        Multiline = 0x4,
        CursorInRange = 0x8,
        CursorVisible = 0x10,
        Editable = 0x20,
        ChangeCursorImage = 0x40,
        UpdatesEnabled = 0x80,
        AutoScroll = 0x100,
        Selectable = 0x200,
        GlyphsChanged = 0x400,
    };

    // The cursor is shown this long after a blink cycle starts, and a new cycle starts after
    // the second figure.
    static constexpr int64_t kCursorShownMs = 333;
    static constexpr int64_t kCursorCycleMs = 665;

    UITextEdit();
    ~UITextEdit() override;

    // ---- cursor and selection ----
    void setCursorPos(int pos, bool focusCursor = false) { placeCursor(pos, focusCursor, false); }
    void moveCursorHorizontally(bool right);
    void moveCursorVertically(bool up);
    void setSelection(int start, int end);
    void selectAll() { setSelection(0, int(m_text.size())); }
    void clearSelection() { setSelection(0, 0); }
    bool hasSelection() const { return m_selectionEnd - m_selectionStart > 0; }
    std::string getSelection() const;
    int getTextPos(const Point& pos) const;
    void blinkCursor();

    // ---- editing ----
    void appendText(std::string_view text);
    void paste(std::string_view text);
    std::string copy();
    std::string cut();
    void del(bool right);
    void removeCharacter(bool right);
    void wrapText();

    // ---- settings ----
    void setTextVirtualOffset(const Point& offset);
    void setMaxLength(uint32_t maxLength) { m_maxLength = maxLength; }
    void setValidCharacters(std::string_view chars) { m_validCharacters = chars; }
    void setSelectionColor(const Color& color)
    {
        m_selectionColor = color;
        repaint();
    }
    void setSelectionBackgroundColor(const Color& color)
    {
        m_selectionBackgroundColor = color;
        repaint();
    }
    void setTextHidden(bool hidden);
    void setMultiline(bool on) { setFlag(Multiline, on); }
    void setShiftNavigation(bool on) { setFlag(ShiftNavigation, on); }
    void setEditable(bool on) { setFlag(Editable, on); }
    void setSelectable(bool on) { setFlag(Selectable, on); }
    void setCursorVisible(bool on) { setFlag(CursorVisible, on); }
    void setChangeCursorImage(bool on) { setFlag(ChangeCursorImage, on); }
    void setAutoScroll(bool on) { setFlag(AutoScroll, on); }
    void setPlaceholder(std::string_view text)
    {
        m_placeholder = text;
        repaint();
    }
    void setPlaceholderColor(const Color& color)
    {
        m_placeholderColor = color;
        repaint();
    }
    void setPlaceholderAlign(int align)
    {
        m_placeholderAlign = align;
        repaint();
    }
    void setPlaceholderFont(const std::string& fontName);

    const Point& getTextVirtualOffset() const { return m_textVirtualOffset; }
    const Size& getTextVirtualSize() const { return m_textVirtualSize; }
    const Size& getTextTotalSize() const { return m_textTotalSize; }
    int getCursorPos() const { return m_cursorPos; }
    uint32_t getMaxLength() const { return m_maxLength; }
    const std::string& getValidCharacters() const { return m_validCharacters; }
    int getSelectionStart() const { return m_selectionStart; }
    int getSelectionEnd() const { return m_selectionEnd; }
    const Color& getSelectionColor() const { return m_selectionColor; }
    const Color& getSelectionBackgroundColor() const { return m_selectionBackgroundColor; }
    const std::string& getDisplayedText() const { return m_displayedText; }
    const std::string& getPlaceholder() const { return m_placeholder; }
    const Rect& getDrawArea() const { return m_drawArea; }
    bool isEditable() const { return hasFlag(Editable); }
    bool isSelectable() const { return hasFlag(Selectable); }
    bool isCursorVisible() const { return hasFlag(CursorVisible); }
    bool isChangingCursorImage() const { return hasFlag(ChangeCursorImage); }
    bool isTextHidden() const { return hasFlag(TextHidden); }
    bool isShiftNavigation() const { return hasFlag(ShiftNavigation); }
    bool isMultiline() const { return hasFlag(Multiline); }
    bool isAutoScroll() const { return hasFlag(AutoScroll); }
    bool isCursorInRange() const { return hasFlag(CursorInRange); }
    // Whether a draw at the current clock shows the cursor (every condition of drawing).
    bool isCursorShown() const;
    // Screen and texture rectangle of each displayed character (empty outside the view).
    const GlyphRects& getGlyphs() const { return m_glyphs; }

    // ---- widget operations ----
    void drawSelf(DrawPoolType drawPane) override;
    void onStyleApply(std::string_view styleName, const LUMLNodePtr& styleNode) override;
    void onGeometryChange(const Rect& oldRect, const Rect& newRect) override;
    void onFocusChange(bool focused, uint8_t reason) override;
    void onHoverChange(bool hovered) override;
    bool onKeyText(std::string_view keyText) override;
    bool onKeyPress(uint8_t keyCode, int keyboardModifiers, int autoRepeatTicks) override;
    bool onMousePress(const Point& mousePos, uint8_t button) override;
    bool onMouseMove(const Point& mousePos, const Point& mouseMoved) override;
    bool onDoubleClick(const Point& mousePos) override;
    void updateText() override;
    bool isTextEdit() const override { return true; }
    void onTextChange(std::string_view text, std::string_view oldText) override;
    virtual void onTextAreaUpdate(const Point& offset, const Size& visibleSize, const Size& totalSize);

    // One character at the cursor (the typed-text and Enter path).
    void insertCharacter(char c);
    void deleteSelection();
    void updateDisplayedText();
    void updateTextArea(bool focusCursor, bool suppressEvent = false);

private:
    bool hasFlag(uint32_t flag) const { return (m_flags & flag) != 0; }
    void setFlag(uint32_t flag, bool on)
    {
        if (on)
            m_flags |= flag;
        else
            m_flags &= ~flag;
    }
    // A negative position means the end of the text; keepColumn keeps the remembered column.
    void placeCursor(int pos, bool focusCursor, bool keepColumn);
    // Replaces [from, to) of the text by `insert` when the result passes validation; the
    // selection is only removed once the insertion is accepted.
    bool replaceRange(int from, int to, std::string_view insert);
    // The text with the selection removed and `insert` placed where it was (or at the cursor).
    bool insertValidated(std::string_view insert);
    void extendSelection(int oldCursor);
    void deleteWordBeforeCursor();
    // Start and end of the displayed line holding the cursor, as text positions.
    int lineStartPos() const;
    int lineEndPos() const;

    int toDisplay(int textPos) const;
    int toText(int displayPos) const;
    // Index of the displayed line holding the displayed position, and its [start, end].
    size_t lineOf(int displayPos) const;
    int lineBegin(size_t line) const { return m_lineStarts[line]; }
    int lineEnd(size_t line) const;
    // Caret x of a displayed position in text-box coordinates (see uitexteditlayout.cpp).
    int caretX(int displayPos) const;
    int lineLeft(size_t line) const;
    int lineRight(size_t line) const;
    int lineStep() const;
    Point textOrigin() const { return m_drawArea.topLeft() - m_textVirtualOffset; }
    void rebuildSelectionCache();
    // Asks for a repaint of the interface pool at the caret's next change (drawing thread).
    void scheduleCursorBlink(int64_t dueMillis);

    std::string m_validCharacters;
    uint32_t m_maxLength = 0;
    Rect m_drawArea;
    Point m_textVirtualOffset;
    Size m_textVirtualSize{-1, -1};
    Size m_textTotalSize{-1, -1};
    int64_t m_cursorTicks = 0;
    int64_t m_cursorBlinkDue = 0; // clock milliseconds of the blink repaint last asked for
    uint32_t m_flags = 0x7F8;
    int m_selectionReference = 0;
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
    int m_cursorPos = 0;
    int m_rememberedColumn = -1;
    std::vector<int> m_textToDisplay;
    std::vector<int> m_displayToText;
    Color m_selectionColor = Color::white;
    Color m_selectionBackgroundColor = Color::black;
    GlyphRects m_glyphs;
    std::vector<size_t> m_selectedGlyphs;
    std::vector<Rect> m_selectionBoxes;
    std::string m_displayedText;
    // Coloured runs moved to displayed positions (drawing walks them with the glyphs).
    ColorSpans m_displayRuns;
    // Displayed position at which each displayed line starts.
    std::vector<int> m_lineStarts;
    Rect m_cursorRect;
    FontAtlasOffset m_glyphAtlasRegion;
    bool m_cursorPushed = false;

    std::string m_placeholder;
    Color m_placeholderColor{160, 160, 160, 255};
    int m_placeholderAlign = Fw::AlignLeftCenter;
    BitmapFontPtr m_placeholderFont;
};

using UITextEditPtr = std::shared_ptr<UITextEdit>;
