#pragma once

// ParticleEmitter: read from an "Emitter" node of a particle system; while it runs it spawns
// bursts of particles of one type into its system, every ranged value drawn at random.
// Thread: the logic-and-draw thread (created with its effect, stepped by the particle poll).

#include <memory>

#include "graphics/particletype.h"

class ParticleSystem;

class ParticleEmitter
{
public:
    // Reads the emitter keys; throws "emitter didn't provide a valid particle type" when no
    // loaded type was named, and the cast error for a bad value.
    void load(const LUMLNodePtr& node);
    // One step of dt seconds; due bursts go into the system, as many particles as it takes.
    // The burst counter moves on even when the system is full (no backlog builds up).
    void update(float dt, ParticleSystem& system);

    bool hasFinished() const { return m_finished; }
    const ParticleTypePtr& getParticleType() const { return m_particleType; }

private:
    Point m_position;
    float m_duration = -1;
    float m_delay = 0;
    float m_elapsedTime = 0;
    float m_burstRate = 1;
    int m_currentBurst = 0;
    int m_burstCount = 32;
    bool m_finished = false;
    bool m_active = false;
    ParticleTypePtr m_particleType;
};

using ParticleEmitterPtr = std::shared_ptr<ParticleEmitter>;
