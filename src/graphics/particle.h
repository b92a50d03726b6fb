#pragma once

// Particle: one live particle of a particle system. It moves by its velocity and acceleration
// (velocities y up, positions y down), grows from its start to its final size, passes through
// its type's colours and queues itself into the calling thread's draw pool.
//
// Thread: the logic-and-draw thread (stepped by the particle poll, drawn while the pools fill
// after it). Particles live by value in their system's list, so spawning one allocates
// nothing once the list has grown; they read their colours through an index into the type's
// lists (the type is never changed after loading) instead of keeping copies.

#include <cstdint>

#include "graphics/particletype.h"

class Particle
{
public:
    Particle(const Point& spawn, const Size& startSize, const Size& finalSize, const PointF& velocity,
             const PointF& acceleration, float duration, ParticleTypePtr type);

    // One step of dt seconds: finishes the particle when its life is over, else advances its
    // animated texture, colour, size and position (in that order, with the elapsed time from
    // before the step), then its age.
    void update(float dt);
    // Queues the particle into the current pool; changes nothing of the particle.
    void render() const;

    bool hasFinished() const { return m_finished; }
    const PointF& getPosition() const { return m_position; }
    const PointF& getVelocity() const { return m_velocity; }
    void setVelocity(const PointF& velocity) { m_velocity = velocity; }
    const Color& getColor() const { return m_color; }
    const Rect& getRect() const { return m_rect; }
    float getElapsedTime() const { return m_elapsedTime; }

private:
    void updateColor();
    void updateSize();
    void updatePosition(float dt);

    ParticleTypePtr m_type;
    PointF m_position;
    PointF m_velocity;
    PointF m_acceleration;
    Rect m_rect;
    Color m_color;
    Size m_size{-1, -1};
    Size m_startSize;
    Size m_finalSize;
    float m_duration = 0;
    float m_ignorePhysicsAfter = -1;
    float m_elapsedTime = 0;
    uint32_t m_colorIndex = 0; // the colours before it are used up
    bool m_finished = false;
};
