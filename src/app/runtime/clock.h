#pragma once

// The frame clock: time since program start, cached at each update. The main thread and the
// logic-and-draw thread update it; any thread reads it with one atomic load and no lock.
// Millis and seconds are derived from the one cached value, so they always agree with it.

#include <atomic>
#include <cstdint>

class Clock
{
public:
    // Reads the steady clock once and refreshes the cached time. The cached time never steps
    // back: an update that read the clock before another thread's newer update stores nothing.
    void update();

    int64_t micros() const { return m_micros.load(std::memory_order_relaxed); }
    int64_t millis() const { return micros() / 1000; }
    float seconds() const { return static_cast<float>(micros()) / 1000000.0f; }

    // Fresh readings of the steady clock at the moment of the call, bypassing the cache.
    static int64_t realMicros();
    static int64_t realMillis();

    // Tests drive the scheduled events with a fixed time (which may go back); the next
    // update() reads the real clock again and stores it whatever it is.
    void setMicros(int64_t micros);

private:
    std::atomic<int64_t> m_micros{0};
    std::atomic<bool> m_set{false};
};

extern Clock g_clock;
