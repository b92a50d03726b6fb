/*
 * Refreshes the cached time by passing one reading through setMicros, which derives the other two
 * units: 2500999 micros gives 2500 millis and about 2.501 seconds.
 */
#include "app/clock.h"

#include "util/time.h"

Clock g_clock;

void Clock::update()
{
    setMicros(stdext::micros());
}

void Clock::setMicros(int64_t micros)
{
    m_micros.store(micros, std::memory_order_relaxed);
    const int64_t stored = m_micros.load(std::memory_order_relaxed);
    m_millis.store(stored / 1000, std::memory_order_relaxed);
    m_seconds.store(static_cast<float>(stored) / 1000000.0f, std::memory_order_relaxed);
}

int64_t Clock::realMicros() { return stdext::micros(); }

int64_t Clock::realMillis() { return stdext::millis(); }
