#pragma once

// A tiny GLX context for the graphics tests: an unmapped 64x64 window with a compatibility
// context, made current on the calling (main) thread once per process, then graphics
// start-up. Tests draw into frame buffers and read them back. Skips without an X display.
// Also a scratch directory mounted as the resource manager's search path and write directory.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>
#include <unistd.h>

#include <fmt/format.h>

#include "app/config/configmanager.h"
#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "graphics/framebuffer.h"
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

using Pixel = std::array<int, 4>;

// The pixel at (x, y) counted from the top left of the frame buffer (GL rows run bottom up).
inline Pixel readPixel(const FrameBuffer& fb, int x, int y)
{
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, fb.getId());
    uint8_t p[4] = {};
    glReadPixels(x, fb.getSize().height() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    return {p[0], p[1], p[2], p[3]};
}

// Loads a "config.ini" with these atlas sizes into g_configs (the only way the settings enter).
inline void setAtlasSizes(int mapSize, int foregroundSize)
{
    ResourceScope scope;
    scope.write("config.ini",
                fmt::format("[graphics]\nmapAtlasSize = {}\nforegroundAtlasSize = {}\n", mapSize, foregroundSize));
    g_configs.loadPublicConfig("config.ini");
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
