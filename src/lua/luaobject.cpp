#include "lua/luaobject.h"

#include <chrono>

#include <absl/container/flat_hash_map.h>

#include "core/logging/logger.h"
#include "util/demangle.h"
#include "util/stats.h"
#include "util/thread.h"

namespace {
// The maps hash through absl's own string view.
absl::string_view key(std::string_view name) { return absl::string_view(name.data(), name.size()); }

// Moved on by the Lua global "invalidateEventCache"; Lua thread only.
uint32_t g_eventCacheGeneration = 1;
} // namespace

struct LuaObject::EventCache
{
    absl::flat_hash_map<std::string, bool> presentFields;
    absl::flat_hash_map<std::string, uint32_t> missingFields;
};

LuaObject::LuaObject() = default;
LuaObject::LuaObject(const LuaObject&) : std::enable_shared_from_this<LuaObject>() {}
LuaObject::~LuaObject() { releaseLuaFieldsTable(); }

uint32_t LuaObject::eventCacheGeneration() { return g_eventCacheGeneration; }
void LuaObject::invalidateEventCache() { ++g_eventCacheGeneration; }

int LuaObject::getFieldsTableRef() const
{
    return m_fieldsTableRef != -1 && m_fieldsTableSession == LuaInterface::stateSession() && g_lua.isInitialized()
               ? m_fieldsTableRef
               : -1;
}

void LuaObject::luaGetFieldsTable()
{
    const int ref = getFieldsTableRef();
    if (ref == -1)
        g_lua.pushNil();
    else
        g_lua.getRef(ref);
}

void LuaObject::luaGetField(std::string_view key)
{
    const int ref = getFieldsTableRef();
    if (ref == -1) {
        g_lua.pushNil();
        return;
    }
    g_lua.getRef(ref);
    g_lua.getField(key, -1);
    g_lua.remove(-2);
}

void LuaObject::luaSetField(std::string_view key)
{
    int ref = getFieldsTableRef();
    if (ref == -1) {
        g_lua.newTable();
        ref = m_fieldsTableRef = g_lua.ref();
        m_fieldsTableSession = LuaInterface::stateSession();
    }
    g_lua.getRef(ref);
    g_lua.insert(-2);
    g_lua.setField(key, -2);
    g_lua.pop(1);
}

bool LuaObject::hasLuaField(std::string_view key)
{
    const int ref = getFieldsTableRef();
    if (ref == -1)
        return false;
    g_lua.getRef(ref);
    g_lua.getField(key, -1);
    const bool present = !g_lua.isNil(-1);
    g_lua.pop(2);
    return present;
}

void LuaObject::clearLuaField(std::string_view key)
{
    g_lua.pushNil();
    luaSetField(key);
}

void LuaObject::releaseLuaFieldsTable()
{
    if (m_fieldsTableRef == -1)
        return;
    // The last owner may let go on another thread (a path search's callback holding the local
    // player ends on a pool thread): the reference then goes back through the Lua thread.
    g_lua.releaseRef(m_fieldsTableRef, m_fieldsTableSession);
    m_fieldsTableRef = -1;
}

void LuaObject::shareLuaFieldsTable(const LuaObject& source)
{
    const int ref = source.getFieldsTableRef();
    if (ref == -1 || &source == this)
        return;
    releaseLuaFieldsTable();
    g_lua.getRef(ref);
    m_fieldsTableRef = g_lua.ref();
    m_fieldsTableSession = LuaInterface::stateSession();
    // Handlers found missing on this object may be in the shared table.
    m_eventCache.reset();
}

void LuaObject::copyLuaFieldsTable(const LuaObject& source)
{
    const int ref = source.getFieldsTableRef();
    if (ref == -1 || &source == this)
        return;
    releaseLuaFieldsTable();
    g_lua.newTable();
    g_lua.getRef(ref);
    g_lua.pushNil();
    // stack: copy, source, key
    while (g_lua.next(-2)) {
        // stack: copy, source, key, value
        g_lua.pushValue(-2);
        g_lua.insert(-2);
        // stack: copy, source, key, key, value
        g_lua.rawSet(-5);
    }
    g_lua.pop(1);
    m_fieldsTableRef = g_lua.ref();
    m_fieldsTableSession = LuaInterface::stateSession();
    m_eventCache.reset();
}

int LuaObject::getUseCount() { return static_cast<int>(weak_from_this().use_count()); }

std::string LuaObject::getClassName() const
{
    const std::type_info& type = typeid(*this);
    const std::string& name = g_lua.registeredClassName(type);
    return name.empty() ? stdext::demangle_type(type) : name;
}

void LuaObject::onLuaFieldAssigned(std::string_view name)
{
    if (name.size() <= 1 || name[0] != 'o' || name[1] != 'n')
        return;
    if (!m_eventCache)
        m_eventCache = std::make_unique<EventCache>();
    if (!m_eventCache->presentFields.contains(key(name)))
        m_eventCache->presentFields.emplace(std::string(name), true);
    m_eventCache->missingFields.erase(key(name));
}

bool LuaObject::isEventCachedMissing(std::string_view field) const
{
    if (!m_eventCache || m_eventCache->missingFields.empty())
        return false;
    const auto it = m_eventCache->missingFields.find(key(field));
    return it != m_eventCache->missingFields.end() && it->second == g_eventCacheGeneration;
}

void LuaObject::noteEventResult(std::string_view field, int result)
{
    if (result > 0)
        g_lua.pop(result);
    if (!m_eventCache)
        m_eventCache = std::make_unique<EventCache>();
    auto& present = m_eventCache->presentFields;
    auto& missing = m_eventCache->missingFields;
    if (result == -1) {
        if (present.contains(key(field)))
            return;
        if (const auto it = missing.find(key(field)); it != missing.end())
            it->second = g_eventCacheGeneration;
        else
            missing.emplace(std::string(field), g_eventCacheGeneration);
        return;
    }
    if (!present.contains(key(field)))
        present.emplace(std::string(field), true);
    missing.erase(key(field));
}

// ---------------------------------------------------------------------------------------------

LuaFieldCall::LuaFieldCall(LuaObject& object, std::string_view field)
{
    if (isOffLuaThread()) {
        g_logger.warning("LuaCallLuaField({}) is being called outside the context of the lua call.", field);
        m_status = 0;
        return;
    }
    if (!g_lua.isInitialized()) {
        m_status = 0;
        return;
    }
    m_self = object.weak_from_this().lock();
    if (!m_self) {
        g_logger.warning("({}):luaCallLuaField: Calling lua during object construction is not allowed.",
                         object.getClassName());
        m_status = -1;
        return;
    }
    if (!g_stats.isPaused())
        m_timer.start(4, fmt::format("{}:{}", object.getClassName(), field));
    // The handler is looked up before the object is pushed: most events have none, and a
    // userdata made only to find that out was an allocation per event ("onOpcode" runs for
    // every opcode).
    if (g_lua.pushObjectMember(object, field)) {
        if (g_lua.isNil(-1)) {
            g_lua.pop(1);
            m_status = -1;
            return;
        }
        g_lua.pushObject(m_self);
        m_status = Proceed;
        return;
    }
    g_lua.pushObject(m_self);
    // An object whose class is not registered is pushed as nil (the push logs why): indexing
    // that nil would raise a Lua error outside any protected call and end the process. No
    // script can hold such an object, so it has no handler either.
    if (g_lua.isNil(-1)) {
        g_lua.pop(1);
        g_logger.warning("({}):luaCallLuaField: '{}' not raised: the object cannot be passed to Lua",
                         object.getClassName(), field);
        m_status = -1;
        return;
    }
    g_lua.getField(field, -1);
    if (g_lua.isNil(-1)) {
        g_lua.pop(2);
        m_status = -1;
        return;
    }
    g_lua.insert(-2);
    m_status = Proceed;
}

int LuaFieldCall::call(int numArgs) { return g_lua.callFunctionOrTable(numArgs + 1, -1); }
