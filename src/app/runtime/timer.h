#pragma once

// A millisecond stopwatch on the cached application clock (g_clock). Not synchronised: use
// one Timer from one thread.

#include <cstdint>

class Timer
{
public:
    Timer() { restart(); }

    // Starts counting again from the clock's cached milliseconds minus shift.
    void restart(int shift = 0);
    void stop() { m_stopped = true; }

    // Clock milliseconds since the (shifted) start; the stopped flag is not consulted.
    int64_t ticksElapsed() const;
    int64_t startTicks() const { return m_startTicks; }
    bool isStopped() const { return m_stopped; }
    // Restarts and answers true once at least `ms` milliseconds have passed.
    bool checkAndRestart(uint32_t ms)
    {
        if (ticksElapsed() < int64_t(ms))
            return false;
        restart();
        return true;
    }

private:
    int64_t m_startTicks = 0;
    bool m_stopped = false;
};
