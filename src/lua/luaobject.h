#pragma once

// LuaObject: base of every object that Lua scripts can hold (things, widgets, protocols,
// messages, modules, ...). Thread: the logic-and-draw (Lua) thread; event calls made from any
// other thread are refused with a warning.
//
// Ownership: always held through shared pointers; Lua holds objects as userdata that keep a
// shared pointer, so an object lives while either side holds it. Each object may own one Lua
// table of script fields (registry reference fieldsTableRef, released by the destructor) and
// keeps a per-object cache of event handlers found missing, stamped with the process-wide
// event-cache generation (the Lua global "invalidateEventCache" moves it on, and so does a new
// key stored on a class table). Objects that hold no fields table share one such
// cache per class: their lookup reads nothing of their own.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "lua/luainterface.h"

class LuaObject : public std::enable_shared_from_this<LuaObject>
{
public:
    LuaObject();
    // A copy is a new script object: it shares neither the fields table nor the caches.
    LuaObject(const LuaObject&);
    LuaObject& operator=(const LuaObject&) { return *this; }
    virtual ~LuaObject();

    // ---- object events ----
    // Raises the event: calls the object's Lua field `field` as a method (object first, then
    // args) and drops its results. A handler found missing is not looked up again until the
    // event-cache generation changes or a script assigns an "on..." field on this object (an
    // object with no fields table takes what its class found).
    template<typename... T>
    void callField(std::string_view field, const T&... args);

    // Calls the field without the missing-handler cache and returns its last result as R
    // (R = void, bool or std::string, or any type with a luavalue_cast); the default value of
    // R when the handler is missing, returned nothing, failed, or the call was refused.
    template<typename R = void, typename... T>
    R callFieldUncached(std::string_view field, const T&... args);

    // Name used by the game code: void results go through the cache, others do not.
    template<typename R = void, typename... T>
    R callLuaField(std::string_view field, const T&... args)
    {
        if constexpr (std::is_void_v<R>)
            callField(field, args...);
        else
            return callFieldUncached<R>(field, args...);
    }

    // The low-level step: pushes the object, reads object[field] and calls it with the object
    // and args. Returns the number of results left on the stack, -1 when the field is nil or
    // the object is not owned yet, 0 when refused off the Lua thread or when the handler failed.
    template<typename... T>
    int luaCallLuaField(std::string_view field, const T&... args);

    // ---- script fields ----
    void luaGetFieldsTable();
    void luaGetField(std::string_view key);
    void luaSetField(std::string_view key); // pops the value
    bool hasLuaField(std::string_view key);
    void clearLuaField(std::string_view key);
    template<typename T>
    void setLuaField(std::string_view key, const T& value);
    template<typename T>
    T getLuaField(std::string_view key);
    void releaseLuaFieldsTable();
    // Makes this object use the same fields table as `source` (a reference of its own, which
    // this object releases alone); nothing when `source` has none. Templates hand their
    // handlers to their copies this way.
    void shareLuaFieldsTable(const LuaObject& source);
    // Gives this object a new fields table holding `source`'s fields (the values themselves,
    // not copies of tables they name); nothing when `source` has none.
    void copyLuaFieldsTable(const LuaObject& source);
    // -1 while the object has no fields table in the running engine.
    int getFieldsTableRef() const;

    int getUseCount();
    // The Lua class name given when the object's type was registered.
    std::string getClassName() const;

    LuaObjectPtr asLuaObject() { return shared_from_this(); }

    // ---- missing-handler cache ----
    static uint32_t eventCacheGeneration();
    static void invalidateEventCache();
    // A script assigned the field `name` on this object; a handler named "on..." may now exist.
    void onLuaFieldAssigned(std::string_view name);
    bool isEventCachedMissing(std::string_view field) const;
    // Whether an event `field` raised now would find a handler: false at once for a field cached
    // missing, otherwise the lookup the event makes (a script field, a class member), without
    // a userdata for the object where the class allows. Asking caches nothing on the object; an
    // answer read from the class's tables alone is kept for the class, as an event's is.
    bool hasEventHandler(std::string_view field);

private:
    // isEventCachedMissing for an event about to be raised: `name` receives the field's number
    // in the process's table of event names, which noteEventResult takes after the call.
    bool eventCachedMissing(std::string_view field, uint32_t& name) const;
    void noteEventResult(uint32_t name, int result);

    int m_fieldsTableRef = -1;
    // Engine session of m_fieldsTableRef: a reference taken before the engine restarted is void.
    uint32_t m_fieldsTableSession = 0;
    // Names found present and names found missing (with their generation); made on the first
    // event, so objects that never raise one carry no cache (and this header no hash map).
    struct EventCache;
    std::unique_ptr<EventCache> m_eventCache;
};

// One object event in progress: the guards, the handler lookup and the timing record; the
// event templates above only add the pushing of their arguments.
class LuaFieldCall
{
public:
    static constexpr int Proceed = 1 << 30;

    // `fieldNumber`: the field's number in the table of event names, when the caller has it.
    LuaFieldCall(LuaObject& object, std::string_view field, uint32_t fieldNumber = LuaInterface::kNoKeyNumber);
    LuaFieldCall(const LuaFieldCall&) = delete;
    LuaFieldCall& operator=(const LuaFieldCall&) = delete;

    // Proceed when the handler and the object are pushed; otherwise the call's result.
    int status() const { return m_status; }
    // Calls the handler with the object and the numArgs values pushed after it.
    int call(int numArgs);
    // Whether a shared pointer owned the object when the call began; the call holds one until
    // it ends, so a handler dropping the last other one does not end the object under it.
    bool owned() const { return m_self != nullptr; }

private:
    LuaObjectPtr m_self;
    StatsTimer m_timer; // runs only while the statistics collect
    int m_status = 0;
};

#include "lua/luavaluecasts.h"

template<typename... T>
int LuaObject::luaCallLuaField(std::string_view field, const T&... args)
{
    LuaFieldCall call(*this, field);
    if (call.status() != LuaFieldCall::Proceed)
        return call.status();
    return call.call(g_lua.polymorphicPush(args...));
}

template<typename... T>
void LuaObject::callField(std::string_view field, const T&... args)
{
    // Off the Lua thread the call is refused (with its warning) before the cache is touched:
    // the cache belongs to the Lua thread, and a refusal says nothing about the handler.
    if (isOffLuaThread()) [[unlikely]] {
        luaCallLuaField(field, args...);
        return;
    }
    uint32_t name = 0;
    if (eventCachedMissing(field, name))
        return;
    // A call refused because no shared pointer owns the object yet (it is still being
    // constructed) says nothing about the handler: it is not cached as missing.
    LuaFieldCall call(*this, field, name);
    const int result = call.status() != LuaFieldCall::Proceed ? call.status()
                                                              : call.call(g_lua.polymorphicPush(args...));
    if (call.owned())
        noteEventResult(name, result);
}

template<typename R, typename... T>
R LuaObject::callFieldUncached(std::string_view field, const T&... args)
{
    const int rets = luaCallLuaField(field, args...);
    if constexpr (std::is_void_v<R>) {
        if (rets > 0)
            g_lua.pop(rets);
    } else {
        R result{};
        if (rets > 0) {
            if constexpr (std::is_same_v<R, bool>) {
                result = g_lua.toBoolean(-1);
            } else {
                if (!g_lua.luaCast(-1, result))
                    result = R{};
            }
            g_lua.pop(rets);
        }
        return result;
    }
}

template<typename T>
void LuaObject::setLuaField(std::string_view key, const T& value)
{
    g_lua.polymorphicPush(value);
    luaSetField(key);
}

template<typename T>
T LuaObject::getLuaField(std::string_view key)
{
    luaGetField(key);
    return g_lua.popValue<T>();
}
