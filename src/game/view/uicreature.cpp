/*
 * Ties a widget to a creature that the game may also hold, and rewrites the widget's own outfit
 * onto it whenever the two differ. Each widget enters a shared list when it is built and leaves it
 * when it is destroyed; imposeOnCreatures walks that list before the frame is filled, and drawSelf
 * then draws from the prepared creature. setOutfit and imposeOnCreature both end in noteRefusal,
 * whose remembered pair keeps a refused outfit from being offered every frame. Style tags go
 * through the same setters, so a style alone can create the private creature.
 */
#include "game/view/uicreature.h"

#include <algorithm>
#include <vector>

#include "game/things/creature.h"
#include "luml/lumlnode.h"

namespace {

// The live creature widgets, in the order they were made. Logic thread.
std::vector<UICreature*>& liveCreatureWidgets()
{
    static std::vector<UICreature*> widgets;
    return widgets;
}

} // namespace

UICreature::UICreature() { liveCreatureWidgets().push_back(this); }

// The list holds plain pointers that own nothing, so a widget has to take itself out before its
// memory goes.
UICreature::~UICreature()
{
    auto& widgets = liveCreatureWidgets();
    widgets.erase(std::remove(widgets.begin(), widgets.end(), this), widgets.end());
}

void UICreature::setCreature(const CreaturePtr& creature)
{
    m_creature = creature;
    // The remembered pair described the previous creature and says nothing about this one.
    m_refused.reset();
    if (creature) {
        m_direction = uint8_t(creature->getDirection());
        m_outfit = creature->getOutfit();
    } else {
        m_outfit = Outfit();
    }
}

void UICreature::setOutfit(const Outfit& outfit)
{
    m_outfit = outfit;
    if (!m_creature)
        m_creature = std::make_shared<Creature>();
    m_creature->setDirection(Lmr::Direction(m_direction));
    // A copy, since the call below may change the creature's outfit.
    const Outfit before = m_creature->getOutfit();
    m_creature->setOutfit(outfit);
    m_creature->setShader(m_shaderName);
    noteRefusal(before);
}

void UICreature::noteRefusal(const Outfit& before)
{
    const Outfit& now = m_creature->getOutfit();
    // If the widget wants A and the creature wore B, still wearing B means refused and (A, B) is
    // stored. Ending in some third outfit is not a refusal, so the next imposeOnCreature offers A
    // again.
    if (!(now == m_outfit) && now == before)
        m_refused.emplace(m_outfit, now);
    else
        m_refused.reset();
}

Outfit UICreature::getOutfit()
{
    if (!m_creature)
        setOutfit(Outfit());
    return m_creature->getOutfit();
}

void UICreature::setCreatureSize(uint8_t size)
{
    m_creatureSize = size;
    if (m_creatureSize != 0)
        setRect(Rect(getRect().topLeft(), Size(m_creatureSize, m_creatureSize)));
}

void UICreature::setDirection(uint8_t direction)
{
    m_direction = direction;
    if (m_creature)
        m_creature->setDirection(Lmr::Direction(direction));
}

uint8_t UICreature::getDirection() const
{
    return m_creature ? uint8_t(m_creature->getDirection()) : uint8_t(Lmr::InvalidDirection);
}

void UICreature::setShader(const std::string& name)
{
    m_shaderName = name;
    if (m_creature)
        m_creature->setShader(name);
}

bool UICreature::hasShader() const { return m_creature && m_creature->getShaderId() != 0; }

void UICreature::imposeOnCreature()
{
    if (!m_creature)
        return;
    const Outfit current = m_creature->getOutfit();
    if (!(m_outfit == current)) {
        const bool refusedBefore = m_refused && m_refused->first == m_outfit && m_refused->second == current;
        if (!refusedBefore) {
            m_creature->setOutfit(m_outfit, false);
            noteRefusal(current);
        }
    }
    m_creature->setMarkedColor(getImageColor());
    // The interface fill reads the cached size; it is computed here, not there.
    m_creature->getExactSize();
}

void UICreature::imposeOnCreatures()
{
    // A widget's outfit change may run Lua that makes or drops widgets: walk a copy.
    const std::vector<UICreature*> widgets = liveCreatureWidgets();
    for (UICreature* widget : widgets) {
        const auto& live = liveCreatureWidgets();
        // The list is searched first because a dropped widget's pointer must not be followed;
        // isDestroyed is asked only of one still listed. Widgets made during the walk wait for the
        // next call.
        if (std::find(live.begin(), live.end(), widget) == live.end() || widget->isDestroyed())
            continue;
        widget->imposeOnCreature();
    }
}

void UICreature::drawSelf(DrawPoolType drawPane)
{
    if (drawPane != DrawPoolType::Foreground)
        return;
    UIWidget::drawSelf(drawPane);
    if (m_creature)
        m_creature->drawInRect(getPaddingRect(), m_creatureSize, m_centered);
}

void UICreature::onStyleApply(std::string_view styleName, const LUMLNodePtr& styleNode)
{
    for (const LUMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if (tag == "creature-center") {
            setCenter(node->value<bool>());
        } else if (tag == "creature-size") {
            // The low byte counts: 300 becomes 44, and 256 becomes 0, which means no fixed size.
            setCreatureSize(uint8_t(node->value<int>() & 0xFF));
        } else if (tag == "outfit-id") {
            // Each outfit tag changes one part of the outfit worn now and puts the whole back, so
            // several tags add up.
            Outfit outfit = getOutfit();
            outfit.setCategory(ThingCategoryCreature);
            outfit.setId(uint16_t(node->value<int>()));
            setOutfit(outfit);
        } else if (tag == "outfit-head" || tag == "outfit-body" || tag == "outfit-legs" || tag == "outfit-feet") {
            Outfit outfit = getOutfit();
            const int index = node->value<int>();
            if (tag == "outfit-head")
                outfit.setHead(index);
            else if (tag == "outfit-body")
                outfit.setBody(index);
            else if (tag == "outfit-legs")
                outfit.setLegs(index);
            else
                outfit.setFeet(index);
            setOutfit(outfit);
        } else if (tag == "outfit-direction") {
            // Stored only; the creature turns at the next setOutfit, for instance from an outfit
            // tag further down.
            m_direction = uint8_t(node->value<int>());
        }
    }
    UIWidget::onStyleApply(styleName, styleNode);
}
