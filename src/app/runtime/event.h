#pragma once

// One unit of work handed to an EventDispatcher: a callback, the name under which its run is
// timed, and the canceled/executed flags. Events are not synchronised: run and cancel them
// only on the thread that polls the dispatcher holding them (g_dispatcher: the logic thread).
// Script-visible (Lua classes "Event" and "ScheduledEvent"). The callback is either native or
// a Lua function posted by a script, held straight by its registry reference or, for an event
// that went to a script as a light handle, in that handle's slot (LuaEventHandles): no
// std::function and no shared holder in between, since scripts post events by the hundred
// thousand. Either lives exactly as long as the event keeps its callback.

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "lua/luafunctionref.h"
#include "lua/luaobject.h"

class Event : public LuaObject
{
public:
    using Callback = std::function<void()>;

    explicit Event(Callback callback = {}, std::string name = "Event")
        : m_name(std::move(name)), m_callback(std::move(callback))
    {}
    // A script's function (a template only so that `{}` still means an empty native callback).
    template<std::same_as<LuaFunctionRef> F>
    Event(F&& luaCallback, std::string name) : m_name(std::move(name)), m_luaCallback(std::move(luaCallback))
    {}
    // Named by a text that outlives every event (one of the dispatcher's own names), not a
    // copy of it: a script's posts are made by the hundred thousand.
    struct SharedName
    {
        const std::string& name;
    };
    Event(Callback callback, SharedName name) : m_sharedName(&name.name), m_callback(std::move(callback)) {}
    // Deferred events are moved and copied by value between the dispatcher's lists. A copy of a
    // script's function is a second reference to it, made on the Lua thread only (elsewhere the
    // copy has no callback, with a warning).
    Event(const Event& other)
        : LuaObject(other), m_name(other.m_name), m_sharedName(other.m_sharedName), m_callback(other.m_callback),
          m_luaCallback(other.copyLuaCallback()), m_canceled(other.m_canceled), m_executed(other.m_executed)
    {}
    Event(Event&& other) noexcept
        : LuaObject(), m_name(std::move(other.m_name)), m_sharedName(other.m_sharedName),
          m_callback(std::move(other.m_callback)), m_luaCallback(std::move(other.m_luaCallback)),
          m_canceled(other.m_canceled), m_executed(other.m_executed)
    {
        if (other.m_heldByHandle) [[unlikely]]
            takeHeldFunction(other);
    }
    Event& operator=(const Event& other);
    Event& operator=(Event&& other) noexcept;
    virtual ~Event();

    // Runs the callback once unless canceled or already run, then releases it in every case,
    // so whatever the callback captured (a Lua function reference, a widget) is freed as soon
    // as the work is done. An exception from the callback leaves before the bookkeeping: the
    // event is then not marked executed and keeps its callback.
    virtual void execute();

    // Marks the event canceled and releases the callback. The dispatcher still finds it in
    // its queue and runs nothing. Called from inside the event's own native callback, the
    // callback is released only once it has returned: it may still read its captures.
    void cancel();

    bool isCanceled() const { return m_canceled; }
    bool isExecuted() const { return m_executed; }
    bool hasCallback() const { return m_callback || !m_luaCallback.empty() || m_heldByHandle; }
    const std::string& getName() const { return m_sharedName ? *m_sharedName : m_name; }

protected:
    friend class LuaEventHandles;

    // Calls whichever callback the event holds (a failing Lua function is logged, not thrown).
    void runCallback();
    void releaseCallback();
    // A reference of its own to the script's function, however the event holds it.
    LuaFunctionRef copyLuaCallback() const;
    // The function `other` keeps in its handle's slot becomes this event's reference; the
    // slot lets it go (a handle is not moved).
    void takeHeldFunction(Event& other) noexcept;

    std::string m_name;
    const std::string* m_sharedName = nullptr; // the name instead of m_name (SharedName)
    Callback m_callback;
    LuaFunctionRef m_luaCallback;
    // While the native callback runs: where releaseCallback parks it, so that it is destroyed
    // after it has returned (a local of the outermost runCallback).
    Callback* m_runningCallback = nullptr;
    // The light handle a script got for this event (LuaEventHandles); 0 for none. Not copied.
    uint64_t m_luaHandle = 0;
    // The script's function waits in the slot of that handle instead of m_luaCallback.
    bool m_heldByHandle = false;
    bool m_canceled = false;
    bool m_executed = false;
};

using EventPtr = std::shared_ptr<Event>;
