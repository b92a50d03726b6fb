#pragma once

// Particle affectors: change the velocity of every particle of their system while active.
// Each has its own clock: it waits for its delay, acts for its duration (negative: for ever)
// and then finishes, and its system drops it. Thread: the logic-and-draw thread.

#include <memory>

#include "luml/lumlnode.h"
#include "util/geometry.h"

class Particle;

class ParticleAffector
{
public:
    virtual ~ParticleAffector() = default;

    // The timing keys ("delay", "min-delay", "max-delay", "duration", "min-duration",
    // "max-duration"); the delay and then the duration are drawn once from their bounds.
    // Derived classes call it first, then read their own keys.
    virtual void load(const LUMLNodePtr& node);
    // Applies the affector to one particle for one step; nothing while not active.
    virtual void updateParticle(Particle& particle, float dt) = 0;
    // Advances the affector's clock by one step.
    void update(float dt);

    bool hasFinished() const { return m_finished; }
    bool isActive() const { return m_active; }
    float getDelay() const { return m_delay; }
    float getDuration() const { return m_duration; }

protected:
    bool m_finished = false;
    bool m_active = false;
    float m_delay = 0;
    float m_duration = 0;
    float m_elapsedTime = 0;
};

// Pulls every particle along one direction (default straight down the screen, 9.8 px/s²).
class GravityAffector : public ParticleAffector
{
public:
    void load(const LUMLNodePtr& node) override;
    void updateParticle(Particle& particle, float dt) override;

private:
    float m_angle = 0;
    float m_gravity = 0;
};

// Pulls every particle toward a point (or pushes it away with "repelish"), and removes a share
// of its velocity every second.
class AttractionAffector : public ParticleAffector
{
public:
    void load(const LUMLNodePtr& node) override;
    void updateParticle(Particle& particle, float dt) override;

private:
    Point m_destination;
    float m_acceleration = 0;
    float m_velocityReduction = 0;
    bool m_repelish = false;
};

using ParticleAffectorPtr = std::shared_ptr<ParticleAffector>;
