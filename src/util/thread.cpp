#include "util/thread.h"

#include <atomic>

namespace {

constexpr uint16_t kUnassigned = 0xFFFF;

// Starts at 0xFFFF so that the first increment yields 0.
std::atomic<uint16_t> g_threadIdCounter{kUnassigned};
thread_local uint16_t t_threadId = kUnassigned;
std::atomic<int> g_luaThreadId{-1};

} // namespace

uint16_t getThreadId()
{
    if (t_threadId == kUnassigned) [[unlikely]] {
        uint16_t id;
        do {
            // fetch_add returns the old value; the id is the value this very increment made,
            // so two threads can never receive the same id.
            id = static_cast<uint16_t>(g_threadIdCounter.fetch_add(1, std::memory_order_relaxed) + 1);
        } while (id == kUnassigned);
        t_threadId = id;
    }
    return t_threadId;
}

int getLuaThreadId() { return g_luaThreadId.load(std::memory_order_acquire); }

void setLuaThreadId(int id) { g_luaThreadId.store(id, std::memory_order_release); }

bool isOffLuaThread()
{
    const int lua = getLuaThreadId();
    return lua >= 0 && lua != static_cast<int>(getThreadId());
}
