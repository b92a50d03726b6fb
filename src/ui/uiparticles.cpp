/*
 * Starts named effects through g_particles, keeps them in one list and renders that list in the
 * current draw pool. Style keys and direct calls both end in addEffect. clearEffects is the way
 * out, reached from setEffect, the destroy callback and the destructor. Drawing borrows the pool:
 * its clip and matrix are changed before the effects render and put back afterwards.
 */
#include "ui/uiparticles.h"

#include "graphics/drawpoolmanager.h"
#include "graphics/particlemanager.h"

UIParticles::UIParticles()
{
    // Runs inside destroy() while the widget is alive: its effects leave the manager with it.
    addDestroyCallback("particles", [this] { clearEffects(); });
}

// Covers a widget that goes away without destroy(); once the destroy callback has emptied the
// list, the loop has nothing to remove.
UIParticles::~UIParticles() { clearEffects(); }

void UIParticles::addEffect(std::string_view name)
{
    if (ParticleEffectPtr effect = g_particles.createEffect(name))
        m_effects.push_back(std::move(effect));
}

void UIParticles::setEffect(std::string_view name)
{
    clearEffects();
    addEffect(name);
}

void UIParticles::clearEffects()
{
    for (const ParticleEffectPtr& effect : m_effects)
        g_particles.removeEffect(effect);
    m_effects.clear();
}

void UIParticles::drawSelf(DrawPoolType drawPane)
{
    if (drawPane != DrawPoolType::Foreground || !g_drawPool.isValid())
        return;
    UIWidget::drawSelf(drawPane);
    if (m_effects.empty())
        return;

    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool)
        return;
    const Rect oldClip = pool->getClipRect();
    // The padding rectangle within the clip in force. Disjoint rectangles leave nothing to
    // draw: their intersection would be the empty rectangle, which pools read as no clip.
    const Rect padding = getPaddingRect();
    if (!padding.isValid() || (oldClip != Rect() && !overlaps(oldClip, padding)))
        return;
    pool->setClipRect(oldClip == Rect() ? padding : oldClip.intersection(padding));
    pool->pushTransformMatrix();

    const Rect& r = getRect();
    // Only two negative fractions select the centre. The edges are summed in 64 bits so that large
    // coordinates cannot overflow, and halved as integers: 100 and 199 give 149. Otherwise a
    // fraction of 0.25 with width 200 and left edge 100 gives 150.
    if (m_referencePos.x < 0 && m_referencePos.y < 0)
        pool->translate(float((int64_t(r.left()) + r.right()) / 2), float((int64_t(r.top()) + r.bottom()) / 2));
    else
        pool->translate(float(r.width()) * m_referencePos.x + float(r.left()),
                        float(r.height()) * m_referencePos.y + float(r.top()));
    for (const ParticleEffectPtr& effect : m_effects)
        effect->render();

    pool->popTransformMatrix();
    pool->setClipRect(oldClip);
}

void UIParticles::onStyleApply(std::string_view styleName, const LUMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    for (const LUMLNodePtr& node : styleNode->children()) {
        if (node->tag() == "effect")
            addEffect(node->value<std::string>());
        else if (node->tag() == "reference-pos")
            setReferencePos(node->value<PointF>());
    }
}
