#include "util/heap.h"

#include <atomic>

#include <malloc.h>

namespace stdext {

namespace {
// Free memory at the top of a heap beyond this much goes back to the system at once. Lower, a
// document parsed and dropped was given back and faulted in again at every parse: at 2 MB the
// wide and deep documents of the parse benchmark took twice as long, at 16 MB or more not.
constexpr int kTrimThreshold = 64 << 20;
// Blocks from this size on get their own mapping (and leave with it). Below it a block freed
// stays for reuse: the GL driver's vertex uploads of a megabyte or two come and go every frame.
constexpr int kMmapThreshold = 16 << 20;

std::atomic<uint64_t> s_releases{0};
} // namespace

void keepFreedHeap()
{
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
}

// A heap per thread is what glibc gives by default: the twelve workers, the logic thread and
// the render thread each had one, and what one thread freed only that thread's heap could reuse.
// A crowd's texts are made on the logic thread, drawn on whichever worker fills the foreground
// map pool and freed on either: each heap held 25 MB freed in the middle, where its top trim
// never reaches (speech bubbles of 20,000 speakers: 300 MB). With two heaps, the threads given
// one or the other in turn, the crowd still peaked 15-25 MB higher than with one. So one heap
// for all: the workers' fills allocate next to nothing once warm (small blocks come from each
// thread's own cache), so they do not wait for each other on it.
void limitHeaps() { mallopt(M_ARENA_MAX, kHeapCount); }

void noteHeapRelease() { s_releases.fetch_add(1, std::memory_order_relaxed); }

uint64_t heapReleaseCount() { return s_releases.load(std::memory_order_relaxed); }

void trimHeaps() { malloc_trim(0); }

size_t heapFreeBytes() { return mallinfo2().fordblks; }

} // namespace stdext
