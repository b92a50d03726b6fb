#pragma once

// A widget that shows one magic effect. Setters, styles and Lua run on the logic-and-draw
// thread; drawSelf on the thread filling the UI pool.

#include <cstdint>
#include <memory>
#include <string>

#include "game/declarations.h"
#include "ui/uiwidget.h"

class UIEffect : public UIWidget
{
public:
    UIEffect();

    void drawSelf(DrawPoolType drawPane) override;
    void setShader(const std::string& name) override;
    bool hasShader() const override;

    // Makes or changes the own effect (0 drops it) and gives it the widget's shader.
    void setEffectId(int id);
    void setEffect(const EffectPtr& effect) { m_effect = effect; }
    void clearEffect() { setEffectId(0); }
    int getEffectId() const;
    const EffectPtr& getEffect() const { return m_effect; }
    void setEffectVisible(bool visible) { m_effectVisible = visible; }
    bool isEffectVisible() const { return m_effectVisible; }
    void setVirtual(bool isVirtual) { m_virtual = isVirtual; }
    bool isVirtual() const { return m_virtual; }

    void onStyleApply(std::string_view styleName, const LUMLNodePtr& styleNode) override;

private:
    std::string m_shaderName;
    EffectPtr m_effect;
    bool m_virtual = false;
    bool m_effectVisible = true;
};

using UIEffectPtr = std::shared_ptr<UIEffect>;
