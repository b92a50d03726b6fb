#pragma once

// The hidden GLX context of the drawing benchmarks: a 256 x 256 window made current on the
// calling thread once per program, with graphics start-up and the viewport set. False without
// an X display; the benchmarks then measure the CPU side only.

#include "graphics/graphics.h"
#include "support/glcontext.h"

namespace benchgl {

inline bool makeGlContext()
{
    static const bool ok = [] {
        if (!gltest::makeHiddenGlContext(256, 256))
            return false;
        g_graphics.resize(Size(256, 256));
        return true;
    }();
    return ok;
}

} // namespace benchgl
