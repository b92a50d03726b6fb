// The widget's text: plain and coloured text, fonts and strokes, the layout step updateText,
// text-event spans with their glyph and span rectangles, the text style attributes, and
// drawText. Everything but drawText runs on the logic thread; drawText runs in the drawing
// walk and only rebuilds the glyph quads (layout, auto-resize and span rectangles are finished
// on the logic thread after every text or geometry change).
//
// Coloured-text and span markup arrive from servers and chat: both are found with linear
// scanners, never with a backtracking regular expression.

#include <algorithm>
#include <cmath>
#include <sstream>
#include <utility>

#include "core/logging/logger.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/fontmanager.h"
#include "graphics/ttfloader.h"
#include "lua/luainterface.h"
#include "ui/uistylechildren.h"
#include "ui/uistylewords.h"
#include "ui/uiwidget.h"
#include "util/string.h"
#include "web/html/htmlnode.h"

namespace {

constexpr std::string_view kSpanOpen = "[text-event]";
constexpr std::string_view kSpanClose = "[/text-event]";

// The next coloured piece "{text, colour}" at or after `from`: the text is everything up to the
// last comma before the closing brace (it may hold commas), the colour what follows that comma
// and its spaces. A match is the leftmost one, with the longest text.
struct ColorMatch
{
    // Left at npos when nothing was found, which is what callers test. Both views point into the
    // scanned string, so a match is valid only while that string lives.
    size_t begin = std::string_view::npos; // position of "{"
    size_t end = 0;                        // one past "}"
    std::string_view text, color;
};

// For "{a, b, #ff0000}" the closing brace is at 14 and the last comma at 5, so the text is "a, b"
// and the colour "#ff0000". The scan always moves past the closing brace it has just examined, so
// the work stays linear even for input full of unmatched braces.
ColorMatch findColoredPiece(std::string_view s, size_t from)
{
    ColorMatch m;
    size_t open = s.find('{', from);
    while (open != std::string_view::npos) {
        const size_t close = s.find('}', open + 1);
        if (close == std::string_view::npos)
            return m; // no closing brace anywhere after: no match at all
        // The last comma with at least one character of text before it and one after it.
        const size_t comma = close >= open + 3 ? s.rfind(',', close - 2) : std::string_view::npos;
        // A comma at open + 1 would leave the text empty, and rfind may also return a comma lying
        // before the opening brace; this one test rejects both.
        if (comma != std::string_view::npos && comma >= open + 2) {
            size_t colorStart = comma + 1;
            // Stops one character short of the brace, so the colour always has at least one
            // character: "{a,  }" yields a single space as its colour, which is then left to
            // parseColorOr.
            while (colorStart + 1 < close && s[colorStart] == ' ')
                ++colorStart;
            m.begin = open;
            m.end = close + 1;
            m.text = s.substr(open + 1, comma - open - 1);
            m.color = s.substr(colorStart, close - colorStart);
            return m;
        }
        // No start between here and the closing brace can match either: its text would be
        // shorter still, with no comma.
        open = s.find('{', close + 1);
    }
    return m;
}

// The next "[text-event]...[/text-event]" at or after `from` whose span text holds no line
// break; {npos, ...} when there is none.
struct SpanMatch
{
    size_t begin = std::string_view::npos;
    size_t end = 0;
    std::string_view text;
};

// Pairs an opening marker with the nearest closing marker after it, so a second opening marker in
// between simply becomes part of the span text. When no closing marker follows, later starts can't
// succeed either and the search ends at once.
SpanMatch findSpan(std::string_view s, size_t from)
{
    SpanMatch m;
    size_t open = s.find(kSpanOpen, from);
    while (open != std::string_view::npos) {
        const size_t textStart = open + kSpanOpen.size();
        const size_t close = s.find(kSpanClose, textStart);
        if (close == std::string_view::npos)
            return m;
        const size_t lineBreak = s.find_first_of("\r\n", textStart);
        // Only a break between the two markers disqualifies the span; one that comes after the
        // closing marker is ordinary text.
        if (lineBreak == std::string_view::npos || lineBreak > close) {
            m.begin = open;
            m.end = close + kSpanClose.size();
            m.text = s.substr(textStart, close - textStart);
            return m;
        }
        // Every start before the line break would have to cross it.
        open = s.find(kSpanOpen, lineBreak + 1);
    }
    return m;
}

// Colour words come from markup and styles, so a word that Color rejects with an exception costs
// only its colour: the caller's fallback is used and the text is still shown.
Color parseColorOr(std::string_view text, const Color& fallback)
{
    try {
        return Color(text);
    } catch (const std::exception&) {
        return fallback;
    }
}

// Changes its argument: a leading \x01 byte asks for no underline and is cut from the view. It
// must therefore run before the event's text and positions are taken, or the marker byte would be
// counted and displayed.
bool isUnderlinedText(std::string_view& text)
{
    if (!text.empty() && text[0] == '\x01') {
        text.remove_prefix(1);
        return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// setting the text

void UIWidget::dropTextCaches()
{
    // Clears what was derived from the old text but leaves m_colorRuns, m_drawText and
    // m_glyphPositions, which the next layout replaces or the caller handles. It has to run before
    // new markup is parsed, because parsing appends to textEvents.
    m_drawRuns.clear();
    m_runCoords.clear();
    m_textCoords.clear();
    if (m_textExtras) {
        m_textExtras->textEvents.clear();
        m_textExtras->textEventRects.clear();
        m_textExtras->glyphRects.clear();
        if (m_textExtras->underline)
            m_textExtras->underline->clear();
    }
    m_textQuadsStale = true;
}

void UIWidget::setText(std::string_view text, bool dontFireLuaCall)
{
    // Copied before anything is changed, since the view may point into m_text itself, as it does
    // when parseTextStyle passes m_text back in.
    std::string newText(text);
    if (hasProp(WidgetProp::TextUpperCase))
        stdext::toupper(newText);
    // Equal characters are not enough to stop here: when colour runs exist, the same text set
    // plainly must still lose its colours.
    if (newText == m_text && m_colorRuns.empty())
        return;
    m_colorRuns.clear();
    dropTextCaches();

    // The old text is kept for onTextChange, which runs last, so a script handler sees the widget
    // with its new text already in place.
    std::string oldText = std::move(m_text);
    m_text = std::move(newText);
    if (!m_htmlNode || isTextEdit()) {
        updateText();
    } else {
        // Widgets built from HTML lay their text out in the HTML layout.
        applyHtmlWhiteSpace();
        scheduleHtmlUpdate(WidgetProp::HtmlSizeUpdate);
        refreshHtmlAncestors(true);
    }
    if (!dontFireLuaCall)
        onTextChange(m_text, oldText);
}

// Returns the piece without its markers and records an event for each span. The offset is the
// length of the text already produced before this piece, so positions refer to the whole text.
// With offset 10, "Say [text-event]hi[/text-event]!" becomes "Say hi!" with an event from 14 to
// 16, the end being exclusive.
std::string UIWidget::parseTextEventsInPiece(std::string_view piece, size_t offset)
{
    // Twelve is the length of the opening marker, so a shorter piece can't hold one. Most of the
    // work is skipped for text without markup.
    if (piece.size() < 12 || piece.find(kSpanOpen) == std::string_view::npos)
        return std::string(piece);
    std::string out;
    out.reserve(piece.size());
    size_t pos = 0;
    for (SpanMatch m = findSpan(piece, 0); m.begin != std::string_view::npos; m = findSpan(piece, pos)) {
        out.append(piece.substr(pos, m.begin - pos));
        std::string_view spanText = m.text;
        const bool underlined = isUnderlinedText(spanText);
        TextEvent event;
        event.text = std::string(spanText);
        // Taken before the span text is appended, so out.size() is exactly where the span begins
        // in the stripped text. An empty span gets start equal to end, and computeTextEventRects
        // later passes over it.
        event.start = uint32_t(offset + out.size());
        event.end = uint32_t(event.start + spanText.size());
        event.noUnderline = !underlined;
        editTextExtras().textEvents.push_back(std::move(event));
        out.append(spanText);
        pos = m.end;
    }
    out.append(piece.substr(pos));
    return out;
}

void UIWidget::parseTextEvents()
{
    // The source is moved out because m_text is rebuilt from it; the explicit clear gives m_text a
    // defined value, which a moved-from string does not promise.
    const std::string source = std::move(m_text);
    m_text.clear();
    if (m_textExtras)
        m_textExtras->textEvents.clear();
    m_text = parseTextEventsInPiece(source, 0);
}

// Splits the input into coloured and plain pieces and builds the text and its colour runs side by
// side. "Hi {you, #ff0000}!" gives "Hi you!" with runs starting at 0, 3 and 6. Unlike setText it
// makes no comparison with the current text, so each call lays out again and, unless told not to,
// calls onTextChange.
void UIWidget::setColoredText(std::string_view coloredText, bool dontFireLuaCall)
{
    m_colorRuns.clear();
    dropTextCaches();
    // Remembered so that setColor can later tell which runs merely followed the widget's colour
    // and which carried another one.
    m_defaultRunColor = m_color;
    m_colorRuns.reserve(coloredText.size() / 20 + 5);

    std::string result;
    result.reserve(coloredText.size());
    // A run stores only where it starts and lasts until the next one. Both the event offset and
    // the run start need the length of the result before this piece, so the append has to come
    // last.
    const auto addPiece = [&](std::string_view piece, const Color& color) {
        const std::string plain = parseTextEventsInPiece(piece, result.size());
        m_colorRuns.emplace_back(int(result.size()), color);
        result.append(plain);
    };

    size_t pos = 0;
    for (ColorMatch m = findColoredPiece(coloredText, 0); m.begin != std::string_view::npos;
         m = findColoredPiece(coloredText, pos)) {
        if (m.begin > pos)
            addPiece(coloredText.substr(pos, m.begin - pos), m_defaultRunColor);
        // An unreadable colour turns the piece white, not the widget's own colour, so a later
        // setColor leaves it alone unless the default was white too.
        addPiece(m.text, parseColorOr(m.color, Color::white));
        pos = m.end;
    }
    if (pos < coloredText.size())
        addPiece(coloredText.substr(pos), m_defaultRunColor);

    // Done after parsing because the markers are matched in lower case. Runs and events hold
    // positions in this string, so they rely on its length staying the same; the event texts keep
    // the case they were written in.
    if (hasProp(WidgetProp::TextUpperCase))
        stdext::toupper(result);

    std::string oldText = std::move(m_text);
    m_text = std::move(result);
    updateText();
    if (!dontFireLuaCall)
        onTextChange(m_text, oldText);
}

void UIWidget::setColor(const Color& color)
{
    if (color.rgba() == m_color.rgba())
        return;
    // Runs carry their own colours, so those equal to the old default are recoloured one by one.
    // The comparison is by value: a piece that was explicitly given the default colour changes as
    // well.
    if (!m_colorRuns.empty()) {
        const uint32_t old = m_defaultRunColor.rgba();
        for (auto& run : m_colorRuns)
            if (run.second.rgba() == old)
                run.second = color;
        // m_drawRuns is the laid-out copy of the runs and no layout follows here, so it needs the
        // same change for drawing to pick up the new colour.
        for (auto& run : m_drawRuns)
            if (run.second.rgba() == old)
                run.second = color;
        m_defaultRunColor = color;
        m_runCoords.clear();
        m_textCoords.clear();
        m_textQuadsStale = true;
    }
    // Plain text needs no new quads, since drawText passes m_color along with the buffer each
    // time.
    m_color = color;
    repaint();
}

// ---------------------------------------------------------------------------------------------
// layout

void UIWidget::updateText()
{
    // A text of a widget built from HTML is sized by the HTML layout, which lays it out at the
    // size it gives (layoutHtmlText); here only its glyphs follow what changed.
    if (m_htmlNode && m_htmlLayoutParticipation && !isTextEdit()) {
        layoutHtmlText();
        return;
    }
    // Has to come first: the sizes computed below are built from the m_textSize it produces.
    layoutTextGlyphs();

    if (m_font) {
        const bool hAuto = isTextHorizontalAutoResize(), vAuto = isTextVerticalAutoResize();
        if (!m_rect.isValid() || hAuto || vAuto) {
            // A scale below 1 does not shrink the box. With paddings of 4 and 4, no offset, a text
            // width of 50 and a scale of 1.5, the width becomes 58 * 1.5 = 87; with a scale of 0.5
            // it stays 58.
            const float s = std::max(1.0f, m_fontScale);
            int width = m_rect.width();
            int height = m_rect.height();
            // With wrapping on, an existing width is kept even under horizontal auto-resize,
            // because it is the limit the lines were just broken at; only the height then follows
            // the text.
            if (width <= 0 || (hAuto && !isTextWrap()))
                width = int(float(m_padding.left + m_padding.right + m_textOffset.x + m_textSize.width()) * s);
            if (height <= 0 || vAuto)
                height = int(float(m_textSize.height() + m_padding.bottom + m_padding.top + m_textOffset.y) * s);
            setRect(Rect(m_rect.topLeft(), Size(width, height)));
        }
    }

    m_textQuadsStale = true;
    // Comes after any setRect above, as the glyph rectangles are placed inside the widget's final
    // padding rectangle. Widgets without click or hover listeners skip this cost.
    if (hasEventListener(Fw::TextClickEvent | Fw::TextHoverEvent))
        computeGlyphRects();
    repaint();
}

// Follows the same steps as updateText but without sizing the widget from its text, so the box
// given by the HTML layout is kept.
void UIWidget::layoutHtmlText()
{
    layoutTextGlyphs();
    m_textQuadsStale = true;
    if (hasEventListener(Fw::TextClickEvent | Fw::TextHoverEvent))
        computeGlyphRects();
    repaint();
}

namespace {
// One count for all widgets together, raised by each layoutTextGlyphs call. It is a plain integer,
// so it depends on layouts staying on the logic thread.
uint64_t s_glyphLayouts = 0;
} // namespace

uint64_t UIWidget::getTextGlyphLayoutCount() { return s_glyphLayouts; }

// Turns m_text into what is drawn, in a fixed order: remove span markers, cut to the overflow
// length, wrap, then place the glyphs. It sets m_drawText, m_drawRuns, m_glyphPositions and
// m_textSize and never touches m_rect, so both the plain and the HTML path can use it.
void UIWidget::layoutTextGlyphs()
{
    // Parsing rewrites m_text without its markers, so it must not be repeated on the result: a
    // second pass would clear the events and find no markers to recreate them. The check for an
    // empty list prevents that.
    if (hasEventListener(Fw::TextClickEvent | Fw::TextHoverEvent) && textExtras().textEvents.empty())
        parseTextEvents();

    // The text of an HTML text node wraps as its element's parent says.
    const bool htmlTextNode = m_htmlNode && m_htmlNode->type == HtmlNodeType::Text && m_parent;
    const TextWrapOptions& wrapOptions = htmlTextNode ? m_parent->getWrapOptions() : m_wrapOptions;

    ++s_glyphLayouts;
    std::string laidOut;
    const TextExtras& extras = textExtras();
    // Zero means no limit. The limit counts bytes and includes the overflow string: with a limit
    // of 10 and "..." the first 7 bytes are kept, making 10 in all.
    const size_t limit = extras.overflowLength;
    if (limit != 0 && m_text.size() > limit) {
        const std::string& overflow = extras.overflowCharacter;
        const size_t keep = overflow.size() < limit ? limit - overflow.size() : m_text.size();
        laidOut = m_text.substr(0, keep) + overflow;
    } else {
        laidOut = m_text;
    }

    // Wrapping gets a pointer to this copy, so m_colorRuns keeps its positions in the unwrapped
    // text and each layout starts from those rather than from the result of the last one.
    m_drawRuns = m_colorRuns;
    if (isTextWrap() && m_rect.isValid() && m_font)
        m_drawText = m_font->wrapText(laidOut, m_rect.width() - m_textOffset.x, wrapOptions,
                                      m_drawRuns.empty() ? nullptr : &m_drawRuns);
    else
        m_drawText = std::move(laidOut);

    // Without a font, m_glyphPositions and m_textSize keep their earlier values; users of them
    // therefore check m_font first or compare lengths.
    if (m_font) {
        // Room for this text only: the font would keep at least a thousand positions (8 KB)
        // for every text, and a chat console's lines are thousands of widgets of a line each.
        if (m_glyphPositions.capacity() < m_drawText.size())
            m_glyphPositions.reserve(m_drawText.size());
        m_font->layoutGlyphs(m_drawText, m_textAlign, m_glyphPositions, &m_textSize);
    }
}

// Fits the widget to the text size of the last layout, whatever the auto-resize properties say. It
// lays nothing out itself, so the text must be up to date; the top-left corner stays put.
void UIWidget::resizeToText()
{
    const float s = std::max(1.0f, m_fontScale);
    const int width = int(float(m_padding.left + m_padding.right + m_textSize.width() + m_textOffset.x) * s);
    const int height = int(float(m_padding.bottom + m_padding.top + m_textSize.height() + m_textOffset.y) * s);
    setRect(Rect(m_rect.topLeft(), Size(width, height)));
}

// ---------------------------------------------------------------------------------------------
// text-event rectangles (logic thread)

void UIWidget::computeGlyphRects()
{
    std::vector<Rect>& glyphRects = editTextExtras().glyphRects;
    // The event rectangles are still recomputed here: with no glyph rectangles that call just
    // empties them, so getTextByPos can't answer from an outdated position.
    if (!m_rect.isValid() || !m_font) {
        glyphRects.clear();
        computeTextEventRects();
        return;
    }
    // One entry per byte of m_drawText, so the same index serves both. Control characters and
    // glyphs outside the box keep the default rectangle instead of being left out, which would
    // shift every later entry.
    glyphRects.assign(m_drawText.size(), Rect());

    Size textSize = m_textSize;
    const bool hAuto = isTextHorizontalAutoResize(), vAuto = isTextVerticalAutoResize();
    if (hAuto || vAuto) {
        textSize = Size(textSize.width() + m_textOffset.x + m_padding.left + m_padding.right,
                        textSize.height() + m_textOffset.y + m_padding.bottom + m_padding.top);
        int width = m_rect.width(), height = m_rect.height();
        if (width <= 0 || (hAuto && !isTextWrap()))
            width = textSize.width();
        if (height <= 0 || vAuto)
            height = textSize.height();
        // A box of the HTML layout is as large as the layout made it.
        if (!(m_htmlNode && m_htmlLayoutParticipation))
            setRect(Rect(m_rect.topLeft(), Size(width, height)));
    }

    // Read only after the possible setRect above, otherwise the alignment offsets would be worked
    // out from the old size.
    const Rect box = getPaddingRect();
    int dx = 0, dy = 0;
    // The alignment is a set of bit flags; with none of those tested here the text stays at the
    // left and top. For a box 100 wide and a text 40 wide, right alignment gives 60 and centring
    // 30.
    if (m_textAlign & Fw::AlignRight)
        dx = box.width() - textSize.width();
    else if (m_textAlign & Fw::AlignHorizontalCenter)
        dx = (box.width() - textSize.width()) / 2;
    if (m_textAlign & Fw::AlignBottom)
        dy = box.height() - textSize.height();
    else if (m_textAlign & Fw::AlignVerticalCenter)
        dy = (box.height() - textSize.height()) / 2;

    for (size_t i = 0; i < m_drawText.size() && i < m_glyphPositions.size(); ++i) {
        // The cast to unsigned matters: where char is signed, bytes from 128 up would be negative,
        // count as control characters and lose their rectangles.
        const uint8_t c = uint8_t(m_drawText[i]);
        if (c < 32)
            continue;
        const Point& p = m_glyphPositions[i];
        const Size& size = m_font->getGlyphSize(c);
        Rect glyph(Point(box.x1 + p.x + dx, box.y1 + p.y + dy), size);
        if (!glyph.intersects(box))
            continue;
        // Only the right and bottom edges are trimmed to the box; a glyph that starts left of or
        // above it keeps its position.
        glyph.x2 = std::min(glyph.x2, box.x2);
        glyph.y2 = std::min(glyph.y2, box.y2);
        glyphRects[i] = glyph;
    }
    computeTextEventRects();
}

// Builds the hit rectangles and the underline for each event from the glyph rectangles, one per
// drawn line. Old results are cleared before the early return, so a text that has lost its events
// leaves nothing clickable or underlined behind.
void UIWidget::computeTextEventRects()
{
    TextExtras& extras = editTextExtras();
    extras.textEventRects.clear();
    if (!extras.underline)
        extras.underline = std::make_unique<CoordsBuffer>();
    extras.underline->clear();
    if (extras.glyphRects.empty() || extras.textEvents.empty())
        return;

    // Positions in the text -> positions in the drawn text, stepping over the line breaks and
    // hyphens the wrapping inserted.
    const bool mapped = isTextWrap() && m_rect.isValid() && m_drawText != m_text;
    // For the text "abcd" drawn as "ab-" and "cd" on two lines, c maps to 4 and d to 5, so an
    // event from 2 to 4 becomes 4 to 6. A hyphen or break belonging to the text matches itself and
    // isn't skipped.
    std::vector<uint32_t> map;
    if (mapped) {
        map.resize(m_text.size() + 1);
        size_t j = 0;
        for (size_t i = 0; i < m_text.size(); ++i) {
            while (j < m_drawText.size() && m_drawText[j] != m_text[i] &&
                   (m_drawText[j] == '\n' || m_drawText[j] == '-'))
                ++j;
            map[i] = uint32_t(std::min(j, m_drawText.size()));
            // A character that the wrapping left out has no counterpart, so the drawn position
            // stays where it is and the next character is still matched from there.
            if (j < m_drawText.size() && m_drawText[j] == m_text[i])
                ++j;
        }
        // Event ends are exclusive and may equal the text length, hence the extra last entry.
        map[m_text.size()] = uint32_t(m_drawText.size());
    }

    const auto addLine = [&](const Rect& line, const TextEvent& event) {
        if (!line.isValid())
            return;
        extras.textEventRects.emplace_back(line, event.text);
        if (event.noUnderline)
            return;
        // The underline is a row of 2 by 2 dots, one every 4 pixels: a line from x 100 to 109 gets
        // dots at 100, 104 and 108.
        for (int x = line.x1; x <= line.x2; x += 4)
            extras.underline->addRect(Rect(x, line.y2 - 1, 2, 2));
    };

    const size_t glyphs = extras.glyphRects.size();
    for (const TextEvent& event : extras.textEvents) {
        size_t start = event.start, end = event.end;
        if (mapped) {
            start = std::min<size_t>(start, m_text.size());
            end = std::min<size_t>(end, m_text.size());
            start = std::min<size_t>(map[start], m_drawText.size());
            end = std::min<size_t>(map[end], m_drawText.size());
            if (start >= end)
                start = end = 0;
        }
        // Events refer to the full text, while the overflow length may have shortened what is
        // drawn. Clamping keeps the indexes below within both m_drawText and glyphRects; an event
        // wholly past the cut gets no rectangle.
        start = std::min(start, glyphs);
        end = std::min(end, glyphs);
        if (start >= end)
            continue;
        Rect line;
        bool newLine = true;
        for (size_t i = start; i < end; ++i) {
            // A span that wraps is closed at each break and begun again, so it yields several
            // rectangles that share the same event text.
            if (m_drawText[i] == '\n') {
                addLine(line, event);
                line = Rect();
                newLine = true;
                continue;
            }
            if (newLine) {
                line = extras.glyphRects[i];
                newLine = false;
            } else {
                // The first glyph fixes the left edge and the height of the line; the others only
                // widen it by their own widths.
                line.x2 += extras.glyphRects[i].width();
            }
        }
        addLine(line, event);
    }
}

// Where rectangles overlap, the first in event order wins. An empty string means that no event
// lies under the position.
std::string UIWidget::getTextByPos(const Point& pos) const
{
    for (const auto& [rect, text] : textExtras().textEventRects)
        if (rect.contains(pos))
            return text;
    return {};
}

// ---------------------------------------------------------------------------------------------
// setters

void UIWidget::setTextAlign(int align)
{
    if (align == m_textAlign)
        return;
    m_textAlign = align;
    // The inline children of a box built from HTML line up by it.
    if (m_htmlNode && hasChildren())
        noteHtmlLayoutInput(true);
    updateText();
}

void UIWidget::setTextOffset(const Point& offset)
{
    if (offset == m_textOffset)
        return;
    m_textOffset = offset;
    noteHtmlLayoutInput();
    updateText();
}

void UIWidget::setTextWrap(bool wrap)
{
    if (wrap == isTextWrap())
        return;
    setProp(WidgetProp::TextWrap, wrap);
    updateText();
}

void UIWidget::setTextAutoResize(bool on)
{
    // Both directions must already match to stop early: with horizontal on and vertical off,
    // switching on still has work to do.
    if (on == isTextHorizontalAutoResize() && on == isTextVerticalAutoResize())
        return;
    setProp(WidgetProp::TextHorizontalAutoResize, on);
    setProp(WidgetProp::TextVerticalAutoResize, on);
    noteHtmlLayoutInput();
    updateText();
}

void UIWidget::setTextHorizontalAutoResize(bool on)
{
    if (on == isTextHorizontalAutoResize())
        return;
    setProp(WidgetProp::TextHorizontalAutoResize, on);
    noteHtmlLayoutInput();
    updateText();
}

void UIWidget::setTextVerticalAutoResize(bool on)
{
    if (on == isTextVerticalAutoResize())
        return;
    setProp(WidgetProp::TextVerticalAutoResize, on);
    noteHtmlLayoutInput();
    updateText();
}

// A length of 0 turns the cut off. There is no check for an unchanged value, so each call lays the
// text out again.
void UIWidget::setTextOverflowLength(uint16_t length)
{
    editTextExtras().overflowLength = length;
    noteHtmlLayoutInput();
    updateText();
}

void UIWidget::setTextOverflowCharacter(std::string_view text)
{
    editTextExtras().overflowCharacter = text;
    noteHtmlLayoutInput();
    updateText();
}

void UIWidget::setFontScale(float scale)
{
    // The text rectangle is divided by the scale when it is drawn.
    if (!(scale > 0.0f) || !std::isfinite(scale)) {
        g_logger.warning("widget '{}': font scale {} refused", m_id, scale);
        return;
    }
    m_fontScale = scale;
    m_textQuadsStale = true;
    noteHtmlLayoutInput();
    updateText();
}

// ---------------------------------------------------------------------------------------------
// fonts

std::string UIWidget::getFont() const { return m_font ? m_font->getName() : std::string(); }

// Also forgets the TTF path, name and size. Otherwise a later setStroke would find the old path
// and bring the previous TTF font back.
void UIWidget::setFont(const std::string& fontName)
{
    m_font = g_fonts.getFont(fontName);
    if (m_textExtras) {
        m_textExtras->ttfPath.clear();
        m_textExtras->ttfName.clear();
        m_textExtras->ttfSize = 0;
    }
    measureHtmlText();
    updateText();
    onFontChange(fontName);
    scheduleHtmlUpdate(WidgetProp::HtmlSizeUpdate);
    refreshHtmlAncestors(true);
}

// Each combination of path, size, stroke width and stroke colour has its own font name, and the
// file is loaded only if that name isn't registered yet.
void UIWidget::setTTFFont(const std::string& path, int size, int strokeWidth, const Color& strokeColor)
{
    // Reduces the path to a bare name by dropping the extension, then the directories:
    // "fonts/arial.ttf" becomes "arial". It is only stored as ttfName; loading uses the full path.
    std::string base = path;
    if (const size_t dot = base.find_last_of('.'); dot != std::string::npos)
        base.resize(dot);
    if (const size_t slash = base.find_last_of("/\\"); slash != std::string::npos)
        base = base.substr(slash + 1);

    const std::string name = TTFLoader::fontName(path, size, strokeWidth, strokeColor);
    // A failed load returns before any field is written, so the widget keeps its previous font,
    // stroke and layout.
    if (!g_fonts.fontExists(name) && g_fonts.loadTtfFont(path, size, strokeWidth, strokeColor).empty()) {
        g_logger.error("Failed to load TTF font: {}", path);
        return;
    }
    TextExtras& extras = editTextExtras();
    extras.strokeWidth = strokeWidth;
    extras.strokeColor = strokeColor;
    extras.ttfPath = path;
    extras.ttfName = base;
    extras.ttfSize = size;
    m_font = g_fonts.getFont(name);
    measureHtmlText();
    updateText();
    onFontChange(path);
    scheduleHtmlUpdate(WidgetProp::HtmlSizeUpdate);
    refreshHtmlAncestors(true);
}

void UIWidget::setStroke(int width, const Color& color)
{
    // A stroke is part of the font itself, so changing it means switching to another font built
    // from the same path and size. The path is passed as a copy because ttf refers to the very
    // fields that setTTFFont overwrites.
    if (const TextExtras& ttf = textExtras(); m_font && !ttf.ttfPath.empty() && ttf.ttfSize > 0) {
        setTTFFont(std::string(ttf.ttfPath), ttf.ttfSize, width, color);
        return;
    }
    if (m_font) {
        // Without a stored path, size and base are read back from the font's name: "arial_16_s2"
        // is cut to "arial_16", which gives size 16 and base "arial". The size stays 12 when no
        // number follows the last underscore.
        std::string name = m_font->getName();
        if (const size_t stroke = name.find("_s"); stroke != std::string::npos)
            name.resize(stroke);
        int size = 12;
        std::string base = name;
        const size_t underscore = name.find_last_of('_');
        if (underscore != std::string::npos && underscore + 1 < name.size()) {
            int parsed = 0;
            if (parseIntText(std::string_view(name).substr(underscore + 1), parsed))
                size = parsed;
            base = name.substr(0, underscore);
        }
        if (!base.empty()) {
            setTTFFont(base, size, width, color);
            return;
        }
    }
    // Reached without a font or with an empty base name: the values are only stored and nothing is
    // laid out.
    TextExtras& extras = editTextExtras();
    extras.strokeWidth = width;
    extras.strokeColor = color;
}

// ---------------------------------------------------------------------------------------------
// text style

void UIWidget::parseTextStyle(const LUMLNodePtr& styleNode)
{
    // The children are walked twice. The first pass gathers the TTF values, which may stand in any
    // order but are needed together for a single setTTFFont call; the second applies the remaining
    // tags in the order of the style.
    const StyleChildren children = styleChildren(*styleNode);

    // Views: each comparison is a length check first.
    std::string ttfPath;
    int ttfSize = 12, strokeWidth = 0;
    Color strokeColor = Color::black;
    for (const LUMLNodePtr& node : children) {
        const std::string_view tag = node->tag();
        if (tag == "ttf-font")
            ttfPath = node->value();
        else if (tag == "ttf-font-size")
            ttfSize = node->value<int>();
        else if (tag == "ttf-stroke" || tag == "stroke") {
            // Expects a width, then a colour. If the width isn't a number the stream fails and the
            // colour can't be read either, so both keep their earlier values.
            std::istringstream in(node->value());
            int width = 0;
            std::string word;
            if (in >> width)
                strokeWidth = width;
            if (in >> word)
                strokeColor = parseColorOr(word, Color::white);
        } else if (tag == "ttf-stroke-width")
            strokeWidth = node->value<int>();
        else if (tag == "ttf-stroke-color")
            strokeColor = parseColorOr(node->value(), Color::white);
    }
    // The size and stroke values gathered above take effect here only when a ttf-font was given.
    if (!ttfPath.empty()) {
        g_logger.debug("ParseTextStyle: setting TTF font '{}' size {} stroke {} rgba({},{},{},{})", ttfPath, ttfSize,
                       strokeWidth, strokeColor.r(), strokeColor.g(), strokeColor.b(), strokeColor.a());
        setTTFFont(ttfPath, ttfSize, strokeWidth, strokeColor);
    }

    for (const LUMLNodePtr& node : children) {
        const std::string_view tag = node->tag();
        if (tag == "text")
            setText(node->value(), false);
        else if (tag == "text-align")
            setTextAlign(translateAlignment(node->value()));
        else if (tag == "text-offset")
            setTextOffset(node->value<Point>());
        else if (tag == "text-wrap")
            setTextWrap(node->value<bool>());
        else if (tag == "text-auto-resize")
            setTextAutoResize(node->value<bool>());
        else if (tag == "text-horizontal-auto-resize")
            setTextHorizontalAutoResize(node->value<bool>());
        else if (tag == "text-vertical-auto-resize")
            setTextVerticalAutoResize(node->value<bool>());
        else if (tag == "text-only-upper-case") {
            setProp(WidgetProp::TextUpperCase, node->value<bool>());
            // Setting the text again applies the new property to text that is already there.
            // Switching it off doesn't bring lower case back, since only the converted text is
            // kept; any colour runs are dropped along the way.
            setText(m_text, false);
        } else if (tag == "font") {
            // A ttf-font in the same style wins over font, wherever the two stand.
            if (ttfPath.empty())
                setFont(node->value());
        } else if (tag == "font-scale")
            setFontScale(node->value<float>());
        else if (tag == "font-size") {
            // The size is turned into a scale in tenths: 15 gives 1.5 and 10 gives 1.0. Zero and
            // negative sizes are ignored.
            const int64_t n = stdext::round_number(node->value());
            if (n > 0)
                setFontScale(float(n) / 10.0f);
        } else if (tag == "word-break") {
            const std::string& v = node->value();
            m_wrapOptions.wordBreak = v == "break-all" ? 1 : v == "keep-all" ? 2 : 0;
            // The texts of this widget's text nodes wrap with its options.
            noteHtmlLayoutInput(true);
        } else if (tag == "overflow-wrap") {
            const std::string& v = node->value();
            m_wrapOptions.overflowWrap = v == "anywhere" ? 2 : v == "break-word" ? 1 : 0;
            // The texts of this widget's text nodes wrap with its options.
            noteHtmlLayoutInput(true);
        } else if (tag == "hyphens") {
            const std::string& v = node->value();
            // Unlike the two options above, an unknown value gives 1 here, not 0.
            m_wrapOptions.hyphens = v == "none" ? 0 : v == "auto" ? 2 : 1;
            // The texts of this widget's text nodes wrap with its options.
            noteHtmlLayoutInput(true);
        } else if (tag == "text-overflow-length")
            setTextOverflowLength(node->value<unsigned short>());
        else if (tag == "text-overflow-character")
            setTextOverflowCharacter(node->value());
    }
}

// ---------------------------------------------------------------------------------------------
// drawing (drawing walk: quads only)

void UIWidget::drawText(const Rect& screenRect)
{
    // A fully transparent m_color hides the whole text, including coloured runs and underline.
    if (m_drawText.empty() || m_color.aF() == 0.0f || !m_font)
        return;

    // The quads hold positions inside the font's atlas, so they must be rebuilt when its region
    // there changes, even if text and rectangle stay the same.
    const FontAtlasOffset region = m_font->getAtlasRegion();
    if (region != m_textAtlasRegion) {
        m_textAtlasRegion = region;
        m_textQuadsStale = true;
    }

    if (m_textQuadsStale || screenRect != m_textCachedRect) {
        m_textQuadsStale = false;
        m_textCachedRect = screenRect;
        countCoordsRebuild();

        Rect r = screenRect;
        Point offset = m_textOffset;
        if (m_fontScale != 1.0f) {
            const float s = m_fontScale;
            // Works out to v / s, because the scale factor set below multiplies everything again:
            // at scale 2, 100 becomes 50 and is drawn at 100. The cast drops any fraction.
            const auto scaled = [s](int v) { return int(float(v) - float(v) * (1.0f - 1.0f / s)); };
            r = Rect(Point(scaled(r.x1), scaled(r.y1)), Point(scaled(r.x2), scaled(r.y2)));
            offset = Point(scaled(offset.x), scaled(offset.y));
        }
        r.translate(offset);

        if (m_drawRuns.empty()) {
            m_font->fillCoords(m_textCoords, m_drawText, m_textSize, m_textAlign, r, m_glyphPositions);
        } else {
            // A copy is handed over, so m_drawRuns remains as the layout left it, whatever the
            // font does with its argument.
            ColorSpans runs = m_drawRuns;
            m_font->fillColoredCoords(m_runCoords, m_drawText, runs, m_textSize, m_textAlign, r, m_glyphPositions);
        }
    }

    const bool scaled = m_fontScale != 1.0f;
    if (scaled) {
        // Must be matched by the reset and pop below under the same condition, or the scale would
        // carry over into whatever is drawn next.
        g_drawPool.pushTransformMatrix();
        g_drawPool.setScaleFactor(m_fontScale);
    }
    g_drawPool.setDrawOrder(DrawOrder(m_drawOrder[4]));
    if (!m_drawRuns.empty() && !m_runCoords.empty()) {
        // Each buffer is drawn in its own run's colour; m_color is used only for text without
        // runs.
        for (const auto& [color, coords] : m_runCoords)
            g_drawPool.addTexturedCoordsBuffer(m_font->getTexture(), *coords, color);
    } else if (m_drawRuns.empty()) {
        g_drawPool.addTexturedCoordsBuffer(m_font->getTexture(), m_textCoords, m_color);
    }
    g_drawPool.setDrawOrder(DrawOrder::First);
    if (scaled) {
        g_drawPool.setScaleFactor(1.0f);
        g_drawPool.popTransformMatrix();
    }

    // Drawn after the transform is popped, as the dots were placed in unscaled widget coordinates
    // by computeTextEventRects. They take m_color even under coloured runs.
    if (m_textExtras && m_textExtras->underline && m_textExtras->underline->getVertexCount() > 0)
        g_drawPool.addTexturedCoordsBuffer(nullptr, *m_textExtras->underline, m_color);
}

// ---------------------------------------------------------------------------------------------
// events

void UIWidget::onTextChange(std::string_view text, std::string_view oldText)
{
    // Hands scripts their own string copies, so a handler that sets the text again can't change
    // the arguments it was given.
    callField("onTextChange", std::string(text), std::string(oldText));
}

void UIWidget::onFontChange(std::string_view font) { callField("onFontChange", std::string(font)); }
