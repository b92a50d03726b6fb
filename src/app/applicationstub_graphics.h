#pragma once

// Stand-ins for the particle manager and the texture manager until the graphics resources
// land: nothing animates and no texture is cached. The graphics-resources issue replaces
// this file.

class ParticleManager
{
public:
    void poll() {}      // logic thread
    void terminate() {} // main thread
};

class TextureManager
{
public:
    void poll() {}                  // main thread ("TexturePoll")
    void collectUnusedTextures() {} // logic thread, every 30 minutes
};

inline ParticleManager g_particles;
inline TextureManager g_textures;
