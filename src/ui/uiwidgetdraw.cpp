// The drawing walk: clipping, opacity, rotation and the widget's shader around the elements a
// widget queues into the user-interface pool. Thread: the foreground drawing task, which may
// run on a worker while the logic thread waits; the walk changes nothing but the widgets'
// cached quads, so it raises no event and never lays anything out.

#include <atomic>

#include "app/runtime/eventdispatcher.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/shadermanager.h"
#include "ui/uimanager.h"
#include "ui/uiwidget.h"

namespace {

// Pi at single precision over 180, as a double.
constexpr double kDegreesToRadians = 0.017453293005625408;
constexpr float kMinDrawnOpacity = 0.003f;

std::atomic<uint64_t> s_coordsRebuilds{0};

} // namespace

uint64_t UIWidget::getCoordsRebuildCount() { return s_coordsRebuilds.load(std::memory_order_relaxed); }

void UIWidget::countCoordsRebuild() { s_coordsRebuilds.fetch_add(1, std::memory_order_relaxed); }

void UIWidget::repaint()
{
    if (g_drawPool.isInitialized())
        g_drawPool.repaint(DrawPoolType::Foreground);
}

void UIWidget::setOpacity(float opacity)
{
    m_opacity = opacity > 1.0f ? 1.0f : (opacity >= 0.0f ? opacity : 0.0f);
    repaint();
}

void UIWidget::setRotation(float degrees)
{
    m_rotation = degrees;
    repaint();
}

void UIWidget::setShader(const std::string& name)
{
    if (name.empty()) {
        m_shader = nullptr;
        return;
    }
    g_dispatcher.addEvent([self = self(), name] { self->m_shader = g_shaders.getShader(name); });
}

void UIWidget::draw(const Rect& visibleRect, DrawPoolType drawPane)
{
    // A clip a widget sets never reaches outside the clip already in force: an empty clip
    // rectangle would mean "no clipping" to the pool, so a widget whose clip comes out empty
    // draws nothing at all.
    const bool clipping = isClipping();
    Rect oldClip;
    if (clipping) {
        oldClip = g_drawPool.getClipRect();
        const Rect clip = oldClip.isValid() ? visibleRect.intersection(oldClip) : visibleRect;
        if (!clip.isValid())
            return;
        g_drawPool.setClipRect(clip);
    }

    const bool rotated = !(m_rotation == 0.0f);
    if (rotated) {
        g_drawPool.pushTransformMatrix();
        g_drawPool.rotate(float((m_rect.x1 + m_rect.x2) / 2), float((m_rect.y1 + m_rect.y2) / 2),
                          float(double(m_rotation) * kDegreesToRadians));
    }

    drawSelf(drawPane);

    if (!m_children.empty()) {
        bool drawn = true;
        if (clipping) {
            Rect inner = visibleRect.intersection(getPaddingRect());
            if (inner.isValid() && oldClip.isValid())
                inner = inner.intersection(oldClip);
            drawn = inner.isValid();
            if (drawn)
                g_drawPool.setClipRect(inner);
        }
        if (drawn)
            drawChildren(visibleRect, drawPane);
    }

    if (rotated)
        g_drawPool.popTransformMatrix();
    if (clipping)
        g_drawPool.setClipRect(oldClip);
}

void UIWidget::drawChildren(const Rect& visibleRect, DrawPoolType drawPane)
{
    // The children lie anywhere on the heap and a frame finds them cold (the last replay came
    // between): each child's lines are asked for two children ahead, and the image and glyph
    // quads of the next one (whose lines have arrived by then), so the misses overlap the
    // drawing before.
    for (size_t i = 0; i < m_children.size(); ++i) {
        const size_t count = m_children.size();
        if (i + 2 < count) {
            const char* bytes = reinterpret_cast<const char*>(m_children[i + 2].get());
            for (size_t offset = 0; offset < sizeof(UIWidget); offset += 64)
                __builtin_prefetch(bytes + offset);
        }
        if (i + 1 < count) {
            if (const auto& look = m_children[i + 1]->m_look)
                look->imageCoords.prefetch();
            m_children[i + 1]->m_textCoords.prefetch();
        }
        const UIWidgetPtr& child = m_children[i];
        if (!child->isExplicitlyVisible() || child->m_opacity <= kMinDrawnOpacity ||
            child->getDisplay() == DisplayType::None)
            continue;
        const Rect& r = child->getRect();
        if (!child->isOnHtml() && !r.isValid())
            continue;
        Rect childVisible = r.intersection(visibleRect);
        if (!childVisible.isValid()) {
            if (m_overflow != 0)
                continue;
            childVisible = visibleRect;
        }

        // The smallest opacity along the path wins; opacities are not multiplied.
        const float opacity = g_drawPool.getOpacity();
        if (opacity > child->m_opacity)
            g_drawPool.setOpacity(child->m_opacity);

        child->draw(childVisible, drawPane);

        if (g_ui.isDrawingDebugBoxes() && drawPane == DrawPoolType::Foreground)
            g_drawPool.addBoundingRect(r, child->isFocused() ? Color(255, 255, 0, 255) : Color(0, 255, 0, 255), 1);

        g_drawPool.setOpacity(opacity);
    }
}

void UIWidget::drawSelf(DrawPoolType drawPane)
{
    if (drawPane != DrawPoolType::Foreground)
        return;
    const bool shaded = hasShader();
    if (shaded)
        g_drawPool.setShaderProgram(m_shader);
    if (m_backgroundColor.aF() > kMinDrawnOpacity)
        drawBackground(m_rect);
    drawImage(m_rect);
    drawIcon(m_rect);
    drawText(m_rect);
    drawBorder(m_rect);
    if (shaded)
        g_drawPool.resetShaderProgram();
}
