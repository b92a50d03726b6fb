#pragma once

// Stand-in for the particle manager until particles land: nothing animates. The particles
// issue replaces this file.

class ParticleManager
{
public:
    void poll() {}      // logic thread
    void terminate() {} // main thread
};

inline ParticleManager g_particles;
