#pragma once

// A tiny GLX context for the graphics tests: an unmapped 64x64 window with a compatibility
// context, made current on the calling (main) thread once per process, then graphics
// start-up. Tests draw into frame buffers and read them back. Skips without an X display.
// Also a scratch directory mounted as the resource manager's search path and write directory.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>
#include <unistd.h>

#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "graphics/graphics.h"
#include "graphics/texture.h"
#include "support/glcontext.h"
#include "support/resourcescope.h"
#include "support/loghistory.h"

#include <GL/glew.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

namespace gltest {

// True when a context is current (made on first call, made current again on later ones);
// false without a display.
inline bool ensureContext()
{
    static const bool ok = makeHiddenGlContext(64, 64);
    return ok && makeHiddenGlContextCurrent();
}

// A scratch directory as the resource manager's root and write directory, per test.
using ResourceScope = support::ResourceScope;

inline bool logged(std::string_view text, Fw::LogLevel level) { return loghistory::loggedAt(level, text) > 0; }

// The texture's level-0 pixels as RGBA rows, top row first; uploads a pending image first.
inline std::vector<uint8_t> readTexture(const TexturePtr& texture)
{
    texture->create();
    std::vector<uint8_t> pixels(size_t(texture->getWidth()) * size_t(texture->getHeight()) * 4);
    texture->bind();
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

} // namespace gltest

#define REQUIRE_GL()                                                                                                   \
    do {                                                                                                               \
        if (!gltest::ensureContext())                                                                                  \
            GTEST_SKIP() << "no X display with GLX";                                                                   \
    } while (0)

// Xlib's macro names collide with ordinary words in the tests.
#undef None
#undef Bool
#undef Status
#undef Success
#undef Always
