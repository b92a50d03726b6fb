#pragma once

// Replaces the global allocation functions of a benchmark program so that a benchmark can count
// the heap allocations of the code it measures: clear g_allocations, set g_countAllocations,
// run, clear the flag and read the count (or let allocationsPerStep do it). g_allocatedBytes
// sums their sizes meanwhile: what a piece of work allocates, freed or not, bounds how far it
// raises the heap. Include it in one file of a program only.
//
// The replacements are never inlined: inlined, the compiler would see a pointer from malloc
// reach operator delete (or one from operator new reach free) and warn of a mismatch.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> g_countAllocations{false};
std::atomic<uint64_t> g_allocations{0};
std::atomic<uint64_t> g_allocatedBytes{0};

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
        return p;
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
        return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
