#pragma once

// One unit of work handed to an EventDispatcher: a callback, the name under which its run is
// timed, and the canceled/executed flags. Events are not synchronised: run and cancel them
// only on the thread that polls the dispatcher holding them (g_dispatcher: the logic thread).
// Script-visible (Lua classes "Event" and "ScheduledEvent"); a Lua callback is captured in the
// std::function, so it lives exactly as long as the event keeps its callback.

#include <functional>
#include <memory>
#include <string>

#include "lua/luaobject.h"

class Event : public LuaObject
{
public:
    using Callback = std::function<void()>;

    explicit Event(Callback callback = {}, std::string name = "Event")
        : m_name(std::move(name)), m_callback(std::move(callback))
    {}
    // Deferred events are moved and copied by value between the dispatcher's lists.
    Event(const Event& other)
        : LuaObject(other), m_name(other.m_name), m_callback(other.m_callback),
          m_canceled(other.m_canceled), m_executed(other.m_executed)
    {}
    Event(Event&& other) noexcept
        : LuaObject(), m_name(std::move(other.m_name)),
          m_callback(std::move(other.m_callback)), m_canceled(other.m_canceled), m_executed(other.m_executed)
    {}
    Event& operator=(const Event& other);
    Event& operator=(Event&& other) noexcept;
    virtual ~Event();

    // Runs the callback once unless canceled or already run, then releases it in every case,
    // so whatever the callback captured (a Lua function reference, a widget) is freed as soon
    // as the work is done. An exception from the callback leaves before the bookkeeping: the
    // event is then not marked executed and keeps its callback.
    virtual void execute();

    // Marks the event canceled and releases the callback. The dispatcher still finds it in
    // its queue and runs nothing.
    void cancel();

    bool isCanceled() const { return m_canceled; }
    bool isExecuted() const { return m_executed; }
    bool hasCallback() const { return static_cast<bool>(m_callback); }
    const std::string& getName() const { return m_name; }

protected:
    std::string m_name;
    Callback m_callback;
    bool m_canceled = false;
    bool m_executed = false;
};

using EventPtr = std::shared_ptr<Event>;
