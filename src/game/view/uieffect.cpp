/*
 * Shows an effect scaled into the padding rectangle, using the shared picture step for drawing;
 * the shader name is kept in the widget so that it outlives any single effect.
 */
#include "game/view/uieffect.h"

#include "game/things/effect.h"
#include "game/view/thingpicture.h"
#include "graphics/drawpoolmanager.h"

UIEffect::UIEffect() { setProp(WidgetProp::Draggable, true); }

void UIEffect::drawSelf(DrawPoolType drawPane)
{
    thingpicture::drawWidget(*this, drawPane, [this] {
        if (m_effectVisible && m_effect)
            thingpicture::draw(*m_effect, thingpicture::bufferSide(m_effect->getExactSize(0, 0, 0, 0, 0)),
                               getPaddingRect(), FlipMode::None);
    });
}

void UIEffect::setShader(const std::string& name)
{
    // Kept even when there is no effect yet: setEffectId hands it to the one it makes later.
    m_shaderName = name;
    if (m_effect)
        m_effect->setShader(name);
}

bool UIEffect::hasShader() const { return m_effect && m_effect->getShader() != nullptr; }

void UIEffect::setEffectId(int id)
{
    if (id == 0) {
        m_effect = nullptr;
        return;
    }
    // An effect already held is changed in place, including one given through setEffect, so its
    // other holders see the new id and shader too.
    if (!m_effect)
        m_effect = std::make_shared<Effect>();
    m_effect->setId(uint32_t(id));
    m_effect->setShader(m_shaderName);
}

int UIEffect::getEffectId() const { return m_effect ? int(m_effect->getId()) : 0; }

void UIEffect::onStyleApply(std::string_view styleName, const LUMLNodePtr& styleNode)
{
    for (const LUMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if (tag == "effect-id")
            setEffectId(node->value<int>());
        else if (tag == "effect-visible")
            setEffectVisible(node->value<bool>());
        else if (tag == "virtual")
            setVirtual(node->value<bool>());
    }
    UIWidget::onStyleApply(styleName, styleNode);
}
