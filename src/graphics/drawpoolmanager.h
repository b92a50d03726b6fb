#pragma once

// DrawPoolManager (g_drawPool): the one entry through which drawing code reaches the pools.
//
// Producer side: `preDraw` runs one fill of one pool on the calling thread and hands it
// over; the pool a thread fills is remembered per thread (thread-local), so parallel fill
// tasks use the same calls, each into its own pool. Queue operations drop invalid input
// (and only restore the pool's once-only values).
//
// Render side (main thread): `draw`, once per frame, replays the pools in type order, into
// their frame buffers where they have one, and composites them onto the window (or into the
// screen frame buffer when a screen shader is set).

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <absl/functional/function_ref.h>

#include "graphics/declarations.h"
#include "graphics/drawpool.h"
#include "graphics/matrix.h"
#include "util/color.h"
#include "util/geometry.h"

// The pool type selected on each thread (DrawPoolManager::select). Read inline: every queued
// draw asks for the current pool several times on its way down.
extern constinit thread_local DrawPoolType t_drawPoolType;

class DrawPoolManager
{
public:
    static constexpr int kPoolCount = 5;

    // Creates the texture atlases and the five pools (main thread, after graphics start-up;
    // without a live graphics the pools have no GL objects, no atlases, and only their CPU
    // side works). Atlas sizes come from the [graphics] settings of "config.ini".
    void init(uint16_t spriteSize = 32);
    void terminate();
    bool isInitialized() const { return m_pools[0] != nullptr; }

    // ---- thread selection ----
    void select(DrawPoolType type) { t_drawPoolType = type; }
    DrawPoolType getCurrentType() const { return t_drawPoolType; }
    // The pool selected on the calling thread; null when none is (outside a fill).
    DrawPool* getCurrentPool() const
    {
        const DrawPoolType type = t_drawPoolType;
        return type < DrawPoolType::Last ? m_pools[uint8_t(type)].get() : nullptr;
    }
    DrawPool* get(DrawPoolType type) const { return m_pools[uint8_t(type)].get(); }
    // The pool is enabled and has a filled frame waiting for the render thread.
    bool isDrawing(DrawPoolType type) const
    {
        const DrawPool* pool = get(type);
        return pool && pool->isEnabled() && pool->isFrameReady();
    }
    bool isValid() const { return t_drawPoolType < DrawPoolType::Last; }
    bool shaderNeedsFrameBuffer() const;

    // One fill and hand-over of a pool on the calling thread: selects the pool, resets its
    // state, runs fill then afterFill, queues the frame-buffer quad (dest of src, empty
    // rectangles meaning the whole buffer, and the background colour) and hands over. The
    // callables are borrowed for the call, so a fill allocates no closure.
    void preDraw(DrawPoolType type)
    {
        preDraw(type, [] {});
    }
    void preDraw(DrawPoolType type, absl::FunctionRef<void()> fill)
    {
        preDraw(type, fill, [] {});
    }
    void preDraw(DrawPoolType type, absl::FunctionRef<void()> fill, absl::FunctionRef<void()> afterFill,
                 const Rect& dest = {}, const Rect& src = {}, const Color& colour = Color::alpha);
    // Render-thread replay of every pool (main thread, once per frame).
    void draw();
    // Whether draw would put a different picture on screen than the last one: a pool handed
    // over a new frame, the viewport changed, or something is drawn afresh every frame (a
    // screen shader, a pool drawn without frame buffer or with draw hooks). Main thread.
    bool needsDraw() const;
    void repaint(DrawPoolType type) const;
    // "map=... | fg=..." (the map pool's atlas, the user-interface pool's atlas); "disabled"
    // for a pool without atlas.
    std::string getStats() const;
    // Asks the atlas of every pool that has one to forget the texture (main thread; the
    // foreground atlas is asked once per pool sharing it, the later calls find nothing).
    void removeTextureFromAtlas(uint32_t textureId, bool smooth);

    // ---- queue operations (producer, current pool) ----
    void addTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src,
                         const Color& colour = Color::white);
    void addTexturedRect(const Rect& dest, const TexturePtr& texture, const Color& colour = Color::white);
    void addFilledRect(const Rect& dest, const Color& colour = Color::white);
    void addBoundingRect(const Rect& dest, const Color& colour = Color::white, uint16_t innerLineWidth = 1);
    // The four bars of a border over the edges of `dest` in one colour, widths top, right,
    // bottom, left, each at least 1: the same quads as a filled rect of each bar in that order
    // (see DrawMethod::borderBars), queued as one draw.
    void addBorder(const Rect& dest, const std::array<int, 4>& widths, const Color& colour);
    void addFilledTriangle(const Point& a, const Point& b, const Point& c, const Color& colour = Color::white);
    void addTexturedCoordsBuffer(const TexturePtr& texture, const CoordsBuffer& coords,
                                 const Color& colour = Color::white);
    // The same draw from a buffer the caller shares: a pool that groups by state holds it
    // instead of copying it, and the caller must then not write it while anyone else holds it.
    void addTexturedCoordsBuffer(const TexturePtr& texture, const std::shared_ptr<const CoordsBuffer>& coords,
                                 const Color& colour = Color::white);
    void addAction(std::function<void()> action, uint64_t hash = 0);

    // ---- state operations (producer, current pool) ----
    // On a thread with no pool selected (outside a fill) the setters do nothing and the
    // getters answer a fresh pool's values.
    void setOpacity(float opacity, bool onlyOnce = false)
    {
        onPool([&](DrawPool& pool) { pool.setOpacity(opacity, onlyOnce); });
    }
    float getOpacity() const
    {
        return fromPool([](const DrawPool& pool) { return pool.getOpacity(); }, 1.0f);
    }
    void resetOpacity()
    {
        onPool([&](DrawPool& pool) { pool.resetOpacity(); });
    }
    void setClipRect(const Rect& rect, bool onlyOnce = false)
    {
        onPool([&](DrawPool& pool) { pool.setClipRect(rect, onlyOnce); });
    }
    Rect getClipRect() const
    {
        return fromPool([](const DrawPool& pool) { return pool.getClipRect(); }, Rect());
    }
    void resetClipRect()
    {
        onPool([&](DrawPool& pool) { pool.resetClipRect(); });
    }
    void setCompositionMode(CompositionMode mode, bool onlyOnce = false)
    {
        onPool([&](DrawPool& pool) { pool.setCompositionMode(mode, onlyOnce); });
    }
    CompositionMode getCompositionMode() const
    {
        return fromPool([](const DrawPool& pool) { return pool.getCompositionMode(); }, CompositionMode::Normal);
    }
    void resetCompositionMode()
    {
        onPool([&](DrawPool& pool) { pool.resetCompositionMode(); });
    }
    void setBlendEquation(uint32_t equation, bool onlyOnce = false)
    {
        onPool([&](DrawPool& pool) { pool.setBlendEquation(equation, onlyOnce); });
    }
    void setShaderProgram(const PainterShaderProgramPtr& program, bool onlyOnce = false,
                          const std::function<void()>& action = nullptr)
    {
        onPool([&](DrawPool& pool) { pool.setShaderProgram(program, onlyOnce, action); });
    }
    void resetShaderProgram()
    {
        onPool([&](DrawPool& pool) { pool.setShaderProgram(nullptr); });
    }
    void setDrawOrder(DrawOrder order)
    {
        onPool([&](DrawPool& pool) { pool.setDrawOrder(order); });
    }
    DrawOrder getDrawOrder() const
    {
        return fromPool([](const DrawPool& pool) { return pool.getDrawOrder(); }, DrawOrder::First);
    }
    void resetDrawOrder()
    {
        onPool([&](DrawPool& pool) { pool.resetDrawOrder(); });
    }
    void pushTransformMatrix()
    {
        onPool([&](DrawPool& pool) { pool.pushTransformMatrix(); });
    }
    void popTransformMatrix()
    {
        onPool([&](DrawPool& pool) { pool.popTransformMatrix(); });
    }
    void translate(float x, float y)
    {
        onPool([&](DrawPool& pool) { pool.translate(x, y); });
    }
    void translate(const Point& p)
    {
        onPool([&](DrawPool& pool) { pool.translate(p); });
    }
    void rotate(float angle)
    {
        onPool([&](DrawPool& pool) { pool.rotate(angle); });
    }
    void rotate(float x, float y, float angle)
    {
        onPool([&](DrawPool& pool) { pool.rotate(x, y, angle); });
    }
    void setScaleFactor(float scale)
    {
        onPool([&](DrawPool& pool) { pool.setScaleFactor(scale); });
    }
    float getScaleFactor() const
    {
        return fromPool([](const DrawPool& pool) { return pool.getScaleFactor(); }, 1.0f);
    }
    void setScale(float scale)
    {
        onPool([&](DrawPool& pool) { pool.setScale(scale); });
    }
    float getScale() const
    {
        return fromPool([](const DrawPool& pool) { return pool.getScale(); }, 1.0f);
    }
    void resetScale()
    {
        onPool([&](DrawPool& pool) { pool.resetScale(); });
    }
    void bindFrameBuffer(const Size& size, const Color& color = Color::white)
    {
        onPool([&](DrawPool& pool) { pool.bindFrameBuffer(size, color); });
    }
    void releaseFrameBuffer(const Rect& dest, FlipMode flip = FlipMode::None)
    {
        onPool([&](DrawPool& pool) { pool.releaseFrameBuffer(dest, flip); });
    }
    void flush()
    {
        onPool([&](DrawPool& pool) { pool.flush(); });
    }

    // ---- screen shader (main thread) ----
    void setScreenShader(const PainterShaderProgramPtr& shader) { m_screenShader = shader; }
    const PainterShaderProgramPtr& getScreenShader() const { return m_screenShader; }

private:
    template<typename F>
    void onPool(F&& apply)
    {
        if (DrawPool* pool = getCurrentPool())
            apply(*pool);
    }
    template<typename F, typename T>
    T fromPool(F&& read, T fallback) const
    {
        const DrawPool* pool = getCurrentPool();
        return pool ? T(read(*pool)) : fallback;
    }

    void drawPool(DrawPool* pool);
    void drawObjects(DrawPool* pool);

    std::array<std::unique_ptr<DrawPool>, kPoolCount> m_pools;
    Size m_size;
    Matrix3 m_projection;
    FrameBufferPtr m_screenFrameBuffer;
    PainterShaderProgramPtr m_screenShader;
    uint16_t m_spriteSize = 32;
};

extern DrawPoolManager g_drawPool;
