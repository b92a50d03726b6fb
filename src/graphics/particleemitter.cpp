/*
 * Turns elapsed time into bursts of particles. load fills in the settings and insists on a
 * particle type, which update then dereferences without a check, so load has to succeed before the
 * first update. Each update adds dt to the emitter's clock, works out how many bursts should have
 * happened by now, and spawns the difference into the system while it has room.
 */
#include "graphics/particleemitter.h"

#include <cmath>

#include "graphics/particle.h"
#include "graphics/particlemanager.h"
#include "graphics/particlesystem.h"
#include "util/exception.h"
#include "util/numeric.h"

void ParticleEmitter::load(const LUMLNodePtr& node)
{
    for (const LUMLNodePtr& child : node->children()) {
        const std::string& tag = child->tag();
        if (tag == "position")
            m_position = child->value<Point>();
        else if (tag == "duration")
            m_duration = particles::readFloat(*child);
        else if (tag == "delay")
            m_delay = particles::readFloat(*child);
        else if (tag == "burst-rate")
            m_burstRate = particles::readFloat(*child);
        else if (tag == "burst-count")
            m_burstCount = child->value<int>();
        else if (tag == "particle-type")
            m_particleType = g_particles.getParticleType(child->value<std::string>());
    }
    // An unknown name gives null from the table, so the particle type must have been imported
    // before the effect is created.
    if (!m_particleType)
        throw stdext::exception("emitter didn't provide a valid particle type");
}

void ParticleEmitter::update(float dt, ParticleSystem& system)
{
    m_elapsedTime += dt;
    // A duration of 0 or less never ends the emitter. The end counts from the delay: delay 1 and
    // duration 2 finish it at 3 seconds, and that step spawns nothing.
    if (m_duration > 0 && m_elapsedTime >= m_delay + m_duration) {
        m_finished = true;
        return;
    }
    if (!m_active) {
        if (!(m_elapsedTime > m_delay))
            return;
        m_active = true;
    }

    // In double and saturated: a burst rate of 1e30 must not overflow the counter.
    const int nextBurst =
        stdext::saturating_int(std::floor(double(m_elapsedTime - m_delay) * double(m_burstRate)) + 1.0);
    // nextBurst counts the bursts due since the delay, the first one at once: at rate 2, 0.7
    // seconds give floor(1.4) + 1 = 2, so with m_currentBurst at 1 one burst is run.
    const ParticleType& type = *m_particleType;
    // Each burst adds at least one particle or finds the system full, so the walk is bounded
    // by the system's limit whatever the counter says.
    for (int burst = m_currentBurst; burst < nextBurst && m_burstCount > 0 && system.hasRoom(); ++burst) {
        // One spawn point serves the whole burst; durations, speeds and sizes are drawn anew for
        // each particle.
        const float radius = type.getPositionRadius().draw();
        const float angle = type.getPositionAngle().draw();
        const Point spawn(
            stdext::saturating_int(int64_t(m_position.x) + stdext::saturating_int(double(radius) * std::cos(angle))),
            stdext::saturating_int(int64_t(m_position.y) + stdext::saturating_int(double(radius) * std::sin(angle))));
        for (int i = 0; i < m_burstCount && system.hasRoom(); ++i) {
            const float duration = type.getDuration().draw();
            const float speed = type.getVelocity().draw();
            const float speedAngle = type.getVelocityAngle().draw();
            const float magnitude = type.getAcceleration().draw();
            const float accelerationAngle = type.getAccelerationAngle().draw();
            const float multiplier = type.getSizeMultiplier().draw();
            const auto scaled = [multiplier](const Size& s) {
                return Size(stdext::saturating_int(double(s.width()) * multiplier),
                            stdext::saturating_int(double(s.height()) * multiplier));
            };
            system.addParticle(spawn, scaled(type.getStartSize()), scaled(type.getFinalSize()),
                               PointF(speed * std::cos(speedAngle), speed * std::sin(speedAngle)),
                               PointF(magnitude * std::cos(accelerationAngle), magnitude * std::sin(accelerationAngle)),
                               duration, m_particleType);
        }
    }
    m_currentBurst = nextBurst;
}
