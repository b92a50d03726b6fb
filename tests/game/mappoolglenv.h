#pragma once

// Things drawn through the map pool on Mesa's software renderer and read back from the pool's
// frame buffer: a hidden GL context made once per program, a 128 x 128 map pool, one frame per
// fill, and pixels read in the pool's top-down coordinates.

#include <array>
#include <functional>

#include "game/thingtexturetestenv.h"
#include "graphics/framebuffer.h"
#include "graphics/graphics.h"
#include "support/glcontext.h"

#undef None
#undef Bool
#undef Status
#undef Success
#undef Always

class MapPoolGlTest : public ThingTextureEnv
{
protected:
    // Colour only: the map pool's blending leaves the frame buffer's alpha to the composition.
    using Pixel = std::array<int, 3>;

    void SetUp() override
    {
        static const bool made = gltest::makeHiddenGlContext(64, 64);
        const bool gl = made && gltest::makeHiddenGlContextCurrent();
        ThingTextureEnv::SetUp();
        if (!gl)
            GTEST_SKIP() << "no X display with GLX";
        g_graphics.resize(Size(128, 128));
        g_drawPool.get(DrawPoolType::Map)->resize(Size(128, 128));
    }

    static void frame(const std::function<void()>& fill)
    {
        g_drawPool.preDraw(DrawPoolType::Map, [&] { fill(); });
        g_drawPool.draw();
    }

    static Pixel pixel(int x, int y)
    {
        const FrameBuffer& fb = *g_drawPool.get(DrawPoolType::Map)->getFrameBuffer();
        glBindFramebuffer(GL_FRAMEBUFFER, fb.getId());
        uint8_t p[4] = {};
        glReadPixels(x, fb.getSize().height() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        glBindFramebuffer(GL_FRAMEBUFFER, FrameBuffer::boundId());
        return {p[0], p[1], p[2]};
    }

    static constexpr Pixel Red{255, 0, 0};
    static constexpr Pixel Green{0, 255, 0};
    static constexpr Pixel Blue{0, 0, 255};
    static constexpr Pixel White{255, 255, 255};
};
