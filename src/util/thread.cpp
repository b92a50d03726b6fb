#include "util/thread.h"

#include <csignal>

#include <sys/mman.h>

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

namespace {

constexpr size_t kSignalStackSize = 64 * 1024;

// The thread's own alternate stack, released at thread exit unless someone else (a sanitizer's
// thread teardown) has already replaced it.
struct SignalStack
{
    void* memory = nullptr;
    ~SignalStack()
    {
        if (!memory)
            return;
        stack_t current{};
        if (sigaltstack(nullptr, &current) != 0 || current.ss_sp != memory || (current.ss_flags & SS_DISABLE))
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        if (sigaltstack(&off, nullptr) == 0)
            munmap(memory, kSignalStackSize);
    }
};
thread_local SignalStack t_signalStack;

} // namespace

void installThreadSignalStack()
{
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_size > 0)
        return;
    void* memory = mmap(nullptr, kSignalStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kSignalStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(memory, kSignalStackSize);
        return;
    }
    t_signalStack.memory = memory;
}
