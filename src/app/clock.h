#pragma once

// The frame clock: time since program start, cached at each update. The main thread and the
// logic-and-draw thread update it; any thread reads it with one atomic load and no lock.
// The three values are stored one by one, so a reader may briefly see them from two updates.

#include <atomic>
#include <cstdint>

class Clock
{
public:
    // Reads the steady clock once and refreshes the cached micros, millis and seconds.
    void update();

    int64_t micros() const { return m_micros.load(std::memory_order_relaxed); }
    int64_t millis() const { return m_millis.load(std::memory_order_relaxed); }
    float seconds() const { return m_seconds.load(std::memory_order_relaxed); }

    // Fresh readings of the steady clock at the moment of the call, bypassing the cache.
    static int64_t realMicros();
    static int64_t realMillis();

    // Tests drive the scheduled events with a fixed time; the next update() reads the real
    // clock again.
    void setMicros(int64_t micros);

private:
    std::atomic<int64_t> m_micros{0};
    std::atomic<int64_t> m_millis{0};
    std::atomic<float> m_seconds{0.0f};
};

extern Clock g_clock;
