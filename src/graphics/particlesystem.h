#pragma once

// ParticleSystem: the particles, emitters and affectors of one "System" node of an effect,
// stepped on a fixed clock. Thread: the logic-and-draw thread (created with its effect,
// stepped by the particle poll, drawn while the pools fill after the poll of the same pass).
//
// Time is counted in the clock's 64-bit microseconds (a float count of seconds since start
// loses the step after about a day and a half up), in whole steps of 16.6 ms; the remainder
// is carried to the next update. After a stall at most ten seconds of steps are run and the
// rest is dropped, so an hour's suspend does not run 200,000 steps at once. A system holds at
// most kMaxParticles live particles: emitters spawn what fits.

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/particle.h"
#include "graphics/particleaffector.h"
#include "graphics/particleemitter.h"

class ParticleSystem
{
public:
    static constexpr float kStep = 0.0166f;
    static constexpr int64_t kStepMicros = 16600;
    static constexpr int kMaxStepsPerUpdate = 602;
    static constexpr size_t kMaxParticles = 20000;

    // Starts its clock at the clock's current time.
    ParticleSystem();

    // Reads "Emitter", "GravityAffector" and "AttractionAffector" children in order; other
    // children are ignored. A failing child throws.
    void load(const LUMLNodePtr& node);
    // Runs the steps due since the last update (nothing under one step) and asks the user
    // interface pool to repaint.
    void update();
    // Queues every particle, oldest first, into the calling thread's pool.
    void render() const;

    // Whether another particle fits; the first refusal logs one warning for this system.
    bool hasRoom();
    template<typename... Args>
    void addParticle(Args&&... args)
    {
        m_particles.emplace_back(std::forward<Args>(args)...);
    }

    bool hasFinished() const { return m_finished; }
    const std::vector<Particle>& getParticles() const { return m_particles; }
    size_t getEmitterCount() const { return m_emitters.size(); }
    size_t getAffectorCount() const { return m_affectors.size(); }

private:
    void step();

    std::vector<Particle> m_particles;
    std::vector<ParticleEmitterPtr> m_emitters;
    std::vector<ParticleAffectorPtr> m_affectors;
    int64_t m_lastUpdate = 0; // clock microseconds
    bool m_finished = false;
    bool m_warnedFull = false;
};

using ParticleSystemPtr = std::shared_ptr<ParticleSystem>;
