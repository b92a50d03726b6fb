#pragma once

// Clipping a drawn rectangle together with the texture area it shows. Re-entrant, any thread.

#include "util/geometry.h"

namespace stdext {

// Trims `dest` to `bounds` and moves the same edges of `src` by as much, so the texture area
// still maps one to one onto what is left of the rectangle. Sides already inside stay.
constexpr void clipWithSource(Rect& dest, Rect& src, const Rect& bounds)
{
    if (dest.x1 < bounds.x1) {
        src.x1 += bounds.x1 - dest.x1;
        dest.x1 = bounds.x1;
    }
    if (dest.y1 < bounds.y1) {
        src.y1 += bounds.y1 - dest.y1;
        dest.y1 = bounds.y1;
    }
    if (dest.x2 > bounds.x2) {
        src.x2 -= dest.x2 - bounds.x2;
        dest.x2 = bounds.x2;
    }
    if (dest.y2 > bounds.y2) {
        src.y2 -= dest.y2 - bounds.y2;
        dest.y2 = bounds.y2;
    }
}

} // namespace stdext
