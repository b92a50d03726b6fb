#pragma once

// CachedText: a text drawn frame after frame with the same font and alignment (creature
// names, static and animated texts). It keeps the glyph layout and the finished glyph quads:
// the layout is redone only when the text, font or alignment changes, the quads only when the
// rectangle or the font texture's place in the atlas changes, so a steady text costs one
// prepared draw per frame.
//
// Only the first MaxDrawnLength bytes of the text are laid out and drawn; the text itself is
// kept whole (getText). A protocol string can be 64 KB, and every laid-out byte holds its
// position and, once drawn, its quad here and in the pool, so one long name or speech text
// used to hold megabytes.
//
// A pool that groups by state (the foreground map's bubbles and animated texts, the creatures'
// names) holds the quads by reference until its lists go, and the render thread draws them from
// there: new quads are then made in another buffer (a spare kept for a text that moves), never
// in one a pool still holds.
//
// Threads: no lock. The owner changes it on the logic thread and draws it on the thread that
// fills the pool, never both at once.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/bitmapfont.h"

class CachedText
{
public:
    // Bytes of the text, from its start, that are laid out and drawn.
    static constexpr size_t MaxDrawnLength = 512;

    CachedText();
    CachedText(const CachedText& other);
    CachedText& operator=(const CachedText& other);
    CachedText(CachedText&&) noexcept = default;
    CachedText& operator=(CachedText&&) noexcept = default;

    // Queues the quads into the calling thread's pool; nothing without a font.
    void draw(const Rect& rect, const Color& color);
    // Wraps the text to maxWidth with the font (default options, no colour spans).
    void wrapText(int maxWidth);
    // Lets the glyph places and quads go (the next draw lays the text out and builds them
    // again; the text size stays): for a text that is not drawn any more though something
    // still holds it.
    void releaseLayout();

    void setText(std::string_view text);
    void setFont(const BitmapFontPtr& font);
    void setAlign(int align);

    const std::string& getText() const { return m_text; }
    // The part of the text that is laid out and drawn (all of it up to MaxDrawnLength bytes).
    std::string_view getDrawnText() const { return std::string_view(m_text).substr(0, MaxDrawnLength); }
    const BitmapFontPtr& getFont() const { return m_font; }
    int getAlign() const { return m_align; }
    // The size of the drawn text; (-1, -1) until the first layout.
    const Size& getTextSize() const { return m_textSize; }
    const CoordsBuffer& getCoords() const { return *m_coords; }
    // How many times the text was laid out (diagnostics and tests).
    uint64_t getLayoutCount() const { return m_layoutCount; }
    // The bytes of glyph places and quad buffers the text holds itself, used or not (tests).
    size_t getHeldBytes() const;

private:
    void update();

    std::string m_text;
    BitmapFontPtr m_font;
    int m_align = Fw::AlignCenter;
    std::vector<Point> m_glyphsPositions;
    Size m_textSize{-1, -1};
    Rect m_cachedRect;
    FontAtlasOffset m_cachedRegion;
    bool m_quadsStale = true;
    bool m_layoutReleased = false;
    // A buffer for the quads that no pool holds: m_coords, or else a spare, or else a new one.
    void takeUnsharedCoords();

    std::shared_ptr<CoordsBuffer> m_coords;
    // The buffers of the quads before (a moving text's quads change fill after fill while the
    // lists hold the last ones: the replayed list, the one handed over and, for a pool filled
    // outside its own fill as the creatures' names are, the one given back), kept to be taken
    // again once the pools let them go; the older first.
    std::array<std::shared_ptr<CoordsBuffer>, 2> m_spares;
    // Draws since the quads were last built; the spare goes after kSpareIdleDraws of them.
    static constexpr uint16_t kSpareIdleDraws = 60;
    uint16_t m_spareIdleDraws = 0;
    uint64_t m_layoutCount = 0;
};
