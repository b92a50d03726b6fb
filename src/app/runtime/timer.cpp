/*
 * Derives elapsed time by subtracting a stored start.
 */
#include "app/runtime/timer.h"

#include "app/runtime/clock.h"

void Timer::restart(int shift)
{
    // Shift 200 makes ticksElapsed begin at 200.
    m_startTicks = g_clock.millis() - shift;
    m_stopped = false;
}

int64_t Timer::ticksElapsed() const { return g_clock.millis() - m_startTicks; }
