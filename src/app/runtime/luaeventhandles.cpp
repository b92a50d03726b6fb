#include "app/runtime/luaeventhandles.h"

#include <algorithm>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include <lua.hpp>

#include "app/runtime/event.h"
#include "core/logging/logger.h"
#include "lua/luaexception.h"
#include "lua/luainterface.h"
#include "util/thread.h"

namespace {

// Handle values: a tag bit over a sequence number, below LuaJIT's first light-userdata segment
// boundary (2^39) and far from where the system maps memory, so a pointer another library
// pushes is not taken for one.
constexpr uint64_t kTag = uint64_t(1) << 38;
constexpr uint64_t kSequenceMask = kTag - 1;

// The posted events that still exist, by sequence number: the events of [base, next) sit at
// slot `sequence & (capacity - 1)` of a ring that grows by doubling and is never shrunk, so a
// steady stream of posts allocates nothing. They go in post order (the dispatcher runs a
// script's events in that order), so the front clears quickly. A slot is the event's from its
// post to its end: the function it waits with is kept at the same slot of a Lua table.
class LiveEvents
{
public:
    size_t capacity() const { return m_slots.size(); }
    size_t slotOf(uint64_t sequence) const { return sequence & (m_slots.size() - 1); }
    Event*& operator[](uint64_t sequence) { return m_slots[slotOf(sequence)]; }
    // Room for the events of [base, next); false when full.
    bool holds(uint64_t base, uint64_t next) const { return next - base < m_slots.size(); }
    // The ring of twice the size holding the events of [base, next) (which keep their
    // sequence numbers); this one is left as it is.
    LiveEvents grown(uint64_t base, uint64_t next) const
    {
        LiveEvents bigger;
        bigger.m_slots.resize(std::max<size_t>(64, 2 * m_slots.size()));
        for (uint64_t sequence = base; sequence < next; ++sequence)
            bigger[sequence] = m_slots[slotOf(sequence)];
        return bigger;
    }

private:
    std::vector<Event*> m_slots; // a power of two in size
};

struct Handles
{
    uint64_t next = 1;         // sequence number of the next handle
    uint64_t sessionStart = 1; // first sequence number of the running engine state
    uint64_t base = 1;         // sequence number of the oldest event that may still exist
    LiveEvents live;
    // The Lua table of the functions that events wait with, at their slots plus one (a
    // registry reference of the engine session functionsSession), and the first sequence
    // number stored into it: an event older than that stored its function elsewhere.
    int functions = -1;
    uint32_t functionsSession = 0;
    uint64_t functionsFirst = 0;
    // Final states of events that no longer exist and are held nowhere else: two bits a
    // sequence number from sessionStart on (kCanceled, kNotRun), both clear for an event that
    // ran plainly. The bits grow only as far as the last event that ended otherwise, and a
    // script that cancels an event on every frame adds a quarter byte a frame, not an object.
    std::vector<uint64_t> endings;
    // Final states a bit cannot hold (an event with fields), and objects made for handles a
    // script asked.
    absl::flat_hash_map<uint64_t, std::shared_ptr<Event>> records;
    size_t pruneAt = 64;
};

constexpr unsigned kCanceled = 1;
constexpr unsigned kNotRun = 2;

Handles& handles()
{
    // Never destroyed: events that outlive the static destruction still detach themselves.
    static Handles& h = *new Handles;
    return h;
}

uint64_t sequenceOf(uint64_t handle)
{
    if ((handle & ~kSequenceMask) != kTag)
        return 0;
    const uint64_t sequence = handle & kSequenceMask;
    const Handles& h = handles();
    return sequence >= h.sessionStart && sequence < h.next ? sequence : 0;
}

void setEnding(uint64_t sequence, unsigned ending)
{
    Handles& h = handles();
    const uint64_t bit = 2 * (sequence - h.sessionStart);
    const size_t word = bit / 64;
    if (word >= h.endings.size()) {
        if (!ending)
            return;
        h.endings.resize(std::max(word + 1, 2 * h.endings.size()));
    }
    h.endings[word] = (h.endings[word] & ~(uint64_t(3) << bit % 64)) | uint64_t(ending) << bit % 64;
}

unsigned endingAt(uint64_t sequence)
{
    const Handles& h = handles();
    const uint64_t bit = 2 * (sequence - h.sessionStart);
    return bit / 64 < h.endings.size() ? unsigned(h.endings[bit / 64] >> bit % 64) & 3 : 0;
}

Event* liveEvent(uint64_t sequence)
{
    Handles& h = handles();
    if (sequence < h.base || sequence >= h.next)
        return nullptr;
    return h.live[sequence];
}

// Whether the functions table holds what event `sequence` stored there.
bool functionsHold(uint64_t sequence)
{
    const Handles& h = handles();
    return h.functions >= 0 && h.functionsSession == LuaInterface::stateSession() && g_lua.isInitialized() &&
           sequence >= h.functionsFirst;
}

} // namespace

unsigned LuaEventHandles::endingOf(const Event& event)
{
    return (event.m_canceled ? kCanceled : 0) | (event.m_executed ? 0 : kNotRun);
}

bool LuaEventHandles::finishedPlainly(const Event& event)
{
    return event.m_executed && !event.m_canceled && event.getFieldsTableRef() == -1;
}

bool LuaEventHandles::canAttach() { return handles().next <= kSequenceMask; }

uint64_t LuaEventHandles::attach(Event& event, lua_State* L)
{
    Handles& h = handles();
    if (h.next > kSequenceMask) [[unlikely]]
        return 0;
    if (!h.live.holds(h.base, h.next)) [[unlikely]]
        growLive(L);
    const uint64_t sequence = h.next++;
    h.live[sequence] = &event;
    event.m_luaHandle = sequence;
    return kTag | sequence;
}

void LuaEventHandles::growLive(lua_State* L)
{
    Handles& h = handles();
    // The bigger ring and the table of the held functions at their new slots are both made
    // before either replaces the old one: a failed allocation leaves the two as they were.
    LiveEvents grown = h.live.grown(h.base, h.next);
    if (h.base == h.next || !functionsHold(h.next - 1)) {
        h.live = std::move(grown);
        return;
    }
    if (!L)
        L = g_lua.getLuaState();
    lua_createtable(L, static_cast<int>(grown.capacity()), 0);
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.functions);
    for (uint64_t sequence = std::max(h.base, h.functionsFirst); sequence < h.next; ++sequence) {
        const Event* event = h.live[sequence];
        if (!event || !event->m_heldByHandle)
            continue;
        lua_rawgeti(L, -1, static_cast<int>(h.live.slotOf(sequence)) + 1);
        lua_rawseti(L, -3, static_cast<int>(grown.slotOf(sequence)) + 1);
    }
    lua_pop(L, 1);
    h.live = std::move(grown);
    lua_rawseti(L, LUA_REGISTRYINDEX, h.functions); // the new table under the old one's reference
}

void LuaEventHandles::holdFunction(lua_State* L, int index, Event& event)
{
    Handles& h = handles();
    const uint64_t sequence = event.m_luaHandle;
    if (!functionsHold(sequence)) {
        // The first post of this engine session.
        lua_createtable(L, static_cast<int>(h.live.capacity()), 0);
        h.functions = luaL_ref(L, LUA_REGISTRYINDEX);
        h.functionsSession = LuaInterface::stateSession();
        h.functionsFirst = sequence;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.functions);
    lua_pushvalue(L, index);
    lua_rawseti(L, -2, static_cast<int>(h.live.slotOf(sequence)) + 1);
    lua_pop(L, 1);
    event.m_heldByHandle = true;
}

bool LuaEventHandles::pushFunction(const Event& event)
{
    if (isOffLuaThread()) {
        g_logger.warning("Lua function callback called outside the context of the lua call.");
        return false;
    }
    const uint64_t sequence = event.m_luaHandle;
    if (!functionsHold(sequence))
        return false;
    lua_State* L = g_lua.getLuaState();
    const Handles& h = handles();
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.functions);
    lua_rawgeti(L, -1, static_cast<int>(h.live.slotOf(sequence)) + 1);
    lua_replace(L, -2);
    return true;
}

void LuaEventHandles::runFunction(Event& event, bool release)
{
    if (isOffLuaThread()) {
        g_logger.warning("Lua function callback called outside the context of the lua call.");
        return;
    }
    const uint64_t sequence = event.m_luaHandle;
    if (!functionsHold(sequence))
        return;
    lua_State* L = g_lua.getLuaState();
    Handles& h = handles();
    const size_t capacity = h.live.capacity();
    const int slot = static_cast<int>(h.live.slotOf(sequence)) + 1;
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.functions);
    const int table = lua_gettop(L);
    const int handler = g_lua.pushMessageHandler();
    lua_rawgeti(L, table, slot);
    try {
        g_lua.safeRun(handler);
    } catch (const LuaException&) {
        // Logged by the protected call, with its traceback.
    }
    // The function goes in the same visit of its slot, unless the ring grew meanwhile (the
    // function then moved to a new table) or the callback let it go itself.
    if (release && event.m_heldByHandle && h.live.capacity() == capacity) {
        lua_pushnil(L);
        lua_rawseti(L, table, slot);
        event.m_heldByHandle = false;
    }
    lua_settop(L, table - 1);
}

LuaFunctionRef LuaEventHandles::copyFunction(const Event& event)
{
    if (!event.m_heldByHandle || !pushFunction(event))
        return {};
    return LuaFunctionRef(g_lua.ref());
}

void LuaEventHandles::releaseFunction(Event& event)
{
    event.m_heldByHandle = false;
    const uint64_t sequence = event.m_luaHandle;
    if (isOffLuaThread() || !functionsHold(sequence))
        return;
    lua_State* L = g_lua.getLuaState();
    lua_rawgeti(L, LUA_REGISTRYINDEX, handles().functions);
    lua_pushnil(L);
    lua_rawseti(L, -2, static_cast<int>(handles().live.slotOf(sequence)) + 1);
    lua_pop(L, 1);
}

void LuaEventHandles::detach(Event& event)
{
    Handles& h = handles();
    const uint64_t sequence = event.m_luaHandle;
    if (event.m_heldByHandle)
        releaseFunction(event);
    if (liveEvent(sequence) == &event) {
        h.live[sequence] = nullptr;
        while (h.base < h.next && !h.live[h.base])
            ++h.base;
    }
    if (sequence < h.sessionStart || finishedPlainly(event))
        return;
    // The handle may still be held: it keeps reading this state.
    if (event.getFieldsTableRef() == -1 || isOffLuaThread()) {
        setEnding(sequence, endingOf(event));
        return;
    }
    auto record = std::make_shared<Event>();
    record->m_canceled = event.m_canceled;
    record->m_executed = event.m_executed;
    record->shareLuaFieldsTable(event);
    h.records[sequence] = std::move(record);
    prune();
}

std::shared_ptr<LuaObject> LuaEventHandles::resolve(uint64_t handle)
{
    const uint64_t sequence = sequenceOf(handle);
    if (!sequence)
        return {};
    if (Event* event = liveEvent(sequence)) {
        if (auto object = event->weak_from_this().lock())
            return object;
    }
    Handles& h = handles();
    if (const auto it = h.records.find(sequence); it != h.records.end())
        return it->second;
    // An object saying how it ended, kept while in use (a field makes it a lasting record;
    // otherwise the next prune drops it, its state back in the bits).
    auto record = std::make_shared<Event>();
    const unsigned ending = endingAt(sequence);
    record->m_canceled = ending & kCanceled;
    record->m_executed = !(ending & kNotRun);
    h.records[sequence] = record;
    prune();
    return record;
}

LuaObject* LuaEventHandles::peek(uint64_t handle)
{
    const uint64_t sequence = sequenceOf(handle);
    if (!sequence)
        return nullptr;
    if (Event* event = liveEvent(sequence))
        return event;
    const Handles& h = handles();
    const auto it = h.records.find(sequence);
    return it != h.records.end() ? it->second.get() : nullptr;
}

void LuaEventHandles::prune()
{
    Handles& h = handles();
    if (h.records.size() < h.pruneAt)
        return;
    // A record nobody holds and without fields says nothing its two bits do not.
    absl::erase_if(h.records, [](const auto& entry) {
        if (entry.second.use_count() != 1 || entry.second->getFieldsTableRef() != -1)
            return false;
        setEnding(entry.first, endingOf(*entry.second));
        return true;
    });
    h.pruneAt = std::max<size_t>(64, 2 * h.records.size());
}

void LuaEventHandles::reset()
{
    Handles& h = handles();
    h.records.clear();
    h.endings.clear();
    h.sessionStart = h.next;
    h.pruneAt = 64;
}

size_t LuaEventHandles::recordCount() { return handles().records.size(); }
