#pragma once

// BitmapFont: text drawn from one texture holding a grid of glyph images, one per byte value
// (texts are 8-bit byte strings; byte 10 starts a new line, other bytes below 32 are neither
// drawn nor measured). Fonts come from a ".lufont" descriptor (load) or from the TrueType
// loader; the font manager keeps them by name.
//
// Threads: load runs on the logic thread; afterwards the glyph tables are only read, so any
// thread that fills a draw pool may measure, lay out, clip and queue text at once. The scratch
// arrays of those operations are thread-local and reused, so steady-state drawing allocates
// nothing.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graphics/declarations.h"
#include "util/color.h"
#include "util/geometry.h"

class Image;
class LUMLNode;
using ImagePtr = std::shared_ptr<Image>;
using LUMLNodePtr = std::shared_ptr<LUMLNode>;

class BitmapFont;
using BitmapFontPtr = std::shared_ptr<BitmapFont>;

namespace Fw {
// Text alignment bits; right wins over horizontal centre, bottom over vertical centre.
enum AlignmentFlag : int
{
    AlignNone = 0,
    AlignLeft = 1,
    AlignRight = 2,
    AlignTop = 4,
    AlignBottom = 8,
    AlignHorizontalCenter = 16,
    AlignVerticalCenter = 32,
    AlignTopLeft = AlignTop | AlignLeft,
    AlignTopRight = AlignTop | AlignRight,
    AlignBottomLeft = AlignBottom | AlignLeft,
    AlignBottomRight = AlignBottom | AlignRight,
    AlignLeftCenter = AlignLeft | AlignVerticalCenter,
    AlignRightCenter = AlignRight | AlignVerticalCenter,
    AlignTopCenter = AlignTop | AlignHorizontalCenter,
    AlignBottomCenter = AlignBottom | AlignHorizontalCenter,
    AlignCenter = AlignHorizontalCenter | AlignVerticalCenter,
};
} // namespace Fw

// How a widget wants its text broken into lines (filled from its style).
struct TextWrapOptions
{
    int wordBreak = 0;          // 0 normal, 1 break-all, 2 keep-all
    int overflowWrap = 0;       // 0 normal, 1 break-word, 2 anywhere
    int hyphens = 1;            // 0 none, 1 manual (soft hyphens show "-"), 2 auto (forced cuts show "-" too)
    bool noBreakSpace = true;   // U+00A0 is an unbreakable character
    bool softHyphen = true;     // U+00AD is an invisible break opportunity
    bool zeroWidthSpace = true; // U+200B is an invisible break opportunity
    bool wordJoiner = true;     // U+2060 is an unbreakable character
    bool keepAll = false;       // when off, CJK characters may be cut like break-all
    bool operator==(const TextWrapOptions&) const = default;
};

// (start byte index, colour) pairs in text order: the colour in force at a byte is that of the
// last span starting at or before it (the first span's before it).
using ColorSpans = std::vector<std::pair<int, Color>>;
using ColoredCoordsList = std::vector<std::pair<Color, CoordsBufferPtr>>;
using GlyphRects = std::vector<std::pair<Rect, Rect>>; // (destination, source)

// Where the font texture sits in the calling thread's pool atlas; none while not placed.
using FontAtlasOffset = std::optional<Point>;

class BitmapFont
{
public:
    static constexpr int kGlyphCount = 256;

    explicit BitmapFont(std::string name);

    // Reads the descriptor's "Font" node: metrics, glyph sheet, widths and the glyph grid.
    // Throws the markup exception for a missing required key or a value that does not convert,
    // and stdext::exception for a sheet whose grid cannot be laid (cell size not positive,
    // first glyph outside 0..255, sheet narrower than one cell, cells below the sheet).
    void load(const LUMLNodePtr& fontNode);
    // Sets the glyph sizes from first glyph to 255 from the alpha of a 4-byte-per-pixel image:
    // the width runs to the last inked column of the cell, a blank cell keeps the cell width.
    // Cells (or parts) outside the image count as blank.
    void measureGlyphWidths(const Image& image, const Size& cellSize);

    // One position per byte (bytes below 32 keep what their entry held); the array grows to
    // the text length and is never shrunk. The text box, when asked for, is the widest line by
    // (top of last line + y offset + glyph height).
    void layoutGlyphs(std::string_view text, int align, std::vector<Point>& positions, Size* textBox = nullptr) const;
    Size measureText(std::string_view text) const;
    GlyphRects clipGlyphs(std::string_view text, const Size& textBox, int align, const Rect& screen,
                          const std::vector<Point>& positions) const;
    // Lays out, clips and queues every glyph into the calling thread's pool.
    void drawText(std::string_view text, const Rect& screen, const Color& color, int align = Fw::AlignTopLeft) const;
    // Clears the buffer and adds one quad per visible glyph, sources shifted into the atlas
    // when the font texture currently has a place there.
    void fillCoords(CoordsBuffer& coords, std::string_view text, const Size& textBox, int align, const Rect& screen,
                    const std::vector<Point>& positions) const;
    // One buffer per colour in order of first use; the spans are consumed (emptied and freed).
    // Without spans every glyph lands in one group of colour 0 (transparent).
    void fillColoredCoords(ColoredCoordsList& out, std::string_view text, ColorSpans& spans, const Size& textBox,
                           int align, const Rect& screen, const std::vector<Point>& positions) const;
    // The text with line feeds (and hyphens) inserted so that no line is wider than maxWidth;
    // span starts follow every inserted and removed byte. Empty text or maxWidth <= 0: unchanged.
    std::string wrapText(std::string_view text, int maxWidth, const TextWrapOptions& options = {},
                         ColorSpans* spans = nullptr) const;

    FontAtlasOffset getAtlasRegion() const;

    const std::string& getName() const { return m_name; }
    int getGlyphHeight() const { return m_glyphHeight; }
    int getFirstGlyph() const { return m_firstGlyph; }
    int getYOffset() const { return m_yOffset; }
    const Size& getGlyphSpacing() const { return m_glyphSpacing; }
    const TexturePtr& getTexture() const { return m_texture; }
    const Rect& getGlyphTextureCoords(uint8_t c) const { return m_glyphsTextureCoords[c]; }
    const Size& getGlyphSize(uint8_t c) const { return m_glyphsSize[c]; }
    const Point& getGlyphOffset(uint8_t c) const { return m_glyphsOffset[c]; }
    int getGlyphAdvance(uint8_t c) const { return m_glyphsAdvance[c]; }
    const std::array<Rect, kGlyphCount>& getGlyphsTextureCoords() const { return m_glyphsTextureCoords; }
    const std::array<Size, kGlyphCount>& getGlyphsSize() const { return m_glyphsSize; }
    const std::array<Point, kGlyphCount>& getGlyphsOffset() const { return m_glyphsOffset; }
    const std::array<int, kGlyphCount>& getGlyphsAdvance() const { return m_glyphsAdvance; }

    // Builders for the loaders (descriptor and TrueType) and for tools that make fonts in code.
    void setGlyphHeight(int height) { m_glyphHeight = height; }
    void setFirstGlyph(int first) { m_firstGlyph = first; }
    void setYOffset(int offset) { m_yOffset = offset; }
    void setGlyphSpacing(const Size& spacing) { m_glyphSpacing = spacing; }
    void setTexture(const TexturePtr& texture) { m_texture = texture; }
    void setGlyph(uint8_t c, const Rect& textureCoords, const Size& size, const Point& offset, int advance)
    {
        m_glyphsTextureCoords[c] = textureCoords;
        m_glyphsSize[c] = size;
        m_glyphsOffset[c] = offset;
        m_glyphsAdvance[c] = advance;
    }
    void setGlyphSize(uint8_t c, const Size& size) { m_glyphsSize[c] = size; }
    void setGlyphAdvance(uint8_t c, int advance) { m_glyphsAdvance[c] = advance; }

private:
    template<typename Sink>
    void forEachGlyphQuad(std::string_view text, const Size& textBox, int align, const Rect& screen,
                          const std::vector<Point>& positions, Sink&& sink) const;
    int charWidth(uint8_t c) const;
    // The grid of a loaded sheet: metrics must already be set.
    void setupGrid(const Size& sheetSize, const Size& cellSize, int spaceWidth, int fixedGlyphWidth,
                   const Image* image);

    std::string m_name;
    int m_glyphHeight = 0;
    int m_firstGlyph = 0;
    int m_yOffset = 0;
    Size m_glyphSpacing{-1, -1};
    TexturePtr m_texture;
    std::array<Rect, kGlyphCount> m_glyphsTextureCoords;
    std::array<Size, kGlyphCount> m_glyphsSize;
    std::array<Point, kGlyphCount> m_glyphsOffset;
    std::array<int, kGlyphCount> m_glyphsAdvance;
};

// A texture of a glyph sheet built in memory (no mipmaps, no compression); it uploads when the
// render thread first uses it.
TexturePtr makeGlyphSheetTexture(const ImagePtr& image, bool smooth);
