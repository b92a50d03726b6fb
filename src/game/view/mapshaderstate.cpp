/*
 * Fades the map's shader programs in and out and applies the current one around the map pool's
 * draw. switchTo and setFrame store the wanted program and the frame's geometry under the record's
 * mutex. The hook set by installHooks then runs beforeDraw, which advances the fade, sends the
 * uniforms and sets the opacity, and afterDraw puts the painter back.
 */
#include "game/view/mapshaderstate.h"

#include <algorithm>
#include <vector>

#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/painter.h"
#include "graphics/paintershaderprogram.h"

namespace {

// The record whose hooks the map pool holds now. Render thread only.
const MapShaderState* g_installedMapHooks = nullptr;
// The map pool those hooks were installed into (a restarted pool has none).
const DrawPool* g_installedMapPool = nullptr;

} // namespace

MapShaderStatePtr MapShaderState::create()
{
    static std::mutex mutex;
    static std::vector<MapShaderStatePtr> records;
    auto record = std::make_shared<MapShaderState>();
    std::lock_guard lock(mutex);
    records.push_back(record);
    return record;
}

PainterShaderProgramPtr MapShaderState::getShader() const
{
    std::lock_guard lock(m_mutex);
    return m_shader;
}

PainterShaderProgramPtr MapShaderState::getNextShader() const
{
    std::lock_guard lock(m_mutex);
    return m_nextShader;
}

bool MapShaderState::isSwitching() const
{
    std::lock_guard lock(m_mutex);
    return !m_switchDone;
}

void MapShaderState::switchTo(const PainterShaderProgramPtr& program, float fadeIn, float fadeOut,
                              const Position& origin)
{
    std::lock_guard lock(m_mutex);
    // Without a current program there is nothing to fade out, so the new one takes over at once. A
    // switch during a running fade-out replaces the waiting program and restarts the fade from
    // full opacity.
    if (fadeOut > 0.0f && m_shader) {
        m_nextShader = program;
        m_switchDone = false;
    } else {
        m_shader = program;
        m_nextShader = nullptr;
        m_switchDone = true;
    }
    m_fadeTimer.restart();
    m_fadeInTime = fadeIn;
    m_fadeOutTime = fadeOut;
    // A switch to no program keeps the old origin, which the outgoing program still needs for
    // WalkOffset while it fades.
    if (program)
        m_origin = origin;
}

// Changes state as well as reporting it: the call that finds the fade-out over also swaps the
// programs.
float MapShaderState::step(PainterShaderProgramPtr& program)
{
    std::lock_guard lock(m_mutex);
    float opacity = 1.0f;
    float t = float(m_fadeTimer.ticksElapsed()) / 1000.0f;
    // With a fade-out of 0.5 s, 250 ms gives opacity 0.5 and 600 ms gives -0.2, which triggers the
    // swap. Zeroing t lets the fade-in below start from 0 in the same call.
    if (!m_switchDone && m_fadeOutTime > 0.0f) {
        opacity = 1.0f - t / m_fadeOutTime;
        if (opacity < 0.0f) {
            m_shader = std::move(m_nextShader);
            m_nextShader = nullptr;
            m_switchDone = true;
            m_fadeTimer.restart();
            t = 0.0f;
        }
    }
    if (m_switchDone && m_shader && m_fadeInTime > 0.0f)
        opacity = std::min(1.0f, t / m_fadeInTime);
    program = m_shader;
    // A fade-out that ran out with no fade-in to follow leaves nothing below 0 behind.
    return std::clamp(opacity, 0.0f, 1.0f);
}

void MapShaderState::setFrame(const Frame& frame)
{
    std::lock_guard lock(m_mutex);
    m_pendingFrame = frame;
}

void MapShaderState::beforeDraw()
{
    PainterShaderProgramPtr program;
    const float opacity = step(program);
    if (program) {
        Frame f;
        Position origin;
        {
            // Copied so that the uniforms are worked out and sent without holding the lock
            // setFrame needs.
            std::lock_guard lock(m_mutex);
            f = m_pendingFrame;
            origin = m_origin;
        }
        // At least 1, because both are divisors below.
        const float w = float(std::max(1, f.frameSize.width()));
        const float h = float(std::max(1, f.frameSize.height()));
        const Rect& src = f.srcRect;
        const Position& c = f.camera;
        const int t = f.tileSize;
        // Each floor of difference shifts the walk offset by one tile on both axes: camera
        // (101,200,6) and origin (100,200,7) give dz -1, so x moves 0 tiles and y -1.
        const int dz = int(c.z) - int(origin.z);
        program->bind();
        program->setUniformValue(PainterShaderProgram::MapCenterCoord, float((src.x1 + src.x2) / 2) / w,
                                 1.0f - float((src.y1 + src.y2) / 2) / h);
        program->setUniformValue(PainterShaderProgram::MapGlobalCoord,
                                 float(int((int(c.x) - f.drawDimension.width() / 2) * t)) / h,
                                 float(int((f.drawDimension.height() / 2 - int(c.y)) * t)) / h);
        program->setUniformValue(PainterShaderProgram::MapZoom, f.zoom);
        program->setUniformValue(PainterShaderProgram::WalkOffset,
                                 float((f.virtualCenterOffset.x + dz + int(c.x) - int(origin.x)) * t) / w,
                                 -float((f.virtualCenterOffset.y + dz + int(c.y) - int(origin.y)) * t) / h);
        g_painter->setShaderProgram(program.get());
    }
    g_painter->setOpacity(opacity);
}

void MapShaderState::afterDraw()
{
    g_painter->resetShaderProgram();
    g_painter->resetOpacity();
}

void MapShaderState::installHooks()
{
    DrawPool* pool = g_drawPool.get(DrawPoolType::Map);
    if (!pool || (g_installedMapHooks == this && g_installedMapPool == pool))
        return;
    g_installedMapHooks = this;
    g_installedMapPool = pool;
    // The captured shared pointer keeps this record alive as long as the pool holds the hook.
    pool->setBeforeDraw([self = shared_from_this()] { self->beforeDraw(); });
    pool->setAfterDraw([] { MapShaderState::afterDraw(); });
}

// create() keeps the record itself for good, so its programs are let go here; step() then yields
// no program and opacity 1.
void MapShaderState::release()
{
    std::lock_guard lock(m_mutex);
    m_shader = nullptr;
    m_nextShader = nullptr;
    m_switchDone = true;
}
