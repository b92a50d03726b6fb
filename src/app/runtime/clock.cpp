#include "app/runtime/clock.h"

#include "util/time.h"

Clock g_clock;

void Clock::update()
{
    const int64_t now = stdext::micros();
    if (m_set.load(std::memory_order_relaxed) && m_set.exchange(false, std::memory_order_relaxed)) {
        m_micros.store(now, std::memory_order_relaxed);
        return;
    }
    // Two updating threads: one preempted between reading the steady clock and storing must
    // not overwrite the other's newer time with its older one.
    int64_t cached = m_micros.load(std::memory_order_relaxed);
    while (cached < now && !m_micros.compare_exchange_weak(cached, now, std::memory_order_relaxed)) {
    }
}

void Clock::setMicros(int64_t micros)
{
    m_micros.store(micros, std::memory_order_relaxed);
    m_set.store(true, std::memory_order_relaxed);
}

int64_t Clock::realMicros() { return stdext::micros(); }

int64_t Clock::realMillis() { return stdext::millis(); }
