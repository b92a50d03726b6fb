/*
 * Shows a missile inside a widget and passes id, direction and shader on to it. The shader name
 * lives in the widget and outlasts the missile, while the direction lives only in the missile.
 * Setting an id is therefore the step that creates the missile and brings it to a known state.
 */
#include "game/view/uimissile.h"

#include "game/things/missile.h"
#include "game/view/thingpicture.h"
#include "graphics/drawpoolmanager.h"

UIMissile::UIMissile() { setProp(WidgetProp::Draggable, true); }

void UIMissile::drawSelf(DrawPoolType drawPane)
{
    thingpicture::drawWidget(*this, drawPane, [this] {
        if (m_missileVisible && m_missile)
            thingpicture::draw(*m_missile, thingpicture::bufferSide(m_missile->getExactSize(0, 0, 0, 0, 0)),
                               getPaddingRect(), FlipMode::None);
    });
}

void UIMissile::setShader(const std::string& name)
{
    // Kept even without a missile, so that setMissileId can apply it to one made later.
    m_shaderName = name;
    if (m_missile)
        m_missile->setShader(name);
}

bool UIMissile::hasShader() const { return m_missile && m_missile->getShader() != nullptr; }

void UIMissile::setMissileId(int id)
{
    if (id == 0) {
        m_missile = nullptr;
        return;
    }
    // A missile handed in through setMissile is reused too, so its id, direction and shader change
    // for every holder of that object.
    if (!m_missile)
        m_missile = std::make_shared<Missile>();
    m_missile->setId(uint32_t(id));
    m_missile->setDirection(Lmr::South);
    m_missile->setShader(m_shaderName);
}

int UIMissile::getMissileId() const { return m_missile ? int(m_missile->getId()) : 0; }

void UIMissile::setDirection(Lmr::Direction direction)
{
    if (m_missile)
        m_missile->setDirection(direction);
}

Lmr::Direction UIMissile::getDirection() const
{
    return m_missile ? Lmr::Direction(m_missile->getDirection()) : Lmr::InvalidDirection;
}

void UIMissile::onStyleApply(std::string_view styleName, const LUMLNodePtr& styleNode)
{
    // Order matters: a direction before the first missile-id is lost, and a missile-id after it
    // turns the missile south again.
    for (const LUMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if (tag == "missile-id")
            setMissileId(node->value<int>());
        else if (tag == "missile-visible")
            setMissileVisible(node->value<bool>());
        else if (tag == "virtual")
            setVirtual(node->value<bool>());
        else if (tag == "direction")
            setDirection(Lmr::Direction(std::clamp(node->value<int>(), 0, 255)));
    }
    UIWidget::onStyleApply(styleName, styleNode);
}
