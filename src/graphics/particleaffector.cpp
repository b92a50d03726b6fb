/*
 * Changes particle velocities over time, by a constant pull or by attraction to a point. load()
 * reads the settings and draws the delay and duration; update() then runs the affector's clock and
 * switches it on, and updateParticle() does nothing before that. Velocities have y up while
 * positions have y down, which decides the signs here.
 */
#include "graphics/particleaffector.h"

#include <cmath>

#include "graphics/particle.h"
#include "graphics/particletype.h"
#include "util/random.h"

void ParticleAffector::load(const LUMLNodePtr& node)
{
    // Without timing keys the delay is 0 and the duration is negative, which means no end. Keys
    // apply in file order: "delay" 2 followed by "max-delay" 5 gives 2 to 5, while the reverse
    // order gives 2 to 2.
    float minDelay = 0, maxDelay = 0;
    float minDuration = -1, maxDuration = -1;
    for (const LUMLNodePtr& child : node->children()) {
        const std::string& tag = child->tag();
        if (tag == "delay")
            minDelay = maxDelay = particles::readFloat(*child);
        else if (tag == "min-delay")
            minDelay = particles::readFloat(*child);
        else if (tag == "max-delay")
            maxDelay = particles::readFloat(*child);
        else if (tag == "duration")
            minDuration = maxDuration = particles::readFloat(*child);
        else if (tag == "min-duration")
            minDuration = particles::readFloat(*child);
        else if (tag == "max-duration")
            maxDuration = particles::readFloat(*child);
    }
    m_delay = stdext::random_range_float(minDelay, maxDelay);
    m_duration = stdext::random_range_float(minDuration, maxDuration);
}

void ParticleAffector::update(float dt)
{
    // The clock also counts the delay, so delay 1 and duration 2 end at 3 s. m_active stays set
    // afterwards, so the owner must check hasFinished().
    if (m_duration >= 0 && m_elapsedTime >= m_delay + m_duration) {
        m_finished = true;
        return;
    }
    // The comparison is strict and uses the time before this step, so even with no delay the first
    // update leaves the affector inactive.
    if (!m_active && m_elapsedTime > m_delay)
        m_active = true;
    m_elapsedTime += dt;
}

void GravityAffector::load(const LUMLNodePtr& node)
{
    ParticleAffector::load(node);
    // With y up, 270 degrees points down: its sine is -1, so gravity 9.8 over 0.5 s lowers
    // velocity.y by 4.9.
    m_angle = particles::toRadians(270);
    m_gravity = 9.8f;
    for (const LUMLNodePtr& child : node->children()) {
        if (child->tag() == "angle")
            m_angle = particles::toRadians(particles::readFloat(*child));
        else if (child->tag() == "gravity")
            m_gravity = particles::readFloat(*child);
    }
}

void GravityAffector::updateParticle(Particle& particle, float dt)
{
    if (!m_active)
        return;
    PointF velocity = particle.getVelocity();
    velocity.x += std::cos(m_angle) * m_gravity * dt;
    velocity.y += std::sin(m_angle) * m_gravity * dt;
    particle.setVelocity(velocity);
}

void AttractionAffector::load(const LUMLNodePtr& node)
{
    ParticleAffector::load(node);
    m_acceleration = 32;
    m_velocityReduction = 0;
    m_repelish = false;
    for (const LUMLNodePtr& child : node->children()) {
        const std::string& tag = child->tag();
        if (tag == "position")
            m_destination = child->value<Point>();
        else if (tag == "acceleration")
            m_acceleration = particles::readFloat(*child);
        else if (tag == "velocity-reduction-percent")
            m_velocityReduction = particles::readFloat(*child);
        else if (tag == "repelish")
            m_repelish = child->value<bool>();
    }
}

void AttractionAffector::updateParticle(Particle& particle, float dt)
{
    if (!m_active)
        return;
    const PointF& position = particle.getPosition();
    // Only y is flipped, turning a screen offset into a velocity direction. From (0, 40) to (30,
    // 0) this gives (30, 40), length 50.
    const PointF d(float(m_destination.x) - position.x, position.y - float(m_destination.y));
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    // A particle exactly on the point has no direction, and dividing by zero would spoil its
    // velocity; it keeps its velocity for this step, without reduction.
    if (length == 0)
        return;
    const float sign = m_repelish ? -1.0f : 1.0f;
    // The pull does not depend on distance. For direction (0.6, 0.8), acceleration 32 and dt 0.5
    // add (9.6, 12.8), or subtract it when repelling.
    const PointF v = particle.getVelocity() + (d / length) * (m_acceleration * dt * sign);
    // The reduction also covers the velocity just added: 50 percent with dt 0.1 removes 5 percent
    // in this step.
    particle.setVelocity(v - v * (m_velocityReduction / 100.0f * dt));
}
