#include "graphics/drawpoolmanager.h"

#include <algorithm>

#include "app/config/configmanager.h"
#include "graphics/framebuffer.h"
#include "graphics/graphics.h"
#include "graphics/painter.h"
#include "graphics/paintershaderprogram.h"
#include "graphics/texture.h"
#include "graphics/textureatlas.h"

DrawPoolManager g_drawPool;

constinit thread_local DrawPoolType t_drawPoolType = DrawPoolType::Last;

void DrawPoolManager::init(uint16_t spriteSize)
{
    if (spriteSize != 0)
        m_spriteSize = spriteSize;

    // The map atlas serves the map pool, the foreground atlas the creature-information,
    // foreground-map and user-interface pools; the light pool has none. A size that is not
    // positive (0 is the card's maximum) leaves that atlas out and its pools draw directly.
    // The layers are frame buffers, so there are no atlases without a live graphics.
    TextureAtlasPtr mapAtlas;
    TextureAtlasPtr foregroundAtlas;
    if (g_graphics.isAlive()) {
        const auto& settings = g_configs.getPublicConfig().graphics;
        if (const int size = atlasSizeFromConfig(settings.mapAtlasSize); size > 0)
            mapAtlas = std::make_shared<TextureAtlas>(0, size, false);
        if (const int size = atlasSizeFromConfig(settings.foregroundAtlasSize); size > 0)
            foregroundAtlas = std::make_shared<TextureAtlas>(1, size, true);
    }
    // The pools draw their solid fills from the atlases' white texels once the first flush has
    // placed them.
    for (const TextureAtlasPtr& atlas : {mapAtlas, foregroundAtlas})
        if (atlas)
            atlas->wantWhite();
    for (int i = 0; i < kPoolCount; ++i) {
        m_pools[i] = DrawPool::create(DrawPoolType(i));
        switch (DrawPoolType(i)) {
            case DrawPoolType::Map: m_pools[i]->setAtlas(mapAtlas); break;
            case DrawPoolType::Light: break;
            default: m_pools[i]->setAtlas(foregroundAtlas); break;
        }
    }
}

void DrawPoolManager::terminate()
{
    m_screenShader.reset();
    m_screenFrameBuffer.reset();
    for (auto& pool : m_pools)
        pool.reset();
    m_size = Size(); // a later init starts with a painter that has not seen the viewport
}

bool DrawPoolManager::shaderNeedsFrameBuffer() const
{
    const DrawPool* pool = getCurrentPool();
    const PainterShaderProgram* program = pool ? pool->getShaderProgram() : nullptr;
    return program && program->isUseFrameBuffer();
}

void DrawPoolManager::repaint(DrawPoolType type) const
{
    if (DrawPool* pool = get(type))
        pool->repaint();
}

std::string DrawPoolManager::getStats() const
{
    const DrawPool* map = get(DrawPoolType::Map);
    const DrawPool* ui = get(DrawPoolType::Foreground);
    return atlasStatsText(map ? map->getAtlas().get() : nullptr, ui ? ui->getAtlas().get() : nullptr);
}

void DrawPoolManager::removeTextureFromAtlas(uint32_t textureId, bool smooth)
{
    for (const auto& pool : m_pools)
        if (pool && pool->getAtlas())
            pool->getAtlas()->removeTexture(textureId, smooth);
}

void DrawPoolManager::preDraw(DrawPoolType type, absl::FunctionRef<void()> fill, absl::FunctionRef<void()> afterFill,
                              const Rect& dest, const Rect& src, const Color& colour)
{
    select(type);
    DrawPool* pool = getCurrentPool();
    if (!pool) { // not a pool type, or the pools are gone
        select(DrawPoolType::Last);
        return;
    }
    pool->resetState();
    fill();
    afterFill();
    if (pool->hasFrameBuffer())
        pool->addFrameBufferQuad(dest, src, colour);
    pool->release();
    select(DrawPoolType::Last);
}

// ---- queue operations ----

namespace {

// The pool a draw goes to, or null when it is not to be added: no pool is selected, or the draw
// has nothing to show (which still uses up the pool's once-only parameters).
DrawPool* poolForDraw(DrawPool* pool, bool drawable)
{
    if (pool && !drawable) {
        pool->resetOnlyOnceParameters();
        return nullptr;
    }
    return pool;
}

} // namespace

void DrawPoolManager::addTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src, const Color& colour)
{
    if (DrawPool* pool = getCurrentPool())
        pool->addTexturedRect(dest, texture, src, colour);
}

void DrawPoolManager::addTexturedRect(const Rect& dest, const TexturePtr& texture, const Color& colour)
{
    addTexturedRect(dest, texture, texture ? Rect(Point(0, 0), texture->getSize()) : Rect(), colour);
}

void DrawPoolManager::addFilledRect(const Rect& dest, const Color& colour)
{
    DrawPool* pool = poolForDraw(getCurrentPool(), dest.isValid());
    if (!pool)
        return;
    DrawMethod method;
    method.type = DrawMethod::Rectangle;
    method.dest = dest;
    pool->add(colour, nullptr, method);
}

void DrawPoolManager::addBoundingRect(const Rect& dest, const Color& colour, uint16_t innerLineWidth)
{
    DrawPool* pool = poolForDraw(getCurrentPool(), dest.isValid() && innerLineWidth != 0);
    if (!pool)
        return;
    DrawMethod method;
    method.type = DrawMethod::BoundingRect;
    method.dest = dest;
    method.innerLineWidth = innerLineWidth;
    pool->add(colour, nullptr, method);
}

void DrawPoolManager::addBorder(const Rect& dest, const std::array<int, 4>& widths, const Color& colour)
{
    DrawPool* pool = getCurrentPool();
    if (!pool)
        return;
    DrawMethod method;
    method.type = DrawMethod::Border;
    method.dest = dest;
    method.sides = widths;
    const std::array<Rect, 4> bars = method.borderBars();
    // A bar with nothing to draw is left out, and a once-only value belongs to the first bar
    // alone: then the bars go one by one, as filled rects.
    const bool whole = !pool->hasOnlyOnceParameters() &&
                       std::all_of(bars.begin(), bars.end(), [](const Rect& bar) { return bar.isValid(); });
    if (!whole) {
        for (const Rect& bar : bars)
            addFilledRect(bar, colour);
        return;
    }
    pool->add(colour, nullptr, method);
}

void DrawPoolManager::addFilledTriangle(const Point& a, const Point& b, const Point& c, const Color& colour)
{
    DrawPool* pool = poolForDraw(getCurrentPool(), a != b && a != c && b != c);
    if (!pool)
        return;
    DrawMethod method;
    method.type = DrawMethod::Triangle;
    method.a = a;
    method.b = b;
    method.c = c;
    pool->add(colour, nullptr, method);
}

void DrawPoolManager::addTexturedCoordsBuffer(const TexturePtr& texture, const CoordsBuffer& coords,
                                              const Color& colour)
{
    DrawMethod method;
    method.type = DrawMethod::Rectangle;
    if (DrawPool* pool = getCurrentPool())
        pool->add(colour, texture, method, &coords);
}

void DrawPoolManager::addTexturedCoordsBuffer(const TexturePtr& texture,
                                              const std::shared_ptr<const CoordsBuffer>& coords, const Color& colour)
{
    DrawMethod method;
    method.type = DrawMethod::Rectangle;
    if (DrawPool* pool = getCurrentPool())
        pool->add(colour, texture, method, coords.get(), &coords);
}

void DrawPoolManager::addAction(std::function<void()> action, uint64_t hash)
{
    if (DrawPool* pool = getCurrentPool())
        pool->addAction(std::move(action), hash);
}

// ---- render side ----

void DrawPoolManager::draw()
{
    const Size viewport = g_graphics.getViewportSize();
    if (viewport != m_size) {
        m_size = viewport;
        m_projection = Painter::getProjectionMatrix(viewport);
        g_painter->setResolution(viewport, m_projection);
    }

    const bool screenPass = m_screenShader && viewport.width() >= 1 && viewport.height() >= 1;
    if (screenPass) {
        if (!m_screenFrameBuffer) {
            m_screenFrameBuffer = std::make_shared<FrameBuffer>();
            m_screenFrameBuffer->setSmooth(false);
            m_screenFrameBuffer->setClearOnBind(false);
            m_screenFrameBuffer->disableBlend();
            m_screenFrameBuffer->setResetPainterOnBind(true);
        }
        if (!m_screenFrameBuffer->getTexture() || m_screenFrameBuffer->getSize() != viewport)
            m_screenFrameBuffer->resize(viewport);
        m_screenFrameBuffer->bind();
        g_painter->clear(Color::black);
    } else {
        // The window's back buffer keeps an old frame (one drawn through a screen shader that
        // is gone, say) wherever the pools draw nothing: start every frame from opaque black.
        // All four channels: the window we ask for has an alpha channel, which the pools never
        // write, and Mesa's software renderer clears a buffer with a channel masked off through
        // a drawn quad, about 1 ms a frame more for a window of 1024 x 768.
        g_painter->resetState();
        g_painter->setAlphaWriting(true);
        g_painter->clear(Color::black);
        g_painter->setAlphaWriting(false);
    }

    for (auto& pool : m_pools)
        if (pool)
            drawPool(pool.get());

    if (screenPass) {
        m_screenFrameBuffer->release();
        g_painter->resetState();
        g_painter->setAlphaWriting(true);
        g_painter->setShaderProgram(m_screenShader.get());
        m_screenShader->bind();
        m_screenShader->setUniformValue(PainterShaderProgram::WalkOffset, 0.0f, 0.0f);
        const Size fbSize = m_screenFrameBuffer->getSize();
        m_screenFrameBuffer->prepare(Rect(0, 0, viewport.width(), viewport.height()),
                                     Rect(0, 0, fbSize.width(), fbSize.height()), Color::alpha);
        m_screenFrameBuffer->draw();
        g_painter->resetShaderProgram();
    }
}

bool DrawPoolManager::needsDraw() const
{
    if (m_screenShader || g_graphics.getViewportSize() != m_size)
        return true;
    for (const auto& pool : m_pools) {
        if (!pool || !pool->isEnabled())
            continue;
        if (pool->isFrameReady() || pool->m_beforeDraw || pool->m_afterDraw)
            return true;
        if (!pool->hasFrameBuffer() && !pool->getReplayList().empty())
            return true;
    }
    return false;
}

void DrawPoolManager::drawPool(DrawPool* pool)
{
    if (!pool->isEnabled())
        return;
    drawObjects(pool);

    const FrameBufferPtr& fb = pool->getFrameBuffer();
    if (!fb || !fb->getTexture())
        return;
    g_painter->resetState();
    if (pool->m_beforeDraw)
        pool->m_beforeDraw();
    fb->draw();
    if (pool->m_afterDraw)
        pool->m_afterDraw();
}

void DrawPoolManager::drawObjects(DrawPool* pool)
{
    const FrameBufferPtr& fb = pool->getFrameBuffer();
    const bool toFrameBuffer = fb && fb->getTexture();
    if (pool->hasFrameBuffer() && !pool->isFrameReady())
        return; // nothing new: the frame buffer keeps its picture

    pool->takeReadyList();
    if (pool->hasFrameBuffer() && !toFrameBuffer)
        return; // not sized yet: there is nowhere to draw the picture
    if (toFrameBuffer) {
        // The quad carries the background the buffer is cleared with on binding.
        if (const auto& quad = pool->getReplayQuad())
            fb->prepare(quad->dest, quad->src, quad->colour);
        fb->bind();
    }
    const std::vector<DrawObject>& list = pool->getReplayList();
    for (size_t i = 0; i < list.size();)
        i = pool->replayFrom(list, i);
    if (toFrameBuffer)
        fb->release();
    // Textures placed during this replay are copied into the atlas layers now; producers draw
    // them from the layers once the copies are marked ready.
    if (const TextureAtlasPtr& atlas = pool->getAtlas())
        atlas->flush();
}
