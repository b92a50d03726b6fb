#pragma once

// The bytes the program holds on the heap right now, for tests that bound what hostile input
// leaves behind. Under the sanitizers their allocator answers (freed blocks waiting in the
// quarantine do not count); otherwise glibc's counters of the main arena and mapped blocks.

#include <cstddef>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// From the sanitizer runtime (its header is not always installed).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace support {

inline size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// The bytes heapInUse() grows by while one block of `bytes` is held, for bounds summed block by
// block. ThreadSanitizer's counter charges each block its allocator's whole size class (up to a
// quarter more than asked for: a 60 KB string is charged 64 KB) and whole pages past 128 KB, so
// its charge is measured; the other counters charge what was asked for, give or take a header.
inline size_t heapCharge(size_t bytes)
{
#if defined(__SANITIZE_THREAD__)
    const size_t before = heapInUse();
    void* volatile block = std::malloc(bytes);
    const size_t after = heapInUse();
    std::free(block);
    return after - before;
#else
    return bytes;
#endif
}

} // namespace support
