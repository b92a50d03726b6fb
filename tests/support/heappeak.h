#pragma once

// The most the heap rose by while a piece of work ran, over what it held when the work began,
// for tests that bound what a transfer holds on its way. Under the address sanitizer every
// allocation and free of every thread is followed (allocationwatch.h), so a peak as short as one
// copy is caught; elsewhere a thread samples heapInUse() without pause, which can miss a short
// peak but never reports one that was not there.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>

#include "support/allocationwatch.h"
#include "support/heapuse.h"

namespace support {

inline size_t heapPeakDuring(const std::function<void()>& work)
{
#if defined(__SANITIZE_ADDRESS__)
    if (allocationwatch::install())
        return allocationwatch::peakDuring(work);
#endif
    const size_t before = heapInUse();
    std::atomic<size_t> peak{before};
    std::atomic<bool> done{false};
    std::thread sampler([&] {
        while (!done.load()) {
            const size_t now = heapInUse();
            if (now > peak.load())
                peak = now;
            std::this_thread::yield();
        }
    });
    work();
    done = true;
    sampler.join();
    return std::max(peak.load(), heapInUse()) - before;
}

} // namespace support
