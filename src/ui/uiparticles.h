#pragma once

// UIParticles: a widget that shows particle effects inside its padding rectangle, around a
// reference point (its centre by default). The effects run in g_particles; the widget only
// keeps and draws them, and takes them out of the manager when it clears them or is destroyed
// (or dies), so no effect nobody draws is left running.
// Thread: the logic-and-draw thread (Lua calls, style application and the drawing walk).

#include <string_view>
#include <vector>

#include "graphics/particleeffect.h"
#include "ui/uiwidget.h"

class UIParticles : public UIWidget
{
public:
    UIParticles();
    ~UIParticles() override;

    // Starts an effect of that template in g_particles and keeps it; nothing when the name is
    // not loaded (the manager logs why).
    void addEffect(std::string_view name);
    // clearEffects, then addEffect.
    void setEffect(std::string_view name);
    // Removes each kept effect from g_particles, then forgets them.
    void clearEffects();

    // Fractions of the width and height from the left and top edge; both below 0: the centre.
    void setReferencePos(const PointF& pos) { m_referencePos = pos; }
    const PointF& getReferencePos() const { return m_referencePos; }
    const std::vector<ParticleEffectPtr>& getEffects() const { return m_effects; }

    // Draws the base widget, then the effects (foreground-UI pass only).
    void drawSelf(DrawPoolType drawPane) override;
    // The base style, then "effect" (adds one effect per occurrence) and "reference-pos".
    void onStyleApply(std::string_view styleName, const LUMLNodePtr& styleNode) override;

private:
    std::vector<ParticleEffectPtr> m_effects;
    PointF m_referencePos{-1, -1};
};
