#pragma once

// Stand-in for the sound manager until the sound subsystem lands: no device is opened.
// The sound issue replaces this file.

class SoundManager
{
public:
    void init() {}      // main thread
    void poll() {}      // logic thread, every pass
    void terminate() {} // main thread
};

inline SoundManager g_sounds;
