#include "graphics/framebuffer.h"

#include <GL/glew.h>

#include <atomic>
#include <memory>
#include <vector>

#include "app/runtime/eventdispatcher.h"
#include "app/runtime/workerpool.h"
#include "core/logging/logger.h"
#include "graphics/graphics.h"
#include "graphics/painter.h"
#include "graphics/png.h"
#include "graphics/texture.h"

namespace {
uint32_t s_boundFbo = 0; // main thread only
std::atomic<bool> s_unfilteredCopies{true};
} // namespace

uint32_t FrameBuffer::boundId() { return s_boundFbo; }

void FrameBuffer::setUnfilteredCopies(bool enable) { s_unfilteredCopies.store(enable, std::memory_order_relaxed); }

FrameBuffer::FrameBuffer()
{
    GLuint id = 0;
    glGenFramebuffers(1, &id);
    m_fbo = id;
    if (m_fbo == 0)
        g_logger.warning("Unable to create framebuffer object");
}

FrameBuffer::~FrameBuffer()
{
    if (m_fbo != 0 && g_graphics.isAlive()) {
        const uint32_t id = m_fbo;
        g_mainDispatcher.addEvent([id] { glDeleteFramebuffers(1, &id); });
    }
}

Size FrameBuffer::getSize() const { return m_texture ? m_texture->getSize() : Size(); }

void FrameBuffer::setSmooth(bool smooth)
{
    m_smooth = smooth;
    m_texture.reset();
}

bool FrameBuffer::resize(const Size& size)
{
    if (m_texture && m_texture->getSize() == size)
        return false;

    m_texture = std::make_shared<Texture>(size);
    m_texture->setSmooth(m_smooth);
    m_texture->setUpsideDown(true);
    attachTexture(size);
    return true;
}

void FrameBuffer::attachTexture(const Size& size)
{
    m_projection = Painter::getProjectionMatrix(size);

    m_backgroundCoords.clear();
    m_backgroundCoords.addTriangle({0, 0}, {size.width(), 0}, {0, size.height()});
    m_backgroundCoords.addTriangle({0, size.height()}, {size.width(), 0}, {size.width(), size.height()});

    internalBind();
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture->getId(), 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        g_logger.warning("Unable to setup framebuffer object");
    internalRelease();
}

void FrameBuffer::enlarge(const Size& size)
{
    const Size old = getSize();
    if (!m_texture || !old.isValid() || (size.width() <= old.width() && size.height() <= old.height())) {
        if (!m_texture)
            resize(size);
        return;
    }
    // The picture leaves through a copy texture (rows as the frame buffer holds them, bottom
    // first), the storage grows, and the copy is drawn back, unblended, at the top left.
    auto copy = std::make_shared<Texture>(old);
    copy->setUpsideDown(true);
    internalBind();
    copy->bind();
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, old.width(), old.height());
    internalRelease();

    m_texture->enlargeStorage(size);
    attachTexture(size);

    const bool clear = m_clearOnBind;
    m_clearOnBind = false;
    g_painter->resetState();
    bind();
    m_clearOnBind = clear;
    glDisable(GL_BLEND);
    CoordsBuffer quad;
    quad.addQuad(0, 0, float(old.width()), float(old.height()), 0, 0, float(old.width()), float(old.height()));
    g_painter->setTexture(copy.get());
    g_painter->drawCoords(quad, GlEnum::Triangles);
    glEnable(GL_BLEND);
    release();
}

void FrameBuffer::internalBind()
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    m_prevBoundFbo = s_boundFbo;
    s_boundFbo = m_fbo;
}

void FrameBuffer::internalRelease()
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_prevBoundFbo);
    s_boundFbo = m_prevBoundFbo;
}

void FrameBuffer::bind()
{
    internalBind();
    if (m_resetPainterOnBind)
        g_painter->resetState();
    m_oldResolution = g_painter->getResolution();
    m_oldProjection = g_painter->getProjection();
    g_painter->setResolution(getSize(), m_projection);

    if (m_clearOnBind && m_color.rgba() == Color::alpha.rgba()) {
        // All four channels, also in a buffer that keeps its alpha from drawing (the map's
        // picture): nothing of before stays, and Mesa's software renderer clears a buffer with
        // a channel masked off far more slowly than a whole one (0.7 ms a frame for the map's
        // picture of 576 x 448).
        g_painter->setAlphaWriting(true);
        g_painter->clear(Color::alpha);
        g_painter->setAlphaWriting(m_alphaWriting);
        return;
    }
    g_painter->setAlphaWriting(m_alphaWriting);
    if (!m_clearOnBind)
        return;
    g_painter->setTexture(0, 0);
    g_painter->setColor(m_color);
    g_painter->drawCoords(m_backgroundCoords, GlEnum::Triangles); // its two triangles, as draw() below
}

void FrameBuffer::release()
{
    internalRelease();
    g_painter->setResolution(m_oldResolution, m_oldProjection);
}

void FrameBuffer::prepare(const Rect& dest, const Rect& src, const Color& colour, FlipMode flip)
{
    const Size size = getSize();
    const Rect whole(0, 0, size.width(), size.height());
    const Rect d = dest.isValid() ? dest : whole;
    const Rect s = src.isValid() ? src : whole;

    if (colour.rgba() != m_color.rgba())
        m_color = colour;

    float sl = float(s.x1), st = float(s.y1), sr = float(s.x2 + 1), sb = float(s.y2 + 1);
    if (flip == FlipMode::Horizontal)
        std::swap(sl, sr);
    else if (flip == FlipMode::Vertical)
        std::swap(st, sb);

    m_quadAsLargeAsSource = d.width() == s.width() && d.height() == s.height();
    m_sourceInside = s.x1 >= 0 && s.y1 >= 0 && s.x2 < size.width() && s.y2 < size.height();
    // Six vertices; drawn as a strip the middle two triangles are degenerate.
    m_screenCoords.clear();
    m_screenCoords.addQuad(float(d.x1), float(d.y1), float(d.x2 + 1), float(d.y2 + 1), sl, st, sr, sb);
}

bool FrameBuffer::drawsTexelForTexel() const
{
    // Pixel centres then fall on texel centres, where the linear filter weighs one texel
    // alone. A program of the pool's own may sample around the centre (a blur, a glow): it
    // keeps the filter.
    return s_unfilteredCopies.load(std::memory_order_relaxed) && m_quadAsLargeAsSource &&
           !g_painter->getShaderProgram() && g_painter->getTransformMatrix() == Matrix3::identity();
}

void FrameBuffer::draw()
{
    if (m_opaque)
        glDisable(GL_BLEND);
    g_painter->setCompositionMode(m_compositionMode);
    // The texture's own filter and wrap follow the draw; a change rebinds it (the painter is
    // told). Texel for texel from a source within the texture every coordinate stays inside it
    // and no filter reaches past it, so repeat picks the texels clamp would, and Mesa's software
    // rasterizer samples with repeat on both axes for less (the interface's 1024 x 768 picture:
    // 0.4-0.8 ms of 12 less).
    if (m_texture) {
        const bool texelForTexel = drawsTexelForTexel();
        if (m_smooth)
            m_texture->setSmooth(!texelForTexel);
        m_texture->setRepeat(texelForTexel && m_sourceInside);
    }
    g_painter->setTexture(m_texture.get());
    // The six corners are two whole triangles. Drawn as a strip they made four, the middle two
    // degenerate; as a list the same pixels cost Mesa's software rasterizer less (the render
    // side of the benchmark's frames 0.1-1.4 % lower in most rounds, alternated frame by frame).
    g_painter->drawCoords(m_screenCoords, GlEnum::Triangles);
    g_painter->setCompositionMode(CompositionMode::Normal);
    if (m_opaque)
        glEnable(GL_BLEND);
}

void FrameBuffer::doScreenshot(std::string fileName, uint16_t marginX, uint16_t marginY)
{
    if (fileName.empty())
        return;
    g_mainDispatcher.addEvent([self = shared_from_this(), fileName = std::move(fileName), marginX, marginY] {
        const Size size = self->getSize();
        const int w = size.width() - marginX;
        const int h = size.height() - marginY;
        // Margins as large as the picture would give a negative size (an allocation failure
        // or a huge read): the request is refused with a clear message instead.
        if (w <= 0 || h <= 0) {
            g_logger.error("Can't do map screenshot: margins {}x{} leave nothing of a {}x{} picture", marginX, marginY,
                           size.width(), size.height());
            return;
        }
        auto pixels = std::make_shared<std::vector<uint8_t>>(size_t(w) * size_t(h) * 4, 0);
        self->internalBind();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(marginX / 3, int(marginY / 1.5), w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels->data());
        self->internalRelease();

        g_workerPool->detach_task([w, h, pixels, fileName] {
            try {
                // GL rows run bottom to top; the file's run top to bottom. Alpha is forced
                // opaque: the map frame buffer does not write alpha.
                std::vector<uint8_t> flipped(pixels->size());
                const size_t row = size_t(w) * 4;
                for (int y = 0; y < h; ++y)
                    std::copy_n(pixels->data() + size_t(h - 1 - y) * row, row, flipped.data() + size_t(y) * row);
                for (size_t i = 3; i < flipped.size(); i += 4)
                    flipped[i] = 255;
                savePNG(fileName, w, h, flipped.data());
            } catch (const std::exception& e) {
                g_logger.error("Can't do map screenshot: {}", e.what());
            }
        });
    });
}
