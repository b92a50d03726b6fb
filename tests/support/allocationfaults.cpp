#include "support/allocationfaults.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include <dlfcn.h>
#include <unwind.h>

// operator new(size_t) and operator new[](size_t) under their x86-64 names, as the linker hands
// them to --wrap.
static_assert(sizeof(size_t) == sizeof(unsigned long), "_Znwm and _Znam take an unsigned long");
extern "C" void* __real__Znwm(size_t size);
extern "C" void* __real__Znam(size_t size);

namespace {

// Every thread's allocations read these; only the arming thread writes them outside the
// wrappers.
std::atomic<bool> g_armed{false};
std::atomic<int> g_countdown{0};

struct FrameWalk
{
    int depth = 0;
    bool unsafe = false;
};

// What dladdr said of each return address, in a table of fixed size (no allocation here): it
// searches the symbols one by one, and the program exports some hundred thousand.
constexpr size_t CacheSize = 1 << 14;
uintptr_t g_addresses[CacheSize];
bool g_unsafe[CacheSize];

// Whether the function holding `address` is abseil's. In a program that exports its symbols
// dladdr names the functions of its own frames too; in one that does not, it names none of them
// (or a neighbour that is no hash map's).
bool unsafeAt(uintptr_t address)
{
    size_t slot = (address * 0x9E3779B97F4A7C15ULL) >> 50;
    for (size_t probe = 0; probe < CacheSize; ++probe, slot = (slot + 1) % CacheSize) {
        if (g_addresses[slot] == address)
            return g_unsafe[slot];
        if (g_addresses[slot] == 0)
            break;
    }
    Dl_info info{};
    const bool unsafe = dladdr(reinterpret_cast<void*>(address), &info) && info.dli_sname &&
                        std::strstr(info.dli_sname, "absl") != nullptr;
    if (g_addresses[slot] == 0) {
        g_addresses[slot] = address;
        g_unsafe[slot] = unsafe;
    }
    return unsafe;
}

_Unwind_Reason_Code visitFrame(_Unwind_Context* context, void* argument)
{
    auto& walk = *static_cast<FrameWalk*>(argument);
    if (unsafeAt(_Unwind_GetIP(context))) {
        walk.unsafe = true;
        return _URC_END_OF_STACK;
    }
    return ++walk.depth < 8 ? _URC_NO_REASON : _URC_END_OF_STACK;
}

bool faultDue()
{
    if (!g_armed.load(std::memory_order_relaxed) || g_countdown.fetch_sub(1, std::memory_order_relaxed) > 1)
        return false;
    // The walk's own allocations (if any) must not come back here.
    g_armed = false;
    FrameWalk walk;
    _Unwind_Backtrace(visitFrame, &walk);
    if (walk.unsafe) {
        g_countdown = 1;
        g_armed = true;
        return false;
    }
    return true;
}

} // namespace

extern "C" void* __wrap__Znwm(size_t size)
{
    if (faultDue())
        throw std::bad_alloc();
    return __real__Znwm(size);
}

extern "C" void* __wrap__Znam(size_t size)
{
    if (faultDue())
        throw std::bad_alloc();
    return __real__Znam(size);
}

namespace allocationfaults {

void arm(int countdown)
{
    g_countdown = countdown;
    g_armed = countdown > 0;
}

int disarm()
{
    const int left = g_armed.load() ? g_countdown.load() : 0;
    g_armed = false;
    g_countdown = 0;
    return left;
}

bool available()
{
    // An allocation through the wrappers counts down (a call of its own: a new-expression and
    // its delete may be left out by the compiler).
    constexpr int Far = 1 << 30;
    arm(Far);
    ::operator delete(::operator new(1));
    const bool counted = g_countdown.load() < Far;
    disarm();
    return counted;
}

} // namespace allocationfaults
