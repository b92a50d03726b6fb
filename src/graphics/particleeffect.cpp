/*
 * Builds running effects out of parsed nodes: the type keeps a clone of its node, and each effect
 * walks that clone's children to make its own systems, so effects of one type share no system.
 * Updating drops finished systems, and an effect whose list is empty counts as finished.
 */
#include "graphics/particleeffect.h"

#include "graphics/drawpoolmanager.h"
#include "util/exception.h"

void ParticleEffectType::load(const LUMLNodePtr& node)
{
    m_node = node->clone();
    for (const LUMLNodePtr& child : node->children()) {
        if (child->tag() == "name")
            m_name = child->value<std::string>();
        else if (child->tag() == "description")
            m_description = child->value<std::string>();
    }
}

void ParticleEffect::load(const ParticleEffectTypePtr& effectType)
{
    if (!effectType)
        throw stdext::exception("effect type not found");
    if (const LUMLNodePtr& node = effectType->getNode()) {
        for (const LUMLNodePtr& child : node->children()) {
            if (child->tag() != "System")
                continue;
            auto system = std::make_shared<ParticleSystem>();
            system->load(child);
            m_systems.push_back(std::move(system));
        }
    }
    m_effectType = effectType;
}

void ParticleEffect::update()
{
    // A system that finishes during this pass is erased in the next one, since the check comes
    // before the updates.
    std::erase_if(m_systems, [](const ParticleSystemPtr& s) { return s->hasFinished(); });
    for (const ParticleSystemPtr& system : m_systems)
        system->update();
}

void ParticleEffect::render() const
{
    // Drawing needs a pool selected on this thread.
    if (!g_drawPool.isValid())
        return;
    for (const ParticleSystemPtr& system : m_systems)
        system->render();
}
