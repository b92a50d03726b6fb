/*
 * Advances particles in fixed steps driven by the clock and drops what has finished. update
 * converts the elapsed microseconds into whole steps; each step runs the emitters, which call back
 * into hasRoom and addParticle, then the affectors, then the particles, so a new particle goes
 * through the particle pass of the step that spawned it. Affectors alone do not keep a system
 * running.
 */
#include "graphics/particlesystem.h"

#include <algorithm>

#include "app/runtime/clock.h"
#include "core/logging/logger.h"
#include "graphics/drawpoolmanager.h"

ParticleSystem::ParticleSystem() : m_lastUpdate(g_clock.micros()) {}

void ParticleSystem::load(const LUMLNodePtr& node)
{
    for (const LUMLNodePtr& child : node->children()) {
        const std::string& tag = child->tag();
        if (tag == "Emitter") {
            auto emitter = std::make_shared<ParticleEmitter>();
            emitter->load(child);
            m_emitters.push_back(std::move(emitter));
        } else if (tag == "GravityAffector" || tag == "AttractionAffector") {
            ParticleAffectorPtr affector;
            if (tag == "GravityAffector")
                affector = std::make_shared<GravityAffector>();
            else
                affector = std::make_shared<AttractionAffector>();
            affector->load(child);
            m_affectors.push_back(std::move(affector));
        }
    }
}

bool ParticleSystem::hasRoom()
{
    if (m_particles.size() < kMaxParticles)
        return true;
    if (!m_warnedFull) {
        m_warnedFull = true;
        g_logger.warning("particle system holds {} particles, the most it may; further particles are not spawned",
                         kMaxParticles);
    }
    return false;
}

void ParticleSystem::update()
{
    const int64_t now = g_clock.micros();
    const int64_t elapsed = now - m_lastUpdate;
    if (elapsed < kStepMicros)
        return;
    // Checked before stepping, so a system that empties during its last step is marked finished by
    // a later update.
    if (m_particles.empty() && m_emitters.empty()) {
        m_finished = true;
        return;
    }
    // The remainder stays on the clock: 40,000 elapsed microseconds give two steps and leave 6,800
    // for the next update.
    m_lastUpdate = now - elapsed % kStepMicros;
    const int64_t steps = std::min<int64_t>(elapsed / kStepMicros, kMaxStepsPerUpdate);
    for (int64_t i = 0; i < steps; ++i)
        step();
    g_drawPool.repaint(DrawPoolType::Foreground);
}

void ParticleSystem::step()
{
    // Finished members are unlinked in the walk; the survivors keep their order.
    std::erase_if(m_emitters, [](const ParticleEmitterPtr& e) { return e->hasFinished(); });
    for (const ParticleEmitterPtr& emitter : m_emitters)
        emitter->update(kStep, *this);

    std::erase_if(m_affectors, [](const ParticleAffectorPtr& a) { return a->hasFinished(); });
    for (const ParticleAffectorPtr& affector : m_affectors)
        affector->update(kStep);

    // Compacts in place, with kept as the slot for the next survivor. When the second of three
    // particles has finished, the third moves to slot 1 and the tail from index 2 is erased.
    size_t kept = 0;
    for (size_t i = 0; i < m_particles.size(); ++i) {
        Particle& particle = m_particles[i];
        if (particle.hasFinished())
            continue;
        for (const ParticleAffectorPtr& affector : m_affectors)
            affector->updateParticle(particle, kStep);
        particle.update(kStep);
        if (kept != i)
            m_particles[kept] = std::move(particle);
        ++kept;
    }
    m_particles.erase(m_particles.begin() + static_cast<std::ptrdiff_t>(kept), m_particles.end());
}

void ParticleSystem::render() const
{
    for (const Particle& particle : m_particles)
        particle.render();
}
