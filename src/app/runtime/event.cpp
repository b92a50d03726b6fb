#include "app/runtime/event.h"
#include "app/runtime/scheduledevent.h"

#include "app/runtime/clock.h"
#include "app/runtime/luaeventhandles.h"
#include "lua/luainterface.h"

#include <algorithm>
#include <limits>

Event& Event::operator=(const Event& other)
{
    if (this != &other) {
        if (m_heldByHandle)
            LuaEventHandles::releaseFunction(*this);
        m_name = other.m_name;
        m_sharedName = other.m_sharedName;
        m_callback = other.m_callback;
        m_luaCallback = other.copyLuaCallback();
        m_canceled = other.m_canceled;
        m_executed = other.m_executed;
    }
    return *this;
}

Event& Event::operator=(Event&& other) noexcept
{
    if (this == &other)
        return *this;
    if (m_heldByHandle)
        LuaEventHandles::releaseFunction(*this);
    m_name = std::move(other.m_name);
    m_sharedName = other.m_sharedName;
    m_callback = std::move(other.m_callback);
    m_luaCallback = std::move(other.m_luaCallback);
    if (other.m_heldByHandle) [[unlikely]]
        takeHeldFunction(other);
    m_canceled = other.m_canceled;
    m_executed = other.m_executed;
    return *this;
}

LuaFunctionRef Event::copyLuaCallback() const
{
    return m_heldByHandle ? LuaEventHandles::copyFunction(*this) : m_luaCallback.duplicate();
}

void Event::takeHeldFunction(Event& other) noexcept
{
    m_luaCallback = LuaEventHandles::copyFunction(other);
    LuaEventHandles::releaseFunction(other);
}

Event::~Event()
{
    if (m_luaHandle)
        LuaEventHandles::detach(*this);
}

void Event::runCallback()
{
    if (m_callback) {
        // A cancel from inside the callback (a replay that ends itself in its last pass) parks
        // the running function here instead of destroying it under its own feet. Declared
        // before the guard, so it is destroyed after the guard has unhooked it, on a throw too.
        Callback released;
        struct Park
        {
            Event& event;
            bool outermost;
            ~Park()
            {
                if (outermost)
                    event.m_runningCallback = nullptr;
            }
        } park{*this, m_runningCallback == nullptr};
        if (park.outermost)
            m_runningCallback = &released;
        m_callback();
        return;
    }
    // A script that cancels the event from inside its own callback drops the reference only:
    // the running function stays on the stack until it returns.
    if (m_heldByHandle)
        LuaEventHandles::runFunction(*this, false);
    else
        m_luaCallback.run();
}

void Event::releaseCallback()
{
    if (m_runningCallback && m_callback)
        *m_runningCallback = std::move(m_callback);
    m_callback = nullptr;
    m_luaCallback.reset();
    if (m_heldByHandle)
        LuaEventHandles::releaseFunction(*this);
}

void Event::execute()
{
    if (m_heldByHandle && !m_canceled && !m_executed) {
        // A script's function waiting in its handle's slot: run and let go in one visit.
        LuaEventHandles::runFunction(*this, true);
        m_executed = true;
        releaseCallback();
        return;
    }
    if (!m_canceled && !m_executed && hasCallback()) {
        runCallback();
        m_executed = true;
    }
    // Release what the callback captured now, not when the last holder of the event lets go.
    releaseCallback();
}

void Event::cancel()
{
    m_canceled = true;
    releaseCallback();
}

ScheduledEvent::ScheduledEvent(const std::string& name, Callback callback, int delay, int maxCycles)
    : Event(std::move(callback), name), m_ticks(g_clock.millis() + delay), m_delay(delay), m_maxCycles(maxCycles)
{}


ScheduledEvent::~ScheduledEvent() = default;

void ScheduledEvent::execute()
{
    if (!m_canceled && hasCallback() && (m_maxCycles == 0 || m_cyclesExecuted < m_maxCycles)) {
        runCallback();
        ++m_cyclesExecuted;
        m_executed = true;
        return;
    }
    releaseCallback();
    ++m_cyclesExecuted;
}

bool ScheduledEvent::nextCycle()
{
    if (!hasCallback())
        return false;
    if (!m_canceled && (m_maxCycles == 0 || m_cyclesExecuted < m_maxCycles)) {
        m_ticks += m_delay;
        return true;
    }
    releaseCallback();
    return false;
}

int ScheduledEvent::remainingTicks() const
{
    // Computed on the full 64-bit values; a plain 32-bit difference goes wrong once the
    // clock passes 2^31 ms (about 24.8 days of uptime).
    const int64_t remaining = m_ticks - g_clock.millis();
    return static_cast<int>(
        std::clamp<int64_t>(remaining, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
