#pragma once

// The largest single allocation the process makes while a piece of work runs, the bytes of all
// its allocations and their number, seen through the address sanitizer's allocation hook: a parser that
// reserves room for the entries a hostile count announces, or copies a list many times, shows
// here though it frees the room again. Without the sanitizer nothing is watched. The hook sees every thread's allocations; the watch itself is for one thread.
// peakDuring follows the bytes held, every thread's, allocation by allocation (the free hook
// asks the sanitizer for the size of the block it frees): the most they rose by, a copy's
// moment of holding both the old block and the new one included.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

namespace allocationwatch {

namespace detail {
inline std::atomic<bool> watching{false};
inline std::atomic<size_t> largest{0};
inline std::atomic<size_t> total{0};
inline std::atomic<size_t> count{0};
inline std::atomic<bool> following{false};
inline std::atomic<int64_t> held{0}; // since the follow began
inline std::atomic<int64_t> peak{0};

inline void onMalloc(const volatile void*, size_t size)
{
    if (following.load(std::memory_order_relaxed)) {
        const int64_t now = held.fetch_add(int64_t(size), std::memory_order_relaxed) + int64_t(size);
        int64_t seen = peak.load(std::memory_order_relaxed);
        while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
        }
    }
    if (!watching.load(std::memory_order_relaxed))
        return;
    total.fetch_add(size, std::memory_order_relaxed);
    count.fetch_add(1, std::memory_order_relaxed);
    size_t seen = largest.load(std::memory_order_relaxed);
    while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}
inline void onFree([[maybe_unused]] const volatile void* p)
{
#if defined(__SANITIZE_ADDRESS__)
    if (following.load(std::memory_order_relaxed) && p)
        held.fetch_sub(int64_t(__sanitizer_get_allocated_size(p)), std::memory_order_relaxed);
#endif
}
} // namespace detail

// Installs the hook, once a process (the sanitizer takes only a few); false without it.
inline bool install()
{
#if defined(__SANITIZE_ADDRESS__)
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(detail::onMalloc, detail::onFree) != 0;
    return installed;
#else
    return false;
#endif
}

// Runs `work` and answers the largest allocation made meanwhile (0 when nothing is watched).
inline size_t largestDuring(const std::function<void()>& work)
{
    detail::largest = 0;
    detail::total = 0;
    detail::count = 0;
    detail::watching = true;
    work();
    detail::watching = false;
    return detail::largest.load();
}

// Runs `work` and answers the most the bytes held by the process rose by meanwhile, over what
// they were when it began (0 when nothing is watched). Blocks freed meanwhile that were made
// before count down from the start.
inline size_t peakDuring(const std::function<void()>& work)
{
    detail::held = 0;
    detail::peak = 0;
    detail::following = true;
    work();
    detail::following = false;
    return size_t(std::max<int64_t>(detail::peak.load(), 0));
}

// Runs `work` and answers the bytes of all allocations made meanwhile, freed or not (0 when
// nothing is watched).
inline size_t bytesDuring(const std::function<void()>& work)
{
    largestDuring(work);
    return detail::total.load();
}

// Runs `work` and answers how many allocations it made, freed or not (0 when nothing is
// watched).
inline size_t countDuring(const std::function<void()>& work)
{
    largestDuring(work);
    return detail::count.load();
}

} // namespace allocationwatch
