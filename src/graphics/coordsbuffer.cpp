#include "graphics/coordsbuffer.h"

#include <algorithm>

void CoordsBuffer::addRepeatedRects(const Rect& dest, const Rect& src)
{
    if (!dest.isValid() || !src.isValid())
        return;

    const int W = dest.x2 - dest.x1; // width less one
    const int H = dest.y2 - dest.y1;
    const int sw = src.x2 - src.x1 + 1; // tile size
    const int sh = src.y2 - src.y1 + 1;

    for (int y = 0; y <= H; y += sh) {
        const int oy = y + sh - 1;
        for (int x = 0; x <= W; x += sw) {
            const int ox = x + sw - 1;
            addQuad(m_vertices, float(dest.x1 + x), float(dest.y1 + y), float(dest.x1 + std::min(W, ox) + 1),
                    float(dest.y1 + std::min(H, oy) + 1));
            addQuad(m_texCoords, float(src.x1), float(src.y1), float(src.x2 + 1 - (ox > W ? ox - W : 0)),
                    float(src.y2 + 1 - (oy > H ? oy - H : 0)));
        }
    }
}

void CoordsBuffer::addBoundingRect(const Rect& dest, int w)
{
    const int x1 = dest.x1, y1 = dest.y1, x2 = dest.x2, y2 = dest.y2;
    addQuad(m_vertices, float(x1), float(y1), float(x2 - w + 1), float(y1 + w));         // top
    addQuad(m_vertices, float(x2 - w + 1), float(y1), float(x2 + 1), float(y2 - w + 1)); // right
    addQuad(m_vertices, float(x1 + w), float(y2 - w + 1), float(x2 + 1), float(y2 + 1)); // bottom
    addQuad(m_vertices, float(x1), float(y1 + w), float(x1 + w), float(y2 + 1));         // left
}
