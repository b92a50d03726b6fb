#pragma once

#include <ostream>

#include "util/geometry.h"

// Rectangles in test failures as position and size.
inline void PrintTo(const Rect& r, std::ostream* os)
{
    *os << "Rect(" << r.x1 << ", " << r.y1 << ", " << r.width() << ", " << r.height() << ")";
}
