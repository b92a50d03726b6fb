#include "lua/luaobject.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <typeinfo>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "core/logging/logger.h"
#include "util/demangle.h"
#include "util/stats.h"
#include "util/thread.h"

namespace {
// Moved on by the Lua global "invalidateEventCache"; Lua thread only. Never 0: a cache entry
// stamped 0 is a field found present.
uint32_t g_eventCacheGeneration = 1;

// Event names are interned once for the process, so an object's cache holds small numbers,
// not strings: the first event of a fresh widget cost a string and a hash map slot per name.
// The table is bounded; a name that finds it full is never cached, which only costs its
// lookups (a field never cached as missing is looked up every time, as the cache allows).
// Lua thread only, like the caches.
constexpr size_t kMaxEventNames = 4096;
constexpr uint32_t kNoEventName = LuaInterface::kNoKeyNumber;

struct EventNames
{
    // The texts by number; a deque never moves its elements, so the map's keys view them.
    std::deque<std::string> texts;
    absl::flat_hash_map<absl::string_view, uint32_t> numbers;
    // The names last asked for, by where the caller's text lives: events name themselves with
    // literals, so most lookups end here with one comparison instead of a hash.
    struct Recent
    {
        const char* data = nullptr;
        size_t size = 0;
        uint32_t number = kNoEventName;
        const std::string* text = nullptr; // the interned text of `number`
    };
    static constexpr int kRecentBits = 7;
    Recent recent[1 << kRecentBits];

    // Multiplied so that literals a few bytes apart do not share a slot.
    static size_t recentSlot(std::string_view name)
    {
        const uint64_t mixed = (uint64_t(reinterpret_cast<uintptr_t>(name.data())) + name.size()) *
                               0x9E3779B97F4A7C15ull;
        return size_t(mixed >> (64 - kRecentBits));
    }
    uint32_t fromRecent(std::string_view name) const
    {
        const Recent& entry = recent[recentSlot(name)];
        if (entry.data != name.data() || entry.size != name.size() || entry.number == kNoEventName)
            return kNoEventName;
        // The same place may hold another text by now.
        return std::memcmp(entry.text->data(), name.data(), name.size()) == 0 ? entry.number : kNoEventName;
    }
    void remember(std::string_view name, uint32_t number)
    {
        recent[recentSlot(name)] = {name.data(), name.size(), number, &texts[number]};
    }
};

EventNames& eventNames()
{
    static auto* names = new EventNames();
    return *names;
}

uint32_t findEventName(std::string_view name)
{
    EventNames& names = eventNames();
    if (const uint32_t number = names.fromRecent(name); number != kNoEventName)
        return number;
    const auto it = names.numbers.find(absl::string_view(name.data(), name.size()));
    if (it == names.numbers.end())
        return kNoEventName;
    names.remember(name, it->second);
    return it->second;
}

uint32_t internEventName(std::string_view name)
{
    if (const uint32_t number = findEventName(name); number != kNoEventName)
        return number;
    EventNames& names = eventNames();
    if (names.texts.size() >= kMaxEventNames)
        return kNoEventName;
    const auto number = static_cast<uint32_t>(names.texts.size());
    const std::string& text = names.texts.emplace_back(name);
    names.numbers.emplace(absl::string_view(text.data(), text.size()), number);
    names.remember(name, number);
    return number;
}
// Handlers found missing on objects of a class that hold no fields table: such an object's
// lookup reads only its class's tables (no property getter of that name, no script field), so
// one answer serves every object of the class, and a page of thousands of fresh widgets asks
// once per event instead of once per widget and event. Stamped like the objects' caches; a
// class table given a new key moves the generation on by itself. Lua thread only.
struct ClassMisses
{
    const std::type_info* type = nullptr;
    uint32_t session = 0;
    std::vector<uint32_t> stamps; // by event name; 0 for never found missing
};

// A deque: the entries stay where they are as classes are added, so the last one asked for is
// kept by its address.
std::deque<ClassMisses>& classMisses()
{
    static auto* classes = new std::deque<ClassMisses>();
    return *classes;
}

ClassMisses& classMissesOf(const LuaObject& object)
{
    const std::type_info& type = typeid(object);
    static ClassMisses* last = nullptr;
    if (last && last->type == &type)
        return *last;
    for (ClassMisses& entry : classMisses())
        if (entry.type == &type || *entry.type == type) {
            last = &entry;
            return entry;
        }
    last = &classMisses().emplace_back(ClassMisses{&type, LuaInterface::stateSession(), {}});
    return *last;
}

bool classCachedMissing(const LuaObject& object, uint32_t name)
{
    if (object.getFieldsTableRef() != -1)
        return false;
    const ClassMisses& misses = classMissesOf(object);
    return misses.session == LuaInterface::stateSession() && name < misses.stamps.size() &&
           misses.stamps[name] == g_eventCacheGeneration;
}

// Called where the member lookup of `object` found no handler `name`.
void noteClassMissing(const LuaObject& object, uint32_t name)
{
    if (name == kNoEventName || object.getFieldsTableRef() != -1)
        return;
    ClassMisses& misses = classMissesOf(object);
    if (misses.session != LuaInterface::stateSession()) {
        misses.session = LuaInterface::stateSession();
        misses.stamps.clear();
    }
    if (name >= misses.stamps.size())
        misses.stamps.resize(name + 1, 0);
    misses.stamps[name] = g_eventCacheGeneration;
}
} // namespace

// The names this object's events met: stamp 0 for a field found present (never cached as
// missing again), otherwise the generation in which it was found missing. Most objects raise
// a handful of events, held inline; the rest spill into a vector. Searched linearly: the
// engine raises a few dozen distinct names on one object at most.
struct LuaObject::EventCache
{
    struct Entry
    {
        uint32_t name;
        uint32_t stamp;
    };
    static constexpr uint32_t kPresent = 0;
    static constexpr size_t kInline = 8;

    Entry inlineEntries[kInline];
    uint32_t inlineCount = 0;
    std::vector<Entry> more;

    Entry* find(uint32_t name)
    {
        for (uint32_t i = 0; i < inlineCount; ++i)
            if (inlineEntries[i].name == name)
                return &inlineEntries[i];
        for (Entry& entry : more)
            if (entry.name == name)
                return &entry;
        return nullptr;
    }
    // Found missing in the current generation.
    bool missingNow(uint32_t name)
    {
        const Entry* entry = find(name);
        return entry && entry->stamp == g_eventCacheGeneration;
    }
    void set(uint32_t name, uint32_t stamp)
    {
        if (Entry* entry = find(name)) {
            entry->stamp = stamp;
            return;
        }
        if (inlineCount < kInline)
            inlineEntries[inlineCount++] = {name, stamp};
        else
            more.push_back({name, stamp});
    }
};

LuaObject::LuaObject() = default;
LuaObject::LuaObject(const LuaObject&) : std::enable_shared_from_this<LuaObject>() {}
LuaObject::~LuaObject() { releaseLuaFieldsTable(); }

uint32_t LuaObject::eventCacheGeneration() { return g_eventCacheGeneration; }
void LuaObject::invalidateEventCache()
{
    if (++g_eventCacheGeneration == EventCache::kPresent)
        ++g_eventCacheGeneration;
}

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
    const uint32_t id = internEventName(name);
    if (id == kNoEventName)
        return; // never cached, so nothing to revive
    if (!m_eventCache)
        m_eventCache = std::make_unique<EventCache>();
    m_eventCache->set(id, EventCache::kPresent);
}

bool LuaObject::isEventCachedMissing(std::string_view field) const
{
    const uint32_t id = findEventName(field);
    return id != kNoEventName && ((m_eventCache && m_eventCache->missingNow(id)) || classCachedMissing(*this, id));
}

bool LuaObject::hasEventHandler(std::string_view field)
{
    if (!g_lua.isInitialized())
        return false;
    uint32_t name = 0;
    if (eventCachedMissing(field, name))
        return false;
    // A class the member lookup cannot answer for, or a property of that name, takes the
    // indexing of the pushed object.
    if (g_lua.pushObjectMember(*this, field, name)) {
        const bool present = !g_lua.isNil(-1);
        g_lua.pop(1);
        if (!present)
            noteClassMissing(*this, name);
        return present;
    }
    g_lua.pushObject(asLuaObject());
    g_lua.getField(field, -1);
    const bool present = !g_lua.isNil(-1);
    g_lua.pop(2);
    return present;
}

bool LuaObject::eventCachedMissing(std::string_view field, uint32_t& name) const
{
    name = internEventName(field);
    return name != kNoEventName &&
           ((m_eventCache && m_eventCache->missingNow(name)) || classCachedMissing(*this, name));
}

void LuaObject::noteEventResult(uint32_t id, int result)
{
    if (result > 0)
        g_lua.pop(result);
    if (id == kNoEventName)
        return;
    if (!m_eventCache)
        m_eventCache = std::make_unique<EventCache>();
    if (result == -1) {
        // A field once found present is never cached as missing again.
        const EventCache::Entry* entry = m_eventCache->find(id);
        if (entry && entry->stamp == EventCache::kPresent)
            return;
        m_eventCache->set(id, g_eventCacheGeneration);
        return;
    }
    m_eventCache->set(id, EventCache::kPresent);
}

// ---------------------------------------------------------------------------------------------

LuaFieldCall::LuaFieldCall(LuaObject& object, std::string_view field, uint32_t fieldNumber)
{
    if (isOffLuaThread()) {
        g_logger.warning("LuaCallLuaField({}) is being called outside the context of the lua call.", field);
        m_status = 0;
        return;
    }
    // Taken before anything else on the Lua thread: callField reads it to know the object was
    // owned, whatever the call comes to.
    m_self = object.weak_from_this().lock();
    if (!g_lua.isInitialized()) {
        m_status = 0;
        return;
    }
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
    if (g_lua.pushObjectMember(object, field, fieldNumber)) {
        if (g_lua.isNil(-1)) {
            g_lua.pop(1);
            noteClassMissing(object, fieldNumber);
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
