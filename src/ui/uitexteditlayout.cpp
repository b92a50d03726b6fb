// The text edit's geometry: the displayed text and its position maps, the text-area update
// (glyph layout, clipping and scrolling), vertical cursor moves, hit testing and drawing.
//
// Coordinates: the font lays the displayed text out in text-box coordinates (line l at
// y = l * line step); the text-box origin on screen is the draw area's top-left corner less
// the text virtual offset. Caret x values (remembered column, cursor) are text-box x values.
// The layout, vertical moves and hit tests run on the logic thread; drawSelf in the drawing
// walk only replays what the last text-area update prepared.

#include <algorithm>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "graphics/drawpoolmanager.h"
#include "ui/uitextedit.h"
#include "util/cliprect.h"

namespace {

// The cast matters because plain char may be signed: a byte such as 0xE9 would compare as negative
// and be taken for a control character. Bytes below 32, the line break among them, get no glyph
// and no width.
bool printable(char c) { return static_cast<unsigned char>(c) >= 32; }

} // namespace

// ---------------------------------------------------------------------------------------------
// position maps

int UITextEdit::toDisplay(int textPos) const
{
    // Until updateDisplayedText has filled the map, positions pass through unchanged. The clamps
    // keep the result a usable position of the displayed text, its end included, even for a caller
    // whose position is out of range.
    const int displayLength = int(m_displayedText.size());
    if (m_textToDisplay.empty())
        return std::clamp(textPos, 0, displayLength);
    const int index = std::clamp(textPos, 0, int(m_textToDisplay.size()) - 1);
    return std::clamp(m_textToDisplay[size_t(index)], 0, displayLength);
}

int UITextEdit::toText(int displayPos) const
{
    const int textLength = int(m_text.size());
    if (m_displayToText.empty())
        return std::clamp(displayPos, 0, textLength);
    const int index = std::clamp(displayPos, 0, int(m_displayToText.size()) - 1);
    return std::clamp(m_displayToText[size_t(index)], 0, textLength);
}

void UITextEdit::updateDisplayedText()
{
    // A hidden text shows one '*' per byte.
    const bool hidden = isTextHidden();
    // Declared outside the branch because `from` may refer to it until the end of the method.
    std::string masked;
    if (hidden)
        masked.assign(m_text.size(), '*');
    const std::string& from = hidden ? masked : m_text;
    if (isTextWrap() && m_rect.isValid() && m_font)
        m_displayedText = m_font->wrapText(from, getPaddingRect().width() - m_textOffset.x, m_wrapOptions);
    else
        m_displayedText = from;

    // Walk the source and the displayed text together: wrapping inserts line breaks and
    // hyphens into the displayed text and may swallow a space of the source.
    const size_t sourceLength = from.size(), displayLength = m_displayedText.size();
    m_textToDisplay.assign(sourceLength + 1, 0);
    m_displayToText.assign(displayLength + 1, 0);
    size_t i = 0, j = 0;
    // Each pass writes the entry of both current indexes before moving, so while one index waits
    // for the other its entry is overwritten and the last value stays. Example: "ab cd" wrapped to
    // "ab\ncd" gives text to display 0 1 3 3 4 5 and display to text 0 1 2 3 4 5. The space, text
    // position 2, first maps to the break at 2 and then to the start of the second line at 3.
    // Every branch advances at least one index, so the loop ends.
    while (i < displayLength || j < sourceLength) {
        if (j < sourceLength)
            m_textToDisplay[j] = int(i);
        if (i < displayLength)
            m_displayToText[i] = int(j);
        const char d = i < displayLength ? m_displayedText[i] : '\0';
        if (i < displayLength && j < sourceLength && d == from[j]) {
            ++i;
            ++j;
        } else if (i < displayLength && (d == '\n' || d == '-')) {
            // Tested after the equality case, so a break or hyphen that is also in the source is
            // matched as ordinary text and only an inserted one is stepped over here.
            ++i;
        } else if (j < sourceLength && (i >= displayLength || from[j] == ' ')) {
            ++j;
        } else if (j < sourceLength) {
            // Characters that differ for no known reason are paired one to one, which keeps both
            // maps filled and in ascending order.
            ++i;
            ++j;
        } else {
            ++i;
        }
    }
    // The extra last entry ties the two ends together, so a cursor behind the last character has a
    // place in both maps.
    m_textToDisplay[sourceLength] = int(displayLength);
    m_displayToText[displayLength] = int(sourceLength);

    // Coloured ranges in displayed positions; ranges landing on one position keep the later.
    m_displayRuns.clear();
    // The run positions count bytes of m_text, and the maps must be complete before toDisplay can
    // move them. Only the last stored run is compared, so the merge relies on runs arriving in
    // ascending order.
    for (const auto& [at, color] : m_colorRuns) {
        const int pos = toDisplay(at);
        if (!m_displayRuns.empty() && m_displayRuns.back().first == pos)
            m_displayRuns.back().second = color;
        else
            m_displayRuns.emplace_back(pos, color);
    }
}

// ---------------------------------------------------------------------------------------------
// lines of the displayed text

int UITextEdit::lineStep() const { return m_font ? m_font->getGlyphHeight() + m_font->getGlyphSpacing().height() : 0; }

size_t UITextEdit::lineOf(int displayPos) const
{
    if (m_lineStarts.empty())
        return 0;
    const auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), displayPos);
    return it == m_lineStarts.begin() ? 0 : size_t(it - m_lineStarts.begin()) - 1;
}

int UITextEdit::lineEnd(size_t line) const
{
    // The end of a line is the index of its line break, one before the next start; the last line
    // ends at the text size. Loops over a line therefore run up to but not including the end.
    return line + 1 < m_lineStarts.size() ? m_lineStarts[line + 1] - 1 : int(m_drawText.size());
}

int UITextEdit::lineLeft(size_t line) const
{
    // Needs a filled m_lineStarts, since lineBegin indexes it unchecked; the callers test for that
    // first. The end is also limited to the glyph positions, which may be fewer than the
    // characters.
    const int end = std::min(lineEnd(line), int(m_glyphPositions.size()));
    for (int k = lineBegin(line); k < end; ++k)
        if (printable(m_drawText[size_t(k)]))
            return m_glyphPositions[size_t(k)].x;
    // An empty line starts where the alignment puts an empty line.
    if (m_textAlign & Fw::AlignRight)
        return m_textSize.width();
    if (m_textAlign & Fw::AlignHorizontalCenter)
        return m_textSize.width() / 2;
    return 0;
}

int UITextEdit::lineRight(size_t line) const
{
    // Stays -1 for a line without printable characters, which getTextPos uses to recognise an
    // empty line. Otherwise it is the last pixel column inside the glyph, one less than the caret
    // x behind it: a glyph at 20 with width 7 gives 26 here and 27 in caretX.
    int right = -1;
    const int end = std::min(lineEnd(line), int(m_glyphPositions.size()));
    for (int k = lineBegin(line); k < end; ++k) {
        const char c = m_drawText[size_t(k)];
        if (printable(c))
            right = std::max(right, m_glyphPositions[size_t(k)].x + m_font->getGlyphSize(uint8_t(c)).width() - 1);
    }
    return right;
}

int UITextEdit::caretX(int displayPos) const
{
    if (m_lineStarts.empty() || !m_font)
        return 0;
    const int n = std::min(int(m_drawText.size()), int(m_glyphPositions.size()));
    const size_t line = lineOf(displayPos);
    // Before a printable character the caret stands at that glyph's left edge. On a line break or
    // at the end of the text there is no such glyph, so the search goes back along the same line
    // for the last printable one and uses its right edge.
    if (displayPos < n && printable(m_drawText[size_t(displayPos)]))
        return m_glyphPositions[size_t(displayPos)].x;
    for (int k = std::min(displayPos, n) - 1; k >= lineBegin(line); --k) {
        const char c = m_drawText[size_t(k)];
        if (printable(c))
            return m_glyphPositions[size_t(k)].x + m_font->getGlyphSize(uint8_t(c)).width();
    }
    return lineLeft(line);
}

// ---------------------------------------------------------------------------------------------
// the text-area update

void UITextEdit::updateTextArea(bool focusCursor, bool suppressEvent)
{
    // Leaving early keeps the previous layout as it was, so drawing and hit testing go on with the
    // old glyphs until an update gets through.
    if (!hasFlag(UpdatesEnabled) || !m_rect.isValid() || !m_font)
        return;

    setFlag(GlyphsChanged, true);
    // Runs only while no text events are stored. parseTextEvents can change m_text, seen here by
    // its size, and then the displayed text and both maps must be rebuilt before the layout below
    // uses them.
    if (hasEventListener(Fw::TextClickEvent | Fw::TextHoverEvent) && textExtras().textEvents.empty() &&
        !m_text.empty()) {
        const size_t before = m_text.size();
        parseTextEvents();
        if (m_text.size() != before)
            updateDisplayedText();
    }
    m_drawText = m_displayedText;
    const BitmapFont& font = *m_font;
    font.layoutGlyphs(m_drawText, m_textAlign, m_glyphPositions, &m_textSize);
    const size_t n = std::min(m_drawText.size(), m_glyphPositions.size());

    // A widget that resizes with its text.
    const bool hAuto = isTextHorizontalAutoResize(), vAuto = isTextVerticalAutoResize();
    // The resize must come before getPaddingRect is read below, or clipping and scrolling would
    // use the old box. A text 80 wide with offset 2 and padding 4 on each side asks for a width of
    // 90. With wrapping on, a usable width is kept, because the wrap width itself is derived from
    // it.
    if (hAuto || vAuto) {
        const int boxWidth = m_textSize.width() + m_textOffset.x + m_padding.left + m_padding.right;
        const int boxHeight = m_textSize.height() + m_textOffset.y + m_padding.top + m_padding.bottom;
        const int width = (hAuto && !isTextWrap()) || m_rect.width() < 1 ? boxWidth : m_rect.width();
        const int height = vAuto || m_rect.height() < 1 ? boxHeight : m_rect.height();
        setRect(Rect(m_rect.topLeft(), Size(width, height)));
    }

    m_glyphs.resize(m_drawText.size());
    const Point oldOffset = m_textVirtualOffset;
    const Size oldVirtualSize = m_textVirtualSize, oldTotalSize = m_textTotalSize;
    const Rect padding = getPaddingRect();
    // A text that fits has nothing to scroll to, so an offset left over from a longer text is
    // dropped on that axis.
    if (padding.width() >= m_textSize.width())
        m_textVirtualOffset.x = 0;
    if (padding.height() >= m_textSize.height())
        m_textVirtualOffset.y = 0;
    setFlag(CursorInRange, false);

    // Lines of the displayed text.
    m_lineStarts.clear();
    m_lineStarts.push_back(0);
    for (size_t i = 0; i < m_drawText.size(); ++i)
        if (m_drawText[i] == '\n')
            m_lineStarts.push_back(int(i + 1));

    // The cursor's line and x.
    const int display = std::clamp(toDisplay(m_cursorPos), 0, int(n));
    const size_t cursorLine = lineOf(display);
    const int cursorX = caretX(display);
    const int glyphHeight = font.getGlyphHeight();
    const int lineTop = int(cursorLine) * lineStep();
    const int lineBottom = lineTop + glyphHeight - 1;
    const int visibleWidth = (m_rect.x2 - m_rect.x1) - (m_padding.left + m_padding.right);
    const int visibleHeight = m_rect.y2 - m_rect.y1;

    Point& offset = m_textVirtualOffset;
    // Scrolls by the smallest amount that brings the caret into view. With offset 0 and a visible
    // width of 100, a caret at x 130 moves the offset to 30 and so stands at the right edge;
    // moving it back to x 20 then sets the offset to 20.
    if (focusCursor && isAutoScroll()) {
        if (lineTop < offset.y)
            offset.y = std::max(lineTop, 0);
        else if (lineBottom > offset.y + visibleHeight)
            offset.y += lineBottom - (offset.y + visibleHeight);
        if (cursorX < offset.x)
            offset.x = std::max(cursorX, 0);
        else if (cursorX > offset.x + visibleWidth)
            offset.x += cursorX - (offset.x + visibleWidth);
        setFlag(CursorInRange, true);
    } else {
        // Without focusing, the offset is left alone and the caret may lie outside the view; the
        // flag then keeps drawSelf from painting it, as m_cursorRect is not clipped.
        setFlag(CursorInRange, cursorX >= offset.x && cursorX <= offset.x + visibleWidth && lineBottom >= offset.y &&
                                   lineTop <= offset.y + visibleHeight);
    }

    m_drawArea = padding;
    m_textVirtualSize = Size(padding.width(), padding.height());
    m_textTotalSize = Size(std::max(m_textVirtualSize.width(), m_textSize.width()),
                           std::max(m_textVirtualSize.height(), m_textSize.height()));
    // Compared with the values saved before the offset was touched, so both the reset of a fitting
    // text and the caret scrolling count as a change.
    const bool changed = offset != oldOffset || m_textVirtualSize != oldVirtualSize || m_textTotalSize != oldTotalSize;

    // Alignment of the text box inside the visible area.
    int dx = 0, dy = 0;
    if (m_textAlign & Fw::AlignBottom)
        dy = m_textVirtualSize.height() - m_textSize.height();
    else if (m_textAlign & Fw::AlignVerticalCenter)
        dy = (m_textVirtualSize.height() - m_textSize.height()) / 2;
    if (m_textAlign & Fw::AlignRight)
        dx = m_textVirtualSize.width() - m_textSize.width();
    else if (m_textAlign & Fw::AlignHorizontalCenter)
        dx = (m_textVirtualSize.width() - m_textSize.width()) / 2;
    // Has to precede textOrigin below, which reads m_drawArea. Glyphs, caret, selection boxes and
    // hit tests all start from that origin, so they shift together.
    m_drawArea.translate(Point(dx, dy));

    // Every glyph on screen, cut to the padding rectangle. The texture rectangles are the
    // sheet's: the pool moves them into its atlas itself when the sheet has a place there.
    const Point origin = textOrigin();
    // m_glyphs stays parallel to m_drawText, one entry per character. Characters that are not
    // drawn keep reset rectangles instead of being left out, since colour runs and the selection
    // look glyphs up by displayed position.
    for (size_t i = 0; i < m_drawText.size(); ++i) {
        auto& [dest, src] = m_glyphs[i];
        dest = Rect();
        src = Rect();
        const uint8_t c = uint8_t(m_drawText[i]);
        if (i >= n || c < 32)
            continue;
        const Size& size = font.getGlyphSize(c);
        if (size.width() <= 0 || size.height() <= 0)
            continue;
        Rect box(origin + m_glyphPositions[i] + font.getGlyphOffset(c), size);
        if (!overlaps(box, padding))
            continue;
        Rect tex = font.getGlyphTextureCoords(c);
        // Box and texture rectangle are cut together; cutting only the box would squeeze the whole
        // glyph into the part that is left at the edge.
        stdext::clipWithSource(box, tex, padding);
        dest = box;
        src = tex;
    }
    m_cursorRect = Rect(origin.x + cursorX, origin.y + lineTop, 1, glyphHeight);

    if (hasEventListener(Fw::TextClickEvent | Fw::TextHoverEvent)) {
        std::vector<Rect>& glyphRects = editTextExtras().glyphRects;
        glyphRects.resize(m_glyphs.size());
        for (size_t i = 0; i < m_glyphs.size(); ++i)
            glyphRects[i] = m_glyphs[i].first;
        computeTextEventRects();
    }

    // Raised after the glyphs, lines and caret rectangle are stored, so a handler that queries the
    // widget sees the new layout.
    if (changed && !suppressEvent)
        onTextAreaUpdate(m_textVirtualOffset, m_textVirtualSize, m_textTotalSize);
    repaint();
}

void UITextEdit::updateText()
{
    // The new text may be shorter than the old one, and the selection bounds refer to the old
    // text. Both are put right before updateDisplayedText and updateTextArea, in that order, since
    // the second lays out what the first produced.
    m_cursorPos = std::clamp(m_cursorPos, 0, int(m_text.size()));
    if (isSelectable()) {
        m_selectionStart = m_selectionEnd = 0;
        setFlag(GlyphsChanged, true);
    }
    blinkCursor();
    updateDisplayedText();
    updateTextArea(true);
}

// ---------------------------------------------------------------------------------------------
// vertical moves and hit testing

void UITextEdit::moveCursorVertically(bool up)
{
    if (!m_font || m_lineStarts.empty())
        return;
    const int display = toDisplay(m_cursorPos);
    const size_t line = lineOf(display);
    // Taken only on the first of a series of vertical moves and then kept. From x 80, passing a
    // line that ends at 30 puts the cursor at 30, but the next long line is again searched for 80.
    if (m_rememberedColumn < 0)
        m_rememberedColumn = caretX(display);
    blinkCursor();

    if (up && line == 0) {
        placeCursor(0, true, true);
        return;
    }
    if (!up && line + 1 >= m_lineStarts.size()) {
        placeCursor(int(m_text.size()), true, true);
        return;
    }
    const size_t target = up ? line - 1 : line + 1;

    // Candidates: the line's left edge (before its first glyph) and the right edge of each
    // glyph (after it); the nearest to the remembered column wins, the earlier on a tie.
    int best = lineBegin(target);
    // Example: left edge 0, glyphs ending at 8, 16 and 24, remembered column 13. The distances are
    // 13, 5, 3 and 11, so the cursor goes behind the second glyph.
    int bestDistance = std::abs(lineLeft(target) - m_rememberedColumn);
    const int end = std::min(lineEnd(target), int(m_glyphPositions.size()));
    for (int k = lineBegin(target); k < end; ++k) {
        const char c = m_drawText[size_t(k)];
        if (!printable(c))
            continue;
        const int right = m_glyphPositions[size_t(k)].x + m_font->getGlyphSize(uint8_t(c)).width();
        const int distance = std::abs(right - m_rememberedColumn);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = k + 1;
        }
    }
    placeCursor(toText(best), true, true);
}

int UITextEdit::getTextPos(const Point& pos) const
{
    // When the drawn text differs from the displayed text, the line starts and glyph positions
    // describe an older text and cannot be matched with the maps.
    if (m_displayedText.empty() || !m_font || m_lineStarts.empty() || m_drawText != m_displayedText)
        return 0;
    const int textLength = int(m_text.size());
    const Point origin = textOrigin();
    const int step = std::max(lineStep(), 1);
    const int glyphHeight = m_font->getGlyphHeight();
    const size_t lines = m_lineStarts.size();

    const int y = pos.y - origin.y;
    if (y < 0)
        return 0;
    if (y > int(lines - 1) * step + glyphHeight - 1)
        return textLength;
    size_t line = std::min(size_t(y / step), lines - 1);
    const int bottom = int(line) * step + glyphHeight - 1;
    if (y > bottom && line + 1 < lines) {
        // Between two lines: the nearer one, the upper on a tie.
        const int nextTop = int(line + 1) * step;
        if (nextTop - y < y - bottom)
            ++line;
    }

    const int x = pos.x - origin.x;
    const int right = lineRight(line);
    if (right < 0 || x <= lineLeft(line))
        return toText(lineBegin(line));
    if (x >= right) {
        const int end = lineEnd(line);
        if (line + 1 == lines)
            return textLength;
        int result = toText(lineBegin(line));
        while (result < textLength && toDisplay(result + 1) <= end)
            ++result;
        return result;
    }
    const int end = std::min(lineEnd(line), int(m_glyphPositions.size()));
    for (int k = lineBegin(line); k < end; ++k) {
        const char c = m_drawText[size_t(k)];
        // The first glyph whose last column lies beyond x is the one hit, and the position before
        // it is returned, whichever half was clicked. For glyphs of width 8 at 0 and 8, x 3 gives
        // the first and x 7 already the second.
        if (printable(c) && m_glyphPositions[size_t(k)].x + m_font->getGlyphSize(uint8_t(c)).width() - 1 > x)
            return toText(k);
    }
    return toText(end);
}

// ---------------------------------------------------------------------------------------------
// drawing (drawing walk)

void UITextEdit::rebuildSelectionCache()
{
    m_selectedGlyphs.clear();
    m_selectionBoxes.clear();
    if (!m_font)
        return;
    const int start = toDisplay(m_selectionStart), end = toDisplay(m_selectionEnd);
    const Rect padding = getPaddingRect();
    const Point origin = textOrigin();
    const int lineHeight = m_font->getGlyphHeight();
    // The caches are indexed by displayed position, so the end is limited by every array read in
    // the loop.
    const int n = std::min({end, int(m_drawText.size()), int(m_glyphPositions.size()), int(m_glyphs.size())});
    for (int i = std::max(start, 0); i < n; ++i) {
        const uint8_t c = uint8_t(m_drawText[size_t(i)]);
        if (m_glyphs[size_t(i)].first.isValid() && m_glyphs[size_t(i)].second.isValid())
            m_selectedGlyphs.push_back(size_t(i));

        int width = 0;
        Point at = m_glyphPositions[size_t(i)];
        if (c == '\n') {
            // A line break's box stands after the last glyph of its line.
            at = Point(caretX(i), int(lineOf(i)) * lineStep());
            width = lineHeight / 4;
        } else if (c >= 32) {
            // The box reaches to the next glyph's position on the same line: a glyph at 10 with
            // offset 1 and a neighbour at 19 gives a box from 11 with width 8. The last glyph of a
            // line has no such neighbour and uses its own advance or size, whichever reaches
            // further.
            const int x = at.x + m_font->getGlyphOffset(c).x;
            if (i + 1 < int(m_drawText.size()) && printable(m_drawText[size_t(i + 1)]) &&
                m_glyphPositions[size_t(i + 1)].y == at.y)
                width = m_glyphPositions[size_t(i + 1)].x - x;
            else
                width = std::max(m_font->getGlyphOffset(c).x + m_font->getGlyphAdvance(c),
                                 m_font->getGlyphSize(c).width());
            if (c == ' ')
                width = std::max(width, lineHeight / 4);
            at.x = x;
        }
        // Control characters other than the line break keep width 0 and get no box.
        if (width <= 0)
            continue;
        Rect box(origin + at, Size(width, lineHeight));
        box = box.intersection(padding);
        if (box.isValid())
            m_selectionBoxes.push_back(box);
    }
}

void UITextEdit::drawSelf(DrawPoolType drawPane)
{
    if (drawPane != DrawPoolType::Foreground)
        return;
    const bool shaded = hasShader();
    if (shaded)
        g_drawPool.setShaderProgram(m_shader);
    if (m_backgroundColor.aF() > 0.003f)
        drawBackground(m_rect);
    drawBorder(m_rect);
    drawImage(m_rect);
    drawIcon(m_rect);
    // The shader covers only the background, border, image and icon; it is reset here so that
    // text, selection and caret are drawn without it.
    if (shaded)
        g_drawPool.resetShaderProgram();
    if (!m_font)
        return;

    // The flag is consumed by this draw whether or not there is a selection. Whatever changes the
    // glyphs or the selection range must set it again, or the cached boxes below stay as they
    // were.
    const bool glyphsChanged = hasFlag(GlyphsChanged);
    setFlag(GlyphsChanged, false);

    const auto transparentBlack = [](const Color& c) { return c.rgba() == 0; };
    if (m_displayedText.empty() && !m_placeholder.empty() && !transparentBlack(m_placeholderColor)) {
        const BitmapFontPtr& font = m_placeholderFont ? m_placeholderFont : m_font;
        font->drawText(m_placeholder, m_drawArea, m_placeholderColor, m_placeholderAlign);
    }

    const TexturePtr& texture = m_font->getTexture();
    if (!transparentBlack(m_color)) {
        // Glyphs are visited in ascending order, so the run index only moves forward. With runs at
        // 3 and 7, glyphs 0 to 2 use m_color, 3 to 6 the first run and the rest the second.
        size_t run = 0;
        for (size_t i = 0; i < m_glyphs.size(); ++i) {
            const auto& [dest, src] = m_glyphs[i];
            if (!dest.isValid() || !src.isValid())
                continue;
            const Color* color = &m_color;
            if (!m_displayRuns.empty()) {
                while (run + 1 < m_displayRuns.size() && size_t(m_displayRuns[run + 1].first) <= i)
                    ++run;
                if (size_t(m_displayRuns[run].first) <= i)
                    color = &m_displayRuns[run].second;
            }
            g_drawPool.addTexturedRect(dest, texture, src, *color);
        }
    }

    if (m_textExtras && m_textExtras->underline && m_textExtras->underline->getVertexCount() > 0)
        g_drawPool.addTexturedCoordsBuffer(nullptr, *m_textExtras->underline, m_color);

    if (hasSelection()) {
        if (glyphsChanged)
            rebuildSelectionCache();
        // The filled boxes cover the text already drawn, so the selected glyphs are drawn a second
        // time on top in the selection colour.
        for (const Rect& box : m_selectionBoxes)
            g_drawPool.addFilledRect(box, m_selectionBackgroundColor);
        for (const size_t i : m_selectedGlyphs)
            if (i < m_glyphs.size())
                g_drawPool.addTexturedRect(m_glyphs[i].first, texture, m_glyphs[i].second, m_selectionColor);
    }

    if (isExplicitlyEnabled() && hasFlag(CursorVisible) && hasFlag(CursorInRange) && isActive()) {
        const int64_t elapsed = g_clock.millis() - m_cursorTicks;
        // For a cycle starting at 1000 the caret is drawn up to 1333, with a repaint asked for at
        // 1334, and hidden up to 1665, with the next at 1666. That draw only starts the new cycle
        // and asks for another one a millisecond later. While the widget is not active nothing is
        // scheduled, so the blinking stops by itself.
        if (elapsed <= kCursorShownMs) {
            const bool inSelection = hasSelection() && m_selectionStart <= m_cursorPos && m_cursorPos <= m_selectionEnd;
            g_drawPool.addFilledRect(m_cursorRect, inSelection ? m_selectionColor : m_color);
            scheduleCursorBlink(m_cursorTicks + kCursorShownMs + 1);
        } else if (elapsed > kCursorCycleMs) {
            m_cursorTicks = g_clock.millis();
            scheduleCursorBlink(m_cursorTicks + 1); // the new cycle shows it from the next fill
        } else {
            scheduleCursorBlink(m_cursorTicks + kCursorCycleMs + 1);
        }
    }
}

void UITextEdit::scheduleCursorBlink(int64_t dueMillis)
{
    // The interface pool is filled only when something asks for it: the blink asks when the
    // caret is next due to change, once per change however often the pool is filled meanwhile.
    if (dueMillis == m_cursorBlinkDue)
        return;
    m_cursorBlinkDue = dueMillis;
    // The lambda captures nothing, so the pending event does not depend on this widget still
    // existing. A due time already past becomes a delay of 0.
    g_dispatcher.scheduleEvent([] { repaint(); }, int(std::max<int64_t>(dueMillis - g_clock.millis(), 0)));
}
