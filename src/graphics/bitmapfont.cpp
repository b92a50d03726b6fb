/*
 * Turns byte strings into pairs of screen and sheet rectangles. load checks a descriptor and
 * passes the sheet to setupGrid, which fills the size, source, offset and advance tables indexed
 * by byte value. layoutGlyphs then makes one position per byte from the advances, and
 * forEachGlyphQuad places the text box in a screen rectangle, clips each glyph and feeds a sink.
 * drawText, clipGlyphs and both fill methods share that path, so a change to clipping reaches them
 * all. Except in drawText, which lays out for itself, the caller supplies positions and a text box
 * that belong to the same text and alignment.
 */
#include "graphics/bitmapfont.h"

#include <algorithm>
#include <concepts>
#include <cstdint>

#include "core/resources/resourcemanager.h"
#include "graphics/coordsbuffer.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/image.h"
#include "graphics/texture.h"
#include "graphics/textureatlas.h"
#include "luml/lumlnode.h"
#include "util/cliprect.h"
#include "util/exception.h"
#include "util/path.h"

#if __has_include("graphics/texturemanager.h")
#include "graphics/texturemanager.h"
#define VELMORA_FONT_HAS_TEXTURE_MANAGER 1
#endif

namespace {

// Largest magnitude of a descriptor's metrics (heights, widths, offsets, spacing) in pixels.
constexpr int kMaxMetric = 65536;

// Scratch of the layout calls, one per thread so that pool tasks never share it.
thread_local std::vector<Point> t_positions;
thread_local std::vector<int> t_lineWidths;

// The sheet texture of a descriptor, through the texture manager's cache when it offers one.
template<typename Manager>
TexturePtr fetchFromManager([[maybe_unused]] Manager& manager, [[maybe_unused]] const std::string& path)
{
    // The test sits in a template because a discarded branch may hold an invalid call only when
    // the condition depends on a template parameter. A manager without a fitting getTexture makes
    // this return null.
    if constexpr (requires {
                      {
                          manager.getTexture(path, false)
                          } -> std::convertible_to<TexturePtr>;
                  })
        return manager.getTexture(path, false);
    else
        return nullptr;
}

TexturePtr fetchSheetTexture(const std::string& path, const ImagePtr& image)
{
#ifdef VELMORA_FONT_HAS_TEXTURE_MANAGER
    // A null from the manager falls through to a texture made from the decoded image. With no
    // image either, the result is null and load throws.
    if (TexturePtr texture = fetchFromManager(g_textures, path))
        return texture;
#else
    (void)path;
#endif
    return image ? makeGlyphSheetTexture(image, false) : nullptr;
}

// Start of a line within the text box, not on the screen. For a widest line of 50 and a line of 30
// it is 20 when right aligned, 10 when centred and 0 otherwise.
int lineStart(int align, int widest, int lineWidth)
{
    if (align & Fw::AlignRight)
        return widest - lineWidth;
    if (align & Fw::AlignHorizontalCenter)
        return (widest - lineWidth) / 2;
    return 0;
}

} // namespace

TexturePtr makeGlyphSheetTexture(const ImagePtr& image, bool smooth)
{
    // The texture keeps the pixels and uploads them when the render thread first uses it.
    auto texture = std::make_shared<Texture>(image, false, false);
    texture->setSmooth(smooth);
    return texture;
}

BitmapFont::BitmapFont(std::string name) : m_name(std::move(name))
{
    // Layout looks up bytes from 32 up without comparing them to m_firstGlyph, so each table needs
    // a defined value for all 256 bytes.
    m_glyphsTextureCoords.fill(Rect());
    m_glyphsSize.fill(Size(-1, -1));
    m_glyphsOffset.fill(Point(0, 0));
    m_glyphsAdvance.fill(0);
}

void BitmapFont::load(const LUMLNodePtr& fontNode)
{
    const LUMLNodePtr textureNode = fontNode->at("texture");
    const std::string texturePath = stdext::resolve_path(textureNode->value<std::string>(), textureNode->source());
    const Size cellSize = fontNode->at("glyph-size")->value<Size>();

    auto optionalInt = [&](std::string_view key, int fallback) {
        const LUMLNodePtr node = fontNode->get(key);
        return node ? node->value<int>() : fallback;
    };
    const int spaceWidth = optionalInt("space-width", cellSize.width());
    m_glyphHeight = fontNode->at("height")->value<int>();
    m_yOffset = optionalInt("y-offset", 0);
    m_firstGlyph = optionalInt("first-glyph", 32);
    const LUMLNodePtr spacingNode = fontNode->get("spacing");
    m_glyphSpacing = spacingNode ? spacingNode->value<Size>() : Size(0, 0);
    const LUMLNodePtr fixedNode = fontNode->get("fixed-glyph-width");
    // -1 means no fixed width. setupGrid tests for >= 0, so a fixed width of 0 counts as given.
    const int fixedWidth = fixedNode ? fixedNode->value<int>() : -1;

    // A grid with no cell size or an out-of-range first glyph would index outside the glyph
    // tables or divide by zero: refuse the descriptor before touching anything else. Every
    // other number is bounded too, so the grid and layout arithmetic cannot overflow.
    if (cellSize.width() <= 0 || cellSize.height() <= 0)
        throw stdext::exception("invalid glyph-size {} {} in font '{}': both sides must be positive", cellSize.width(),
                                cellSize.height(), m_name);
    if (m_firstGlyph < 0 || m_firstGlyph > 255)
        throw stdext::exception("invalid first-glyph {} in font '{}': must be 0 to 255", m_firstGlyph, m_name);
    // The low bound is 0 for heights and widths, but negative for offsets and spacing, where a
    // value such as -1 pulls glyphs closer together.
    const auto checkRange = [&](std::string_view key, int value, int low) {
        if (value < low || value > kMaxMetric)
            throw stdext::exception("invalid {} {} in font '{}': must be {} to {}", key, value, m_name, low,
                                    kMaxMetric);
    };
    checkRange("height", m_glyphHeight, 0);
    if (fontNode->get("space-width"))
        checkRange("space-width", spaceWidth, 0);
    checkRange("y-offset", m_yOffset, -kMaxMetric);
    checkRange("spacing", m_glyphSpacing.width(), -kMaxMetric);
    checkRange("spacing", m_glyphSpacing.height(), -kMaxMetric);
    if (fixedNode)
        checkRange("fixed-glyph-width", fixedWidth, 0);

    // The sheet is decoded once: its pixels give the measured widths and the texture.
    ImagePtr image;
    // A failed decode is not the end: the texture manager may still supply the sheet, and
    // setupGrid then works without pixels to measure.
    try {
        image = Image::load(texturePath);
    } catch (const stdext::exception& e) {
        image.reset();
    }
    const TexturePtr texture = fetchSheetTexture(texturePath, image);
    if (!texture)
        throw stdext::exception("unable to load the glyph sheet '{}' of font '{}'", texturePath, m_name);
    // No create() here: fonts load on the logic thread and create() is the render thread's
    // upload hook; the sheet's size is known from construction.
    const Size sheetSize = texture->getSize().isValid() && texture->getWidth() > 0
                               ? texture->getSize()
                               : (image ? image->getSize() : Size(0, 0));
    setupGrid(sheetSize, cellSize, spaceWidth, fixedWidth, fixedNode ? nullptr : image.get());
    // Assigned last, so when setupGrid throws the font keeps the texture it had before, or none,
    // and without one the draw and fill methods produce no quads.
    m_texture = texture;
}

void BitmapFont::setupGrid(const Size& sheetSize, const Size& cellSize, int spaceWidth, int fixedGlyphWidth,
                           const Image* image)
{
    // A sheet size of 0 by 0 gives no columns and throws here, ahead of the divisions by columns
    // below.
    const int columns = sheetSize.width() / cellSize.width();
    if (columns <= 0)
        throw stdext::exception("glyph sheet of font '{}' is {} pixels wide, narrower than one {}-pixel cell", m_name,
                                sheetSize.width(), cellSize.width());
    // In 64 bits: a tall cell times the last row overflows int and would pass the check.
    const int64_t lastRow = (255 - m_firstGlyph) / columns;
    // The last row needs only the glyph height, not a full cell. For a 256-pixel-wide sheet, 16 by
    // 16 cells, first glyph 32 and height 14, there are 16 columns, the last row is 223 / 16 = 13,
    // and 13 * 16 + 14 = 222 pixels are needed.
    const int64_t needed = lastRow * cellSize.height() + std::max(m_glyphHeight, 0);
    if (needed > sheetSize.height())
        throw stdext::exception("glyph sheet of font '{}' is {} pixels high, its glyph cells need {}", m_name,
                                sheetSize.height(), needed);

    if (fixedGlyphWidth >= 0) {
        for (int g = m_firstGlyph; g < kGlyphCount; ++g)
            m_glyphsSize[g] = Size(fixedGlyphWidth, m_glyphHeight);
    } else if (image) {
        measureGlyphWidths(*image, cellSize);
    } else {
        // The sheet could not be decoded for measuring: every cell keeps its full width
        // rather than a negative one.
        for (int g = m_firstGlyph; g < kGlyphCount; ++g)
            m_glyphsSize[g] = Size(cellSize.width(), m_glyphHeight);
    }

    // A space has no ink and would measure as a full cell, so its width is set by hand. These
    // overrides must stay between the measuring and the loop below, which copies the widths into
    // the source rectangles and advances.
    m_glyphsSize[32].setWidth(spaceWidth);
    m_glyphsSize[127].setWidth(1);
    m_glyphsSize[10] = Size(1, m_glyphHeight);

    for (int g = m_firstGlyph; g < kGlyphCount; ++g) {
        // With 16 columns of 16 by 16 cells and first glyph 32, byte 65 has k = 33, so column 1
        // and row 2, and its cell starts at (16, 32). The rectangle's corners are inclusive: a
        // width of 9 covers x from 16 to 24.
        const int k = g - m_firstGlyph;
        const int x = (k % columns) * cellSize.width();
        const int y = (k / columns) * cellSize.height();
        const int width = m_glyphsSize[g].width();
        m_glyphsTextureCoords[g] = Rect(Point(x, y), Point(x + width - 1, y + m_glyphHeight - 1));
        m_glyphsOffset[g] = Point(0, 0);
        m_glyphsAdvance[g] = width;
    }
    // Bytes below the first glyph get no advance, so in a line they add only the glyph spacing.
    for (int g = 0; g < m_firstGlyph; ++g) {
        m_glyphsOffset[g] = Point(0, 0);
        m_glyphsAdvance[g] = 0;
    }
}

void BitmapFont::measureGlyphWidths(const Image& image, const Size& cellSize)
{
    const int cw = cellSize.width();
    const int ch = cellSize.height();
    // This method is public, so it repeats the checks that keep the division and the table index
    // valid. The scan reads alpha as the fourth byte of a pixel and needs 4 bytes per pixel.
    if (cw <= 0 || ch <= 0 || m_firstGlyph < 0 || m_firstGlyph > 255 || image.getBpp() != 4)
        return;
    const int imageWidth = image.getWidth();
    const int imageHeight = image.getHeight();
    const int columns = imageWidth / cw;
    if (columns <= 0)
        return;
    const uint8_t* pixels = image.getPixels().data();
    for (int g = m_firstGlyph; g < kGlyphCount; ++g) {
        const int k = g - m_firstGlyph;
        const int x0 = (k % columns) * cw;
        const int y0 = (k / columns) * ch;
        // Only the part of the cell inside the image is scanned.
        const int xEnd = std::min(x0 + cw, imageWidth);
        // Rows are scanned over the glyph height, not the cell height, so marks lower in a taller
        // cell do not widen the glyph.
        const int yEnd = std::min(y0 + m_glyphHeight, imageHeight);
        int lastInked = -1;
        for (int x = x0; x < xEnd; ++x) {
            for (int y = y0; y < yEnd; ++y) {
                if (pixels[(size_t(y) * imageWidth + x) * 4 + 3] != 0) {
                    // One inked pixel settles a column, and since x only grows, the last one
                    // stored is the rightmost. A cell starting at 32 with its last ink at 40 gives
                    // a width of 9.
                    lastInked = x;
                    break;
                }
            }
        }
        const int width = lastInked >= 0 ? lastInked - x0 + 1 : cw;
        m_glyphsSize[g] = Size(width, m_glyphHeight);
    }
}

void BitmapFont::layoutGlyphs(std::string_view text, int align, std::vector<Point>& positions, Size* textBox) const
{
    const size_t n = text.size();
    // Empty text is still one line high, and the positions are left alone.
    if (textBox && n == 0) {
        *textBox = Size(0, m_yOffset + m_glyphHeight);
        return;
    }
    if (positions.capacity() < n)
        positions.reserve(std::max<size_t>(n, 1024));
    // Entries past n may be left over from a longer text, so readers must go by the text length
    // and not by the size of the array.
    if (positions.size() < n)
        positions.resize(n, Point(0, 0));

    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    std::vector<int>& lineWidths = t_lineWidths;
    lineWidths.clear();
    int widest = 0;
    // Plain left-aligned text without a box needs no widths, so the first pass is skipped.
    // lineWidths is then empty, which is why the second pass checks measure before indexing it.
    const bool measure = (align & (Fw::AlignRight | Fw::AlignHorizontalCenter)) || textBox;
    if (measure) {
        lineWidths.push_back(0);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t c = bytes[i];
            if (c == '\n') {
                lineWidths.push_back(0);
                continue;
            }
            if (c < 32)
                continue;
            int& width = lineWidths.back();
            width += m_glyphsAdvance[c];
            // Spacing counts between glyphs but not after the last one of a line: advances of 5, 6
            // and 7 with spacing 1 give 20.
            if (i + 1 < n && bytes[i + 1] != '\n')
                width += m_glyphSpacing.width();
            widest = std::max(widest, width);
        }
    }

    size_t line = 0;
    // Lines are aligned against the widest line here, and forEachGlyphQuad later aligns the whole
    // box on the screen. Right-aligned lines of 30 and 50 start at 20 and 0; on an 80-pixel-wide
    // screen the box moves by 30, so both end at the right edge.
    int x = measure ? lineStart(align, widest, lineWidths[0]) : 0;
    int y = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = bytes[i];
        if (c == '\n') {
            y += m_glyphHeight + m_glyphSpacing.height();
            // Both passes split on the same byte, so line stays a valid index into lineWidths.
            ++line;
            x = measure ? lineStart(align, widest, lineWidths[line]) : 0;
            continue;
        }
        if (c < 32)
            continue;
        positions[i] = Point(x, y);
        x += m_glyphsAdvance[c] + m_glyphSpacing.width();
    }
    // Two lines of height 14 with line spacing 2 and y offset 0 put y at 16 and make the box 30
    // high.
    if (textBox)
        *textBox = Size(widest, y + m_yOffset + m_glyphHeight);
}

Size BitmapFont::measureText(std::string_view text) const
{
    Size box(-1, -1);
    // This overwrites the scratch positions that drawText uses on the same thread. That does no
    // harm because drawText lays out its text anew on each call.
    layoutGlyphs(text, Fw::AlignTopLeft, t_positions, &box);
    return box;
}

// Calls sink with the byte index, destination and source of each glyph that is at least partly on
// the screen. Bytes are visited in text order, which fillColoredCoords relies on to move through
// its spans in one direction.
template<typename Sink>
void BitmapFont::forEachGlyphQuad(std::string_view text, const Size& textBox, int align, const Rect& screen,
                                  const std::vector<Point>& positions, Sink&& sink) const
{
    if (!screen.isValid() || !m_texture)
        return;
    // A box larger than the screen gives a negative offset: 30 high on a 20-high screen is -5 when
    // centred, so the text is cut at both ends.
    int v = 0;
    if (align & Fw::AlignBottom)
        v = screen.height() - textBox.height();
    else if (align & Fw::AlignVerticalCenter)
        v = (screen.height() - textBox.height()) / 2;
    int h = 0;
    if (align & Fw::AlignRight)
        h = screen.width() - textBox.width();
    else if (align & Fw::AlignHorizontalCenter)
        h = (screen.width() - textBox.width()) / 2;

    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = std::min(text.size(), positions.size());
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = bytes[i];
        if (c < 32)
            continue;
        const int w = m_glyphsSize[c].width();
        const int gh = m_glyphsSize[c].height();
        if (w == 0 || gh == 0)
            continue;
        const int gx = positions[i].x + h + m_glyphsOffset[c].x;
        const int gy = positions[i].y + v + m_glyphsOffset[c].y;
        // Drops glyphs wholly left of or above the screen. The last column is gx + w - 1, so a
        // glyph 9 wide is gone at gx = -9 and still shows one column at -8.
        if (gy + gh - 1 < 0 || gx + w - 1 < 0)
            continue;
        // The left and top edges stop at the screen border, and the source moves in by the same
        // amount to keep the scale. With gx = -3 and a width of 9, the destination covers columns
        // 0 to 5 and the source starts 3 pixels in, both 6 wide.
        Rect dest(Point(screen.x1 + std::max(gx, 0), screen.y1 + std::max(gy, 0)),
                  Point(screen.x1 + gx + w - 1, screen.y1 + gy + gh - 1));
        Rect src = m_glyphsTextureCoords[c];
        src.x1 += std::max(-gx, 0);
        src.y1 += std::max(-gy, 0);
        // Glyphs that start past the right or bottom edge go here, so clipWithSource receives only
        // rectangles that overlap the screen.
        if (dest.x1 > screen.x2 || dest.y1 > screen.y2)
            continue;
        stdext::clipWithSource(dest, src, screen);
        sink(i, dest, src);
    }
}

GlyphRects BitmapFont::clipGlyphs(std::string_view text, const Size& textBox, int align, const Rect& screen,
                                  const std::vector<Point>& positions) const
{
    GlyphRects result;
    if (!screen.isValid() || !m_texture)
        return result;
    // A byte yields at most one pair, so the list does not reallocate while it fills.
    result.reserve(text.size());
    forEachGlyphQuad(text, textBox, align, screen, positions,
                     [&](size_t, const Rect& dest, const Rect& src) { result.emplace_back(dest, src); });
    return result;
}

void BitmapFont::drawText(std::string_view text, const Rect& screen, const Color& color, int align) const
{
    if (!m_texture || !screen.isValid() || text.empty() || !g_drawPool.isValid() || !g_drawPool.getCurrentPool())
        return;
    Size box;
    std::vector<Point>& positions = t_positions;
    layoutGlyphs(text, align, positions, &box);
    // The sources stay relative to the font's own texture, which is queued with them; only the
    // fill methods add the atlas offset themselves.
    forEachGlyphQuad(text, box, align, screen, positions, [&](size_t, const Rect& dest, const Rect& src) {
        g_drawPool.addTexturedRect(dest, m_texture, src, color);
    });
}

void BitmapFont::fillCoords(CoordsBuffer& coords, std::string_view text, const Size& textBox, int align,
                            const Rect& screen, const std::vector<Point>& positions) const
{
    coords.clear();
    if (!screen.isValid() || !m_texture)
        return;
    // Looked up once so that all quads of the buffer share one shift: with the sheet at (512, 64),
    // a source at (16, 32) becomes (528, 96). The shift is stored in the coordinates, so a kept
    // buffer must be refilled if the region changes.
    const FontAtlasOffset atlas = getAtlasRegion();
    const Point shift = atlas ? *atlas : Point(0, 0);
    forEachGlyphQuad(text, textBox, align, screen, positions, [&](size_t, const Rect& dest, Rect src) {
        src.translate(shift);
        coords.addRect(dest, src);
    });
}

void BitmapFont::fillColoredCoords(ColoredCoordsList& out, std::string_view text, ColorSpans& spans,
                                   const Size& textBox, int align, const Rect& screen,
                                   const std::vector<Point>& positions) const
{
    out.clear();
    if (screen.isValid() && m_texture) {
        const FontAtlasOffset atlas = getAtlasRegion();
        const Point shift = atlas ? *atlas : Point(0, 0);
        size_t span = 0;
        CoordsBuffer* current = nullptr;
        uint32_t currentPacked = 0;
        // Finds the buffer of a colour or adds one, so red, blue, red text ends with two buffers.
        // The returned pointer stays valid while out grows, because the list holds shared pointers
        // and not the buffers themselves.
        auto bufferFor = [&](uint32_t packed) -> CoordsBuffer* {
            for (auto& [color, buffer] : out)
                if (color.rgba() == packed)
                    return buffer.get();
            out.emplace_back(Color(packed), std::make_shared<CoordsBuffer>());
            return out.back().second.get();
        };
        forEachGlyphQuad(text, textBox, align, screen, positions, [&](size_t i, const Rect& dest, Rect src) {
            // Every span whose start has been reached is passed at once, so two spans that
            // start at the same byte never leave the later one lagging behind.
            while (span + 1 < spans.size() && size_t(std::max(spans[span + 1].first, 0)) <= i)
                ++span;
            const uint32_t packed = spans.empty() ? 0u : spans[span].second.rgba();
            // The search runs only when the colour changes. The null test is needed as well, since
            // a first packed colour of 0 equals the initial currentPacked.
            if (!current || packed != currentPacked) {
                current = bufferFor(packed);
                currentPacked = packed;
            }
            src.translate(shift);
            current->addRect(dest, src);
        });
    }
    // Done outside the branch, so the spans are consumed even when nothing could be drawn, and
    // after the loop, which still reads them.
    spans.clear();
    spans.shrink_to_fit();
}

FontAtlasOffset BitmapFont::getAtlasRegion() const
{
    // Read once per call: the render thread may mark the copy ready at any moment.
    const AtlasRegion* region = m_texture ? m_texture->getAtlasRegion() : nullptr;
    if (!region)
        return std::nullopt;
    return Point(region->x, region->y);
}

int BitmapFont::charWidth(uint8_t c) const
{
    // A byte without an advance counts with its size width instead. Spacing is included each time:
    // advance 9 with spacing 1 gives 10.
    const int advance = m_glyphsAdvance[c];
    return (advance > 0 ? advance : m_glyphsSize[c].width()) + m_glyphSpacing.width();
}
