#pragma once

// An Event with a due time on the cached clock, a period and a budget of runs: delayed work
// (maxCycles 1) and repeating work (maxCycles 0, until canceled). Same threading rule as Event.

#include "app/runtime/event.h"

#include <cstdint>

class ScheduledEvent : public Event
{
public:
    // Due at the clock's cached milliseconds plus delay. The callback is moved in, so a posted
    // capture is never copied.
    ScheduledEvent(const std::string& name, Callback callback, int delay, int maxCycles);
    template<std::same_as<LuaFunctionRef> F>
    ScheduledEvent(const std::string& name, F&& luaCallback, int delay, int maxCycles)
        : ScheduledEvent(name, Callback{}, delay, maxCycles)
    {
        m_luaCallback = std::move(luaCallback);
    }
    ~ScheduledEvent() override;

    // Runs the callback while the event is not canceled and its budget is not spent; counts a
    // cycle in every case. Otherwise releases the callback. The executed flag is not consulted.
    void execute() override;

    // Re-arms after a run: the next due time is the previous due time plus delay (not the run
    // time plus delay), so a late cycle event catches up one run per poll. False, releasing the
    // callback, once canceled or out of budget; false without a callback.
    bool nextCycle();

    // Milliseconds until due (0 or less: due), saturated to 32 bits.
    int remainingTicks() const;
    // The due time: ticks() is the low 32 bits script code sees; fullTicks() the 64-bit value
    // the dispatcher orders by.
    int ticks() const { return static_cast<int32_t>(m_ticks); }
    int64_t fullTicks() const { return m_ticks; }
    int delay() const { return m_delay; }
    int maxCycles() const { return m_maxCycles; }
    int cyclesExecuted() const { return m_cyclesExecuted; }

private:
    int64_t m_ticks;
    int m_delay;
    int m_maxCycles;
    int m_cyclesExecuted = 0;
};

using ScheduledEventPtr = std::shared_ptr<ScheduledEvent>;
