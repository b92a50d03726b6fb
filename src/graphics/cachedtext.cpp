#include "graphics/cachedtext.h"

#include "graphics/coordsbuffer.h"
#include "graphics/drawpoolmanager.h"

CachedText::CachedText() : m_coords(std::make_shared<CoordsBuffer>()) {}

// A copy gets its own quad buffer: two owners must never rebuild each other's quads.
CachedText::CachedText(const CachedText& other)
    : m_text(other.m_text), m_font(other.m_font), m_align(other.m_align), m_glyphsPositions(other.m_glyphsPositions),
      m_textSize(other.m_textSize), m_cachedRect(other.m_cachedRect), m_cachedRegion(other.m_cachedRegion),
      m_quadsStale(other.m_quadsStale), m_coords(std::make_shared<CoordsBuffer>(*other.m_coords)),
      m_layoutCount(other.m_layoutCount)
{}

CachedText& CachedText::operator=(const CachedText& other)
{
    if (this != &other) {
        CachedText copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void CachedText::setText(std::string_view text)
{
    if (text == m_text)
        return;
    m_text = text;
    update();
}

void CachedText::setFont(const BitmapFontPtr& font)
{
    if (font == m_font)
        return;
    m_font = font;
    update();
}

void CachedText::setAlign(int align)
{
    if (align == m_align)
        return;
    m_align = align;
    update();
}

void CachedText::wrapText(int maxWidth)
{
    if (!m_font)
        return;
    m_text = m_font->wrapText(m_text, maxWidth, TextWrapOptions{});
    update();
}

void CachedText::releaseLayout()
{
    std::vector<Point>().swap(m_glyphsPositions);
    m_layoutReleased = true;
    // A pool may still draw the old quads: it lets them go with its lists.
    m_coords = std::make_shared<CoordsBuffer>(CoordsBuffer::Unreserved{});
    m_spares = {};
    m_quadsStale = true;
}

size_t CachedText::getHeldBytes() const
{
    size_t bytes = m_glyphsPositions.capacity() * sizeof(Point) + m_coords->capacityBytes();
    for (const auto& spare : m_spares)
        if (spare)
            bytes += spare->capacityBytes();
    return bytes;
}

void CachedText::takeUnsharedCoords()
{
    if (m_coords.use_count() == 1)
        return;
    for (auto& spare : m_spares) {
        if (spare && spare.use_count() == 1) {
            std::swap(m_coords, spare);
            return;
        }
    }
    // Every buffer is held: the oldest spare is left to the list that holds it.
    m_spares[0] = std::move(m_spares[1]);
    m_spares[1] = std::move(m_coords);
    m_coords = std::make_shared<CoordsBuffer>(CoordsBuffer::Unreserved{});
}

void CachedText::update()
{
    if (m_font) {
        const std::string_view drawn = getDrawnText();
        // Room for this text only: the font would keep at least a thousand positions for
        // every text, and a creature name is a few bytes.
        if (m_glyphsPositions.capacity() < drawn.size())
            m_glyphsPositions.reserve(drawn.size());
        m_font->layoutGlyphs(drawn, m_align, m_glyphsPositions, &m_textSize);
        ++m_layoutCount;
        m_layoutReleased = false;
    }
    // The quads are out of date whatever rectangle comes next (an explicit flag rather than
    // the empty rectangle, so a draw with exactly that rectangle still rebuilds).
    m_cachedRect = Rect();
    m_quadsStale = true;
}

void CachedText::draw(const Rect& rect, const Color& color)
{
    if (!m_font)
        return;
    if (m_layoutReleased)
        update();
    const FontAtlasOffset region = m_font->getAtlasRegion();
    if (region != m_cachedRegion) {
        m_cachedRegion = region;
        m_quadsStale = true;
    }
    if (m_quadsStale || rect != m_cachedRect) {
        m_cachedRect = rect;
        m_quadsStale = false;
        const std::string_view drawn = getDrawnText();
        takeUnsharedCoords();
        // At most one quad a byte: room for them at once rather than by doubling.
        m_coords->reserveQuads(drawn.size());
        m_font->fillCoords(*m_coords, drawn, m_textSize, m_align, rect, m_glyphsPositions);
        m_spareIdleDraws = 0;
    } else if (m_spares[1] && ++m_spareIdleDraws > kSpareIdleDraws) {
        // The quads stayed as they were for a while: a text that stopped moving keeps one
        // buffer (the spares a list still holds go with the list). A text drawn anew fill
        // after fill keeps its three, and allocates nothing.
        m_spares = {};
    }
    if (m_coords->empty() || !g_drawPool.isValid() || !g_drawPool.getCurrentPool())
        return;
    g_drawPool.addTexturedCoordsBuffer(m_font->getTexture(), std::shared_ptr<const CoordsBuffer>(m_coords), color);
}
