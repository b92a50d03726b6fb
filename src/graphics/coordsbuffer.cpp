/*
 * Appends tiled rectangles as paired vertex and texel quads, but outlines as vertices alone, which
 * leaves any texels for the caller to fill.
 */
#include "graphics/coordsbuffer.h"

#include <algorithm>
#include <cstdint>

void CoordsBuffer::addRepeatedRects(const Rect& dest, const Rect& src)
{
    // The loops below step by the tile size, so they rely on a valid src to advance.
    if (!dest.isValid() || !src.isValid())
        return;

    // 64-bit: a rectangle may span the whole int range.
    const int64_t x1 = dest.x1, y1 = dest.y1;
    const int64_t W = int64_t(dest.x2) - x1; // width less one
    const int64_t H = int64_t(dest.y2) - y1;
    const int64_t sw = int64_t(src.x2) - src.x1 + 1; // tile size
    const int64_t sh = int64_t(src.y2) - src.y1 + 1;
    const int64_t sx2 = int64_t(src.x2) + 1, sy2 = int64_t(src.y2) + 1;

    for (int64_t y = 0; y <= H; y += sh) {
        const int64_t oy = y + sh - 1;
        for (int64_t x = 0; x <= W; x += sw) {
            const int64_t ox = x + sw - 1;
            addQuad(m_vertices, float(x1 + x), float(y1 + y), float(x1 + std::min(W, ox) + 1),
                    float(y1 + std::min(H, oy) + 1));
            // A dest 10 wide (W = 9) with 4-wide tiles starts them at 0, 4 and 8; the last has ox
            // = 11, so it loses 2 texels and covers 2 pixels.
            addQuad(m_texCoords, float(src.x1), float(src.y1), float(sx2 - (ox > W ? ox - W : 0)),
                    float(sy2 - (oy > H ? oy - H : 0)));
        }
    }
}

void CoordsBuffer::addBoundingRect(const Rect& dest, int width)
{
    // 64-bit: the corners may be any int.
    const int64_t x1 = dest.x1, y1 = dest.y1, x2 = dest.x2, y2 = dest.y2, w = width;
    // Each bar stops where the next begins, so a translucent outline does not blend twice at its
    // corners: for (0, 0, 9, 9) and width 2, top spans x 0 to 8 and right 8 to 10.
    addQuad(m_vertices, float(x1), float(y1), float(x2 - w + 1), float(y1 + w));         // top
    addQuad(m_vertices, float(x2 - w + 1), float(y1), float(x2 + 1), float(y2 - w + 1)); // right
    addQuad(m_vertices, float(x1 + w), float(y2 - w + 1), float(x2 + 1), float(y2 + 1)); // bottom
    addQuad(m_vertices, float(x1), float(y1 + w), float(x1 + w), float(y2 + 1));         // left
}
