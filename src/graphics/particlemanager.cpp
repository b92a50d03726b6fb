/*
 * Registers particle types and effect templates by name and runs the effects made from them. A
 * template names its particle types, and those names are looked up only when an effect is created,
 * so types have to be imported before createEffect but not before the template. Exceptions thrown
 * while loading end here as a log line and a false or null result.
 */
#include "graphics/particlemanager.h"

#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "luml/lumldocument.h"

ParticleManager g_particles;

bool ParticleManager::importParticle(std::string file)
{
    file = g_resources.guessFilePath(file, "lups");
    try {
        const LUMLDocumentPtr doc = LUMLDocument::parse(file);
        for (const LUMLNodePtr& node : doc->children()) {
            if (node->tag() == "Effect") {
                auto effectType = std::make_shared<ParticleEffectType>();
                effectType->load(node);
                // std::move is only a cast here; the pointer is emptied by the assignment itself,
                // after getName has supplied the key.
                m_effectsTypes[effectType->getName()] = std::move(effectType);
            } else if (node->tag() == "Particle") {
                auto particleType = std::make_shared<ParticleType>();
                particleType->load(node);
                m_particleTypes[particleType->getName()] = std::move(particleType);
            }
        }
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Could not load particles file {}: {}", file, e.what());
        return false;
    }
}

ParticleEffectPtr ParticleManager::createEffect(std::string_view name)
{
    try {
        auto effect = std::make_shared<ParticleEffect>();
        const auto it = m_effectsTypes.find(absl::string_view(name.data(), name.size()));
        // A missing name becomes null, which load answers with an exception, so the effect is not
        // added to the running list.
        effect->load(it != m_effectsTypes.end() ? it->second : nullptr);
        m_effects.push_back(effect);
        return effect;
    } catch (const std::exception& e) {
        g_logger.error("Failed to create effect '{}': {}", name, e.what());
        return nullptr;
    }
}

bool ParticleManager::removeEffect(const ParticleEffectPtr& effect) { return std::erase(m_effects, effect) > 0; }

void ParticleManager::poll()
{
    for (auto it = m_effects.begin(); it != m_effects.end();) {
        // The check comes before the update, so an effect that runs out of systems in this pass
        // leaves in the next.
        if ((*it)->hasFinished()) {
            it = m_effects.erase(it);
            continue;
        }
        (*it)->update();
        ++it;
    }
}

void ParticleManager::terminate()
{
    m_effects.clear();
    m_effectsTypes.clear();
    m_particleTypes.clear();
}

ParticleTypePtr ParticleManager::getParticleType(std::string_view name) const
{
    const auto it = m_particleTypes.find(absl::string_view(name.data(), name.size()));
    return it != m_particleTypes.end() ? it->second : nullptr;
}
