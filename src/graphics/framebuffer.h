#pragma once

// FrameBuffer: an off-screen render target, an OpenGL frame-buffer object with one colour
// texture, plus the quad it is drawn with and the colour it is cleared to. Every GL call runs
// on the main thread; the destructor may run on any thread and posts the GL delete there
// while graphics is alive. Nested binds unwind in order (each remembers the previous target).

#include <cstdint>
#include <memory>
#include <string>

#include "graphics/coordsbuffer.h"
#include "graphics/declarations.h"
#include "graphics/matrix.h"
#include "util/color.h"
#include "util/geometry.h"

class FrameBuffer : public std::enable_shared_from_this<FrameBuffer>
{
public:
    FrameBuffer();
    ~FrameBuffer();
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    // (Re)creates the colour texture when the size changes; answers whether it did.
    bool resize(const Size& size);
    // Grows the colour texture to the larger `size` and keeps its picture at the top left, its
    // texture object and its GL name, so that what draws from the texture stays valid; the new
    // area is left undefined. Main thread.
    void enlarge(const Size& size);
    // Makes this the render target: painter resolution, alpha writing, then clear or fill.
    void bind();
    // The previous target again, with the painter's resolution and projection of before.
    void release();
    // The quad the texture is drawn with; invalid rectangles stand for the whole buffer.
    void prepare(const Rect& dest, const Rect& src, const Color& colour = Color::alpha, FlipMode flip = FlipMode::None);
    void draw();

    Size getSize() const;
    const TexturePtr& getTexture() const { return m_texture; }
    uint32_t getId() const { return m_fbo; }

    void setSmooth(bool smooth);
    bool isSmooth() const { return m_smooth; }
    void setColor(const Color& color) { m_color = color; }
    const Color& getColor() const { return m_color; }
    void setCompositionMode(CompositionMode mode) { m_compositionMode = mode; }
    void setAlphaWriting(bool enable) { m_alphaWriting = enable; }
    void disableBlend(bool opaque = true) { m_opaque = opaque; }
    void setResetPainterOnBind(bool reset) { m_resetPainterOnBind = reset; }
    void setClearOnBind(bool clear) { m_clearOnBind = clear; }
    const CoordsBuffer& getScreenCoords() const { return m_screenCoords; }

    // Saves the picture less the margins as a PNG file in the write directory: the pixels
    // are read on the main thread, encoded and written on a worker thread. Any thread; the
    // frame buffer must be owned by a shared pointer (the posted read keeps it alive).
    void doScreenshot(std::string fileName, uint16_t marginX = 0, uint16_t marginY = 0);

    // The frame-buffer object bound now (0: the window). Main thread.
    static uint32_t boundId();
    // A smooth frame buffer drawn texel for texel (its quad as large as the part of the
    // texture it shows, no transform, the painter's own programs) samples its texels without
    // filtering: the filter gives the same pixels there, at a cost on a software rasterizer.
    // On from the start; benchmarks and tests compare the pictures either way. Any thread.
    static void setUnfilteredCopies(bool enable);

private:
    void internalBind();
    void internalRelease();
    // The projection and background quad of the colour texture's size, and the texture
    // attached as the colour buffer.
    void attachTexture(const Size& size);
    bool drawsTexelForTexel() const;

    Color m_color = Color::alpha;
    Size m_oldResolution;
    Matrix3 m_projection;
    Matrix3 m_oldProjection;
    TexturePtr m_texture;
    uint32_t m_fbo = 0;
    uint32_t m_prevBoundFbo = 0;
    CompositionMode m_compositionMode = CompositionMode::Normal;
    bool m_smooth = true;
    bool m_alphaWriting = true;
    bool m_opaque = false;
    bool m_resetPainterOnBind = false;
    bool m_clearOnBind = true;
    bool m_quadAsLargeAsSource = false; // of the prepared quad
    bool m_sourceInside = false;        // the prepared quad's source lies within the texture
    CoordsBuffer m_screenCoords;
    CoordsBuffer m_backgroundCoords;
};
