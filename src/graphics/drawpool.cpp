#include "graphics/drawpool.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "graphics/framebuffer.h"
#include "graphics/graphics.h"
#include "graphics/painter.h"
#include "graphics/paintershaderprogram.h"
#include "graphics/texture.h"
#include "graphics/textureatlas.h"
#include "util/heap.h"

namespace {
inline void cpuPause()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

bool isReplaceColorShader(const PainterShaderProgram* program)
{
    return program && g_painter && program == g_painter->getReplaceColorShader().get();
}

// Two commands meeting at a seam of the lists become one when both carry geometry and
// their states are equal (hash and fields).
bool canMerge(const DrawObject& last, const DrawObject& next)
{
    return last.coords && next.coords && !last.action && !next.action && !last.coords->hasColors() &&
           !next.coords->hasColors() && last.state.sameAs(next.state);
}

// A colour as the colour array holds it.
void rgbaOf(const Color& c, float (&out)[4]) { out[0] = c.rF(), out[1] = c.gF(), out[2] = c.bF(), out[3] = c.aF(); }

// Asks for the cache lines of [p, p + bytes) ahead of writing them.
void prefetchForWrite(const void* p, size_t bytes)
{
    const char* bytesAt = static_cast<const char*>(p);
    for (size_t i = 0; i < bytes; i += 64)
        __builtin_prefetch(bytesAt + i, 1);
}

// Destroys the objects last to first. Their buffers then enter the free list in reverse order
// and the next fill takes them back first to first: in a steady picture every command gets
// the buffer of the command that stood at its place, already grown to its size, so a warm
// fill never reallocates one. Giving a buffer back writes to the buffer's own line, cold since
// the replay: the buffer four commands on is asked for meanwhile.
void destroyObjects(std::vector<DrawObject>& list)
{
    for (size_t n = list.size(); n > 0; --n) {
        if (n > 4)
            if (const CoordsBuffer* ahead = list[n - 5].coords.get())
                __builtin_prefetch(ahead, 1);
        list.pop_back();
    }
}

std::atomic<bool> s_solidsFromAtlas{true};
std::atomic<bool> s_joinEarlier{true};
std::atomic<bool> s_colorRuns{true};

// The floats of own geometry a command's buffer has room for once it holds a shared part.
constexpr size_t kSharedOwnRoom = 1024;

// A command is drawn with the run it belongs to when it is this small: copying its vertices
// for the run (32 bytes each with the colour) costs less than a draw call of its own, which
// Mesa's software renderer takes 10-20 µs to set up.
constexpr int kRunCommandVertices = 1024;

// Whether the command can be drawn within a run: textured geometry, no program or per-draw
// action of its own, and small.
bool runnable(const DrawObject& o)
{
    const PoolState& s = o.state;
    return o.coords && !o.action && !o.hasQuad && (s.texture || s.textureId != 0) && !s.shaderProgram && !s.action &&
           !o.coords->hasShared() && o.coords->getVertexCount() > 0 &&
           o.coords->getVertexCount() <= kRunCommandVertices &&
           o.coords->getTextureCoordArraySize() == o.coords->getVertexArraySize();
}

// The same texture (bound by name, or the same texture object the head's state creates and
// binds) and the same state but for the colour.
bool sameButColor(const PoolState& a, const PoolState& b)
{
    return a.texture == b.texture && a.textureId == b.textureId && a.textureMatrixId == b.textureMatrixId &&
           a.opacity == b.opacity && a.compositionMode == b.compositionMode && a.blendEquation == b.blendEquation &&
           a.clipRect == b.clipRect && a.transformMatrix == b.transformMatrix;
}

// How far back a draw looks for a command of its state: a widget queues three or four.
constexpr int kJoinLookBack = 8;

// The box of the points (x, y pairs) of `v`, which holds at least one. A text hands over
// a few hundred, so two points are taken at a time where the processor can.
DrawBox boxOfPoints(const std::vector<float>& v)
{
    const size_t n = v.size() & ~size_t(1);
    const float* p = v.data();
    DrawBox b{p[0], p[1], p[0], p[1]};
    size_t i = 2;
#if defined(__SSE2__)
    if (n >= 4) {
        __m128 lo = _mm_loadu_ps(p), hi = lo;
        for (i = 4; i + 4 <= n; i += 4) {
            const __m128 two = _mm_loadu_ps(p + i);
            lo = _mm_min_ps(lo, two);
            hi = _mm_max_ps(hi, two);
        }
        lo = _mm_min_ps(lo, _mm_movehl_ps(lo, lo));
        hi = _mm_max_ps(hi, _mm_movehl_ps(hi, hi));
        alignas(16) float l[4], h[4];
        _mm_store_ps(l, lo);
        _mm_store_ps(h, hi);
        b = {l[0], l[1], h[0], h[1]};
    }
#endif
    for (; i + 1 < n; i += 2)
        b = b.united({p[i], p[i + 1], p[i], p[i + 1]});
    return b;
}

DrawBox boundsOf(const DrawMethod& method, const CoordsBuffer* coords)
{
    if (coords) {
        const std::vector<float>& v = coords->vertices();
        if (v.size() < 2)
            return {};
        return boxOfPoints(v);
    }
    if (method.type == DrawMethod::Triangle) {
        DrawBox b{float(method.a.x), float(method.a.y), float(method.a.x), float(method.a.y)};
        for (const Point* p : {&method.b, &method.c})
            b = b.united({float(p->x), float(p->y), float(p->x), float(p->y)});
        return b;
    }
    const Rect& r = method.dest;
    return {float(r.x1), float(r.y1), float(r.x2) + 1.0f, float(r.y2) + 1.0f};
}
} // namespace

void CoordsRecycler::operator()(CoordsBuffer* buffer) const { pool->recycle(buffer); }

// ---- command grid ----

static_assert(CommandGrid::kSide <= 64, "the grid's rows are marked in one 64-bit word");

void CommandGrid::clear()
{
    m_tracking = false;
    if (!m_used)
        return;
    // Only the rows a command was placed in: a map's fill covers a few rows of tiles per
    // floor, and the whole grid is 16 KB to write at every flush.
    for (uint64_t rows = m_rows; rows != 0; rows &= rows - 1) {
        const int row = std::countr_zero(rows);
        std::fill_n(m_latest.data() + size_t(row) * kSide, kSide, 0u);
    }
    m_rows = 0;
    m_latestOfState.clear();
    m_recent.fill(Recent{});
    m_nextRecent = 0;
    m_everywhere = m_latestAny = m_barrier = 0;
    m_used = false;
}

void CommandGrid::catchUp(const std::vector<DrawObject>& list)
{
    m_tracking = true;
    for (size_t i = 0; i < list.size(); ++i) {
        const DrawObject& o = list[i];
        if (!o.coords)
            continue; // an action: its barrier is set
        if (!o.state.transformMatrix.isIdentity()) {
            cover(DrawBox::everywhere(), uint32_t(i));
            continue;
        }
        const std::vector<float>& v = o.coords->vertices();
        for (size_t k = 0; k + 6 <= v.size(); k += 6) {
            const DrawBox box{std::min({v[k], v[k + 2], v[k + 4]}), std::min({v[k + 1], v[k + 3], v[k + 5]}),
                              std::max({v[k], v[k + 2], v[k + 4]}), std::max({v[k + 1], v[k + 3], v[k + 5]})};
            cover(box, uint32_t(i));
        }
    }
}

uint32_t CommandGrid::latestUnder(const Cells& cells) const
{
    if (!cells.placed)
        return std::max(m_latestAny, m_barrier);
    uint32_t latest = std::max(m_everywhere, m_barrier);
    if (m_latest.empty())
        return latest;
    const int w = std::min(cells.x1 - cells.x0 + 1, kSide), h = std::min(cells.y1 - cells.y0 + 1, kSide);
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = m_latest.data() + size_t((cells.y0 + y) & (kSide - 1)) * kSide;
        for (int x = 0; x < w; ++x)
            latest = std::max(latest, row[(cells.x0 + x) & (kSide - 1)]);
    }
    return latest;
}

void CommandGrid::cover(const Cells& cells, uint32_t place)
{
    m_used = true;
    const uint32_t mark = place + 1;
    m_latestAny = std::max(m_latestAny, mark);
    if (!cells.placed) {
        m_everywhere = std::max(m_everywhere, mark);
        return;
    }
    if (m_latest.empty())
        m_latest.assign(size_t(kSide) * kSide, 0u);
    const int w = std::min(cells.x1 - cells.x0 + 1, kSide), h = std::min(cells.y1 - cells.y0 + 1, kSide);
    for (int y = 0; y < h; ++y) {
        const int slot = (cells.y0 + y) & (kSide - 1);
        m_rows |= uint64_t(1) << slot;
        uint32_t* row = m_latest.data() + size_t(slot) * kSide;
        for (int x = 0; x < w; ++x) {
            uint32_t& cell = row[(cells.x0 + x) & (kSide - 1)];
            cell = std::max(cell, mark);
        }
    }
}

int64_t CommandGrid::latestOf(uint64_t stateHash) const
{
    for (const Recent& r : m_recent)
        if (r.used && r.hash == stateHash)
            return int64_t(r.place);
    const auto it = m_latestOfState.find(stateHash);
    if (it == m_latestOfState.end())
        return -1;
    Recent& slot = m_recent[m_nextRecent];
    m_nextRecent = uint8_t((m_nextRecent + 1) % kRecent);
    slot = {stateHash, it->second, true};
    return int64_t(it->second);
}

void CommandGrid::setLatestOf(uint64_t stateHash, uint32_t place)
{
    m_used = true;
    m_latestOfState[stateHash] = place;
    for (Recent& r : m_recent) {
        if (r.used && r.hash == stateHash) {
            r.place = place;
            return;
        }
    }
    m_recent[m_nextRecent] = {stateHash, place, true};
    m_nextRecent = uint8_t((m_nextRecent + 1) % kRecent);
}

std::unique_ptr<DrawPool> DrawPool::create(DrawPoolType type)
{
    auto pool = std::make_unique<DrawPool>(type);
    switch (type) {
        case DrawPoolType::CreatureInformation:
        case DrawPoolType::ForegroundMap:
            pool->m_groupByState = true;
            pool->m_refreshDelay = 2;
            break;
        case DrawPoolType::Map:
            pool->m_hasFrameBuffer = true;
            pool->m_joinLatest = true;
            pool->resize(Size(-1, -1));
            if (pool->m_frameBuffer) {
                pool->m_frameBuffer->setAlphaWriting(false);
                pool->m_frameBuffer->disableBlend();
            }
            break;
        case DrawPoolType::Foreground:
            pool->m_hasFrameBuffer = true;
            pool->m_joinEarlier = true;
            pool->m_refreshDelay = 100;
            pool->resize(Size(-1, -1));
            if (g_graphics.isAlive())
                pool->m_temporaryFrameBuffers.push_back(std::make_shared<FrameBuffer>());
            break;
        default: break;
    }
    return pool;
}

DrawPool::DrawPool(DrawPoolType type) : m_type(type)
{
    m_refreshStart.store(g_clock.millis(), std::memory_order_relaxed);
    m_freeCoords.reserve(64);
}

DrawPool::~DrawPool()
{
    // Buffers released while the lists die are deleted, not recycled.
    setEnable(false);
    for (auto& list : m_objects)
        list.clear();
    m_flushedObjects.clear();
    for (auto& list : m_drawLists)
        list.clear();
    for (CoordsBuffer* buffer : m_freeCoords)
        delete buffer;
    m_freeCoords.clear();
    deleteLargeCoords();
}

void DrawPool::recycle(CoordsBuffer* buffer)
{
    if (!isEnabled()) {
        delete buffer;
        return;
    }
    buffer->clear();
    // A large buffer of a pool that groups by state served one state's command: it waits for
    // the next fill's large commands (m_sizeHints), not for whichever command comes first.
    if (m_groupByState && buffer->vertices().capacity() > kLargeFloats)
        m_largeCoords.push_back(buffer);
    else
        m_freeCoords.push_back(buffer);
}

PooledCoords DrawPool::getLargeCoordsBuffer(const SizeHint& hint)
{
    // An eighth more: a crowd that grows from one fill to the next stays within it, where a
    // doubling would hold the old arrays and twice them at once.
    const size_t vertices = hint.vertices + hint.vertices / 8;
    const size_t texCoords = hint.texCoords + hint.texCoords / 8;
    // One that fits with at most a quarter to spare: one grown by doubling in a fill that
    // outgrew its room, or left by a crowd that thinned out, goes at the end of the fill, and
    // the command gets a buffer of its size.
    CoordsBuffer* buffer = nullptr;
    for (size_t i = 0; i < m_largeCoords.size(); ++i) {
        const size_t room = m_largeCoords[i]->vertices().capacity();
        if (room >= vertices && room - vertices <= vertices / 4) {
            buffer = m_largeCoords[i];
            m_largeCoords[i] = m_largeCoords.back();
            m_largeCoords.pop_back();
            break;
        }
    }
    PooledCoords coords = buffer ? PooledCoords(buffer, CoordsRecycler{this}) : getCoordsBuffer();
    coords->reserveFloats(vertices, texCoords);
    return coords;
}

void DrawPool::deleteLargeCoords()
{
    if (m_largeCoords.empty())
        return;
    for (CoordsBuffer* buffer : m_largeCoords)
        delete buffer;
    m_largeCoords.clear();
    stdext::noteHeapRelease();
}

size_t DrawPool::getHeldCoordsBytes() const
{
    size_t bytes = 0;
    const auto add = [&](const std::vector<DrawObject>& list) {
        for (const DrawObject& object : list) {
            if (object.coords)
                bytes += object.coords->capacityBytes();
            if (object.spare)
                bytes += object.spare->capacityBytes();
        }
    };
    for (const auto& list : m_objects)
        add(list);
    add(m_flushedObjects);
    for (const auto& list : m_drawLists)
        add(list);
    for (const CoordsBuffer* buffer : m_freeCoords)
        bytes += buffer->capacityBytes();
    for (const CoordsBuffer* buffer : m_largeCoords)
        bytes += buffer->capacityBytes();
    return bytes;
}

void DrawPool::recordSizeHints()
{
    m_sizeHints.clear();
    const auto record = [&](const std::vector<DrawObject>& list) {
        for (const DrawObject& object : list) {
            if (!object.coords || object.coords->getVertexArraySize() <= kLargeFloats)
                continue;
            SizeHint& hint = m_sizeHints[object.state.hash];
            hint.vertices = std::max(hint.vertices, object.coords->getVertexArraySize());
            hint.texCoords = std::max(hint.texCoords, object.coords->getTextureCoordArraySize());
        }
    };
    for (const auto& list : m_objects)
        record(list);
    record(m_flushedObjects);
}

PooledCoords DrawPool::getCoordsBuffer()
{
    CoordsBuffer* buffer;
    if (!m_freeCoords.empty()) {
        buffer = m_freeCoords.back();
        m_freeCoords.pop_back();
    } else {
        buffer = new CoordsBuffer;
    }
    return PooledCoords(buffer, CoordsRecycler{this});
}

void DrawPool::prefetchNextObject(const std::vector<DrawObject>& list) const
{
    // The list's storage and the free buffers were last written a fill ago (the replay and
    // whatever ran between fills have since filled the cache): a new command would wait on
    // memory for its place, for its buffer and for the buffer's arrays. Ask for them now,
    // while the draws before the next change of state run: the place, the next free buffer's
    // arrays (their addresses are in that buffer's own line, asked for at the command before)
    // and the line of the free buffer after it.
    if (list.size() < list.capacity())
        prefetchForWrite(list.data() + list.size(), sizeof(DrawObject));
    const size_t free = m_freeCoords.size();
    if (free >= 1)
        m_freeCoords[free - 1]->prefetchEnds();
    if (free >= 2)
        __builtin_prefetch(m_freeCoords[free - 2], 1);
}

// ---- drawing state ----

void DrawPool::setOpacity(float opacity, bool onlyOnce)
{
    if (onlyOnce && !(m_onlyOnce & OnceOpacity)) {
        m_savedOpacity = state().opacity;
        m_onlyOnce |= OnceOpacity;
    }
    state().opacity = opacity;
}

void DrawPool::setClipRect(const Rect& rect, bool onlyOnce)
{
    if (onlyOnce && !(m_onlyOnce & OnceClipRect)) {
        m_savedClipRect = state().clipRect;
        m_onlyOnce |= OnceClipRect;
    }
    state().clipRect = rect;
}

void DrawPool::setCompositionMode(CompositionMode mode, bool onlyOnce)
{
    if (onlyOnce && !(m_onlyOnce & OnceCompositionMode)) {
        m_savedCompositionMode = state().compositionMode;
        m_onlyOnce |= OnceCompositionMode;
    }
    state().compositionMode = mode;
}

void DrawPool::setBlendEquation(uint32_t equation, bool onlyOnce)
{
    if (onlyOnce && !(m_onlyOnce & OnceBlendEquation)) {
        m_savedBlendEquation = state().blendEquation;
        m_onlyOnce |= OnceBlendEquation;
    }
    state().blendEquation = equation;
}

void DrawPool::setShaderProgram(const PainterShaderProgramPtr& program, bool onlyOnce,
                                const std::function<void()>& action)
{
    setShaderProgram(program.get(), onlyOnce, action);
}

void DrawPool::setShaderProgram(PainterShaderProgram* program, bool onlyOnce, const std::function<void()>& action)
{
    // A thing drawn as a silhouette keeps its program.
    if (isReplaceColorShader(state().shaderProgram))
        return;

    if (onlyOnce && !(m_onlyOnce & OnceShader)) {
        m_savedShaderProgram = state().shaderProgram;
        m_savedAction = state().action;
        m_onlyOnce |= OnceShader;
    }

    if (program) {
        if (!isReplaceColorShader(program))
            m_shaderRefreshDelay = 50;
        state().shaderProgram = program;
        state().action = action;
    } else {
        state().shaderProgram = nullptr;
        state().action = nullptr;
    }
}

void DrawPool::resetOnlyOnceParameters()
{
    if (m_onlyOnce == 0)
        return;
    PoolState& s = state();
    if (m_onlyOnce & OnceOpacity)
        s.opacity = m_savedOpacity;
    if (m_onlyOnce & OnceBlendEquation)
        s.blendEquation = m_savedBlendEquation;
    if (m_onlyOnce & OnceClipRect)
        s.clipRect = m_savedClipRect;
    if (m_onlyOnce & OnceCompositionMode)
        s.compositionMode = m_savedCompositionMode;
    if (m_onlyOnce & OnceShader) {
        s.shaderProgram = m_savedShaderProgram;
        s.action = std::move(m_savedAction);
        m_savedAction = nullptr;
    }
    m_onlyOnce = 0;
}

void DrawPool::translate(float x, float y)
{
    state().transformMatrix = state().transformMatrix * Matrix3(1, 0, 0, 0, 1, 0, x, y, 1);
}

void DrawPool::rotate(float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    state().transformMatrix = state().transformMatrix * Matrix3(c, s, 0, -s, c, 0, 0, 0, 1);
}

void DrawPool::rotate(float x, float y, float angle)
{
    translate(-x, -y);
    rotate(angle);
    translate(x, y);
}

void DrawPool::setScaleFactor(float scale)
{
    if (scale == m_scaleFactor)
        return;
    m_scaleFactor = scale;
    state().transformMatrix = Matrix3(scale, 0, 0, 0, scale, 0, 0, 0, 1);
}

// ---- hashing ----

// Inlined into add, as is matchesCurrent: every draw of every fill passes both.
[[gnu::always_inline]] inline bool DrawPool::updateHash(const DrawMethod& method, const Rect& src,
                                                        const Texture* texture, const Color& color, bool hasCoords)
{
    using namespace stdext;
    PoolState& s = state();
    uint64_t h = 0;
    if (m_frameBufferLevel >= 0)
        h = hashCombine(h, hashValue(m_frameBufferBindCount));
    if (s.blendEquation != GlEnum::FuncAdd)
        h = hashCombine(h, hashValue(s.blendEquation));
    if (s.compositionMode != CompositionMode::Normal)
        h = hashCombine(h, hashValue(uint32_t(s.compositionMode)));
    if (s.opacity < 1.0f)
        h = hashCombine(h, hashValue(s.opacity));
    // Every clip but "none" enters, the empty clip included: it draws nothing and must not
    // merge with unclipped draws.
    if (s.clipRect != Rect())
        h = hashCombine(h, hashRect(s.clipRect));
    if (s.shaderProgram)
        h = hashCombine(h, s.shaderProgram->getHash());
    if (!s.transformMatrix.isIdentity())
        h = hashCombine(h, s.transformMatrix.hash());
    if (color.rgba() != Color::white.rgba())
        h = hashCombine(h, color.rgba());
    if (texture)
        h = hashCombine(h, texture->getHash());
    s.hash = h;

    if (!hasFrameBuffer())
        return true;

    uint64_t o = h;
    switch (method.type) {
        case DrawMethod::Triangle:
            for (const Point* p : {&method.a, &method.b, &method.c})
                if (!p->isNull())
                    o = hashCombine(o, hashPoint(*p));
            break;
        case DrawMethod::BoundingRect:
            if (method.dest.isValid())
                o = hashCombine(o, hashRect(method.dest));
            if (method.innerLineWidth != 0)
                o = hashCombine(o, hashValue(method.innerLineWidth));
            break;
        case DrawMethod::Border:
            o = hashCombine(o, hashRect(method.dest));
            for (const int side : method.sides)
                o = hashCombine(o, hashValue(side));
            break;
        case DrawMethod::Rectangle:
            if (method.dest.isValid())
                o = hashCombine(o, hashRect(method.dest));
            if (src.isValid())
                o = hashCombine(o, hashRect(src));
            break;
    }

    // A border stands for four draws, and none of them is the one before it.
    if (!hasCoords && method.type != DrawMethod::Border && o == m_hashController.getLast())
        return false; // an exact repeat of the previous draw
    m_hashController.put(o);
    return true;
}

// ---- queueing ----

[[gnu::always_inline]] inline bool DrawPool::matchesCurrent(const PoolState& s, const Color& color,
                                                            const Texture* texture) const
{
    const PoolState& c = state();
    return s.hash == c.hash && s.textureUid == (texture ? texture->getUniqueId() : 0u) &&
           s.color.rgba() == color.rgba() && s.opacity == c.opacity && s.compositionMode == c.compositionMode &&
           s.blendEquation == c.blendEquation && s.clipRect == c.clipRect && s.shaderProgram == c.shaderProgram &&
           s.transformMatrix == c.transformMatrix && bool(s.action) == bool(c.action);
}

// The map queues a creature's four colour masks one after another, each of its own colour, and
// the masks of the next creature after them (the tiles' sprites between join earlier commands):
// a command each, which the render side then draws as one run with a colour per vertex. Such a
// draw goes into the last command at once instead, its colour per vertex: the same vertices in
// the same order with the same texel times colour, in one command the fill writes once and the
// render side draws as it is. Only a plain rectangle from an atlas layer (bound by name, the
// same layer) in the last command's state but for the colour, without a program, an action or
// the frame-buffer quad between.
bool DrawPool::takesOtherColour(const DrawObject& last, const Texture* layer) const
{
    const PoolState& s = last.state;
    const PoolState& c = state();
    return last.coords && !last.action && !last.hasQuad && !s.texture && s.textureId == layer->getId() &&
           s.textureMatrixId == layer->getMatrixIndex() && s.textureUid == layer->getUniqueId() && !s.shaderProgram &&
           !s.action && !c.shaderProgram && !c.action && s.opacity == c.opacity &&
           s.compositionMode == c.compositionMode && s.blendEquation == c.blendEquation && s.clipRect == c.clipRect &&
           s.transformMatrix == c.transformMatrix &&
           last.coords->getTextureCoordArraySize() == last.coords->getVertexArraySize();
}

void DrawPool::snapshot(PoolState& out, const Color& color, const TexturePtr& texture,
                        const Texture* layerTexture) const
{
    if (out.color.rgba() != color.rgba())
        out.color = color;
    if (layerTexture) {
        // Drawn from an atlas layer: the layer lives as long as the atlas, bind it by name.
        out.texture = nullptr;
        out.textureId = layerTexture->getId();
        out.textureMatrixId = layerTexture->getMatrixIndex();
        out.textureUid = layerTexture->getUniqueId();
        return;
    }
    out.textureUid = texture ? texture->getUniqueId() : 0;
    // A cached texture (atlas-cache flag) that has its GL name and that the atlas will never
    // take is bound by name. Any other is kept alive, so the render thread can still create
    // it and offer it to the atlas.
    if (texture && texture->getId() != 0 && texture->canCacheInAtlas() && (!m_atlas || !m_atlas->canAdd(*texture))) {
        out.texture = nullptr;
        out.textureId = texture->getId();
        out.textureMatrixId = texture->getMatrixIndex();
    } else {
        out.texture = texture;
        out.textureId = 0;
        out.textureMatrixId = 0;
    }
}

void DrawPool::add(const Color& color, const TexturePtr& texture, const DrawMethod& method, const CoordsBuffer* coords,
                   const std::shared_ptr<const CoordsBuffer>* shared)
{
    if (coords && coords->empty()) {
        resetOnlyOnceParameters();
        return;
    }
    if (texture && !method.src.isValid() && !coords) {
        resetOnlyOnceParameters();
        return;
    }

    // A texture whose copy in the pool's atlas is ready is drawn from the atlas layer, its
    // source moved to the copy's place, so the sprites of one layer share a state and merge.
    // Prepared coordinates (glyph quads) were built for the same region by their owner.
    const Texture* layerTexture = nullptr;
    Rect src = method.src;
    if (texture && m_atlas) {
        const AtlasRegion* region = texture->getAtlasRegion(m_atlas->getType());
        if (region && region->layerTexture) {
            layerTexture = region->layerTexture;
            if (src.isValid())
                src.translate(Point(region->x, region->y));
        }
    }
    // A solid fill is drawn from the atlas's white texels, with the texture and program of the
    // textures around it (not through a program of a module's, which may read the texels).
    const AtlasRegion* white = nullptr;
    if (!texture && m_atlas && !state().shaderProgram && s_solidsFromAtlas.load(std::memory_order_relaxed) &&
        (!coords || coords->texCoords().empty())) {
        white = m_atlas->getWhiteRegion();
        if (white)
            layerTexture = white->layerTexture;
    }
    const Texture* drawn = layerTexture ? layerTexture : texture.get();

    if (!updateHash(method, src, drawn, color, coords != nullptr)) {
        resetOnlyOnceParameters();
        return;
    }

    auto& list = m_objects[m_drawOrder];
    CoordsBuffer* buffer = nullptr;
    DrawObject* joined = nullptr; // the command of the list the draw goes to, when it is one
    DrawBox bounds;
    const bool joinEarlier = m_joinEarlier && m_joinThisFill;
    CommandGrid* grid = m_joinLatest && m_joinThisFill && !m_groupByState ? &m_grids[m_drawOrder] : nullptr;
    const bool joinsBack = !list.empty() && list.back().coords && !list.back().action &&
                           matchesCurrent(list.back().state, color, drawn);
    CommandGrid::Cells cells;
    if (joinEarlier || (grid && (grid->isTracking() || !joinsBack))) {
        bounds = state().transformMatrix.isIdentity() ? boundsOf(method, coords) : DrawBox::everywhere();
        if (grid)
            cells = CommandGrid::cellsUnder(bounds);
    }
    if (joinsBack) {
        joined = &list.back();
    } else if (DrawObject* latest = grid ? findLatestCommand(list, cells, color, drawn) : nullptr) {
        joined = latest;
    } else if (DrawObject* earlier = joinEarlier ? findEarlierCommand(list, bounds, color, drawn) : nullptr) {
        joined = earlier;
    }
    if (!joined && m_joinLatest && m_colorRunsThisFill && !m_groupByState && !coords && !white && layerTexture &&
        method.type == DrawMethod::Rectangle && src.isValid() && !list.empty() &&
        takesOtherColour(list.back(), layerTexture)) {
        joined = &list.back();
        if (!joined->coords->hasColors()) {
            float first[4];
            rgbaOf(joined->state.color, first);
            joined->coords->fillColors(first);
        }
    }
    if (joined) {
        buffer = joined->coords.get();
        if (joinEarlier)
            joined->bounds.add(bounds);
    } else {
        const uint64_t hash = state().hash;
        bool record = false;
        if (m_groupByState) {
            const auto it = m_coordsCache.find(hash);
            if (it != m_coordsCache.end()) {
                DrawObject& first = m_objects[it->second.order][it->second.index];
                if (matchesCurrent(first.state, color, drawn))
                    buffer = first.coords.get();
            } else {
                record = true;
            }
        }
        if (!buffer) {
            const auto hint = m_groupByState && !m_sizeHints.empty() ? m_sizeHints.find(hash) : m_sizeHints.end();
            DrawObject& object = list.emplace_back(
                hint != m_sizeHints.end() ? getLargeCoordsBuffer(hint->second) : getCoordsBuffer(), state());
            snapshot(object.state, color, texture, layerTexture);
            if (joinEarlier)
                object.bounds.add(bounds);
            buffer = object.coords.get();
            prefetchNextObject(list);
            if (record)
                m_coordsCache.emplace(hash, CacheEntry{uint8_t(m_drawOrder), uint32_t(list.size() - 1)});
            if (grid)
                grid->setLatestOf(hash, uint32_t(list.size() - 1));
            joined = &list.back();
        }
    }
    if (grid && joined && grid->isTracking())
        grid->cover(cells, uint32_t(joined - list.data()));

    if (coords) {
        // A pool that groups by state gathers every text of a font and colour into one command:
        // a crowd's 1,000 bubbles, 13 MB of glyph quads that each text keeps too. Copied, the
        // quads were held three times over, by the texts, the fill's list and the list replayed.
        // Held by reference, only the texts hold them (the replay gathers them in batches).
        // Textured triangles only, into a command whose texels match its vertices.
        if (shared && m_groupByState && !coords->hasShared() &&
            coords->getTextureCoordArraySize() == coords->getVertexArraySize() && !buffer->hasColors() &&
            buffer->getTextureCoordArraySize() == buffer->getVertexArraySize()) {
            // Room for own triangles all the same: the commands of a grouped pool take each
            // other's buffers as creatures come and go (their health bars are a command per
            // colour), and one that served the names, grown by them before, now serves a bar.
            if (buffer->vertices().capacity() < kSharedOwnRoom)
                buffer->reserveFloats(kSharedOwnRoom, kSharedOwnRoom);
            buffer->addShared(*shared);
        } else
            buffer->append(*coords);
    } else {
        switch (method.type) {
            case DrawMethod::Rectangle: buffer->addRect(method.dest, src); break;
            case DrawMethod::Triangle: buffer->addTriangle(method.a, method.b, method.c); break;
            case DrawMethod::BoundingRect: buffer->addBoundingRect(method.dest, method.innerLineWidth); break;
            case DrawMethod::Border:
                for (const Rect& bar : method.borderBars())
                    buffer->addRect(bar);
                break;
        }
    }
    if (white)
        buffer->fillTextureCoords(float(white->x + TextureAtlas::kWhiteSide / 2),
                                  float(white->y + TextureAtlas::kWhiteSide / 2));
    if (buffer->hasColors()) {
        float rgba[4];
        rgbaOf(color, rgba);
        buffer->fillColors(rgba);
    }

    resetOnlyOnceParameters();
}

// A draw may join an earlier command of its state when no command queued after that one shares
// a pixel with it: the draws between are then neither under nor over it, and moving it back
// among them changes nothing on screen. Actions (frame-buffer blocks, a shader's uniforms)
// and the frame-buffer quad end the search, as does a command the draw overlaps.
DrawObject* DrawPool::findEarlierCommand(std::vector<DrawObject>& list, const DrawBox& bounds, const Color& color,
                                         const Texture* texture)
{
    int looked = 0;
    for (size_t i = list.size(); i-- > 0 && looked < kJoinLookBack; ++looked) {
        DrawObject& object = list[i];
        if (object.action || object.hasQuad || !object.coords)
            return nullptr;
        if (i + 1 < list.size() && matchesCurrent(object.state, color, texture))
            return &object;
        if (object.bounds.overlaps(bounds))
            return nullptr;
    }
    return nullptr;
}

// The latest command of the state is the only one a draw can join past commands it does not
// overlap: an earlier one has all of the latest one's followers after it too.
DrawObject* DrawPool::findLatestCommand(std::vector<DrawObject>& list, const CommandGrid::Cells& cells,
                                        const Color& color, const Texture* texture)
{
    CommandGrid& grid = m_grids[m_drawOrder];
    const int64_t place = grid.latestOf(state().hash);
    if (place < 0 || size_t(place) >= list.size())
        return nullptr;
    DrawObject& object = list[size_t(place)];
    if (!object.coords || object.action || !matchesCurrent(object.state, color, texture))
        return nullptr; // another state of the same hash
    if (!grid.isTracking())
        grid.catchUp(list);
    return grid.latestUnder(cells) <= uint32_t(place) + 1 ? &object : nullptr;
}

void DrawPool::clearGrids()
{
    for (CommandGrid& grid : m_grids)
        grid.clear();
}

void DrawPool::setShortcuts(const Shortcuts& shortcuts)
{
    s_solidsFromAtlas.store(shortcuts.solidsFromAtlas, std::memory_order_relaxed);
    s_joinEarlier.store(shortcuts.joinEarlier, std::memory_order_relaxed);
    s_colorRuns.store(shortcuts.colorRuns, std::memory_order_relaxed);
    FrameBuffer::setUnfilteredCopies(shortcuts.unfilteredCopies);
}

void DrawPool::addAction(std::function<void()> action, uint64_t hash)
{
    const DrawOrder order = m_type == DrawPoolType::Map ? DrawOrder::Third : DrawOrder::First;
    m_objects[order].emplace_back().action = std::move(action);
    if (m_joinLatest)
        m_grids[order].addBarrier(uint32_t(m_objects[order].size() - 1));
    if (hasFrameBuffer() && hash != 0 && hash != m_hashController.getLast())
        m_hashController.put(hash);
}

void DrawPool::addFrameBufferQuad(const Rect& dest, const Rect& src, const Color& colour)
{
    const DrawOrder order = m_type == DrawPoolType::Map ? DrawOrder::Third : DrawOrder::First;
    DrawObject& object = m_objects[order].emplace_back();
    object.hasQuad = true;
    if (m_joinLatest)
        m_grids[order].addBarrier(uint32_t(m_objects[order].size() - 1));
    m_pendingQuad = FrameBufferQuad{dest, src, colour};
    // Where and on what background the picture is shown is part of the picture: a new rect or
    // background colour hands the frame over even when the things drawn did not change.
    if (hasFrameBuffer())
        m_hashController.put(
            stdext::hashCombine(stdext::hashCombine(stdext::hashRect(dest), stdext::hashRect(src)), colour.rgba()));
}

void DrawPool::bindFrameBuffer(const Size& size, const Color& color)
{
    ++m_frameBufferLevel;
    ++m_frameBufferBindCount;
    if (color.rgba() != Color::white.rgba())
        state().color = color;
    ++m_stateDepth;
    state() = PoolState{};

    const int level = m_frameBufferLevel;
    addAction([this, size, level] {
        applyState(PoolState{});
        while (int(m_temporaryFrameBuffers.size()) <= level) {
            auto fb = std::make_shared<FrameBuffer>();
            fb->setSmooth(false);
            m_temporaryFrameBuffers.push_back(std::move(fb));
        }
        const auto& fb = m_temporaryFrameBuffers[level];
        fb->resize(size);
        fb->bind();
    });
}

void DrawPool::releaseFrameBuffer(const Rect& dest, FlipMode flip)
{
    --m_stateDepth;
    const int level = m_frameBufferLevel;
    addAction([this, dest, flip, level, saved = state()] {
        const auto& fb = m_temporaryFrameBuffers[level];
        fb->release();
        applyState(saved);
        const Size size = fb->getSize();
        fb->prepare(dest, Rect(0, 0, size.width(), size.height()), Color::alpha, flip);
        fb->draw();
    });
    if (hasFrameBuffer() && !(dest.width() == 0 && dest.height() == 0))
        m_hashController.put(stdext::hashRect(dest));
    --m_frameBufferLevel;
}

void DrawPool::moveObjects(std::vector<DrawObject>& from, std::vector<DrawObject>& to)
{
    if (from.empty())
        return;
    if (to.empty()) {
        // Take the storage over; `from` keeps the empty one and its capacity.
        std::swap(from, to);
        return;
    }
    size_t start = 0;
    if (canMerge(to.back(), from.front())) {
        DrawObject& last = to.back();
        last.coords->append(*from.front().coords);
        if (!last.spare)
            last.spare = std::move(from.front().coords);
        start = 1;
    }
    for (size_t i = start; i < from.size(); ++i)
        to.push_back(std::move(from[i]));
    from.clear();
}

void DrawPool::flush()
{
    clearCoordsCache();
    clearGrids();
    for (auto& list : m_objects)
        moveObjects(list, m_flushedObjects);
}

// ---- fill and hand-over ----

void DrawPool::resetState()
{
    // The render thread's last take gave back the list it replayed before: nothing replays it
    // again, and its buffers go to the free list now, before this fill takes buffers, rather
    // than at the hand-over after it. Kept until then, they were a third set of buffers beside
    // the replayed list's and the fill's (a crowd's 1,000 speech bubbles join one command of
    // 10 MB of quads in the foreground map pool: 13 MB more held, for nothing). A ready list
    // not taken yet stays; the hand-over replaces it.
    lock();
    if (!m_frameReady.load(std::memory_order_relaxed))
        destroyObjects(m_drawLists[0]);
    unlock();
    ++m_fillCount;
    m_fillMillis = g_clock.millis();
    clearCoordsCache();
    clearGrids();
    m_joinThisFill = s_joinEarlier.load(std::memory_order_relaxed);
    m_colorRunsThisFill = s_colorRuns.load(std::memory_order_relaxed);
    m_hashController.reset();
    state() = PoolState{};
    m_frameBufferBindCount = 0;
    m_shaderRefreshDelay = 0;
    m_scaleFactor = 1.0f;
}

void DrawPool::lock()
{
    while (m_lock.test_and_set(std::memory_order_acquire)) {
        while (m_lock.test(std::memory_order_relaxed))
            cpuPause();
    }
}

void DrawPool::release()
{
    // The cache points into the lists that are about to move: it must not outlive the fill
    // (creature information is queued into its pool outside that pool's own fill).
    clearCoordsCache();
    clearGrids();
    // What this fill's large commands did not take is not needed; the lists destroyed below
    // leave theirs for the next fill.
    deleteLargeCoords();

    const bool forced = m_hashController.takeRepaint();
    // Only a shader's refresh hands an unchanged picture over again: its output may move with
    // time. Every other elapsed refresh delay just paces the refills; handing their identical
    // pictures over would compose and swap a frame that shows nothing new (ten times a second
    // for the interface pool of a client whose screen does not change).
    const bool shaderRefresh = m_shaderRefreshDelay != 0 && canRefresh();
    if (hasFrameBuffer() && !forced && !m_hashController.changed() && !shaderRefresh) {
        // The picture did not change: the frame buffer keeps showing the last one, which is
        // this fill's picture too (the one waiting to be taken, when there is one).
        for (auto list = m_objects.rbegin(); list != m_objects.rend(); ++list)
            destroyObjects(*list);
        destroyObjects(m_flushedObjects);
        m_pendingQuad.reset();
        m_refreshStart.store(g_clock.millis(), std::memory_order_relaxed);
        // A buffer made anew meanwhile (-1) stays without a picture until the forced refill.
        lock();
        if (m_frameReady.load(std::memory_order_relaxed))
            m_readyFillMillis = m_fillMillis;
        else if (m_replayFillMillis.load(std::memory_order_relaxed) >= 0)
            m_replayFillMillis.store(m_fillMillis, std::memory_order_relaxed);
        unlock();
        return;
    }

    m_refreshStart.store(g_clock.millis(), std::memory_order_relaxed);
    if (m_groupByState)
        recordSizeHints();

    lock();
    destroyObjects(m_drawLists[0]); // a list the render thread did not take is replaced
    moveObjects(m_flushedObjects, m_drawLists[0]);
    for (auto& list : m_objects)
        moveObjects(list, m_drawLists[0]);
    m_drawQuads[0] = m_pendingQuad;
    m_pendingQuad.reset();
    m_readyFillMillis = m_fillMillis;
    m_frameReady.store(true, std::memory_order_release);
    unlock();
    g_mainDispatcher.wake(); // the render thread may be sleeping with nothing to draw
}

bool DrawPool::takeReadyList()
{
    if (!m_frameReady.load(std::memory_order_acquire))
        return false;
    lock();
    std::swap(m_drawLists[0], m_drawLists[1]);
    std::swap(m_drawQuads[0], m_drawQuads[1]);
    m_replayFillMillis.store(m_readyFillMillis, std::memory_order_relaxed);
    m_frameReady.store(false, std::memory_order_release);
    unlock();
    return true;
}

// ---- change detection ----

void DrawPool::resize(const Size& size)
{
    if (!m_frameBuffer && g_graphics.isAlive()) {
        m_frameBuffer = std::make_shared<FrameBuffer>();
        m_frameBuffer->setResetPainterOnBind(true);
    }
    if (!m_frameBuffer || size.width() < 0 || size.height() < 0)
        return;
    if (m_frameBuffer->resize(size)) {
        m_frameBuffer->prepare(Rect(), Rect(), m_frameBuffer->getColor());
        // The new buffer shows no picture until a list is replayed into it.
        lock();
        m_replayFillMillis.store(-1, std::memory_order_relaxed);
        unlock();
        repaint();
    }
}

void DrawPool::repaint()
{
    m_refreshStart.fetch_sub(1000, std::memory_order_relaxed);
    m_hashController.requestRepaint();
    g_dispatcher.wake(); // the logic thread fills the pools; it may be sleeping
}

bool DrawPool::canRefresh() const
{
    uint16_t delay = m_refreshDelay;
    if (m_shaderRefreshDelay != 0 && (m_refreshDelay == 0 || m_shaderRefreshDelay < m_refreshDelay))
        delay = m_shaderRefreshDelay;
    if (delay == 0)
        return false;
    return g_clock.millis() - m_refreshStart.load(std::memory_order_relaxed) >= delay;
}

bool DrawPool::canRepaint() const
{
    // A pending request counts even when a refill restarted the timer over its move back.
    return isEnabled() && !isFrameReady() && (canRefresh() || m_hashController.repaintPending());
}

int64_t DrawPool::nextShaderRefreshMillis() const
{
    if (m_shaderRefreshDelay == 0)
        return INT64_MAX;
    return m_refreshStart.load(std::memory_order_relaxed) + m_shaderRefreshDelay;
}

// ---- render side ----

void DrawPool::applyState(const PoolState& s) const
{
    Painter* painter = g_painter;
    painter->setColor(s.color);
    painter->setOpacity(s.opacity);
    painter->setCompositionMode(s.compositionMode);
    painter->setBlendEquation(s.blendEquation);
    painter->setClipRect(s.clipRect);
    painter->setShaderProgram(s.shaderProgram);
    painter->setTransformMatrix(s.transformMatrix);
    if (s.action)
        s.action();
    if (s.texture) {
        Texture& texture = *s.texture;
        texture.create();
        // First replay of a cached texture: place it in the pool's atlas; the copy into the
        // layer follows when the pool has been replayed (the manager flushes the atlas).
        // Placed before the bind: a placement that opens a new layer creates its texture,
        // which binds over unit 0, and the quad would then sample the empty layer.
        if (m_atlas && texture.canCacheInAtlas() && texture.getId() != 0 && !texture.getAtlasSlot(m_atlas->getType()))
            m_atlas->addTexture(texture);
        painter->setTexture(&texture);
    } else {
        painter->setTexture(s.textureId, s.textureMatrixId);
    }
}

void DrawPool::replay(const DrawObject& object)
{
    if (object.action) {
        object.action();
    } else if (object.hasQuad) {
        // Nothing: the frame buffer was prepared from the frame's quad before it was bound.
    } else if (object.coords) {
        applyState(object.state);
        if (object.coords->hasShared())
            drawShared(*object.coords);
        else if (object.coords->hasColors())
            g_painter->drawColoredCoords(*object.coords, object.coords->colors());
        else
            g_painter->drawCoords(*object.coords, GlEnum::Triangles);
    }
}

// The triangles go to the painter as they would from one buffer, in batches of the painter's
// flush size with its flush between them: gathered in the scratch, at most a batch at a time,
// so the render side holds a batch of the command, not the command.
void DrawPool::drawShared(const CoordsBuffer& coords)
{
    constexpr size_t kBatchFloats = size_t(Painter::kFlushTriangles) * 6;
    const size_t reserved = std::min(coords.getDrawnVertexArraySize(), kBatchFloats);
    m_runCoords.clear();
    m_runCoords.reserveFloats(reserved, reserved);
    bool drawn = false;
    const auto draw = [&] {
        if (m_runCoords.getVertexArraySize() == 0)
            return;
        if (drawn)
            g_painter->flushBatch();
        g_painter->drawCoords(m_runCoords, GlEnum::Triangles);
        m_runCoords.clear();
        drawn = true;
    };
    // Whole triangles of `from`, floats [first, last) of its vertex array.
    const auto put = [&](const CoordsBuffer& from, size_t first, size_t last) {
        while (first < last) {
            if (m_runCoords.getVertexArraySize() >= kBatchFloats)
                draw();
            const size_t room = kBatchFloats - m_runCoords.getVertexArraySize();
            const size_t n = std::min(room, last - first);
            m_runCoords.appendRange(from, first, first + n);
            first += n;
        }
    };
    size_t own = 0;
    for (const CoordsBuffer::SharedPart& part : coords.sharedParts()) {
        put(coords, own, part.at);
        own = part.at;
        put(*part.coords, 0, part.coords->getVertexArraySize());
    }
    put(coords, own, coords.getVertexArraySize());
    draw();
}

size_t DrawPool::replayFrom(const std::vector<DrawObject>& list, size_t first)
{
    const DrawObject& head = list[first];
    size_t end = first + 1;
    if (s_colorRuns.load(std::memory_order_relaxed) && runnable(head))
        while (end < list.size() && runnable(list[end]) && sameButColor(head.state, list[end].state))
            ++end;
    if (end - first < 2) {
        replay(head);
        return first + 1;
    }
    // The run's geometry in one buffer, each vertex with its command's colour: the same texel
    // times colour the commands would draw one by one, in their order, in one call.
    m_runCoords.clear();
    size_t vertices = 0;
    for (size_t i = first; i < end; ++i)
        vertices += size_t(list[i].coords->getVertexCount());
    // Sized once and written in place: the run is rebuilt on every replay of the list.
    m_runColors.resize(vertices * 4);
    float* out = m_runColors.data();
    for (size_t i = first; i < end; ++i) {
        const CoordsBuffer& coords = *list[i].coords;
        m_runCoords.append(coords);
        if (coords.hasColors()) {
            out = std::copy(coords.colors().begin(), coords.colors().end(), out);
            continue;
        }
        float rgba[4];
        rgbaOf(list[i].state.color, rgba);
        for (int v = 0; v < coords.getVertexCount(); ++v, out += 4)
            std::copy_n(rgba, 4, out);
    }
    applyState(head.state);
    g_painter->drawColoredCoords(m_runCoords, m_runColors);
    return end;
}
