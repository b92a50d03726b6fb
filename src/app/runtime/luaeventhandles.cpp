#include "app/runtime/luaeventhandles.h"

#include <algorithm>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "app/runtime/event.h"
#include "util/thread.h"

namespace {

// Handle values: a tag bit over a sequence number, below LuaJIT's first light-userdata segment
// boundary (2^39) and far from where the system maps memory, so a pointer another library
// pushes is not taken for one.
constexpr uint64_t kTag = uint64_t(1) << 38;
constexpr uint64_t kSequenceMask = kTag - 1;

// The posted events that still exist, by sequence number from `base` on: a ring that grows by
// doubling and is never shrunk, so a steady stream of posts allocates nothing. They go in post
// order (the dispatcher runs a script's events in that order), so the front clears quickly.
class LiveEvents
{
public:
    bool empty() const { return m_count == 0; }
    size_t size() const { return m_count; }
    Event*& operator[](size_t i) { return m_slots[(m_head + i) & (m_slots.size() - 1)]; }
    Event* front() const { return m_slots[m_head]; }
    void push_back(Event* event)
    {
        if (m_count == m_slots.size())
            grow();
        (*this)[m_count++] = event;
    }
    void pop_front()
    {
        m_head = (m_head + 1) & (m_slots.size() - 1);
        --m_count;
    }

private:
    void grow()
    {
        std::vector<Event*> slots(std::max<size_t>(64, 2 * m_slots.size()));
        for (size_t i = 0; i < m_count; ++i)
            slots[i] = (*this)[i];
        m_slots.swap(slots);
        m_head = 0;
    }

    std::vector<Event*> m_slots; // a power of two in size
    size_t m_head = 0;
    size_t m_count = 0;
};

struct Handles
{
    uint64_t next = 1;         // sequence number of the next handle
    uint64_t sessionStart = 1; // first sequence number of the running engine state
    uint64_t base = 1;         // sequence number of live.front()
    LiveEvents live;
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
    if (sequence < h.base || sequence - h.base >= h.live.size())
        return nullptr;
    return h.live[sequence - h.base];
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

uint64_t LuaEventHandles::attach(Event& event)
{
    Handles& h = handles();
    if (h.next > kSequenceMask) [[unlikely]]
        return 0;
    const uint64_t sequence = h.next++;
    if (h.live.empty())
        h.base = sequence;
    h.live.push_back(&event);
    event.m_luaHandle = sequence;
    return kTag | sequence;
}

void LuaEventHandles::detach(Event& event)
{
    Handles& h = handles();
    const uint64_t sequence = event.m_luaHandle;
    if (liveEvent(sequence) == &event) {
        h.live[sequence - h.base] = nullptr;
        while (!h.live.empty() && !h.live.front()) {
            h.live.pop_front();
            ++h.base;
        }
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
