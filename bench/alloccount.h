#pragma once

// Replaces the global allocation functions of a benchmark program so that a benchmark can count
// the heap allocations of the code it measures: clear g_allocations, set g_countAllocations,
// run, clear the flag and read the count (or let allocationsPerStep do it). g_allocatedBytes
// sums their sizes meanwhile: what a piece of work allocates, freed or not, bounds how far it
// raises the heap. Include it in one file of a program only.
//
// A program that defines VELMORA_ALLOC_LIVE_BYTES before the include also keeps g_liveBytes, the
// usable bytes of the blocks operator new has handed out and operator delete not yet taken back,
// counted all along: what the program's own objects hold, leaving out what C libraries (a
// software GL driver's caches among them) allocate with malloc, which the heap's counters include.
// g_peakLiveBytes is the most g_liveBytes reached since it was last set (to g_liveBytes, say):
// a copy's moment of holding an old block and a new one included.
//
// The replacements are never inlined: inlined, the compiler would see a pointer from malloc
// reach operator delete (or one from operator new reach free) and warn of a mismatch.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#ifdef VELMORA_ALLOC_LIVE_BYTES
#include <malloc.h>
#endif

namespace {
std::atomic<bool> g_countAllocations{false};
std::atomic<uint64_t> g_allocations{0};
std::atomic<uint64_t> g_allocatedBytes{0};
#ifdef VELMORA_ALLOC_LIVE_BYTES
std::atomic<int64_t> g_liveBytes{0};
std::atomic<int64_t> g_peakLiveBytes{0};
inline void* countLive(void* p)
{
    const int64_t size = int64_t(malloc_usable_size(p));
    const int64_t now = g_liveBytes.fetch_add(size, std::memory_order_relaxed) + size;
    int64_t seen = g_peakLiveBytes.load(std::memory_order_relaxed);
    while (now > seen && !g_peakLiveBytes.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
    return p;
}
inline void freeLive(void* p) noexcept
{
    if (p)
        g_liveBytes.fetch_sub(int64_t(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}
#else
inline void* countLive(void* p) { return p; }
inline void freeLive(void* p) noexcept { std::free(p); }
#endif

// The mean heap allocations of one `step` (a frame, a fill, a pass) in the steady state: runs
// it `warmRounds` times first, so that lists and buffers reach their working size, then once
// per benchmark iteration with the counter on.
template<typename Step>
double allocationsPerStep(benchmark::State& state, int warmRounds, Step&& step)
{
    for (int i = 0; i < warmRounds; ++i)
        step();
    uint64_t allocations = 0, steps = 0;
    for (auto _ : state) {
        g_allocations.store(0);
        g_countAllocations.store(true);
        step();
        g_countAllocations.store(false);
        allocations += g_allocations.load();
        ++steps;
    }
    return double(allocations) / double(steps ? steps : 1);
}
} // namespace

[[gnu::noinline]] void* operator new(size_t size)
{
    if (g_countAllocations.load(std::memory_order_relaxed)) {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
        g_allocatedBytes.fetch_add(size, std::memory_order_relaxed);
    }
    if (void* p = std::malloc(size ? size : 1))
        return countLive(p);
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](size_t size) { return operator new(size); }
[[gnu::noinline]] void* operator new(size_t size, std::align_val_t align)
{
    if (g_countAllocations.load(std::memory_order_relaxed)) {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
        g_allocatedBytes.fetch_add(size, std::memory_order_relaxed);
    }
    const size_t a = size_t(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a))
        return countLive(p);
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { freeLive(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { freeLive(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { freeLive(p); }
[[gnu::noinline]] void operator delete[](void* p, size_t) noexcept { freeLive(p); }
[[gnu::noinline]] void operator delete(void* p, std::align_val_t) noexcept { freeLive(p); }
[[gnu::noinline]] void operator delete(void* p, size_t, std::align_val_t) noexcept { freeLive(p); }
